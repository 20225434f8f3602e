/*
 * Checks what Shuffler::setFill writes when it lays a fill over a window of steps. Each test takes
 * a plain Shuffler and a drum map, puts any old fill state or mutes in place, calls setFill, and
 * then reads back the atomics it left. inFill marks the filled steps, pattern bank 1 holds their
 * source slices, fillFx their effect words and fillTranspose the pitch shift. Since the choices
 * depend on a seed, most rules are checked over many seeds, as properties and not as exact
 * patterns.
 */
#include "DiceMaps.h"

#include <gtest/gtest.h>

#include <set>

using DiceMaps::allOff;
using DiceMaps::allOn;
using DiceMaps::drumGrid;
using DiceMaps::plainShuffler;

namespace
{
    // The effect bits a fill may set; FillsTheWindowButNotTheBarsFirstStep fails on any bit
    // outside this mask.
    constexpr int fillBits = StepFx::reverse | StepFx::pan | StepFx::filterType | StepFx::filterStrength
                           | StepFx::stutter | StepFx::reverbSend | StepFx::delaySend;
}

// A 16-beat loop of 64 sixteenths: which steps a window fills.
struct FillWindow
{
    const char* name;
    // In beats, four steps to the beat: 12.0 is step 48. An end at or before the start wraps over
    // the loop end.
    double start, end, barStart;
    std::set<int> filled;
};

class FillWindows : public testing::TestWithParam<FillWindow> {};

// Half-open: range (60, 64) gives steps 60 to 63.
static std::set<int> range (int from, int to)
{
    std::set<int> r;
    for (int i = from; i < to; ++i)
        r.insert (i);
    return r;
}

static std::set<int> join (std::set<int> a, const std::set<int>& b)
{
    a.insert (b.begin(), b.end());
    return a;
}

TEST_P (FillWindows, FillsTheWindowButNotTheBarsFirstStep)
{
    const auto& row = GetParam();
    const auto map = drumGrid (64);
    // The multiplier is odd and the product wraps at 32 bits, so the 39 small seeds become
    // distinct, widely spread ones.
    for (std::uint32_t seed = 1; seed < 40; ++seed)
    {
        auto s = plainShuffler (64);
        // Steps outside the window must therefore be actively cleared, not just left alone.
        for (int i = 0; i < 64; ++i)
            s->inFill[i].store (1); // an earlier fill everywhere
        s->setFill (row.start, row.end, row.barStart, 0.9, seed * 2654435761u, map.get(), allOn(), 5.0f);

        std::set<int> filled;
        for (int j = 0; j < 64; ++j)
        {
            if (s->inFill[j].load() == 0)
                continue;
            filled.insert (j);
            const int w = s->fillFx[j].load();
            EXPECT_EQ (w & ~fillBits, 0) << row.name << " step " << j;
            const int source = s->pattern[1][j].load();
            EXPECT_GE (source, 0);
            EXPECT_LT (source, 64);
            EXPECT_EQ (s->pattern[0][j].load(), j); // the rolled pattern stays
        }
        // Comparing whole sets catches missing steps as well as extra ones.
        EXPECT_EQ (filled, row.filled) << row.name;
        EXPECT_EQ (s->fillTranspose.load(), 5.0f);
    }
}

// A bar start inside the window drops out: 12 to 16 covers steps 48 to 63, and with the bar at 12
// step 48 goes. In "last beat" the bar start lies outside, so all four steps fill.
INSTANTIATE_TEST_SUITE_P (ShufflerFill, FillWindows, testing::Values (
    FillWindow { "whole bar", 12.0, 16.0, 12.0, range (49, 64) },
    FillWindow { "last beat", 15.0, 16.0, 12.0, range (60, 64) },
    FillWindow { "two beats mid-loop", 6.0, 8.0, 4.0, range (24, 32) },
    FillWindow { "wrapping", 15.0, 1.0, 12.0, join (range (60, 64), range (0, 4)) },
    FillWindow { "wrapping over the bar start", 15.0, 1.0, 0.0, join (range (60, 64), range (1, 4)) },
    FillWindow { "empty window is the whole loop", 4.0, 4.0, 4.0, join (range (0, 16), range (17, 64)) }),
    [] (const testing::TestParamInfo<FillWindow>& p) {
        // gtest allows only letters, digits and underscores in test names, so spaces and hyphens
        // are replaced.
        auto name = juce::String (p.param.name).replaceCharacter (' ', '_').replaceCharacter ('-', '_');
        return name.toStdString();
    });

