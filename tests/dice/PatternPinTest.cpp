// Rolls and fills are replayed from their seeds (the pile, renders): the exact draws are
// pinned here, so that a draw too many or too few anywhere shows up.
#include "DiceMaps.h"

#include <gtest/gtest.h>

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
