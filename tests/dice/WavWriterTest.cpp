/*
 * Checks the WAV files made by writeWav and the streaming WavWriter by decoding their raw bytes
 * here, with no library reader in between. In the format tests a file goes from freshFile to the
 * writer and then to parse, which finds the data chunk whose samples sampleAt decodes. The failure
 * tests look at two things instead: the returned bool and what is left on disk. The block-by-block
 * writer is measured against the one-call function, so the detailed format checks on writeWav
 * carry over to it.
 */
#include "dice/WavWriter.h"

#include "TestHome.h"
#include "harness/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Deletes what an earlier run left under this name, because the writer refuses a path that
    // already exists. The returned file therefore does not exist yet, while its folder does.
    juce::File freshFile (const juce::String& name)
    {
        auto folder = TestHome::folder().getChildFile ("wav-writer");
        folder.createDirectory();
        auto f = folder.getChildFile (name);
        f.deleteFile();
        return f;
    }

    std::uint32_t le32 (const juce::MemoryBlock& m, size_t at)
    {
        const auto* p = static_cast<const juce::uint8*> (m.getData()) + at;
        // Each byte is widened to unsigned before its shift. As a plain int, a top byte of 0x80 or
        // more moved up by 24 would reach the sign bit.
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    std::uint16_t le16 (const juce::MemoryBlock& m, size_t at)
    {
        const auto* p = static_cast<const juce::uint8*> (m.getData()) + at;
        return (std::uint16_t) (p[0] | (p[1] << 8));
    }

    // What the chunks of a WAV file say, walked by hand.
    struct Parsed
    {
        // The defaults stand for "not found": a file that fails the RIFF check comes back with
        // them untouched, and hasData tells a missing data chunk from one whose size is 0.
        bool riff = false, pcm = false;
        int channels = 0, bits = 0, blockAlign = 0;
        std::uint32_t rate = 0, byteRate = 0;
        size_t dataAt = 0, dataSize = 0;
        bool hasData = false;
        std::vector<std::string> chunks;
    };

    // Starts behind the 12 bytes of RIFF header and hops from chunk to chunk by the sizes they
    // state, so it relies on no fixed header length. Callers look at riff and hasData before they
    // trust the offsets.
    Parsed parse (const juce::MemoryBlock& m)
    {
        Parsed p;
        // The length test comes first, so that the two comparisons, which read up to byte 12, stay
        // inside the block.
        if (m.getSize() < 12 || std::memcmp (m.getData(), "RIFF", 4) != 0
            || std::memcmp (static_cast<const char*> (m.getData()) + 8, "WAVE", 4) != 0)
            return p;
        p.riff = true;
        EXPECT_EQ ((size_t) le32 (m, 4) + 8, m.getSize()); // the RIFF size covers the file
        size_t at = 12;
        // Goes on only while a full 8-byte chunk header, id and size, still fits.
        while (at + 8 <= m.getSize())
        {
            const std::string id (static_cast<const char*> (m.getData()) + at, 4);
            const size_t size = le32 (m, at + 4);
            p.chunks.push_back (id);
            if (id == "fmt ")
            {
                const auto tag = le16 (m, at + 8);
                p.channels = le16 (m, at + 10);
                p.rate = le32 (m, at + 12);
                p.byteRate = le32 (m, at + 16);
                p.blockAlign = le16 (m, at + 20);
                p.bits = le16 (m, at + 22);
                // Plain PCM, or the extensible form whose sub-format is PCM.
                static const juce::uint8 pcmGuid[16] { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
                // The sub-format identifier begins 24 bytes into the chunk body, hence at + 32
                // with the 8-byte chunk header. The size is tested before the comparison, because
                // a body shorter than 40 bytes does not hold the whole identifier.
                p.pcm = tag == 1 || (tag == 0xfffe && size >= 40
                                     && std::memcmp (static_cast<const char*> (m.getData()) + at + 32, pcmGuid, 16) == 0);
            }
            else if (id == "data")
            {
                p.hasData = true;
                p.dataAt = at + 8;
                p.dataSize = size;
            }
            // Chunks start on even offsets, so an odd size is followed by a pad byte that the size
            // leaves out. A 40-byte chunk at 12 puts the next one at 60; a 41-byte one puts it at
            // 62.
            at += 8 + size + (size & 1);
        }
        return p;
    }

    std::int32_t sampleAt (const juce::MemoryBlock& m, size_t at)
    {
        const auto* p = static_cast<const juce::uint8*> (m.getData()) + at;
        const std::int32_t v = (std::int32_t) ((std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16));
        // Extends the sign of the 24-bit value by flipping bit 23 and subtracting its weight.
        // 0xFFFFFF becomes 0x7FFFFF and then -1, 0x800000 becomes 0 and then -8388608, and
        // 0x000001 stays 1.
        return (v ^ 0x800000) - 0x800000;
    }
}

TEST (WavWriter, WritesTwentyFourBitPcmThatReadsBackWithinHalfAnLsb)
{
    struct Case
    {
        int channels;
        double rate;
    };
    for (const auto& c : { Case { 2, 48000.0 }, Case { 1, 44100.0 } })
    {
        const int length = 10000;
        juce::AudioBuffer<float> buffer (c.channels, length);
        juce::Random random (42);
        // The random values stay about 0.01 short of full scale, so they test rounding; clipping
        // is left to the edge values below.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 1.98f - 0.99f);
        // Full scale, values far beyond it, the floats next to 1 and -1, and halfway points
        // between two 24-bit steps. 0.99999994f scales to 8388607.5, where rounding up to 8388608
        // would no longer fit in 24 bits.
        const float edges[] { 1.0f, 1.5f, 40.0f, -1.0f, -1.5f, -40.0f, 0.99999994f, -0.99999994f,
                              0.5f / 8388608.0f, 1.5f / 8388608.0f, -0.5f / 8388608.0f, 0.0f };
        // The edges replace the first samples of the last channel. In the stereo case they
        // therefore also show that the second channel lands in its own place.
        for (int k = 0; k < (int) std::size (edges); ++k)
            buffer.setSample (c.channels - 1, k, edges[k]);

        const auto file = freshFile ("take-" + juce::String (c.channels) + ".wav");
        ASSERT_TRUE (writeWav (file, buffer, c.rate));

        juce::MemoryBlock m;
        ASSERT_TRUE (file.loadFileAsData (m));
        const auto p = parse (m);
        ASSERT_TRUE (p.riff);
        EXPECT_TRUE (p.pcm);
        EXPECT_EQ (p.channels, c.channels);
        EXPECT_EQ (p.bits, 24);
        EXPECT_EQ (p.rate, (std::uint32_t) c.rate);
        EXPECT_EQ (p.blockAlign, 3 * c.channels);
        // Three bytes a sample: stereo at 48000 gives 288000 bytes a second, mono at 44100 gives
        // 132300.
        EXPECT_EQ (p.byteRate, (std::uint32_t) (3 * c.channels * c.rate));
        ASSERT_TRUE (p.hasData);
        EXPECT_EQ (p.dataSize, (size_t) (3 * c.channels * length));
        // Has to hold before the sample loop, as sampleAt reads its three bytes without a bounds
        // check.
        ASSERT_LE (p.dataAt + p.dataSize, m.getSize());
        // Nothing but the format and the samples (and the writer's padding).
        for (const auto& id : p.chunks)
            EXPECT_TRUE (id == "fmt " || id == "data" || id == "JUNK") << id;

        double worst = 0.0;
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                // Samples are interleaved by frame: in stereo, frame 1 of channel 1 is sample
                // number 3 and starts 9 bytes into the data.
                const auto v = sampleAt (m, p.dataAt + (size_t) (3 * (i * c.channels + ch)));
                const float x = buffer.getSample (ch, i);
                // Full scale is checked apart from the rounding error. 1.0 would need 8388608, one
                // more than 24 bits hold, so it is a whole step off by design, while -1.0 fits
                // exactly.
                if (x >= 1.0f)
                    ASSERT_EQ (v, 8388607) << x;
                else if (x <= -1.0f)
                    ASSERT_EQ (v, -8388608) << x;
                else
                    worst = std::max (worst, std::abs ((double) v / 8388608.0 - (double) x) * 8388608.0);
            }
        // The error is counted in 24-bit steps, and exact halves such as 0.5 / 8388608 may go
        // either way. The small extra allows for the double arithmetic of the check.
        EXPECT_LE (worst, 0.5 + 1e-6);
    }
}

