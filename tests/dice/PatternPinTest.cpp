// Rolls and fills are replayed from their seeds (the pile, renders): the exact draws are
// pinned here, so that a draw too many or too few anywhere shows up.
#include "DiceMaps.h"

#include <gtest/gtest.h>

#include <string_view>

using DiceMaps::drumGrid;
using DiceMaps::plainShuffler;

namespace
{
    struct Digest
    {
        std::uint64_t h = 1469598103934665603ull;
        void add (std::int64_t v)
        {
            h ^= (std::uint64_t) v;
            h *= 1099511628211ull;
        }
    };

    std::uint64_t rollsDigest()
    {
        Digest d;
        for (int steps : { 5, 16, 48, 256 })
        {
            auto map = drumGrid (steps);
            if (steps == 48)
                map->startBeats[7] += 0.1; // off the grid
            for (float chaos : { 0.0f, 0.04f, 0.1f, 0.25f, 0.45f, 0.6f, 0.8f, 0.99f, 1.0f })
                for (int variant = 0; variant < 4; ++variant)
                    for (std::uint32_t seed : { 0u, 1u, 0x9E3779B1u, 0xfeedfaceu })
                    {
                        auto s = plainShuffler (steps);
                        ShufflerFlavours flavours;
                        flavours.musical = variant == 3;
                        flavours.pan = variant != 2;
                        s->muted[3].store (variant == 1 ? 1 : 0);
                        s->locked[2].store (variant == 2 ? 1 : 0);
                        s->stepFx[2].store (variant == 2 ? StepFx::dropped : 0);
                        s->sliceAlways[1].store (FxMask::pitch | FxMask::stutter);
                        s->sliceAlways[4].store (variant == 3 ? FxMask::all : 0);
                        s->sliceNever[0].store (variant == 1 ? FxMask::filter : 0);
                        s->roll (chaos, seed, map.get(), variant != 1, flavours);
                        for (int m = 0; m < steps; ++m)
                        {
                            d.add (s->pattern[0][m].load());
                            d.add (s->stepFx[m].load());
                        }
                    }
        }
        return d.h;
    }

    std::uint64_t fillsDigest()
    {
        Digest d;
        for (int steps : { 16, 64 })
        {
            const auto map = drumGrid (steps);
            for (double chaos : { 0.0, 0.3, 0.7, 1.0 })
                for (std::uint32_t seed : { 1u, 2u, 0xabcdef01u })
                {
                    auto s = plainShuffler (steps);
                    s->sliceNever[4].store (FxMask::stutter);
                    s->setFill (2.0, 4.0, 0.0, chaos, seed, map.get(), ShufflerFlavours {}, 1.0f);
                    for (int j = 0; j < steps; ++j)
                    {
                        d.add (s->inFill[j].load());
                        d.add (s->pattern[1][j].load());
                        d.add (s->fillFx[j].load());
                    }
                }
        }
        return d.h;
    }
}

TEST (PatternPin, RollsDrawExactlyAsBefore)
{
    EXPECT_EQ (rollsDigest(), 0xe6b607f3199a6642ull) << std::hex << rollsDigest();
}

TEST (PatternPin, FillsDrawExactlyAsBefore)
{
    EXPECT_EQ (fillsDigest(), 0x62484a8a2ec69e04ull) << std::hex << fillsDigest();
}

namespace
{
    // One bar of sixteenths, one slice each, from a line of kinds: K kick, S snare, h hat,
    // o other. Kicks are loud and low, snares loud and bright, the rest quieter.
    std::shared_ptr<SliceMap> barOfSixteenths (std::string_view kinds)
    {
        struct Sound { char letter; Bone kind; float level, lowShare, highShare; };
        constexpr Sound sounds[] {
            { 'K', Bone::kick, 0.9f, 0.8f, 0.05f },
            { 'S', Bone::snare, 0.8f, 0.3f, 0.4f },
            { 'h', Bone::hat, 0.3f, 0.1f, 0.7f },
            { 'o', Bone::other, 0.2f, 0.1f, 0.7f },
        };
        auto map = std::make_shared<SliceMap>();
        for (const char letter : kinds)
            for (const auto& sound : sounds)
                if (sound.letter == letter)
                {
                    const int k = map->size();
                    map->startBeats.push_back (k * 0.25);
                    map->starts.push_back (k * 1000);
                    map->lengths.push_back (1000);
                    map->kinds.push_back (sound.kind);
                    map->levels.push_back (sound.level);
                    map->lowShares.push_back (sound.lowShare);
                    map->highShares.push_back (sound.highShare);
                    map->firstSubHit.push_back (k);
                    map->subHits.push_back (k * 1000);
                    map->subHitBeats.push_back (k * 0.25);
                }
        map->firstSubHit.push_back (map->size());
        map->lengthBeats = map->size() * 0.25;
        map->id = 1;
        return map;
    }
}

// One roll written out, so that a reader sees what a roll gives. Up to CHAOS 0.55 every
// step takes the built beat, so the bar below is the beat: at CHAOS 0.45 the kick on 1
// with two more kicks, snares on 2 and 4 with one more, and five ghost places. The draws
// chose snare slice 12 of the two snares, the ghost pool 2, 10, 5, 3, 14 and the sequence
// 2, 3, 14, 5; the kick places 3 and 3-and; the extra snare a sixteenth before 3; a kick
// hit gets the word "4 semitones down", ghost slice 2 "9 down", ghost slice 3 a
// high-pass. The ghosts meant for 3 and 3-and find their steps taken by kicks and are
// lost. Every other step holds (starts no voice); its source is what the jumps and the
// thinning to nine slices (0, 1, 2, 5, 7, 10, 11, 12, 13) left there.
TEST (PatternPin, ARollAtMidChaosWrittenOut)
{
    const auto map = barOfSixteenths ("KohoSohoKohoSoho");
    auto s = plainShuffler (16);
    ShufflerFlavours flavours; // every effect on, musical off
    s->roll (0.45f, 7u, map.get(), true, flavours);

    constexpr int hold = StepFx::hold;
    const int kickDown4 = StepFx::withPitch (0, -4);
    const int ghostDown9 = StepFx::withPitch (0, -9);
    const int ghostHighPass = StepFx::withFilter (0, 2, 1);

    struct Step { int slice, word; const char* what; };
    const Step bar[16] {
        { 0, 0, "1: the loop's own kick, always plain on step 0" },
        { 11, hold, "" },
        { 2, ghostDown9, "1-and: ghost" },
        { 1, hold, "" },
        { 12, 0, "2: snare" },
        { 13, hold, "" },
        { 3, ghostHighPass, "2-and: ghost" },
        { 12, 0, "2-a: extra snare" },
        { 0, kickDown4, "3: extra kick (the ghost here is lost)" },
        { 1, hold, "" },
        { 0, kickDown4, "3-and: extra kick (the ghost here is lost)" },
        { 11, hold, "" },
        { 12, 0, "4: snare" },
        { 10, hold, "" },
        { 2, ghostDown9, "4-and: ghost, the sequence come round" },
        { 13, hold, "" },
    };
    for (int m = 0; m < 16; ++m)
    {
        EXPECT_EQ (s->pattern[0][m].load(), bar[m].slice) << "step " << m << " " << bar[m].what;
        EXPECT_EQ (s->stepFx[m].load(), bar[m].word) << "step " << m << " " << bar[m].what;
    }
}
