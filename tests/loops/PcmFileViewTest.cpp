/*
 * Builds WAV, RF64 and AIFF files chunk by chunk, often with sizes that are not true, and checks
 * what the loader makes of them. The first test hands the stream from PcmFileView::open to JUCE's
 * own readers; the others write the bytes into a TempFolder and go through Loops::loadFile. Files
 * that should load are compared with a clean file made from the same audio and loaded the same
 * way, so rounding to 16 bits is equal on both sides. Files that should fail are checked by their
 * exact error text.
 */
#include "loops/PcmFileView.h"

#include "loops/LoopFixtures.h"
#include "loops/Loops.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    constexpr std::uint32_t rate = 48000;
    constexpr std::uint32_t sixteenMegabytes = 16u << 20;
    // The size a header holds when the real one is kept elsewhere (RF64) or was never filled in (a
    // stream).
    constexpr std::uint32_t allOnes = 0xFFFFFFFFu;
    // The true RIFF size of an RF64 file of halfSecond (2): WAVE, ds64, fmt and data.
    constexpr std::uint64_t rf64RiffSize = 4 + (8 + 28) + (8 + 16) + (8 + 96000);

    // Half a second with four hits: in mono its samples fill 48 KB.
    juce::AudioBuffer<float> halfSecond (int channels)
    {
        // Each hit lasts 0.02 * 48000 = 960 samples, well short of the next one 6000 later. The
        // noise seeds are fixed, so every call with the same channel count gives the same audio.
        return bursts (channels, 24000, { 0, 6000, 12000, 18000 }, rate);
    }

    Chunk wavData (const juce::AudioBuffer<float>& audio, std::optional<std::uint32_t> claim = {})
    {
        return { "data", pcm16 (audio, false), claim };
    }

    juce::MemoryBlock cleanWav (const juce::AudioBuffer<float>& audio)
    {
        return wavFile ({ wavFormat (audio.getNumChannels(), rate), wavData (audio) });
    }

    juce::MemoryBlock cleanAiff (const juce::AudioBuffer<float>& audio)
    {
        return aiffFile ({ aiffCommon (audio.getNumChannels(), (std::uint32_t) audio.getNumSamples(), rate),
                           aiffSound (pcm16 (audio, true)) });
    }

    // A metadata chunk of a few bytes (every count in it at its largest) that claims far more.
    Chunk claiming (const char* id, std::uint32_t claim)
    {
        // The body is 64 bytes, so the claims used below reach far past it: into the chunks that
        // follow, or past the end of the file when this chunk is last.
        juce::MemoryOutputStream body;
        for (int i = 0; i < 16; ++i)
            body.writeInt (0x7FFFFFFF);
        return { id, body.getMemoryBlock(), claim };
    }

    juce::MemoryBlock littleEndian (std::initializer_list<std::uint32_t> words)
    {
        juce::MemoryOutputStream out;
        for (auto w : words)
            out.writeInt ((int) w);
        return out.getMemoryBlock();
    }

    struct Loaded
    {
        std::shared_ptr<LoopData> loop;
        juce::String error;
    };

    Loaded load (const TempFolder& dir, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        // A failed write leaves the loop null and puts its own text in the error, so it shows up
        // in the test's message instead of passing for a refusal by the loader.
        Loaded result;
        const auto f = dir / name;
        if (! writeBytes (f, bytes))
            result.error = "could not write " + name;
        else
            result.loop = Loops::loadFile (f, result.error);
        return result;
    }

    // The loop's channels hold exactly the first samples of the reference's.
    testing::AssertionResult startsLike (const LoopData& loop, const LoopData& reference)
    {
        // The loop may be shorter than the reference but not longer, which would read past the
        // reference's samples. Exact comparison is right here because both sides decode the same
        // 16-bit values.
        const auto& a = loop.audio;
        const auto& b = reference.audio;
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() > b.getNumSamples())
            return testing::AssertionFailure() << a.getNumChannels() << " channels of " << a.getNumSamples()
                                               << " against " << b.getNumChannels() << " of " << b.getNumSamples();
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return testing::AssertionFailure() << "channel " << c << " differs at sample " << i;
        return testing::AssertionSuccess();
    }
}

