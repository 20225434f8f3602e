/*
 * Google Test cases that pin down how Shuffler rearranges a sliced loop. The roll tests prepare a
 * plain shuffler with locks, mutes or per-slice masks, call roll with a chaos amount, a seed, a
 * slice map, a groove flag and the allowed effects, then read back pattern[0] (the slice each step
 * plays) and stepFx (the packed effect word of each step). They check rules over many seeds
 * instead of exact random results. The later tests call withFx and kickAndSnare directly and feed
 * them scripted draws, so both the result and the number of draws used are fixed.
 */
#include "DiceMaps.h"
#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using DiceMaps::allOff;
using DiceMaps::allOn;
using DiceMaps::drumGrid;
using DiceMaps::plainShuffler;
using DiceMaps::ScriptedDraws;

namespace
{
    // The + 1 keeps run 0 from getting seed 0. The product wraps in unsigned arithmetic, and
    // because the multiplier is odd, different values of i give different seeds.
    std::uint32_t seedFor (int i) { return (std::uint32_t) (i + 1) * 0x9E3779B1u; }

    bool dropped (const Shuffler& s, int m) { return (s.stepFx[m].load() & StepFx::dropped) != 0; }
}

// With chaos at zero the roll must rebuild the plain loop, with or without a map and with groove
// on or off, so nothing of an earlier roll may remain.
TEST (ShufflerRoll, ChaosZeroPlaysThePlainLoop)
{
    const auto map = drumGrid (16);
    // The casts give both list entries one type; a bare nullptr next to a SliceMap pointer would
    // not deduce.
    for (const SliceMap* m : { (const SliceMap*) nullptr, (const SliceMap*) map.get() })
        for (bool groove : { false, true })
            for (int i = 0; i < 50; ++i)
            {
                auto s = plainShuffler (16);
                for (int k = 0; k < 16; ++k)
                {
                    // Multiplying by 7 modulo 16 moves every slice except 0 and 8, for example
                    // step 1 plays slice 7 and step 3 plays slice 5. A roll that forgot to reset
                    // the sources would fail on the other 14 steps.
                    s->pattern[0][k].store ((k * 7) % 16); // an earlier roll
                    s->stepFx[k].store (StepFx::reverse);
                }
                s->roll (0.0f, seedFor (i), m, groove, allOn());
                for (int k = 0; k < 16; ++k)
                {
                    EXPECT_EQ (s->pattern[0][k].load(), k);
                    EXPECT_EQ (s->stepFx[k].load(), 0);
                }
                EXPECT_EQ (s->rollCount.load(), 1);
            }
}

// At chaos zero slice k plays on step k, so the always masks set on slices 3 and 5 must show up,
// or stay away, on steps 3 and 5. The masks use FxMask bits while the step words use StepFx bits:
// FxMask::reverb becomes StepFx::reverbSend.
TEST (ShufflerRoll, ChaosZeroStillAppliesAlwaysEffects)
{
    const auto map = drumGrid (16);
    auto s = plainShuffler (16);
    s->sliceAlways[3].store (FxMask::reverse | FxMask::reverb);
    s->sliceAlways[5].store (FxMask::delay);
    auto flavours = allOn();
    flavours.delay = false; // switched off: slice 5's always effect does not apply
    s->roll (0.0f, 42u, map.get(), true, flavours);
    EXPECT_EQ (s->stepFx[3].load(), StepFx::reverse | StepFx::reverbSend);
    EXPECT_EQ (s->stepFx[5].load(), 0);
}

// With zero steps the roll still counts, with and without a map, but writes no step: the marker
// 123 in stepFx[0] has to survive both calls.
TEST (ShufflerRoll, EveryRollCountsEvenWithoutSteps)
{
    auto s = plainShuffler (0);
    s->stepFx[0].store (123);
    s->roll (0.7f, 5u, nullptr, true, allOn());
    // The temporary map lives until the end of this full expression, so the pointer stays valid
    // for the whole roll.
    s->roll (0.7f, 5u, drumGrid (16).get(), true, allOn());
    EXPECT_EQ (s->rollCount.load(), 2);
    EXPECT_EQ (s->stepFx[0].load(), 123);
    EXPECT_EQ (s->pattern[0][0].load(), 0);
}

