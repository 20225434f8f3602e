// The loop display's arithmetic and texts, without a window.
#include "editor/LoopMath.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // The expected texts hold a middle dot and a times sign, which are not ASCII, so the literals
    // are decoded explicitly as UTF-8.
    juce::String u (const char* text) { return juce::String::fromUTF8 (text); }
}

// Speed is found divided by beats: 8 / 16 reads as half, 12 / 4 as 3×, 4 / 3 as 1.33×. Lengths
// divisible by four read as bars, others as beats.
TEST (LoopMath, LengthTextNamesEveryLengthAndSpeed)
{
    struct Row { int beats, found; const char* text; };
    const Row rows[] {
        { 8, 8, "2 bars · normal speed" },
        { 6, 6, "6 beats · normal speed" },
        { 16, 8, "4 bars · half speed" },
        { 4, 8, "1 bar · double speed" },
        { 4, 12, "1 bar · 3× speed" },
        { 12, 4, "3 bars · 1/3 speed" },
        { 8, 6, "2 bars · 0.75× speed" },
        { 4, 6, "1 bar · 1.50× speed" },
        { 32, 8, "8 bars · 1/4 speed" },
        { 4, 16, "1 bar · 4× speed" },
        { 3, 4, "3 beats · 1.33× speed" },
        { 0, 0, "0 bars · normal speed" },       // an empty count reads as one beat found in one
        { 6, 0, "6 beats · 1/6 speed" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::lengthText (r.beats, r.found), u (r.text)) << r.beats << " / " << r.found;
}

TEST (LoopMath, DragLabelCountsBarsFromFourBeatsElseBeats)
{
    struct Row { double beats; const char* text; };
    const Row rows[] {
        { 12.0, "3 BARS" }, { 4.0, "1 BAR" }, { 3.995, "1 BAR" }, { 8.03, "2 BARS" },
        { 6.0, "6 BEATS" }, { 2.5, "2.50 BEATS" }, { 3.98, "3.98 BEATS" }, { 1.0, "1 BEATS" },
        { 0.25, "0.25 BEATS" }, { 9.0, "9 BEATS" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::dragLabel (r.beats), r.text) << r.beats;
}

// The numbers shown are counts of set bits, not mask values: 0x1a0 has three bits set, hence -3,
// and 0x2 has one, hence +1. With all nine bits of 0x1ff in the first mask the count gives way to
// "NO FX".
TEST (LoopMath, EffectSummaryCountsBothMasks)
{
    struct Row { int never, always; const char* text; };
    const Row rows[] {
        { 0, 0, "" }, { 0, 0x3, "+2 FX" }, { 0x10, 0, "-1 FX" }, { 0x1a0, 0x2, "+1 / -3 FX" },
        { 0x1ff, 0, "NO FX" }, { 0xff, 0x100, "+1 / -8 FX" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::fxSummary (r.never, r.always), r.text) << r.never << " " << r.always;
}

// Without hover a dB value keeps its unit even at width 28, while the other kind shows a bare
// number. Under hover both kinds show the unit at 56 and drop it at 46. Zero carries no sign.
TEST (LoopMath, PillTextsBySignHoverAndWidth)
{
    struct Row { int v; bool hovered, isDb; float width; const char* text; };
    const Row rows[] {
        { -6, false, true, 46, "-6 dB" },  { -6, true, true, 46, "-6" },   { -6, true, true, 56, "-6 dB" },
        { 3, false, false, 56, "+3" },     { 3, true, false, 56, "+3 st" }, { 3, true, false, 46, "+3" },
        { 0, true, false, 56, "0 st" },    { 0, true, true, 28, "0" },      { -12, false, false, 28, "-12" },
        { 12, false, true, 28, "+12 dB" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::pillText (r.v, r.hovered, r.isDb, r.width), r.text) << r.v << " " << r.width;
}

// Below 22 there is no pill. From 22 to 32 it is the slice less 4, so 30 gives 26. After that it
// holds at 28, 46 and 56, stepping up at 52 and 62; the text test above uses these same three
// widths.
TEST (LoopMath, PillWidthsFollowTheSliceWidth)
{
    struct Row { float d, p; };
    const Row rows[] { { 21.9f, 0 }, { 22, 18 }, { 30, 26 }, { 32, 28 }, { 51.9f, 28 }, { 52, 46 }, { 61.9f, 46 }, { 62, 56 }, { 300, 56 } };
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ (LoopMath::pillWidth (r.d), r.p) << r.d;
}

// From slice 2 the search passes 3 and stops at 4; from 7 it wraps to 0. A source outside the
// eight slices is not wrapped: a remainder would turn 12 into 4 and -3 into 5, yet both give 0.
TEST (LoopMath, PlaysPassesOverSkippedSlicesAndWraps)
{
    const std::set<int> skipped { 2, 3, 7 };
    const auto isSkipped = [&] (int k) { return skipped.count (k) > 0; };
    struct Row { int source, expected; };
    const Row rows[] { { 0, 0 }, { 2, 4 }, { 3, 4 }, { 7, 0 }, { 6, 6 }, { 12, 0 }, { -3, 0 } };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::plays (r.source, 8, isSkipped), r.expected) << r.source;

    EXPECT_EQ (LoopMath::plays (5, 8, [] (int) { return true; }), 0);   // all skipped: "1"
    // With no slices the answer is still index 0.
    EXPECT_EQ (LoopMath::plays (5, 0, [] (int) { return false; }), 0);
    // Two skipped slices at the very end: the search from 6 passes 7 before it wraps.
    EXPECT_EQ (LoopMath::plays (6, 8, [] (int k) { return k >= 6; }), 0);
}

// The loop is half open: beat 0.0 belongs to slice 0, while 4.0, its length, is already outside
// and gives -1, as does a beat before zero. A beat exactly on a start belongs to the slice
// starting there.
TEST (LoopMath, SliceAtBeatIsTheLastStartAtOrBefore)
{
    const std::vector<double> starts { 0.0, 1.0, 1.5, 3.0 };
    struct Row { double beat; int slice; };
    const Row rows[] { { -0.01, -1 }, { 0.0, 0 }, { 0.99, 0 }, { 1.0, 1 }, { 1.49, 1 }, { 1.5, 2 }, { 3.99, 3 }, { 4.0, -1 } };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::sliceAtBeat (starts, 4.0, r.beat), r.slice) << r.beat;
    EXPECT_EQ (LoopMath::sliceAtBeat ({}, 4.0, 1.0), -1);
    // Beat 0.2 is inside the loop but before the first start at 0.5.
    EXPECT_EQ (LoopMath::sliceAtBeat ({ 0.5, 2.0 }, 4.0, 0.2), 0);   // never below 0
}

// 12000 / 24000 is exactly half and goes up to 24000, where rounding to even would give 0. The
// result is rounded to a whole sample last: 1000 on a grid of 333.3 is step 3, 999.9, so 1000. A
// grid of zero gives 0 instead of dividing.
TEST (LoopMath, SnapRoundsHalfAwayFromZeroAndClampsToTheFile)
{
    struct Row { double sample, grid; int fileLength, snapped; };
    const Row rows[] {
        { 11999.0, 24000.0, 96000, 0 },     { 12000.0, 24000.0, 96000, 24000 }, { 35999.0, 24000.0, 96000, 24000 },
        { -20000.0, 24000.0, 96000, 0 },    { 130000.0, 24000.0, 96000, 96000 }, { 3000.0, 6000.0, 96000, 6000 },
        { 2999.0, 6000.0, 96000, 0 },       { 100.0, 0.0, 96000, 0 },            { 1000.0, 333.3, 96000, 1000 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::snapToGrid (r.sample, r.grid, r.fileLength), r.snapped) << r.sample << " / " << r.grid;
}

// At the flags, y 39 to 62, the start handle reaches from x 95 to 118 and the end handle from 282
// to 305. Below them, down to 176, they reach less than 6 into the region. Area 3 is what lies
// between the handles at flag height, and it exists only when the region is partial.
TEST (LoopMath, HandleAreasReachIntoTheRegionOnlyAtTheFlags)
{
    constexpr float B = 100.0f, D = 300.0f;
    struct Row { float x, y; bool partial; int h; };
    const Row rows[] {
        { 100, 38, true, 0 },  { 100, 39, true, 1 },  { 100, 176, true, 1 }, { 100, 177, true, 0 },
        { 95, 50, true, 1 },   { 94.9f, 50, true, 0 }, { 118, 50, true, 1 }, { 118.1f, 50, true, 3 },
        { 118, 62, true, 1 },  { 118, 63, true, 0 },   { 105.9f, 100, true, 1 }, { 106, 100, true, 0 },
        { 95, 100, true, 1 },  { 282, 50, true, 2 },   { 305, 50, true, 2 }, { 305.1f, 50, true, 0 },
        { 294.1f, 100, true, 2 }, { 294, 100, true, 0 }, { 200, 62, true, 3 }, { 200, 62, false, 0 },
        { 200, 63, true, 0 },  { 310, 50, true, 0 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (LoopMath::handleAt (B, D, r.partial, { r.x, r.y }), r.h) << r.x << ", " << r.y;

    // Handles close together: the start handle wins where both reach.
    EXPECT_EQ (LoopMath::handleAt (100.0f, 110.0f, true, { 105.0f, 50.0f }), 1);
}
