/*
 * Pins down the number generator, the bit layout of step words and the state handling of Shuffler.
 * The generator tests carry a caller-owned 32-bit state through draw, so a result depends on how
 * many draws came before it. The StepWords tests treat a step's effects as one integer, checking
 * the masks first, then the field accessors, then the packing with a slice number. The
 * ShufflerState tests work on the object itself: they set its atomics and voices directly, call
 * prepare, reset or firstUnmuted, and read the fields back.
 */
#include "dice/Shuffler.h"

#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// draw advances the state in place and makes its result from the low 24 bits of the new state.
// From seed 1 the state becomes 0x42021, which is 270369, so u is 270369 / 16777216, about 0.0161.
// A 24-bit integer over a power of two is exact in a double, so the comparison needs no tolerance.
TEST (ShufflerDice, FirstDrawsFromKnownStatesMatchTheFormulaToTheBit)
{
    struct Case
    {
        std::uint32_t seed;
        std::uint32_t states[5];
    };
    const Case cases[] {
        { 1u, { 0x42021u, 0x4080601u, 0x9dcca8c5u, 0x1255994fu, 0x8ef917d1u } },
        { 0x68e31da5u, { 0x61a0b9ceu, 0xa5b112c2u, 0x7acb37f6u, 0x9a8ac46cu, 0x82e3888fu } },
    };
    for (const auto& c : cases)
    {
        std::uint32_t state = c.seed;
        for (auto expected : c.states)
        {
            const double u = Shuffler::draw (state);
            EXPECT_EQ (state, expected);
            EXPECT_EQ (u, (double) (expected & 0xffffffu) / 16777216.0);
            EXPECT_GE (u, 0.0);
            EXPECT_LT (u, 1.0);
        }
    }
}

TEST (ShufflerDice, EqualSeedsGiveEqualSequencesAndOthersDiffer)
{
    // a and b must stay in step, while c starts one bit away. The limit of 990 below leaves room
    // for up to nine chance matches in 1000 draws.
    std::uint32_t a = 0xdeadbeefu, b = 0xdeadbeefu, c = 0xdeadbeeeu;
    int differ = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const double x = Shuffler::draw (a);
        ASSERT_EQ (x, Shuffler::draw (b));
        differ += x != Shuffler::draw (c) ? 1 : 0;
    }
    EXPECT_GT (differ, 990);
}

TEST (ShufflerDice, PickingAndShufflingFollowTheirConventions)
{
    EXPECT_EQ (Shuffler::pick (0.0, 5), 0);
    // The results fit scaling u by the count and dropping the fraction: 0.5 * 4 is 2, and
    // 0.99999994 * 3 is 2.9999998, so 2. The largest value draw can give, 0xffffff / 2^24, is
    // about that 0.99999994.
    EXPECT_EQ (Shuffler::pick (0.5, 4), 2);
    EXPECT_EQ (Shuffler::pick (0.99999994, 3), 2);
    EXPECT_EQ (Shuffler::pick (1.0, 3), 2); // never past the last item

    std::vector<int> items { 0, 1, 2, 3, 4, 5, 6, 7 };
    std::uint32_t state = 12345u;
    Shuffler::shuffle (items, state);
    // The exact order is fixed for this state, so changing the swap direction or the way a draw
    // becomes an index fails here even if the result is still a valid permutation.
    EXPECT_EQ (items, (std::vector<int> { 6, 0, 4, 3, 2, 5, 1, 7 }));
    EXPECT_EQ (state, 0xff726198u); // seven draws for eight items

    std::vector<int> one { 9 };
    state = 5u;
    Shuffler::shuffle (one, state);
    EXPECT_EQ (state, 5u); // no draw below two items
}