TEST (WavWriter, AnEmptyBufferGivesAValidFileWithAnEmptyDataChunk)
{
    const auto file = freshFile ("empty.wav");
    // Two channels with no samples is valid input, unlike the buffer without channels in
    // BrokenArgumentsGiveFalseWithoutAFile.
    juce::AudioBuffer<float> empty (2, 0);
    ASSERT_TRUE (writeWav (file, empty, 48000.0));
    juce::MemoryBlock m;
    ASSERT_TRUE (file.loadFileAsData (m));
    const auto p = parse (m);
    EXPECT_TRUE (p.riff && p.pcm && p.hasData);
    EXPECT_EQ (p.channels, 2);
    EXPECT_EQ (p.dataSize, 0u);
}

TEST (WavWriter, AFolderThatCannotBeWrittenGivesFalse)
{
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();

    // A "folder" that is a file, and one that does not exist.
    const auto notAFolder = freshFile ("plain.txt");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    EXPECT_FALSE (writeWav (notAFolder.getChildFile ("take.wav"), buffer, 48000.0));
    EXPECT_FALSE (writeWav (TestHome::folder().getChildFile ("no/such/folder/take.wav"), buffer, 48000.0));

    // A read-only folder (root may write anyway, so only when the mode holds).
    const auto locked = TestHome::folder().getChildFile ("locked");
    locked.createDirectory();
    locked.setReadOnly (true);
    const auto probe = locked.getChildFile ("probe");
    // The probe finds out whether this system and user really are refused. If it can be created,
    // the folder proves nothing and the expectation is skipped.
    if (! probe.create().wasOk())
    {
        EXPECT_FALSE (writeWav (locked.getChildFile ("take.wav"), buffer, 48000.0));
    }
    probe.deleteFile();
    // Makes the folder writable again, so that it can be reused or removed later.
    locked.setReadOnly (false);
}

