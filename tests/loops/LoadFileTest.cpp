/*
 * Checks what Loops::loadFile returns for good, damaged and extreme files, and how it reads tempo
 * and file type from a name. Fixtures are written to a temporary folder, either as real audio or
 * as hand-built headers whose claims can be set freely. Failure is a null loop plus a message
 * naming the file; on success the record has its audio, peaks, hits and beat count filled in. The
 * name tests call tempoFromName and isAudioFile directly.
 */
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    std::shared_ptr<LoopData> load (const juce::File& f, juce::String& error)
    {
        return Loops::loadFile (f, error);
    }

    // Expects the load to fail and hands back the message. The string starts empty for each call,
    // so no earlier text can leak in. GoogleTest's ASSERT macros need a void function, which is
    // why the null check is an EXPECT.
    juce::String errorFor (const juce::File& f)
    {
        juce::String error;
        auto loop = load (f, error);
        EXPECT_EQ (loop, nullptr);
        return error;
    }
}

TEST (LoadFile, ErrorTextsNameTheFile)
{
    TempFolder dir;

    const auto text = dir / "x.wav";
    text.replaceWithText ("not audio at all, just words");
    EXPECT_EQ (errorFor (text), "Can't open x.wav");
    EXPECT_EQ (errorFor (dir / "missing.wav"), "Can't open missing.wav");
    EXPECT_EQ (errorFor (dir / "notes.txt"), "Can't open notes.txt");

    // 0.09 s at 44.1 kHz is 3969 samples, below the 4410 needed.
    auto shortAudio = bursts (1, 3969, { 100 }, 44100.0);
    ASSERT_TRUE (writeWav (dir / "short.wav", shortAudio, 44100.0));
    EXPECT_EQ (errorFor (dir / "short.wav"), "short.wav is too short");

    // One second long, well over the minimum length, so the silence is the only thing left to
    // refuse.
    juce::AudioBuffer<float> quiet (2, 48000);
    quiet.clear();
    ASSERT_TRUE (writeWav (dir / "quiet.wav", quiet, 48000.0));
    EXPECT_EQ (errorFor (dir / "quiet.wav"), "quiet.wav is silent");

    // A file with no samples is also shorter than the minimum, so the test for empty has to come
    // before the one for too short to give this message.
    ASSERT_TRUE (writeBytes (dir / "nothing.wav", wavWithHeader (48000, 2, 0, 0)));
    EXPECT_EQ (errorFor (dir / "nothing.wav"), "nothing.wav is empty");

    // The framework's readers refuse a rate of 0 themselves, before any length is read.
    ASSERT_TRUE (writeBytes (dir / "norate.wav", wavWithHeader (0, 1, 2000, 1000)));
    EXPECT_EQ (errorFor (dir / "norate.wav"), "Can't open norate.wav");
}

TEST (LoadFile, ErrorLeavesNoTraceOnSuccess)
{
    TempFolder dir;
    ASSERT_TRUE (writeWav (dir / "ok.wav", bursts (1, 24000, { 0, 12000 }, 48000.0), 48000.0));
    // Loading writes to the string only when it fails. Callers must therefore judge success by the
    // pointer, since an old message can still be in the string.
    juce::String error = "untouched";
    auto loop = Loops::loadFile (dir / "ok.wav", error);
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (error, "untouched");
}

