/*
 * Tests the LoopData record itself: cutting regions, copying, computing peaks and working out the
 * tempo. A region is always cut from the whole file held in full, even when the source is already
 * a region, so its bounds are file positions. That buffer is shared between a loop, its regions
 * and its copies, while each has its own audio. Most region tests start from a saved and loaded 2
 * s file; the peak and tempo tests fill a LoopData by hand.
 */
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    // A 2-second, 4-beat (120 BPM) file loop at 48 kHz with a burst on every beat.
    std::shared_ptr<LoopData> fileLoop (const TempFolder& dir)
    {
        // Uses EXPECT because the function returns a value, so a failed load comes back as null
        // and callers have to assert on it before use.
        const auto f = dir / "four beats.wav";
        EXPECT_TRUE (writeWav (f, bursts (2, 96000, { 0, 24000, 48000, 72000 }, 48000.0), 48000.0, 24));
        juce::String error;
        auto loop = Loops::loadFile (f, error);
        EXPECT_NE (loop, nullptr) << error;
        return loop;
    }
}

TEST (LoopRegion, BoundsAreClamped)
{
    TempFolder dir;
    const auto loop = fileLoop (dir);
    ASSERT_NE (loop, nullptr);

    struct Case
    {
        int a, b, start, end;
    };
    // The start is clamped to 0..95999 first, then the end to start + 1..96000. A region therefore
    // has at least one sample: 1000..10 becomes 1000..1001, and a range wholly past the end
    // becomes the last sample.
    const Case cases[] = {
        { -5, 10, 0, 10 },
        { 1000, 1000, 1000, 1001 },
        { 1000, 10, 1000, 1001 },
        { 0, 1000000000, 0, 96000 },
        { 200000, 300000, 95999, 96000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << ".." << c.b);
        const auto r = LoopData::region (*loop, c.a, c.b);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->regionStart, c.start);
        EXPECT_EQ (r->regionEnd, c.end);
        EXPECT_EQ (r->audio.getNumSamples(), c.end - c.start);
        EXPECT_EQ (r->peaks.size(), 8192u);
        EXPECT_GE (r->beats, 1);
        EXPECT_EQ (r->beats, r->foundBeats);
    }
}

TEST (LoopRegion, KeepsTheFileTempoAndTheWholeFile)
{
    TempFolder dir;
    const auto loop = fileLoop (dir);
    ASSERT_NE (loop, nullptr);

    const auto half = LoopData::region (*loop, 0, 48000);
    // 48000 samples are 1 s, which at the file's 120 BPM makes 2 beats. The tempo is carried over
    // from the source and the beat count follows from it.
    EXPECT_EQ (half->beats, 2);
    EXPECT_DOUBLE_EQ (half->bpm, 120.0);
    EXPECT_EQ (half->full, loop->full); // the same shared buffer
    EXPECT_EQ (half->fullPeaks, loop->fullPeaks);
    EXPECT_EQ (half->name, loop->name);
    EXPECT_EQ (half->file, loop->file);
    // Hits are found again in the cut audio and counted from its start. The second burst starts at
    // 24000, so its hit is 48 samples (1 ms) earlier.
    EXPECT_EQ (half->hits, (std::vector<int> { 0, 24000 - 48 }));

    // A region of a region is cut from the whole file, at the same tempo.
    const auto later = LoopData::region (*half, 48000, 96000);
    EXPECT_DOUBLE_EQ (later->bpm, 120.0);
    EXPECT_EQ (later->beats, 2);
    // The first region's own audio ends at sample 47999, so these values can only come from the
    // shared whole file. The last index, 47999, reads file sample 95999, the final one.
    for (int i : { 0, 100, 47999 })
        EXPECT_EQ (later->audio.getSample (1, i), loop->audio.getSample (1, 48000 + i));

    const auto quarter = LoopData::region (*half, 0, 24000);
    EXPECT_EQ (quarter->beats, 1);
}

TEST (LoopRegion, EmptySourceStillGivesOneSample)
{
    // This loop has no samples and no whole-file buffer. The cut still has to return something
    // playable: one silent sample, a hit at 0 and the fallback tempo of 120.
    LoopData empty;
    empty.audio.setSize (2, 0);
    const auto r = LoopData::region (empty, 5, 10);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->audio.getNumSamples(), 1);
    EXPECT_EQ (r->audio.getSample (0, 0), 0.0f);
    EXPECT_DOUBLE_EQ (r->bpm, 120.0);
    EXPECT_EQ (r->hits, std::vector<int> { 0 });
}

TEST (LoopData, CopiesShareOnlyTheWholeFile)
{
    TempFolder dir;
    const auto loop = fileLoop (dir);
    ASSERT_NE (loop, nullptr);
    LoopData copy = *loop;
    EXPECT_EQ (copy.full, loop->full);
    EXPECT_NE (copy.audio.getReadPointer (0), loop->audio.getReadPointer (0));
    // Clearing the copy must leave the original's sound in place, which holds only if audio is
    // copied in depth.
    copy.audio.clear();
    EXPECT_GT (loop->audio.getMagnitude (0, 0, 96000), 0.5f);
}

TEST (LoopPeaks, CountScaleAndSilence)
{
    LoopData loop;
    loop.audio.setSize (1, 100);
    loop.audio.clear();
    loop.computePeaks (8192);
    ASSERT_EQ (loop.peaks.size(), 8192u);
    for (float p : loop.peaks)
        ASSERT_EQ (p, 0.0f);

    // Fewer samples than buckets: buckets share samples, the loudest is 1.
    loop.audio.setSample (0, 50, -0.25f);
    loop.audio.setSample (0, 99, 0.125f);
    loop.computePeaks (8192);
    // Sample 50 maps to bucket 50 * 8192 / 100 = 4096; the next bucket, 4097, still starts inside
    // that sample. Peaks use the absolute value and are scaled to the loudest, so -0.25 becomes 1
    // and 0.125 becomes 0.5.
    EXPECT_EQ (loop.peaks[(size_t) (50 * 8192 / 100) + 1], 1.0f);
    EXPECT_EQ (loop.peaks.back(), 0.5f);
    EXPECT_EQ (loop.peaks.front(), 0.0f);

    // Peaks span all channels.
    LoopData two;
    two.audio.setSize (2, 8);
    two.audio.clear();
    two.audio.setSample (1, 7, 0.5f);
    two.audio.setSample (0, 0, 0.25f);
    two.computePeaks (4);
    // Eight samples in four buckets make two per bucket. The first holds 0.25 from channel 0, the
    // last 0.5 from channel 1; dividing both by the overall maximum of 0.5 gives 0.5 and 1.
    EXPECT_EQ (two.peaks, (std::vector<float> { 0.5f, 0.0f, 0.0f, 1.0f }));

    // keepAsFull leaves the display peaks alone.
    two.keepAsFull();
    EXPECT_EQ (two.peaks.size(), 4u);
    EXPECT_EQ (two.fullPeaks.size(), 16384u);
    EXPECT_EQ (two.regionEnd, 8);
}

TEST (LoopData, OwnTempo)
{
    LoopData loop;
    // Without audio there is no length to divide by, so the tempo falls back to 120.
    EXPECT_DOUBLE_EQ (loop.ownTempo(), 120.0);
    loop.audio.setSize (1, 96000);
    // No rate is set, so the result rests on the default of 48 kHz: 96000 samples are 2 s, and 8
    // beats in 2 s make 240 BPM.
    loop.beats = 8;
    EXPECT_DOUBLE_EQ (loop.ownTempo(), 240.0);
}