TEST (WavWriter, AnExistingFileIsLeftAlone)
{
    const auto file = freshFile ("taken.wav");
    ASSERT_TRUE (file.replaceWithText ("someone else's"));
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    EXPECT_FALSE (writeWav (file, buffer, 48000.0));
    EXPECT_EQ (file.loadFileAsString(), "someone else's");
}

// A disk that fills up: both while the samples go out and when the last buffered
// bytes are flushed at the close (which the writer never reports). Neither may pass
// for success, and the partial file goes.
TEST (WavWriter, AFileThatCouldNotBeCompletedGivesFalseAndIsRemoved)
{
    // The samples take 12000 and 1200000 bytes, both well over the limit of 4096.
    for (int length : { 2000, 200000 })
    {
        const auto file = freshFile ("full-disk-" + juce::String (length) + ".wav");
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        bool ok = true;
        {
            // The limit lives only inside this block, so the checks below and the roomy file at
            // the end run without it. A skip leaves the whole test, the roomy file included.
            FileSizeLimit limit (4096);
            if (! limit.active)
            {
                GTEST_SKIP() << "cannot lower the file size limit here";
            }
            ok = writeWav (file, buffer, 48000.0);
        }
        EXPECT_FALSE (ok) << length;
        EXPECT_FALSE (file.exists()) << length;
    }

    // The same writes succeed without the limit.
    const auto file = freshFile ("roomy.wav");
    juce::AudioBuffer<float> buffer (2, 2000);
    buffer.clear();
    EXPECT_TRUE (writeWav (file, buffer, 48000.0));
    // 2000 frames of two 3-byte samples after 104 bytes of header: 12104 bytes.
    EXPECT_EQ (file.getSize(), (juce::int64) (2000 * 6 + 104));
}