// Rates no loop comes at fail cleanly instead of making the loader allocate for them.
TEST (LoadFile, ImplausibleRatesCannotOpen)
{
    TempFolder dir;

    struct Case
    {
        const char* name;
        std::uint32_t rate;
        std::uint32_t dataBytes;
        int realSamples;
    };
    // The 4000 data bytes match 2000 real 16-bit mono samples, so the rate is the only thing
    // wrong. 768001 and 7999 are each one step outside the accepted range. At 768001 Hz the sound
    // lasts under 3 ms, yet the message is not the one for short files: the rate is judged before
    // the length.
    const Case cases[] = {
        { "huge rate.wav", 4000000000u, 4000, 2000 },
        { "just above.wav", 768001, 4000, 2000 },
        { "too slow.wav", 7999, 4000, 2000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeBytes (dir / c.name, wavWithHeader (c.rate, 1, c.dataBytes, c.realSamples)));
        EXPECT_EQ (errorFor (dir / c.name), juce::String ("Can't open ") + c.name);
    }

    // The edges of the range still load.
    for (std::uint32_t rate : { 8000u, 768000u })
    {
        // 80000 samples last 10 s at 8 kHz but only about 0.104 s at 768 kHz, just over the 0.1 s
        // minimum. A smaller count would make the fast edge fail for being too short.
        const auto f = dir / ("edge " + juce::String (rate) + ".wav");
        ASSERT_TRUE (writeBytes (f, wavWithHeader (rate, 1, 80000 * 2, 80000)));
        juce::String error;
        auto loop = load (f, error);
        ASSERT_NE (loop, nullptr) << error;
        EXPECT_EQ (loop->sampleRate, rate);
    }
}

// A FLAC header alone, claiming 2^31 samples: a compressed format's claim is bounded too.
TEST (LoadFile, CompressedHeaderClaimingTooMuchCannotOpen)
{
    TempFolder dir;
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    const std::uint8_t streamInfo[] = {
        0x80, 0x00, 0x00, 0x22,             // last block, STREAMINFO, 34 bytes
        0x10, 0x00, 0x10, 0x00,             // block sizes 4096
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // frame sizes unknown
        0x0B, 0xB8, 0x00, 0xF0,             // 48000 Hz, 1 channel, 16 bits, then 36 bits of length:
        0x80, 0x00, 0x00, 0x00,             // 2^31 samples
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 // MD5
    };
    out.write (streamInfo, sizeof (streamInfo));
    // No audio follows the header. At 48 kHz the claimed length would be over twelve hours, and it
    // has to be refused even though loading stops after sixty seconds of any file.
    ASSERT_TRUE (writeBytes (dir / "bomb.flac", out.getMemoryBlock()));
    EXPECT_EQ (errorFor (dir / "bomb.flac"), "Can't open bomb.flac");
}

TEST (LoadFile, RecordAfterLoading)
{
    TempFolder dir;
    const double rate = 44100.0;
    // A burst every 22050 samples, 0.5 s at 44.1 kHz, gives four beats in the 2 s loop.
    auto audio = bursts (2, 88200, { 0, 22050, 44100, 66150 }, rate);
    const auto f = dir / "Loop A.wav";
    ASSERT_TRUE (writeWav (f, audio, rate, 24));

    juce::String error;
    auto loop = Loops::loadFile (f, error);
    ASSERT_NE (loop, nullptr) << error;

    // The name drops the extension, while the file field keeps the full path.
    EXPECT_EQ (loop->name, "Loop A");
    EXPECT_EQ (loop->tag, "Your loop");
    EXPECT_EQ (loop->file, f.getFullPathName());
    EXPECT_EQ (loop->index, -1);
    EXPECT_EQ (loop->sampleRate, rate);
    EXPECT_EQ (loop->audio.getNumChannels(), 2);
    EXPECT_EQ (loop->audio.getNumSamples(), 88200);
    EXPECT_EQ (loop->peaks.size(), 8192u);
    EXPECT_EQ (loop->fullPeaks.size(), 16384u);
    ASSERT_NE (loop->full, nullptr);
    EXPECT_EQ (loop->full->getNumSamples(), 88200);
    // The loop holds its audio twice: the playing region and the whole file. They have equal
    // length after loading but must not share memory, or changing the region would alter the file
    // copy.
    EXPECT_NE (loop->full->getReadPointer (0), loop->audio.getReadPointer (0));
    EXPECT_EQ (loop->regionStart, 0);
    EXPECT_EQ (loop->regionEnd, 88200);
    EXPECT_EQ (loop->beats, 4); // 2 s: 120 BPM
    EXPECT_EQ (loop->foundBeats, 4);
    // Stays at 0 after a load; the tempo follows from beats and length. Cutting a region is what
    // fills it in.
    EXPECT_EQ (loop->bpm, 0.0);
    // hitKinds runs parallel to hits, one entry for each.
    EXPECT_EQ (loop->hits.size(), loop->hitKinds.size());
    EXPECT_EQ (loop->hits.front(), 0);
    // One step of a 24-bit sample is about 1.2e-7, so this tolerance allows for rounding but not
    // for any change of level.
    EXPECT_NEAR (loop->audio.getSample (1, 30), audio.getSample (1, 30), 1e-6f);
}