// The readers would parse loop points, cues, labels and the rest; none of it gets through.
TEST (PcmFileView, MetadataNeverReachesTheReader)
{
    TempFolder dir;
    const auto audio = halfSecond (2);

    juce::MemoryOutputStream info;
    info.write ("INFO", 4);
    info.write ("INAM", 4);
    // Six bytes: the five letters of Loop1 and the zero that ends the string.
    info.writeInt (6);
    info.write ("Loop1", 6);
    // The metadata chunks state their true sizes and come before the samples, so a reader that
    // walks the chunks in order meets them on its way to the audio.
    const auto wav = wavFile ({ wavFormat (2, rate),
                                { "smpl", littleEndian ({ 0, 0, 20833, 60, 0, 0, 0, 1, 0, 7, 0, 100, 20000, 0, 0 }) },
                                { "cue ", littleEndian ({ 1, 7, 100, 0x61746164, 0, 0, 100 }) },
                                { "LIST", info.getMemoryBlock() },
                                { "acid", littleEndian ({ 1, 60, 0, 8, 4 | (4u << 16), 0x42f00000 }) },
                                wavData (audio) });

    juce::MemoryOutputStream mark, comment;
    mark.writeShortBigEndian (1);
    mark.writeShortBigEndian (1);
    mark.writeIntBigEndian (100);
    // The name is a length byte and its text, 1 + 3 bytes, an even count that needs no padding
    // inside the chunk.
    mark.writeByte (3);
    mark.write ("cue", 3);
    comment.writeShortBigEndian (1);
    comment.writeIntBigEndian (0);
    comment.writeShortBigEndian (1);
    comment.writeShortBigEndian (4);
    comment.write ("note", 4);
    const auto aiff = aiffFile ({ aiffCommon (2, 24000, rate), { "MARK", mark.getMemoryBlock() },
                                  { "INST", juce::MemoryBlock (20, true) }, { "COMT", comment.getMemoryBlock() },
                                  aiffSound (pcm16 (audio, true)) });

    juce::WavAudioFormat wavFormatReader;
    juce::AiffAudioFormat aiffFormatReader;
    const std::pair<const char*, juce::AudioFormat*> cases[] = { { "tagged.wav", &wavFormatReader },
                                                                 { "tagged.aiff", &aiffFormatReader } };
    for (const auto& [name, format] : cases)
    {
        SCOPED_TRACE (name);
        const auto f = dir / name;
        ASSERT_TRUE (writeBytes (f, juce::String (name).endsWith ("wav") ? wav : aiff));

        // Read as it stands the file has metadata, so the view has something to leave out.
        std::unique_ptr<juce::AudioFormatReader> plain (format->createReaderFor (f.createInputStream().release(), true));
        ASSERT_NE (plain, nullptr);
        EXPECT_GT (plain->metadataValues.size(), 0);

        // The reader takes over the released stream; the true argument has the stream deleted if
        // no reader can be made. The checks below show that the metadata is gone while rate,
        // channels, length and bit depth come through unchanged.
        std::unique_ptr<juce::AudioFormatReader> viewed (format->createReaderFor (PcmFileView::open (f).release(), true));
        ASSERT_NE (viewed, nullptr);
        EXPECT_EQ (viewed->metadataValues.size(), 0) << viewed->metadataValues.getDescription();
        EXPECT_EQ (viewed->sampleRate, rate);
        EXPECT_EQ (viewed->numChannels, 2u);
        EXPECT_EQ (viewed->lengthInSamples, 24000);
        EXPECT_EQ (viewed->bitsPerSample, 16u);
    }
}

// A chunk after the samples that claims more than the file holds is left out, whatever
// its claim: the file loads at once, as if the chunk were not there.
TEST (LoadFile, ChunksClaimingMoreThanTheFileHoldsAfterTheSamplesAreSkipped)
{
    TempFolder dir;
    const auto audio = halfSecond (1);
    const auto wavReference = load (dir, "reference.wav", cleanWav (audio));
    const auto aiffReference = load (dir, "reference.aiff", cleanAiff (audio));
    ASSERT_NE (wavReference.loop, nullptr) << wavReference.error;
    ASSERT_NE (aiffReference.loop, nullptr) << aiffReference.error;
    ASSERT_EQ (wavReference.loop->audio.getNumSamples(), 24000);
    ASSERT_EQ (aiffReference.loop->audio.getNumSamples(), 24000);

    // Two kinds of false size: 16 MB is an ordinary number that is merely too large for the file,
    // while all ones is -1 when read as a signed 32-bit value, and adding the 8 bytes of a chunk
    // header to it in 32 bits wraps round to 7.
    for (std::uint32_t claim : { sixteenMegabytes, allOnes })
    {
        for (const char* id : { "smpl", "cue ", "LIST", "bext", "iXML", "axml", "inst", "acid", "Trkn", "JUNK" })
        {
            SCOPED_TRACE (juce::String (id) + " claiming " + juce::String (claim));
            const auto bytes = wavFile ({ wavFormat (1, rate), wavData (audio), claiming (id, claim) });
            // The file is 12 + 24 + 48008 + 72 = 48116 bytes, so neither claim can be true. The
            // RIFF size itself is correct here; only the last chunk's size is false.
            ASSERT_LT (bytes.getSize(), 49000u);
            const auto got = load (dir, "tagged.wav", bytes);
            ASSERT_NE (got.loop, nullptr) << got.error;
            EXPECT_TRUE (identicalAudio (got.loop->audio, wavReference.loop->audio));
            EXPECT_EQ (got.loop->hits, wavReference.loop->hits);
        }

        for (const char* id : { "MARK", "INST", "COMT", "APPL", "NAME", "ANNO", "ID3 ", "basc", "cate" })
        {
            SCOPED_TRACE (juce::String (id) + " claiming " + juce::String (claim));
            const auto bytes = aiffFile ({ aiffCommon (1, 24000, rate), aiffSound (pcm16 (audio, true)),
                                           claiming (id, claim) });
            const auto got = load (dir, "tagged.aiff", bytes);
            ASSERT_NE (got.loop, nullptr) << got.error;
            EXPECT_TRUE (identicalAudio (got.loop->audio, aiffReference.loop->audio));
        }
    }
}