// Below CHAOS 0.12 the beat is kick on 1, snares on 2 and 4, two ghosts on the "and"s
// of 2 and 4; every unlocked step takes it (v = 0), all others hold.
struct LowChaosCase
{
    float chaos;
    int steps;
    // Steps missing from this set must carry exactly the hold word.
    std::set<int> hitSteps;
};

class LowChaosBeat : public testing::TestWithParam<LowChaosCase> {};

TEST_P (LowChaosBeat, HitsLandOnTheirStepsAndTheRestHolds)
{
    const auto& row = GetParam();
    const auto map = drumGrid (row.steps);
    for (int i = 0; i < 100; ++i)
    {
        auto s = plainShuffler (row.steps);
        s->roll (row.chaos, seedFor (i), map.get(), true, allOn());

        for (int m = 0; m < row.steps; ++m)
        {
            const int word = s->stepFx[m].load();
            if (row.hitSteps.count (m) == 0)
            {
                EXPECT_EQ (word, StepFx::hold) << "step " << m << " seed " << i;
            }
            else
            {
                // Only hold and dropped are ruled out here, because a hit may carry other effect
                // bits.
                EXPECT_EQ (word & (StepFx::hold | StepFx::dropped), 0) << "step " << m << " seed " << i;
            }
        }

        EXPECT_EQ (s->pattern[0][0].load(), 0); // the loop's own kick
        EXPECT_EQ (s->stepFx[0].load(), 0);
        // The seed may choose either snare slice, so the one found on step 4 serves as the
        // reference for the other backbeats.
        const int snare = s->pattern[0][4].load();
        EXPECT_EQ (map->kinds[(size_t) snare], Bone::snare);
        for (int bar = 0; bar * 16 < row.steps; ++bar)
        {
            EXPECT_EQ (s->pattern[0][bar * 16 + 4].load(), snare);
            EXPECT_EQ (s->pattern[0][bar * 16 + 12].load(), snare);
            // The backbeats share their effect word as well as their slice: step 12 of each bar
            // must match step 4 of the first.
            EXPECT_EQ (s->stepFx[bar * 16 + 12].load(), s->stepFx[4].load());
            // A ghost must come from a slice other than the loop's first kick and the chosen
            // snare, or it would sound like another main hit.
            for (int ghost : { 6, 14 })
            {
                const int slice = s->pattern[0][bar * 16 + ghost].load();
                EXPECT_NE (slice, 0);
                EXPECT_NE (slice, snare);
            }
            if (bar > 0)
            {
                EXPECT_EQ (s->pattern[0][bar * 16].load(), 0);
            }
        }
    }
}

// The row at 0.12 shows that this value still gives the beat. In the 32-step row the beat repeats
// one bar later, each hit step plus 16, so 6 becomes 22 and 12 becomes 28.
INSTANTIATE_TEST_SUITE_P (ShufflerRoll, LowChaosBeat, testing::Values (
    LowChaosCase { 0.01f, 16, { 0, 4, 6, 12, 14 } },
    LowChaosCase { 0.05f, 16, { 0, 4, 6, 12, 14 } },
    LowChaosCase { 0.12f, 16, { 0, 4, 6, 12, 14 } },
    LowChaosCase { 0.1f, 32, { 0, 4, 6, 12, 14, 16, 20, 22, 28, 30 } }));

// Steps 0 and 6 are hits of the low-chaos beat and step 9 is not, so at 0.1 the lock has to
// withstand both a placed hit and a hold. The higher chaos values check the same lock outside that
// beat.
TEST (ShufflerRoll, LockedStepKeepsItsWordAndSourceAndLosesItsBeatHit)
{
    const auto map = drumGrid (16);
    for (float chaos : { 0.1f, 0.5f, 0.9f, 1.0f })
        for (int i = 0; i < 50; ++i)
        {
            auto s = plainShuffler (16);
            for (int m : { 0, 6, 9 })
            {
                s->locked[m].store (1);
                s->pattern[0][m].store (11);
                s->stepFx[m].store (StepFx::reverse | StepFx::delaySend);
            }
            s->roll (chaos, seedFor (i), map.get(), true, allOn());
            for (int m : { 0, 6, 9 })
            {
                EXPECT_EQ (s->pattern[0][m].load(), 11);
                EXPECT_EQ (s->stepFx[m].load(), StepFx::reverse | StepFx::delaySend);
            }
        }
}