// A field of width w at bit b must have the mask ((1 << w) - 1) << b; pitch, five bits from bit 1,
// gives 31 << 1 = 0x3e. seen gathers the masks passed so far, so an overlap shows up as a non-zero
// AND. The widths add up to 22 bits, which makes allBits 0x3fffff.
TEST (StepWords, EveryFieldSitsAtItsBits)
{
    struct Field
    {
        const char* name;
        std::int32_t mask;
        int lowBit, width;
    };
    const Field fields[] {
        { "reverse", StepFx::reverse, 0, 1 },         { "pitch", StepFx::pitch, 1, 5 },
        { "pan", StepFx::pan, 6, 4 },                 { "filterType", StepFx::filterType, 10, 2 },
        { "filterStrength", StepFx::filterStrength, 12, 2 }, { "stutter", StepFx::stutter, 14, 2 },
        { "volume", StepFx::volume, 16, 2 },          { "reverbSend", StepFx::reverbSend, 18, 1 },
        { "delaySend", StepFx::delaySend, 19, 1 },    { "dropped", StepFx::dropped, 20, 1 },
        { "hold", StepFx::hold, 21, 1 },
    };
    std::int32_t seen = 0;
    for (const auto& f : fields)
    {
        EXPECT_EQ (f.mask, ((1 << f.width) - 1) << f.lowBit) << f.name;
        EXPECT_EQ (seen & f.mask, 0) << f.name << " overlaps";
        seen |= f.mask;
    }
    EXPECT_EQ (seen, StepFx::allBits);
    EXPECT_EQ (StepFx::allBits, 0x3fffff);
    // 0xc03f covers bits 0 to 5 and 14 to 15, so voiceBits is the word without reverse, pitch and
    // stutter.
    EXPECT_EQ (StepFx::voiceBits, StepFx::allBits & ~0xc03f);
}

// Pitch and pan are two's complement fields: five bits hold -16 to 15 and four bits hold -8 to 7.
// Reading must extend the sign, so raw pitch 31 reads as 31 - 32 = -1 and raw pan 8 as 8 - 16 =
// -8. Starting from allBits shows that withPitch clears the old bits before it sets the new ones.
TEST (StepWords, SignedFieldsAndDefaultsReadBack)
{
    for (int semis = -16; semis <= 15; ++semis)
        EXPECT_EQ (StepFx::pitchOf (StepFx::withPitch (StepFx::allBits, semis)), semis);
    for (int pan = -8; pan <= 7; ++pan)
        EXPECT_EQ (StepFx::panOf (StepFx::withPan (0, pan)), pan);
    EXPECT_EQ (StepFx::pitchOf (0x3e), -1); // bits 1-5 all set
    EXPECT_EQ (StepFx::panOf (8 << 6), -8);

    // Strength 0 reads as 1.
    EXPECT_EQ (StepFx::filterStrengthOf (StepFx::withFilter (0, 1, 0)), 1);
    EXPECT_EQ (StepFx::filterStrengthOf (StepFx::withFilter (0, 2, 3)), 3);
    EXPECT_EQ (StepFx::filterTypeOf (StepFx::withFilter (0, 2, 3)), 2);
    EXPECT_EQ (StepFx::stutterOf (StepFx::withStutter (StepFx::allBits, 2)), 2);
    EXPECT_EQ (StepFx::volumeOf (StepFx::withVolume (0, 3)), 3);

    // Writing one field leaves the others.
    const std::int32_t w = StepFx::withPan (StepFx::withPitch (StepFx::reverse | StepFx::hold, -12), 5);
    EXPECT_EQ (w & (StepFx::reverse | StepFx::hold), StepFx::reverse | StepFx::hold);
    EXPECT_EQ (StepFx::pitchOf (w), -12);
    EXPECT_EQ (StepFx::panOf (w), 5);
}

// The slice takes the low nine bits and the word the 22 above them, 31 bits in all, so a packed
// value leaves the sign bit clear. The largest one tried here, slice 255 with allBits, is
// 0x7ffffeff. One more bit in the word would reach the sign bit.
TEST (StepWords, PilePackingRoundTrips)
{
    EXPECT_EQ (StepFx::pack (3, 0x200000), 0x40000003);
    EXPECT_EQ (StepFx::pack (3, 0x200000), 3 + (0x200000 << 9));

    for (int slice : { 0, 1, 77, 255 })
        for (std::int32_t word : { 0, 1, StepFx::hold, StepFx::dropped, StepFx::withPitch (0, -12) | StepFx::delaySend, StepFx::allBits })
        {
            const auto v = StepFx::pack (slice, word);
            EXPECT_GE (v, 0);
            EXPECT_EQ (StepFx::sliceOfPacked (v), slice);
            EXPECT_EQ (StepFx::wordOfPacked (v), word);
            EXPECT_EQ (v, slice | (word << 9));
        }
}