TEST (LoadFile, ReadsOnlySixtySecondsAndTwoChannels)
{
    TempFolder dir;
    const double rate = 8000.0;

    // 90 s at 8 kHz is 720000 samples. The burst at 600000 starts at 75 s and falls away with the
    // rest beyond 480000.
    auto longAudio = bursts (1, (int) (90 * rate), { 0, 40000, 600000 }, rate);
    ASSERT_TRUE (writeWav (dir / "long.wav", longAudio, rate));
    juce::String error;
    auto loop = Loops::loadFile (dir / "long.wav", error);
    ASSERT_NE (loop, nullptr) << error;
    EXPECT_EQ (loop->audio.getNumSamples(), (int) (60 * rate));
    EXPECT_EQ (loop->audio.getNumChannels(), 1); // mono stays mono

    // Six channels, each with its own level: the first two come back, in order.
    juce::AudioBuffer<float> six (6, 4000);
    // Channel c alternates between plus and minus 0.1 * (c + 1), so the levels run from 0.1 to
    // 0.6. Sample 0 is positive in each, and a swap or a mix of channels would give a value other
    // than 0.1 or 0.2.
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 4000; ++i)
            six.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * 0.1f * (float) (c + 1));
    ASSERT_TRUE (writeWav (dir / "six.wav", six, rate));
    loop = Loops::loadFile (dir / "six.wav", error);
    ASSERT_NE (loop, nullptr) << error;
    ASSERT_EQ (loop->audio.getNumChannels(), 2);
    EXPECT_NEAR (loop->audio.getSample (0, 0), 0.1f, 1e-3f);
    EXPECT_NEAR (loop->audio.getSample (1, 0), 0.2f, 1e-3f);
}

TEST (LoadFile, CapturedTagNeedsTheExactFolderName)
{
    TempFolder dir;
    const auto audio = bursts (1, 24000, { 0 }, 48000.0);
    ASSERT_TRUE (writeWav (dir / "QUILLMOX Captures/take.wav", audio, 48000.0));
    // Differs from the first path only in case. On a file system that ignores case both lead to
    // the same file, so the tag has to follow the spelling of the path given.
    ASSERT_TRUE (writeWav (dir / "quillmox captures/take.wav", audio, 48000.0));

    juce::String error;
    EXPECT_EQ (Loops::loadFile (dir / "QUILLMOX Captures/take.wav", error)->tag, "Captured");
    EXPECT_EQ (Loops::loadFile (dir / "quillmox captures/take.wav", error)->tag, "Your loop");
}

// NaN or infinity in a float file would silence every block downstream; they read as 0.
TEST (LoadFile, NonFiniteFloatSamplesReadAsZero)
{
    TempFolder dir;
    auto audio = bursts (1, 24000, { 0 }, 48000.0);
    audio.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (0, 6, std::numeric_limits<float>::infinity());
    // Needs the 32-bit float format, as integer samples cannot hold NaN or infinity.
    ASSERT_TRUE (writeWav (dir / "float.wav", audio, 48000.0, 32));

    juce::String error;
    auto loop = Loops::loadFile (dir / "float.wav", error);
    ASSERT_NE (loop, nullptr) << error;
    EXPECT_EQ (loop->audio.getSample (0, 5), 0.0f);
    EXPECT_EQ (loop->audio.getSample (0, 6), 0.0f);
    // The neighbour comes back bit for bit, so only the bad samples are replaced and the rest of
    // the block is left alone.
    EXPECT_EQ (loop->audio.getSample (0, 7), audio.getSample (0, 7));
}