TEST (ShufflerFill, EarlyAndLateStepsGetTheirOwnEffects)
{
    const auto map = drumGrid (64);
    int highPassLate = 0, fourPiecesLate = 0, reversedEarly = 0, delayed = 0;
    for (std::uint32_t seed = 1; seed < 400; ++seed)
    {
        auto s = plainShuffler (64);
        s->setFill (0.0, 4.0, 0.0, 1.0, seed, map.get(), allOn(), 0.0f); // steps 1..15
        for (int j = 1; j < 16; ++j)
        {
            const int w = s->fillFx[j].load();
            // Position within the 16-step window. Step 8 sits at exactly 0.5: it falls under the
            // early rules but is left out of the reverse count below.
            const double p = j / 16.0;
            if (p <= 0.5)
            {
                EXPECT_NE (StepFx::filterTypeOf (w), 2) << "step " << j;
                EXPECT_NE (StepFx::stutterOf (w), 2) << "step " << j;
            }
            else
            {
                EXPECT_EQ (w & StepFx::reverse, 0) << "step " << j;
                highPassLate += StepFx::filterTypeOf (w) == 2 ? 1 : 0;
                fourPiecesLate += StepFx::stutterOf (w) == 2 ? 1 : 0;
            }
            if (p < 0.5)
                reversedEarly += (w & StepFx::reverse) != 0 ? 1 : 0;
            if ((w & StepFx::delaySend) != 0)
            {
                // Step 9 (0.5625) may not send to the delay; step 10 (0.625) is the first that
                // may.
                EXPECT_GT (p, 0.6) << "step " << j;
                ++delayed;
            }
        }
    }
    // Without these counts the checks above would also pass if the effects were never chosen at
    // all.
    EXPECT_GT (highPassLate, 0);
    EXPECT_GT (fourPiecesLate, 0);
    EXPECT_GT (reversedEarly, 0);
    EXPECT_GT (delayed, 0);
}

TEST (ShufflerFill, SwitchesOffOnlyRearranges)
{
    const auto map = drumGrid (32);
    auto s = plainShuffler (32);
    s->setFill (4.0, 8.0, 4.0, 1.0, 99u, map.get(), allOff(), 0.0f);
    int filled = 0;
    for (int j = 0; j < 32; ++j)
        if (s->inFill[j].load() != 0)
        {
            ++filled;
            EXPECT_EQ (s->fillFx[j].load(), 0);
        }
    // Beats 4 to 8 are steps 16 to 31; step 16 is the bar's first, which leaves 15.
    EXPECT_EQ (filled, 15);
}

TEST (ShufflerFill, SameArgumentsSameFill)
{
    const auto map = drumGrid (64);
    for (std::uint32_t seed : { 1u, 77u, 0xdeadbeefu })
    {
        auto a = plainShuffler (64);
        auto b = plainShuffler (64);
        // Step 40 lies inside the filled steps 33 to 47, so this stale value has to be
        // overwritten.
        b->pattern[1][40].store (3); // what was in the fill bank before does not matter
        for (auto* s : { a.get(), b.get() })
        {
            s->muted[2].store (1);
            s->setFill (8.0, 12.0, 8.0, 0.7, seed, map.get(), allOn(), -3.0f);
        }
        for (int j = 0; j < 64; ++j)
        {
            EXPECT_EQ (a->inFill[j].load(), b->inFill[j].load());
            // Sources and effect words are compared only on filled steps, the ones where the fill
            // defines them.
            if (a->inFill[j].load() != 0)
            {
                EXPECT_EQ (a->pattern[1][j].load(), b->pattern[1][j].load());
                EXPECT_EQ (a->fillFx[j].load(), b->fillFx[j].load());
                EXPECT_NE (a->pattern[1][j].load(), 2); // a skipped slice is never a candidate
            }
        }
    }
}

TEST (ShufflerFill, SourcesAreTheLoudSlices)
{
    auto map = drumGrid (16);
    for (int k = 0; k < 16; ++k)
        if (map->kinds[(size_t) k] == Bone::other)
            map->levels[(size_t) k] = 0.01f; // under 15 % of the loudest
    for (std::uint32_t seed = 1; seed < 100; ++seed)
    {
        auto s = plainShuffler (16);
        s->setFill (0.0, 4.0, 0.0, 0.5, seed, map.get(), allOn(), 0.0f);
        // Starts at 1 because step 0 is the bar's first and gets no source from the fill.
        for (int j = 1; j < 16; ++j)
            EXPECT_NE (map->kinds[(size_t) s->pattern[1][j].load()], Bone::other);
    }
}

TEST (ShufflerFill, NothingToFillStillEndsTheOldFill)
{
    struct Case { const char* name; int steps; bool withMap; double lengthBeats; };
    for (const auto& c : { Case { "no map", 16, false, 4.0 }, Case { "one step", 1, true, 4.0 },
                           Case { "map shorter than the steps", 32, true, 4.0 },
                           Case { "no length", 16, true, 0.0 } })
    {
        // Built anew for each case, as the next line changes its length.
        auto map = drumGrid (16);
        map->lengthBeats = c.lengthBeats;
        auto s = plainShuffler (c.steps);
        // Covers all 256 entries, far beyond the step counts used, since the old fill must be
        // cleared past the current steps too.
        for (int j = 0; j < 256; ++j)
        {
            s->inFill[j].store (1);
            // A marker value: with nothing to fill, bank 1 must keep it while the inFill flags go
            // to 0.
            s->pattern[1][j].store (7);
        }
        s->setFill (0.0, 4.0, 0.0, 1.0, 5u, c.withMap ? map.get() : nullptr, allOn(), 40.0f);
        for (int j = 0; j < 256; ++j)
        {
            EXPECT_EQ (s->inFill[j].load(), 0) << c.name;
            EXPECT_EQ (s->pattern[1][j].load(), 7) << c.name;
        }
        // The transpose is stored even when no step fills, and limited: 40 becomes 24, while the 5
        // in the first test passes unchanged.
        EXPECT_EQ (s->fillTranspose.load(), 24.0f) << c.name;
    }
}