// At full chaos with groove, a step whose own slice is a kick or snare may take another slice, but
// only one of the same kind.
TEST (ShufflerRoll, FullChaosWithGrooveKeepsKicksAndSnaresOnTheirKind)
{
    for (int steps : { 16, 64, 256 })
    {
        const auto map = drumGrid (steps);
        for (int i = 0; i < 100; ++i)
        {
            auto s = plainShuffler (steps);
            s->muted[8].store (1); // a skipped kick is never a target
            s->roll (1.0f, seedFor (i), map.get(), true, allOn());
            for (int m = 0; m < steps; ++m)
            {
                const Bone own = map->kinds[(size_t) m];
                if (own != Bone::kick && own != Bone::snare)
                    continue;
                const int source = s->pattern[0][m].load();
                EXPECT_EQ (map->kinds[(size_t) source], own) << "step " << m;
                // Step 8 may still keep its own muted slice; the mute only forbids moving slice 8
                // to a different step.
                if (source != m)
                {
                    EXPECT_NE (source, 8);
                }
            }
        }
    }
}

// Drops already sitting on locked steps count towards both limits. With 16 steps the limit is 4,
// so steps 3 and 10 leave room for two more, and none of those may land on 2, 4, 9 or 11.
TEST (ShufflerRoll, NeverTwoDropsInARowNorMoreThanAQuarter)
{
    for (int steps : { 16, 33, 64, 256 })
    {
        const auto map = drumGrid (steps);
        for (float chaos : { 0.6f, 0.8f, 1.0f })
            for (bool groove : { false, true })
                for (int i = 0; i < 60; ++i)
                {
                    auto s = plainShuffler (steps);
                    for (int m : { 3, 10 })
                    {
                        s->locked[m].store (1);
                        s->stepFx[m].store (StepFx::dropped);
                    }
                    s->roll (chaos, seedFor (i), map.get(), groove, allOn());

                    int count = 0;
                    for (int m = 0; m < steps; ++m)
                    {
                        count += dropped (*s, m) ? 1 : 0;
                        if (m + 1 < steps)
                        {
                            EXPECT_FALSE (dropped (*s, m) && dropped (*s, m + 1)) << "steps " << m << ", " << m + 1;
                        }
                        // A drop stands alone in its word, with no other effect bits beside it.
                        if (dropped (*s, m))
                        {
                            EXPECT_EQ (s->stepFx[m].load(), StepFx::dropped);
                        }
                    }
                    // Integer division rounds the limit down, so 33 steps allow 8 drops.
                    EXPECT_LE (count, steps / 4);
                }
    }
}

TEST (ShufflerRoll, SwitchedOffFamiliesAndNeverMasksNeverAppear)
{
    // The member pointer lets one loop switch off a different flag per row, and bits names
    // everything that flag must keep out of the words. Volume also covers dropped, so turning
    // volume off forbids drops too.
    struct Family { const char* name; bool ShufflerFlavours::* flag; int bits; };
    const Family families[] {
        { "reverse", &ShufflerFlavours::reverse, StepFx::reverse },
        { "pitch", &ShufflerFlavours::pitch, StepFx::pitch },
        { "pan", &ShufflerFlavours::pan, StepFx::pan },
        { "filter", &ShufflerFlavours::filter, StepFx::filterType | StepFx::filterStrength },
        { "stutter", &ShufflerFlavours::stutter, StepFx::stutter },
        { "volume", &ShufflerFlavours::volume, StepFx::volume | StepFx::dropped },
        { "reverb", &ShufflerFlavours::reverb, StepFx::reverbSend },
        { "delay", &ShufflerFlavours::delay, StepFx::delaySend },
    };
    const auto map = drumGrid (64);
    for (const auto& f : families)
        for (float chaos : { 0.3f, 0.7f, 1.0f })
            for (int i = 0; i < 30; ++i)
            {
                auto flavours = allOn();
                flavours.*(f.flag) = false;
                auto s = plainShuffler (64);
                s->roll (chaos, seedFor (i), map.get(), true, flavours);
                for (int m = 0; m < 64; ++m)
                    EXPECT_EQ (s->stepFx[m].load() & f.bits, 0) << f.name << " step " << m;
            }

    // A slice that never takes an effect plays plainly wherever it lands.
    for (int i = 0; i < 50; ++i)
    {
        auto s = plainShuffler (64);
        for (int k = 0; k < 64; ++k)
            s->sliceNever[k].store (FxMask::all);
        s->roll (1.0f, seedFor (i), map.get(), true, allOn());
        for (int m = 0; m < 64; ++m)
            EXPECT_EQ (s->stepFx[m].load(), 0);
    }
}

