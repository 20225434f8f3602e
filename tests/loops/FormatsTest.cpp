/*
 * Builds audio fixtures from synthetic bursts, loads them through Loops::loadFile and compares the
 * resulting rate, channels, length and hits with the known input. JUCE writers produce some
 * formats directly; the rest start as a WAV that the ffmpeg helper converts, so that WAV has to be
 * written before any conversion. Lossless results are held to the exact sample, lossy ones to a
 * tolerance after the coder's delay is taken out. The later tests cover the length and channel
 * limits, then files that are mislabelled or cut short.
 */
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    constexpr double rate = 48000.0;
    // First samples of the bursts, about half a second apart in a 96000-sample (2 s) buffer. They
    // sit slightly off round positions: 12037 is 0.25 s plus 37 samples, so a hit reported on a
    // coarse grid would not match in the lossless cases.
    const std::vector<int> starts { 12037, 36011, 60023, 84007 };

    juce::AudioBuffer<float> source()
    {
        // The same arguments are used for every fixture, so the source WAV and the files written
        // by JUCE can all be checked against one list of hits.
        return bursts (2, 96000, starts, rate);
    }

    enum class Make { juceWav16, juceWav24, juceFloat, juceAiff, juceFlac, juceOgg, ffmpegCommand };

    struct Case
    {
        const char* file;
        Make make;
        std::vector<const char*> ffmpegCodec; // for ffmpegCommand
        bool exact;                           // lossless: same length and hits to the sample
    };

    // The JUCE cases encode a fresh source buffer and ignore sourceWav; only ffmpegCommand reads
    // it, so it must already exist by then. A false result means the fixture could not be written,
    // and the caller stops there instead of blaming the loader.
    bool makeFixture (const Case& c, const juce::File& target, const juce::File& sourceWav)
    {
        const auto audio = source();
        switch (c.make)
        {
            case Make::juceWav16: return writeWav (target, audio, rate, 16);
            case Make::juceWav24: return writeWav (target, audio, rate, 24);
            case Make::juceFloat: return writeWav (target, audio, rate, 32);
            case Make::juceAiff: { juce::AiffAudioFormat f; return write (f, target, audio, rate, 24); }
            case Make::juceFlac: { juce::FlacAudioFormat f; return write (f, target, audio, rate, 24); }
            case Make::juceOgg: { juce::OggVorbisAudioFormat f; return write (f, target, audio, rate, 16, 8); }
            case Make::ffmpegCommand:
            {
                // Order matters to ffmpeg: options apply to the next file named, so the codec
                // arguments have to stand after the input and before the target. For j.aac the "-f
                // adts" pair therefore sets the output container.
                juce::StringArray args { "-i", sourceWav.getFullPathName() };
                for (auto* a : c.ffmpegCodec)
                    args.add (a);
                args.add (target.getFullPathName());
                return ffmpeg (args);
            }
        }
        // Each enumerator returns inside the switch, so this is reached only by a value outside
        // the enum. A new Make without its own case would end here and fail the fixture assertion.
        return false;
    }
}