TEST (LoadFile, BeatCountFromLengthAndName)
{
    TempFolder dir;
    const double rate = 8000.0;
    struct Case
    {
        const char* name;
        double seconds;
        int beats;
    };
    // Names without a number get a power of two: 3 s gives 8 beats (160 BPM) and 30 s gives 64
    // (128 BPM). A tempo in the name gives seconds * BPM / 60, rounded, and need not be a power of
    // two: 3 * 92 / 60 = 4.6 becomes 5.
    const Case cases[] = {
        { "plain two", 2.0, 4 },
        { "plain one", 1.0, 2 },
        { "plain three", 3.0, 8 },
        { "plain eight", 8.0, 16 },
        { "plain thirty", 30.0, 64 },
        { "Groove 92bpm", 3.0, 5 },
        { "Break 174 BPM", 5.517, 16 },
        { "Loop 170", 2.8235, 8 },  // the guess alone would say 4 (85 BPM)
        { "Take 100", 1.5, 3 },     // Z = 2.5 rounds away from zero
        { "Slow 60 bpm", 0.5, 1 },  // Z = 0.5 is too few: the guess decides
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = dir / (juce::String (c.name) + ".wav");
        // One burst at the start is enough to keep the file from being refused as silent; the beat
        // count depends on length and name only.
        ASSERT_TRUE (writeWav (f, bursts (1, (int) (c.seconds * rate), { 0 }, rate), rate));
        juce::String error;
        auto loop = Loops::loadFile (f, error);
        ASSERT_NE (loop, nullptr) << error;
        EXPECT_EQ (loop->beats, c.beats);
        EXPECT_EQ (loop->foundBeats, c.beats);
    }
}

TEST (TempoFromName, Examples)
{
    struct Case
    {
        const char* name;
        double bpm;
    };
    // A number marked with BPM wins over an unmarked one, even if that comes first: 130 beats 120
    // in "Drums 120 Kit 130bpm". Unmarked numbers count when they are in range: 49, 221 and 300
    // are refused, 50 is accepted. A number attached to a word, as in A140, does not count, but an
    // underscore before it does no harm. 0 means no tempo was found.
    const Case cases[] = {
        { "Loop 90 funk 120bpm", 120.0 },
        { "Take 96", 96.0 },
        { "2x120 beat", 120.0 },
        { "Kick A140", 0.0 },
        { "Beat 300", 0.0 },
        { "BPM 128 house", 128.0 },
        { "loop 100 BPM", 100.0 },
        { "Tempo 92.5bpm", 92.5 },
        { "v1.2.3 100", 100.0 },
        { "50 and 220", 50.0 },
        { "49 221", 0.0 },
        { "Drums 120 Kit 130bpm", 130.0 },
        { "Take_96", 96.0 },
        { "Café120", 0.0 },      // follows a letter of another alphabet
        { "Живой120", 0.0 },
        { "Живой 120", 120.0 },
        { "", 0.0 },
    };
    // The table holds UTF-8 bytes. juce::String's plain constructor expects ASCII, so fromUTF8 is
    // needed for the accented and Cyrillic letters to arrive as letters.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (Loops::tempoFromName (juce::String::fromUTF8 (c.name)), c.bpm) << c.name;
}

TEST (IsAudioFile, Extensions)
{
    // The files are not created here, so the answer comes from the name alone. Case is ignored and
    // only the last extension counts: "a.wav.txt" is refused, as is a bare "wav" without a dot.
    for (const char* yes : { "a.wav", "a.WAV", "a.aif", "a.aiff", "a.flac", "a.mp3", "a.ogg", "a.m4a", "a.caf",
                             "a.AAC", "dir/b.Flac" })
        EXPECT_TRUE (Loops::isAudioFile (juce::File ("/tmp").getChildFile (yes))) << yes;
    for (const char* no : { "a.txt", "a", "a.wav.txt", "a.mp4", "wav", "a.wave", "a.opus" })
        EXPECT_FALSE (Loops::isAudioFile (juce::File ("/tmp").getChildFile (no))) << no;
}