// Files cut short, or whose sample chunk claims more than is there, load the whole
// frames they hold, sample for sample as the whole file has them.
TEST (LoadFile, CutShortFilesLoadTheSamplesThatAreThere)
{
    TempFolder dir;
    const auto audio = halfSecond (2); // 4 bytes a frame, 96000 bytes of samples
    const auto reference = load (dir, "reference.wav", cleanWav (audio));
    ASSERT_NE (reference.loop, nullptr) << reference.error;

    const auto samples = pcm16 (audio, false);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int frames;
    };
    // The samples end each file, so a cut removes them first. 4000 bytes are 1000 frames of 4
    // bytes, leaving 23000; 4001 bytes leave 91999, which is 22999 whole frames and 3 bytes that
    // must be dropped. In the last two cases nothing is cut and the claims are too large: the AIFF
    // frame count, 1 << 28, is false as well, so the length has to come from the bytes present.
    const Case cases[] = {
        { "cut by 4000.wav", cut (cleanWav (audio), 4000), 23000 },
        { "cut mid-frame.wav", cut (cleanWav (audio), 4001), 22999 },
        { "cut by 4000.aiff", cut (cleanAiff (audio), 4000), 23000 },
        { "cut by 4000 rf64.wav", cut (rf64File (rf64RiffSize, 96000, { wavFormat (2, rate), wavData (audio, allOnes) }), 4000),
          23000 },
        { "claims a gigabyte.wav", wavFile ({ wavFormat (2, rate), wavData (audio, 1u << 30) }), 24000 },
        { "aiff claims a gigabyte.aiff",
          aiffFile ({ aiffCommon (2, 1u << 28, rate), aiffSound (pcm16 (audio, true), 1u << 30) }), 24000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = load (dir, c.name, c.bytes);
        ASSERT_NE (got.loop, nullptr) << got.error;
        // startsLike accepts any shorter loop, even an empty one, so the exact frame count is
        // checked as well.
        EXPECT_EQ (got.loop->audio.getNumSamples(), c.frames);
        EXPECT_TRUE (startsLike (*got.loop, *reference.loop));
    }
}

// A file written as a stream (its sizes never filled in: all ones, or 0) holds its
// samples up to its end; RF64 and a format chunk after the samples load as well.
TEST (LoadFile, StreamedAndRf64FilesLoadEverySample)
{
    TempFolder dir;
    const auto audio = halfSecond (2);
    const auto reference = load (dir, "reference.wav", cleanWav (audio));
    ASSERT_NE (reference.loop, nullptr) << reference.error;

    const auto format = wavFormat (2, rate);
    // A RIFF size of 36 covers WAVE (4), the format chunk (24) and the header of the data chunk
    // (8), as if written before any samples arrived. In the RF64 files the data chunk's own size
    // is all ones, so the ds64 chunk has to supply it; two of them hold all ones or 0 there too,
    // which leaves the end of the file as the only limit. The last case has true sizes but puts
    // the format after the samples, so it cannot be read in one pass that needs the format first.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "sizes all ones.wav", wavFile ({ format, wavData (audio, allOnes) }, allOnes) },
        { "sizes zero.wav", wavFile ({ format, wavData (audio, 0) }, 0) },
        { "riff size of the header only.wav", wavFile ({ format, wavData (audio, 0) }, 36) },
        { "rf64.wav", rf64File (rf64RiffSize, 96000, { format, wavData (audio, allOnes) }) },
        { "rf64 sizes all ones.wav", rf64File (~std::uint64_t (0), ~std::uint64_t (0), { format, wavData (audio, allOnes) }) },
        { "rf64 sizes zero.wav", rf64File (0, 0, { format, wavData (audio, allOnes) }) },
        { "format after the samples.wav", wavFile ({ wavData (audio), format }) },
    };
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto got = load (dir, name, bytes);
        ASSERT_NE (got.loop, nullptr) << got.error;
        EXPECT_TRUE (identicalAudio (got.loop->audio, reference.loop->audio));
    }
}