// Every extension the loader accepts really loads on this platform, with the hits in place.
TEST (LoopFormats, EveryExtensionLoads)
{
    TempFolder dir;
    const auto sourceWav = dir / "source.wav";
    ASSERT_TRUE (writeWav (sourceWav, source(), rate, 24));

    // The exact flag selects the checks further down, so set it only for codecs that give back
    // every sample. M.MP3 repeats the MP3 case in capitals to show that the extension's case does
    // not matter.
    const Case cases[] = {
        { "a.wav", Make::juceWav16, {}, true },
        { "b.wav", Make::juceWav24, {}, true },
        { "c.wav", Make::juceFloat, {}, true },
        { "d.aiff", Make::juceAiff, {}, true },
        { "e.aif", Make::juceAiff, {}, true },
        { "f.flac", Make::juceFlac, {}, true },
        { "g.ogg", Make::juceOgg, {}, false },
        { "h.mp3", Make::ffmpegCommand, { "-c:a", "libmp3lame", "-b:a", "192k" }, false },
        { "i.m4a", Make::ffmpegCommand, { "-c:a", "aac", "-b:a", "192k" }, false },
        { "j.aac", Make::ffmpegCommand, { "-c:a", "aac", "-b:a", "192k", "-f", "adts" }, false },
        { "k.caf", Make::ffmpegCommand, { "-c:a", "alac" }, true },
        { "l.caf", Make::ffmpegCommand, { "-c:a", "pcm_s24le" }, true },
        { "M.MP3", Make::ffmpegCommand, { "-c:a", "libmp3lame", "-b:a", "128k" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto f = dir / c.file;
        ASSERT_TRUE (makeFixture (c, f, sourceWav)) << "could not make the fixture (is ffmpeg installed? scripts/setup)";

        juce::String error;
        auto loop = Loops::loadFile (f, error);
        // An ASSERT here ends the whole test, not just this case, because the lines below
        // dereference the loop.
        ASSERT_NE (loop, nullptr) << error;
        EXPECT_EQ (loop->sampleRate, rate);
        EXPECT_EQ (loop->audio.getNumChannels(), 2);

        // Position 0 is expected as a hit although no burst starts there. Other hits lie 48
        // samples, 1 ms at 48 kHz, before their burst: 12037 becomes 11989.
        std::vector<int> expected { 0 };
        for (int s : starts)
            expected.push_back (s - 48);

        if (c.exact)
        {
            EXPECT_EQ (loop->audio.getNumSamples(), 96000);
            EXPECT_EQ (loop->hits, expected);
        }
        else
        {
            // Lossy coders may add their priming delay and smear an attack by a little.
            EXPECT_NEAR (loop->audio.getNumSamples(), 96000, 2200);
            // Has to be an ASSERT: hits[1] and the loop below index by the expected size.
            ASSERT_EQ (loop->hits.size(), expected.size());
            // The first burst's hit gives the coder's delay, which is then removed from the later
            // ones. With hits[1] at 13013 the shift is 13013 - 11989 = 1024, and hits[2] must lie
            // within 96 samples (2 ms) of 35963 + 1024.
            const int shift = loop->hits[1] - expected[1];
            EXPECT_LE (std::abs (shift), 1100);
            for (size_t i = 2; i < expected.size(); ++i)
                EXPECT_NEAR (loop->hits[i] - shift, expected[i], 0.002 * rate) << "hit " << i;
        }
    }
}

TEST (LoopFormats, SystemFormatsKeepRateChannelsAndTheSixtySecondCut)
{
    TempFolder dir;
    const double low = 8000.0;

    // 70 s of mono at 8 kHz: the decoder stops at the cut.
    const auto longWav = dir / "long.wav";
    // 70 s at 8 kHz is 560000 samples. Both bursts start before the cut at 480000, so the part
    // that is kept has sound in it.
    ASSERT_TRUE (writeWav (longWav, bursts (1, (int) (70 * low), { 4003, 300007 }, low), low));
    ASSERT_TRUE (ffmpeg ({ "-i", longWav.getFullPathName(), "-c:a", "libmp3lame", "-b:a", "32k",
                           (dir / "long.mp3").getFullPathName() }));
    juce::String error;
    auto loop = Loops::loadFile (dir / "long.mp3", error);
    ASSERT_NE (loop, nullptr) << error;
    EXPECT_EQ (loop->sampleRate, low);
    EXPECT_EQ (loop->audio.getNumChannels(), 1);
    // No tolerance here, even for a lossy coder: the source is longer than the limit, so the cut
    // alone sets the length.
    EXPECT_EQ (loop->audio.getNumSamples(), (int) (60 * low));

    // Six channels in, the first two out.
    juce::AudioBuffer<float> six (6, 48000);
    six.clear();
    // Each channel has its burst in a time slot of its own: channel 0 in samples 1000 to 2999,
    // channel 1 in 5000 to 6999, up to channel 5 in 21000 to 22999. Sound in the wrong slot then
    // shows which channel leaked or was swapped.
    for (int c = 0; c < 6; ++c)
        addBurst (six, 1000 + 4000 * c, 2000, 0.8f, (std::uint32_t) c + 1, c);
    ASSERT_TRUE (writeWav (dir / "six.wav", six, rate));
    ASSERT_TRUE (ffmpeg ({ "-i", (dir / "six.wav").getFullPathName(), "-c:a", "alac",
                           (dir / "six.caf").getFullPathName() }));
    loop = Loops::loadFile (dir / "six.caf", error);
    ASSERT_NE (loop, nullptr) << error;
    ASSERT_EQ (loop->audio.getNumChannels(), 2);
    EXPECT_NEAR (loop->audio.getMagnitude (0, 0, 4000), 0.8f, 1e-3f);
    EXPECT_NEAR (loop->audio.getMagnitude (1, 4000, 4000), 0.8f, 1e-3f);
    // The range 4000 to 23999 spans the bursts of the other five channels, so any downmix would
    // leave a trace. Exact zero can be asked for because ALAC is lossless.
    EXPECT_EQ (loop->audio.getMagnitude (0, 4000, 20000), 0.0f);
    EXPECT_EQ (loop->audio.getMagnitude (1, 0, 4000), 0.0f);
    EXPECT_EQ (loop->audio.getMagnitude (1, 8000, 16000), 0.0f);
}

TEST (LoopFormats, DamagedSystemFilesFailCleanly)
{
    TempFolder dir;
    const auto sourceWav = dir / "source.wav";
    ASSERT_TRUE (writeWav (sourceWav, source(), rate));

    for (const char* name : { "t.mp3", "t.m4a", "t.aac", "t.caf" })
    {
        (dir / name).replaceWithText ("This is a text file with an audio file's name.");
        // Declared inside the loop so that a message from the previous name cannot satisfy the
        // check.
        juce::String error;
        EXPECT_EQ (Loops::loadFile (dir / name, error), nullptr);
        EXPECT_EQ (error, juce::String ("Can't open ") + name);
    }

    // A WAV wearing an MP3's name is not handed to the other demuxers.
    sourceWav.copyFileTo (dir / "wav inside.mp3");
    juce::String error;
    // The file holds valid WAV data and only its name is wrong, so the refusal comes from the
    // mismatch and not from damage.
    EXPECT_EQ (Loops::loadFile (dir / "wav inside.mp3", error), nullptr);
    EXPECT_EQ (error, "Can't open wav inside.mp3");

    // Cut short: an MP3 still plays what is there; an M4A without its index cannot open.
    ASSERT_TRUE (ffmpeg ({ "-i", sourceWav.getFullPathName(), "-c:a", "libmp3lame", (dir / "whole.mp3").getFullPathName() }));
    // Without a faststart option ffmpeg writes the M4A index after the audio data, so dropping the
    // second half of the file removes it.
    ASSERT_TRUE (ffmpeg ({ "-i", sourceWav.getFullPathName(), "-c:a", "aac", (dir / "whole.m4a").getFullPathName() }));
    for (const char* name : { "whole.mp3", "whole.m4a" })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE ((dir / name).loadFileAsData (bytes));
        (dir / ("half " + juce::String (name))).replaceWithData (bytes.getData(), bytes.getSize() / 2);
    }
    auto half = Loops::loadFile (dir / "half whole.mp3", error);
    ASSERT_NE (half, nullptr) << error;
    // Half the bytes should give roughly half of the 96000 samples. The limits allow 12000 samples
    // either side of 48000, as a cut by bytes does not fall on a frame edge.
    EXPECT_LT (half->audio.getNumSamples(), 60000);
    EXPECT_GT (half->audio.getNumSamples(), 36000);
    EXPECT_EQ (Loops::loadFile (dir / "half whole.m4a", error), nullptr);
    // The error variable is shared with the checks above, but the message contains the file name,
    // so an older text cannot match.
    EXPECT_EQ (error, "Can't open half whole.m4a");
}