// Two separate shufflers with the same settings must agree step by step, so a roll may depend only
// on its inputs and the shuffler's state. The mute, the always mask and the lock bring those paths
// into the comparison.
TEST (ShufflerRoll, SameInputsSameSourcesAndWords)
{
    const auto map = drumGrid (48);
    for (float chaos : { 0.2f, 0.6f, 0.99f })
        for (int i = 0; i < 20; ++i)
        {
            auto a = plainShuffler (48);
            auto b = plainShuffler (48);
            // Each shuffler is rolled just once from a fresh state, since a second roll on the
            // same object would start from the first one's result.
            for (auto* s : { a.get(), b.get() })
            {
                s->muted[7].store (1);
                s->sliceAlways[2].store (FxMask::pan | FxMask::filter);
                s->locked[5].store (1);
                s->roll (chaos, seedFor (i), map.get(), true, allOn());
            }
            for (int m = 0; m < 48; ++m)
            {
                EXPECT_EQ (a->pattern[0][m].load(), b->pattern[0][m].load());
                EXPECT_EQ (a->stepFx[m].load(), b->stepFx[m].load());
            }
        }
}

TEST (ShufflerRoll, WordsAndSourcesStayInRange)
{
    const auto map = drumGrid (256);
    for (float chaos : { 0.05f, 0.4f, 0.75f, 0.99f, 1.0f })
        for (int i = 0; i < 20; ++i)
        {
            auto s = plainShuffler (256);
            s->muted[1].store (1);
            s->roll (chaos, seedFor (i), map.get(), (i & 1) != 0, allOn());
            for (int m = 0; m < 256; ++m)
            {
                const int w = s->stepFx[m].load();
                EXPECT_EQ (w & ~StepFx::allBits, 0);
                EXPECT_LE (std::abs (StepFx::pitchOf (w)), 12);
                EXPECT_LE (StepFx::filterTypeOf (w), 2);
                EXPECT_LE (StepFx::stutterOf (w), 2);
                // Hold and dropped exclude each other and every other effect, so a word with
                // either bit must equal exactly that bit.
                if ((w & (StepFx::dropped | StepFx::hold)) != 0)
                {
                    EXPECT_TRUE (w == StepFx::dropped || w == StepFx::hold);
                }
                EXPECT_GE (s->pattern[0][m].load(), 0);
                EXPECT_LT (s->pattern[0][m].load(), 256);
            }
        }
}

TEST (ShufflerRoll, AnOlderShorterMapIsNeverIndexedPast)
{
    // CUT went from 8 slices to 16: the steps are already 16, the map in hand has 8.
    const auto oldMap = drumGrid (8);
    for (float chaos : { 0.3f, 0.8f, 1.0f })
        for (int i = 0; i < 50; ++i)
        {
            auto s = plainShuffler (16);
            s->roll (chaos, seedFor (i), oldMap.get(), true, allOn());
            // Only the 8 slices the map describes may be used as sources, and only the first 8
            // steps are rolled.
            for (int m = 0; m < 8; ++m)
                EXPECT_LT (s->pattern[0][m].load(), 8);
            for (int m = 8; m < 16; ++m)
            {
                EXPECT_EQ (s->pattern[0][m].load(), m); // untouched
                EXPECT_EQ (s->stepFx[m].load(), 0);
            }
        }
}