TEST (WavWriter, BrokenArgumentsGiveFalseWithoutAFile)
{
    juce::AudioBuffer<float> buffer (2, 10);
    buffer.clear();
    // NaN needs a case of its own, since it compares false with everything and slips through a
    // plain "rate <= 0" test.
    for (double rate : { 0.0, -44100.0, std::nan (""), (double) INFINITY })
    {
        const auto file = freshFile ("broken.wav");
        EXPECT_FALSE (writeWav (file, buffer, rate));
        EXPECT_FALSE (file.exists());
    }
    // A default-constructed buffer has no channels, so there is no format to write.
    juce::AudioBuffer<float> none;
    const auto file = freshFile ("none.wav");
    EXPECT_FALSE (writeWav (file, none, 48000.0));
    EXPECT_FALSE (file.exists());
}

// The streaming writer takes blocks of any size and finishes the header at the end: the
// file is the one writeWav makes of the whole buffer, byte for byte.
TEST (WavWriter, BlocksOfAnySizeMakeTheSameFileAsTheWholeBuffer)
{
    const int length = 30011;
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.2f - 1.1f);

    const auto whole = freshFile ("whole.wav");
    ASSERT_TRUE (writeWav (whole, buffer, 44100.0));
    juce::MemoryBlock expected;
    ASSERT_TRUE (whole.loadFileAsData (expected));

    const auto streamed = freshFile ("streamed.wav");
    {
        WavWriter out (streamed, 2, 44100.0);
        ASSERT_TRUE (out.ok());
        // One round of sizes covers 22296 samples, leaving 7715. The second round writes 1, 0 and
        // 4095 and is then cut from 4096 to the last 3619. The zero must count as a successful
        // write.
        const int sizes[] { 1, 0, 4095, 4096, 4097, 7, 10000 };
        int at = 0;
        for (int i = 0; at < length; ++i)
        {
            const int n = std::min (sizes[i % (int) std::size (sizes)], length - at);
            ASSERT_TRUE (out.write (buffer, at, n));
            at += n;
        }
        ASSERT_TRUE (out.finish());
    }
    juce::MemoryBlock got;
    ASSERT_TRUE (streamed.loadFileAsData (got));
    EXPECT_TRUE (got == expected);
}

// Only a finished file counts: one given up half-way, or asked for samples the buffer
// does not have, leaves nothing behind; a file that was there before is never touched.
TEST (WavWriter, AnUnfinishedOrFailedStreamLeavesNoFile)
{
    juce::AudioBuffer<float> buffer (2, 1000);
    buffer.clear();

    const auto abandoned = freshFile ("abandoned.wav");
    {
        WavWriter out (abandoned, 2, 48000.0);
        ASSERT_TRUE (out.write (buffer, 0, 1000));
        // The file is already on disk while the writer lives; leaving the block without finish()
        // is what removes it.
        EXPECT_TRUE (abandoned.exists());
    }
    EXPECT_FALSE (abandoned.exists());

    const auto overrun = freshFile ("overrun.wav");
    {
        WavWriter out (overrun, 2, 48000.0);
        // 900 + 101 ends one sample past the 1000 there are. The failure sticks: the next write is
        // refused although its own range is fine, and finish() fails too.
        EXPECT_FALSE (out.write (buffer, 900, 101));
        EXPECT_FALSE (out.ok());
        EXPECT_FALSE (out.write (buffer, 0, 10));
        EXPECT_FALSE (out.finish());
    }
    EXPECT_FALSE (overrun.exists());

    const auto taken = freshFile ("taken-stream.wav");
    ASSERT_TRUE (taken.replaceWithText ("someone else's"));
    {
        // This writer did not create the file, so its destructor must not delete it either.
        WavWriter out (taken, 2, 48000.0);
        EXPECT_FALSE (out.ok());
        EXPECT_FALSE (out.finish());
    }
    EXPECT_EQ (taken.loadFileAsString(), "someone else's");
}