// What cannot be read is still turned away, with the texts a failed load gives.
TEST (LoadFile, UnreadableChunkListsAreRefused)
{
    TempFolder dir;
    const auto audio = halfSecond (1);
    const auto format = wavFormat (1, rate);
    const auto common = aiffCommon (1, 24000, rate);
    const auto sound = aiffSound (pcm16 (audio, true));

    juce::MemoryOutputStream noise;
    // A fixed seed gives the same bytes on every run.
    Noise n (5);
    for (int i = 0; i < 1000; ++i)
        noise.writeByte ((char) (n.next() * 127.0f));
    juce::MemoryOutputStream garbage;
    // The file opens like a proper WAVE, with noise where the chunks should be, so the first 12
    // bytes alone are no reason to refuse it.
    garbage.write ("RIFF", 4);
    garbage.writeInt (1008);
    garbage.write ("WAVE", 4);
    garbage << noise.getMemoryBlock();

    juce::MemoryOutputStream info;
    info.write ("INFO", 4);
    info.write ("INAM", 4);
    info.writeInt (6);
    info.write ("Loop1", 6);

    // Half of the 16-byte body: it ends after the sample rate, before the bit depth. The claim
    // stays unset, so the header states the true size of 8 and only the content is too short.
    Chunk tinyFormat = format;
    tinyFormat.body.setSize (8);
    // Empty chunks of 8 bytes each, 40000 bytes in all, ahead of a good format and good samples.
    // Every size is true, so only the length of the chunk list can get this file refused.
    std::vector<Chunk> manyChunks (5000, Chunk { "JUNK", {} });
    manyChunks.push_back (format);
    manyChunks.push_back (wavData (audio));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* error;
    };
    // Two texts are expected: "Can't open" when the structure cannot be used, and "is empty" when
    // the format is good but there are no samples. The cut in the header leaves 48044 - 48020 = 24
    // bytes, which end 4 bytes into the format's body. The smpl and INST cases differ from the
    // skipped chunks in the tests above only by position: here the false size covers the samples,
    // so they cannot be found. The RF64 file without ds64 has nothing that states its real sizes.
    const Case cases[] = {
        { "four bytes.wav", juce::MemoryBlock ("RIFF", 4), "Can't open four bytes.wav" },
        { "garbage.wav", garbage.getMemoryBlock(), "Can't open garbage.wav" },
        { "no format.wav", wavFile ({ wavData (audio) }), "Can't open no format.wav" },
        { "tiny format.wav", wavFile ({ tinyFormat, wavData (audio) }), "Can't open tiny format.wav" },
        { "format past the end.wav", wavFile ({ { "fmt ", format.body, 1u << 20 } }), "Can't open format past the end.wav" },
        { "cut in the header.wav", cut (cleanWav (audio), 48000 + 20), "Can't open cut in the header.wav" },
        { "smpl before the samples.wav", wavFile ({ format, claiming ("smpl", sixteenMegabytes), wavData (audio) }),
          "Can't open smpl before the samples.wav" },
        { "many chunks.wav", wavFile (manyChunks), "Can't open many chunks.wav" },
        { "rf64 without ds64.wav", chunkFile ("RF64", "WAVE", { format, wavData (audio) }, false, allOnes),
          "Can't open rf64 without ds64.wav" },
        { "no samples.wav", wavFile ({ format }), "no samples.wav is empty" },
        // A true 0 with chunks after it inside the RIFF size: the file really holds no samples.
        { "no samples before a list.wav", wavFile ({ format, { "data", {} }, { "LIST", info.getMemoryBlock() } }),
          "no samples before a list.wav is empty" },
        { "no common.aiff", aiffFile ({ sound }), "Can't open no common.aiff" },
        { "common past the end.aiff", aiffFile ({ { "COMM", common.body, 1u << 20 } }), "Can't open common past the end.aiff" },
        { "inst before the sound.aiff", aiffFile ({ common, claiming ("INST", sixteenMegabytes), sound }),
          "Can't open inst before the sound.aiff" },
        { "no sound.aiff", aiffFile ({ common }), "no sound.aiff is empty" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = load (dir, c.name, c.bytes);
        EXPECT_EQ (got.loop, nullptr);
        // The exact text also tells a refusal by the loader from a file that load could not write.
        EXPECT_EQ (got.error, c.error);
    }
}