TEST (StepWords, EachFlavourSwitchIsItsMaskBit)
{
    struct Switch
    {
        bool ShufflerFlavours::*member;
        std::int32_t bit;
    };
    // The order of the table matters: entry k must own bit 1 << k, so reverse is 1 and delay is
    // 256.
    const Switch switches[] {
        { &ShufflerFlavours::reverse, FxMask::reverse }, { &ShufflerFlavours::pitch, FxMask::pitch },
        { &ShufflerFlavours::musical, FxMask::musical }, { &ShufflerFlavours::pan, FxMask::pan },
        { &ShufflerFlavours::filter, FxMask::filter },   { &ShufflerFlavours::stutter, FxMask::stutter },
        { &ShufflerFlavours::volume, FxMask::volume },   { &ShufflerFlavours::reverb, FxMask::reverb },
        { &ShufflerFlavours::delay, FxMask::delay },
    };
    std::int32_t all = 0;
    for (int k = 0; k < 9; ++k)
    {
        // All nine switches are set to false explicitly, so the mask shows just the one turned on
        // below, whatever defaults the struct has.
        ShufflerFlavours f { false, false, false, false, false, false, false, false, false };
        f.*(switches[k].member) = true;
        EXPECT_EQ (f.mask(), switches[k].bit);
        EXPECT_EQ (switches[k].bit, 1 << k);
        all |= switches[k].bit;
    }
    EXPECT_EQ (all, FxMask::all);
}

TEST (ShufflerState, StartsFromItsDefaults)
{
    auto s = std::make_unique<Shuffler>();
    EXPECT_EQ (s->sampleRate, 48000.0);
    // This default differs from the 34 samples that prepare works out for the same 48000 rate.
    EXPECT_EQ (s->shortFade, 32);
    EXPECT_EQ (s->longFade, 144);
    EXPECT_EQ (s->swing, 0.5);
    EXPECT_EQ (s->swingUnit, 0.25);
    EXPECT_FALSE (s->plain);
    EXPECT_EQ (s->steps.load(), 0);
    EXPECT_EQ (s->playingStep.load(), -1);
    EXPECT_EQ (s->playingSlice.load(), -1);
    EXPECT_EQ (s->playingBeat.load(), -1.0);
    EXPECT_EQ (s->startedStep, -1);
    EXPECT_EQ (s->startedSubHit, -1);
    EXPECT_EQ (s->rollCount.load(), 0);
    for (int i = 0; i < Shuffler::maxSteps; ++i)
    {
        // ORing the values gives zero only if each of them is zero, so one check covers several
        // arrays.
        ASSERT_EQ (s->pattern[0][i].load() | s->pattern[1][i].load() | s->stepFx[i].load() | s->fillFx[i].load(), 0);
        ASSERT_EQ (s->inFill[i].load() | s->locked[i].load() | s->muted[i].load(), 0);
        ASSERT_EQ (s->slicePitch[i].load() | s->sliceDb[i].load() | s->sliceNever[i].load() | s->sliceAlways[i].load(), 0);
    }
    for (const auto& v : s->voices)
    {
        EXPECT_EQ (v.active, 0);
        EXPECT_EQ (v.mirror, 1e18);
        EXPECT_EQ (v.gainL * v.gainR * v.level * v.b0, 1.0f);
    }
}

// The expected lengths fit 0.7 ms and 3 ms rounded to whole samples, with floors of 8 and 16. At
// 44100 that is 30.87, so 31, and 132.3, so 132; at 2000 the products 1.4 and 6 both fall below
// their floors.
TEST (ShufflerState, PrepareSetsTheFadeLengthsForTheRate)
{
    struct Case
    {
        double rate;
        int shortFade, longFade;
    };
    for (const auto& c : { Case { 44100.0, 31, 132 }, Case { 48000.0, 34, 144 }, Case { 96000.0, 67, 288 },
                           Case { 8000.0, 8, 24 }, Case { 2000.0, 8, 16 } })
    {
        auto s = std::make_unique<Shuffler>();
        s->prepare (c.rate);
        EXPECT_EQ (s->sampleRate, c.rate);
        EXPECT_EQ (s->shortFade, c.shortFade) << c.rate;
        EXPECT_EQ (s->longFade, c.longFade) << c.rate;
        EXPECT_EQ (s->chaosFx.sampleRate, c.rate);
        EXPECT_EQ (s->chaosFx.delayL.samples.size(), (size_t) (4.0 * c.rate) + 16);
    }

    // A rate no host should send is not taken at its word.
    for (double broken : { 0.0, -44100.0, std::nan (""), (double) INFINITY })
    {
        auto s = std::make_unique<Shuffler>();
        s->prepare (broken);
        EXPECT_EQ (s->sampleRate, 48000.0);
    }
}