// One thread reads as playback would while the main thread does all the writing. Source, fill and
// word are loaded separately, so the test asks only that each value is valid by itself, not that
// the three belong to the same roll.
TEST (ShufflerRoll, PlaybackReadingDuringRollsAndFillsOnlySeesValidSteps)
{
    const auto map = drumGrid (64);
    auto s = plainShuffler (64);
    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 };
    std::thread player ([&] {
        while (! done.load())
            for (int m = 0; m < 64; ++m)
            {
                const int source = s->pattern[0][m].load();
                const int fill = s->pattern[1][m].load();
                const int word = s->stepFx[m].load();
                if (source < 0 || source >= 64 || fill < 0 || fill >= 64 || (word & ~StepFx::allBits) != 0)
                    bad.fetch_add (1);
            }
    });
    for (int i = 0; i < 300; ++i)
    {
        // The chaos value walks from 0.0 to 1.0 in steps of 0.1, so the reader meets the plain
        // loop, the low-chaos beat and full chaos, while groove flips on every pass.
        s->roll ((float) (i % 11) / 10.0f, seedFor (i), map.get(), (i & 1) != 0, allOn());
        s->setFill (12.0, 16.0, 12.0, 0.9, seedFor (i), map.get(), allOn(), 0.0f);
    }
    // The flag must be set before the join, as the player loops until it sees it. After the join
    // no other thread touches bad, so its count is final.
    done.store (true);
    player.join();
    EXPECT_EQ (bad.load(), 0);
}

// Rolling and filling must not touch the heap, even at 256 steps with every fifth slice demanding
// all effects.
TEST (ShufflerRoll, AllocatesNothing)
{
    // Without a working counter a count of zero would prove nothing, so the test is skipped rather
    // than passed.
    if (! AllocationCounter::available())
        GTEST_SKIP();
    const auto map = drumGrid (256);
    auto s = plainShuffler (256);
    for (int k = 0; k < 256; k += 5)
        s->sliceAlways[k].store (FxMask::all);
    // Created after the map and the shuffler, so that their own allocations stay out of the count.
    AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
    {
        s->roll (0.99f, seedFor (i), map.get(), true, allOn());
        s->setFill (12.0, 16.0, 12.0, 0.8, seedFor (i), map.get(), allOn(), 3.0f);
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST (WithFx, EmptyMaskLeavesTheWordAndDrawsNothing)
{
    ScriptedDraws d;
    EXPECT_EQ (Shuffler::withFx (StepFx::dropped, 0, 1.0, false, false, d.fn()), StepFx::dropped);
    EXPECT_EQ (d.used, 0);
}

// Draws are spent only on fields that are still empty. Reverse is a plain on/off bit, so it is
// added here without a draw.
TEST (WithFx, FieldsAlreadySetAreKeptWithoutDraws)
{
    ScriptedDraws d;
    int word = StepFx::withPitch (0, 3);
    word = StepFx::withPan (word, -2);
    word = StepFx::withFilter (word, 2, 0);
    word = StepFx::withStutter (word, 1);
    word = StepFx::withVolume (word, 2);
    const int mask = FxMask::pitch | FxMask::pan | FxMask::filter | FxMask::stutter | FxMask::volume | FxMask::reverse;
    const int out = Shuffler::withFx (word, mask, 0.5, false, false, d.fn());
    EXPECT_EQ (d.used, 0);
    EXPECT_EQ (StepFx::pitchOf (out), 3);
    EXPECT_EQ (StepFx::panOf (out), -2);
    EXPECT_EQ (StepFx::filterTypeOf (out), 2);
    // This reads the field straight from the word, so the stored strength itself has to be 1 after
    // the call.
    EXPECT_EQ ((out >> 12) & 3, 1); // strength 0 read as 1
    EXPECT_EQ (StepFx::stutterOf (out), 1);
    EXPECT_EQ (StepFx::volumeOf (out), 2);
    EXPECT_NE (out & StepFx::reverse, 0);
}

// A pitch of 3 semitones is not 5, 7 or 12, so it is replaced at the cost of two draws, one for
// the amount and one for the sign. A pitch of -12 is already an octave and stays without any draw.
TEST (WithFx, MusicalModeRedrawsAPitchThatIsNotAFourthFifthOrOctave)
{
    ScriptedDraws d { { 0.5, 0.2 } }; // amount 7, then negative
    const int out = Shuffler::withFx (StepFx::withPitch (0, 3), FxMask::musical, 0.5, false, false, d.fn());
    EXPECT_EQ (d.used, 2);
    EXPECT_EQ (StepFx::pitchOf (out), -7);

    ScriptedDraws keep;
    EXPECT_EQ (StepFx::pitchOf (Shuffler::withFx (StepFx::withPitch (0, -12), FxMask::pitch, 0.5, true, false, keep.fn())), -12);
    EXPECT_EQ (keep.used, 0);
}

// Eight scripted values for eight draws, so a draw added, removed or moved shifts all later
// fields. The fifth value, for the filter type, is used up even though the kick forces the type.
// For the signs, 0.7 gives a positive pitch and 0.1 a negative pan. Reverse and the sends take no
// draw, and the old drop is cleared while the old delay send stays.
TEST (WithFx, DrawsInFamilyOrderFromADroppedWord)
{
    // pitch: amount, sign; pan: magnitude, sign; filter: type, strength; stutter; volume.
    ScriptedDraws d { { 0.99, 0.7, 0.99, 0.1, 0.9, 0.99, 0.6, 0.99 } };
    const int out = Shuffler::withFx (StepFx::dropped | StepFx::delaySend, FxMask::all & ~FxMask::musical, 1.0, false, true, d.fn());
    EXPECT_EQ (d.used, 8);
    EXPECT_EQ (StepFx::pitchOf (out), 12);
    EXPECT_EQ (StepFx::panOf (out), -7);        // intensity 1: 4..7
    EXPECT_EQ (StepFx::filterTypeOf (out), 1);  // a kick always gets the low-pass
    EXPECT_EQ (StepFx::filterStrengthOf (out), 3);
    EXPECT_EQ (StepFx::stutterOf (out), 2);
    EXPECT_EQ (StepFx::volumeOf (out), 3);
    EXPECT_NE (out & StepFx::reverse, 0);
    EXPECT_NE (out & StepFx::reverbSend, 0);
    EXPECT_NE (out & StepFx::delaySend, 0);
    EXPECT_EQ (out & (StepFx::dropped | StepFx::hold), 0);
}

//==============================================================================
TEST (KickAndSnare, OwnKickOnSliceZeroAndOneDrawForTheSnare)
{
    const auto map = drumGrid (16);
    auto s = plainShuffler (16);
    const int candidates[] { 0, 2, 4, 8, 12 };
    ScriptedDraws d { { 0.9 } };
    const auto [kick, snare] = s->kickAndSnare (*map, candidates, d.fn());
    EXPECT_EQ (kick, 0);
    EXPECT_EQ (snare, 12); // second of the two snares
    EXPECT_EQ (d.used, 1);
}

// When no slice is marked kick or snare, the choice falls back on level and low or high share. The
// kick is settled first over all four candidates, then the snare over the three left, which makes
// seven draws.
TEST (KickAndSnare, WithoutKindsTheBestScoreWinsWithOneDrawEach)
{
    auto map = drumGrid (4, 0.25, false);
    map->kinds.assign (4, Bone::other);
    map->levels = { 0.5f, 0.9f, 0.8f, 0.1f };
    map->lowShares = { 0.2f, 0.9f, 0.1f, 0.5f };
    map->highShares = { 0.5f, 0.1f, 0.9f, 0.5f };
    auto s = plainShuffler (4);
    const int candidates[] { 0, 1, 2, 3 };
    // Equal draws favour no candidate, so the levels and shares decide the winners.
    ScriptedDraws d { { 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 } };
    const auto [kick, snare] = s->kickAndSnare (*map, candidates, d.fn());
    EXPECT_EQ (kick, 1);  // loud and low
    EXPECT_EQ (snare, 2); // bright, kick excluded
    EXPECT_EQ (d.used, 4 + 3);
}

// With slice 0 muted and left out of the candidates, the kick has to be drawn like the snare.
// Slices 8 and 4 are the only ones of their kind on offer, yet each choice still uses one draw.
TEST (KickAndSnare, MutedSliceZeroIsNotTakenForGranted)
{
    const auto map = drumGrid (16);
    auto s = plainShuffler (16);
    s->muted[0].store (1);
    const int candidates[] { 2, 4, 8 };
    ScriptedDraws d { { 0.0, 0.0 } };
    const auto [kick, snare] = s->kickAndSnare (*map, candidates, d.fn());
    EXPECT_EQ (kick, 8);
    EXPECT_EQ (snare, 4);
    EXPECT_EQ (d.used, 2);
}