// Playback positions, running voices, effect tails and the fill flags must go; the pattern, effect
// words, locks, mutes, levels, transpose and roll count must stay. The setup moves values of both
// kinds off their defaults, so a reset that clears too much or too little shows.
TEST (ShufflerState, ResetEndsPlaybackAndAFillButKeepsThePattern)
{
    auto s = std::make_unique<Shuffler>();
    s->prepare (48000.0);
    s->steps.exchange (8);
    for (int i = 0; i < 8; ++i)
    {
        s->pattern[0][i].exchange (7 - i);
        s->pattern[1][i].exchange (i / 2);
        s->fillFx[i].exchange (StepFx::reverse);
        s->stepFx[i].exchange (StepFx::hold);
        s->inFill[i].exchange (1);
        s->locked[i].exchange (i & 1);
        s->sliceDb[i].exchange (-3);
    }
    s->muted[2].exchange (1);
    s->rollCount.fetch_add (4);
    s->transpose.exchange (5.0f);
    s->startVoice (100.0, 900.0, 800.0, 1.0, 0, 32, StepFx::withPan (0, 3), 0);
    s->startedStep = 3;
    s->startedSubHit = 2;
    s->retriggersLeft = 2;
    s->fxTail = 1000;
    s->sendFill = 17;
    s->chaosFx.tankOut[0] = 0.5f;
    s->playingStep.exchange (3);
    s->playingSlice.exchange (4);
    s->playingBeat.exchange (1.5);

    // The counter is created right before the reset so that allocations made by the setup are not
    // counted. Both branches must call reset, because the checks below depend on it.
    if (AllocationCounter::available())
    {
        AllocationCounter counter;
        s->reset();
        EXPECT_EQ (counter.count(), 0u);
    }
    else
        s->reset();

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (s->inFill[i].load(), 0) << i;
        EXPECT_EQ (s->pattern[0][i].load(), 7 - i);
        EXPECT_EQ (s->pattern[1][i].load(), i / 2); // bank 1 keeps what the fill wrote
        EXPECT_EQ (s->fillFx[i].load(), StepFx::reverse);
        EXPECT_EQ (s->stepFx[i].load(), StepFx::hold);
        EXPECT_EQ (s->locked[i].load(), i & 1);
        EXPECT_EQ (s->sliceDb[i].load(), -3);
    }
    EXPECT_EQ (s->muted[2].load(), 1);
    EXPECT_EQ (s->steps.load(), 8);
    EXPECT_EQ (s->rollCount.load(), 4);
    EXPECT_EQ (s->transpose.load(), 5.0f);

    for (const auto& v : s->voices)
    {
        EXPECT_EQ (v.active, 0);
        // The voice was started at position 100 with pan 3, which lowers its left gain. Seeing 1
        // and 0 here shows that the voice went back to its defaults and was not merely marked
        // inactive.
        EXPECT_EQ (v.gainL, 1.0f);
        EXPECT_EQ (v.pos, 0.0);
    }
    EXPECT_EQ (s->startedStep, -1);
    EXPECT_EQ (s->startedSubHit, -1);
    EXPECT_EQ (s->retriggersLeft, 0);
    EXPECT_EQ (s->fxTail, 0);
    EXPECT_EQ (s->sendFill, 0);
    EXPECT_EQ (s->chaosFx.tankOut[0], 0.0f);
    EXPECT_EQ (s->playingStep.load(), -1);
    EXPECT_EQ (s->playingSlice.load(), -1);
    EXPECT_EQ (s->playingBeat.load(), -1.0);
}

// The search starts at the given slice, clamped into the steps, and goes upwards with wrap-around.
// With slices 3 and 0 muted, a search from 3 passes 3 and 0 and finds 1. The result is -1 when
// there are no steps or when all of them are muted.
TEST (ShufflerState, TheFirstUnmutedSliceWrapsAroundTheSteps)
{
    auto s = std::make_unique<Shuffler>();
    EXPECT_EQ (s->firstUnmuted (0), -1); // no steps
    s->steps.exchange (4);
    EXPECT_EQ (s->firstUnmuted (2), 2);
    EXPECT_EQ (s->firstUnmuted (9), 3);  // clamped to the last step
    EXPECT_EQ (s->firstUnmuted (-4), 0);
    s->muted[3].exchange (1);
    s->muted[0].exchange (1);
    EXPECT_EQ (s->firstUnmuted (3), 1);
    s->muted[1].exchange (1);
    s->muted[2].exchange (1);
    EXPECT_EQ (s->firstUnmuted (1), -1);
}
