/*
 * Checks how SliceMap::build cuts a loop into slices, at hits for cut 0 or on a beat grid for cuts
 * 1 to 3, and what it records for each slice. A test builds a LoopData by hand or from synthetic
 * bursts, calls build and compares the result with positions worked out from the loop's length and
 * beats. Many maps also go through one shared invariant check, so right starts with inconsistent
 * parallel arrays still fail.
 */
#include "LoopFixtures.h"
#include "loops/SliceMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;

    // Sets the fields directly without analyse(), so the hit lists stay empty until a test fills
    // them.
    std::shared_ptr<LoopData> silentLoop (int beats, int samples)
    {
        auto loop = std::make_shared<LoopData>();
        loop->audio.setSize (2, samples);
        loop->audio.clear();
        loop->sampleRate = rate;
        loop->beats = beats;
        loop->foundBeats = beats;
        return loop;
    }

    // Slices must lie end to end over the whole audio, with the per-slice arrays in step. A failed
    // ASSERT leaves only this helper, not the calling test; it stops a wrong size from being used
    // as an index.
    void expectWellFormed (const SliceMap& map, const LoopData& loop)
    {
        const int n = map.size();
        ASSERT_GE (n, 1);
        ASSERT_LE (n, 256);
        for (const auto size : { map.startBeats.size(), map.lengths.size(), map.kinds.size(), map.levels.size(),
                                 map.lowShares.size(), map.highShares.size() })
            EXPECT_EQ ((int) size, n);
        EXPECT_EQ (map.startBeats[0], 0.0);
        EXPECT_EQ (map.starts[0], 0);
        for (int k = 0; k < n; ++k)
        {
            EXPECT_GE (map.lengths[(size_t) k], 1);
            if (k + 1 < n)
            {
                EXPECT_EQ (map.starts[(size_t) k] + map.lengths[(size_t) k], map.starts[(size_t) k + 1]);
                EXPECT_LT (map.startBeats[(size_t) k], map.startBeats[(size_t) k + 1]);
            }
        }
        EXPECT_EQ (map.starts.back() + map.lengths.back(), std::max (1, loop.audio.getNumSamples()));
        EXPECT_EQ (map.subHits.size(), map.subHitBeats.size());
        // One entry more than there are slices: slice k owns the sub-hits from firstSubHit[k] up
        // to but not including firstSubHit[k + 1]. Its own start is the first of them, so no range
        // is empty.
        ASSERT_EQ ((int) map.firstSubHit.size(), n + 1);
        EXPECT_EQ (map.firstSubHit.back(), (int) map.subHits.size());
        for (int k = 0; k < n; ++k)
        {
            const int first = map.firstSubHit[(size_t) k];
            ASSERT_LT (first, map.firstSubHit[(size_t) k + 1]);
            EXPECT_EQ (map.subHits[(size_t) first], map.starts[(size_t) k]);
            for (int i = first; i < map.firstSubHit[(size_t) k + 1]; ++i)
            {
                EXPECT_GE (map.subHits[(size_t) i], map.starts[(size_t) k]);
                EXPECT_LT (map.subHits[(size_t) i], map.starts[(size_t) k] + map.lengths[(size_t) k]);
            }
        }
        EXPECT_EQ (map.lengthBeats, loop.beats);
    }
}

struct GridCase
{
    int beats, samples, cut, count;
    double grid;
};

class SliceGrid : public testing::TestWithParam<GridCase> {};

TEST_P (SliceGrid, CutsEveryGridPoint)
{
    const auto& row = GetParam();
    const auto loop = silentLoop (row.beats, row.samples);
    const auto map = SliceMap::build (*loop, row.cut, 50.0f, 7);
    ASSERT_EQ (map->size(), row.count);
    const double perBeat = (double) row.samples / row.beats;
    // Each start is rounded from its own exact position, so errors do not add up: 44101 samples
    // over 4 beats make a quarter-beat step of 2756.3125, and slice 2 starts at 5513, not at 2 ×
    // 2756 = 5512.
    for (int i = 0; i < row.count; ++i)
        EXPECT_EQ (map->starts[(size_t) i], (int) std::lround (i * row.grid * perBeat)) << i;
    EXPECT_EQ (map->id, 7);
    expectWellFormed (*map, *loop);
}

// The grid doubles until at most 256 slices remain. 64 beats at 0.25 give exactly 256 and stay;
// 128 beats would give 512, so the grid becomes 0.5; 1000 beats at 1.0 go through 500 to 250 at
// 4.0.
INSTANTIATE_TEST_SUITE_P (SliceMap, SliceGrid, testing::Values (
    GridCase { 4, 44101, 1, 16, 0.25 },
    GridCase { 4, 44101, 2, 8, 0.5 },
    GridCase { 4, 44101, 3, 4, 1.0 },
    GridCase { 64, 64 * 1000, 1, 256, 0.25 },
    GridCase { 128, 128 * 1000, 1, 256, 0.5 },
    GridCase { 100, 100 * 997, 1, 200, 0.5 },
    GridCase { 1000, 1000 * 100, 3, 250, 4.0 },
    GridCase { 3, 30001, 1, 12, 0.25 }));

TEST (SliceMap, HitsOpenSlicesAndGiveThemTheirKinds)
{
    auto loop = silentLoop (4, 48000);
    loop->hits = { 0, 12000, 24000, 36000 };
    loop->hitKinds = { Bone::kick, Bone::hat, Bone::snare, Bone::other };
    const auto map = SliceMap::build (*loop, 0, 50.0f, 1);
    ASSERT_EQ (map->size(), 4);
    EXPECT_EQ (map->starts, (std::vector<std::int32_t> { 0, 12000, 24000, 36000 }));
    EXPECT_EQ (map->kinds, (std::vector<Bone> { Bone::kick, Bone::hat, Bone::snare, Bone::other }));
    EXPECT_EQ (map->startBeats, (std::vector<double> { 0.0, 1.0, 2.0, 3.0 }));
    expectWellFormed (*map, *loop);
}

TEST (SliceMap, GridSliceKindComesFromAHitNearItsStart)
{
    auto loop = silentLoop (4, 48000); // sixteenths of 3000 samples; window 144 before, 1000 after
    // 4100 is 1100 past slice 1, 5900 is 100 before slice 2, 10000 is 1000 past slice 3 and 11855
    // is 145 before slice 4.
    loop->hits = { 0, 4100, 5900, 9000 + 1000, 12000 - 145 };
    loop->hitKinds = { Bone::kick, Bone::snare, Bone::hat, Bone::snare, Bone::kick };
    const auto map = SliceMap::build (*loop, 1, 50.0f, 1);
    ASSERT_EQ (map->size(), 16);
    EXPECT_EQ (map->kinds[0], Bone::kick);
    EXPECT_EQ (map->kinds[1], Bone::none);  // 1100 samples late
    EXPECT_EQ (map->kinds[2], Bone::hat);   // 100 samples early
    EXPECT_EQ (map->kinds[3], Bone::snare); // right at the edge of the window
    EXPECT_EQ (map->kinds[4], Bone::none);  // 145 samples early
}

TEST (SliceMap, SubHitsKeepTheirDistance)
{
    auto loop = silentLoop (4, 48000); // quarters of 12000 samples; gap 240
    // A sub-hit must lie more than 240 samples from the one kept before it and from the end of its
    // slice. So 240 and 5240 go, 5241 stays, 11760 goes because the next slice starts 240 later,
    // and 11759 stays although it is listed after 11760.
    loop->hits = { 0, 240, 5000, 5240, 5241, 11760, 11759, 12000 };
    loop->hitKinds.assign (loop->hits.size(), Bone::other);
    const auto map = SliceMap::build (*loop, 3, 50.0f, 1);
    ASSERT_EQ (map->size(), 4);
    const std::vector<std::int32_t> first { 0, 5000, 5241, 11759 };
    ASSERT_GE (map->firstSubHit[1], 1);
    EXPECT_EQ (std::vector<std::int32_t> (map->subHits.begin(), map->subHits.begin() + map->firstSubHit[1]), first);
    EXPECT_DOUBLE_EQ (map->subHitBeats[1], 5000.0 / 12000.0);
    EXPECT_EQ (map->firstSubHit[2] - map->firstSubHit[1], 1);
    expectWellFormed (*map, *loop);
}

TEST (SliceMap, OneSliceWhenNothingCuts)
{
    auto loop = silentLoop (4, 48000);
    auto map = SliceMap::build (*loop, 0, 50.0f, 1); // no hits at all
    ASSERT_EQ (map->size(), 1);
    EXPECT_EQ (map->lengths[0], 48000);
    EXPECT_EQ (map->kinds[0], Bone::none);
    EXPECT_EQ (map->firstSubHit, (std::vector<std::int32_t> { 0, 1 }));

    // Four beats at cut 1 would ask for 16 slices; without samples they collapse into one, a
    // sample long.
    auto empty = silentLoop (4, 0);
    map = SliceMap::build (*empty, 1, 50.0f, 1);
    ASSERT_EQ (map->size(), 1);
    EXPECT_EQ (map->lengths[0], 1);
    EXPECT_EQ (map->levels[0], 0.0f);
}

TEST (SliceMap, SensNearFiftyUsesTheStoredHits)
{
    auto loop = std::make_shared<LoopData>();
    loop->audio = LoopFixtures::bursts (2, 96000, { 0, 24000, 48000, 72000 }, rate);
    loop->sampleRate = rate;
    loop->beats = 4;
    loop->analyse();
    // Set after analyse(), so the starts tell which source build used: 50.005 counts as fifty and
    // gives these two, while 50.5 gives what findHits returns.
    loop->hits = { 0, 7000 }; // stored hits the audio does not have
    loop->hitKinds = { Bone::kick, Bone::snare };

    EXPECT_EQ (SliceMap::build (*loop, 0, 50.005f, 1)->starts, (std::vector<std::int32_t> { 0, 7000 }));
    const auto found = SliceMap::build (*loop, 0, 50.5f, 1);
    const auto hits = loop->findHits (50.5f);
    EXPECT_EQ (found->starts, (std::vector<std::int32_t> (hits.begin(), hits.end())));
    EXPECT_GE (found->size(), 4);
    expectWellFormed (*found, *loop);

    loop->hitKinds.push_back (Bone::hat); // counts differ: the stored hits stand
    EXPECT_EQ (SliceMap::build (*loop, 0, 80.0f, 1)->starts, (std::vector<std::int32_t> { 0, 7000 }));
}

TEST (SliceMap, EveryCutOfARealLoopIsWellFormed)
{
    auto loop = std::make_shared<LoopData>();
    loop->audio = LoopFixtures::bursts (2, 8 * 24000, { 0, 12000, 24000, 30000, 48000, 60000, 72000, 90000, 96000, 150000 }, rate);
    loop->sampleRate = rate;
    loop->beats = 8;
    loop->analyse();
    for (int cut = 0; cut <= 3; ++cut)
        for (float sens : { 0.0f, 50.0f, 75.0f, 100.0f })
            expectWellFormed (*SliceMap::build (*loop, cut, sens, 1), *loop);
}

TEST (SliceMap, LevelAndBandsOfEachSlice)
{
    auto loop = silentLoop (3, 3 * 24000);
    // A beat is 24000 samples, so cut 3 makes three slices: silence, 50 Hz on both channels, 6 kHz
    // on the left alone. Both tones fit whole cycles into their beat, which leaves the RMS at
    // amplitude / √2.
    for (int i = 24000; i < 48000; ++i)
        for (int c = 0; c < 2; ++c)
            loop->audio.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * i / rate));
    for (int i = 48000; i < 72000; ++i)
        loop->audio.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 6000.0 * i / rate));

    const auto map = SliceMap::build (*loop, 3, 50.0f, 1);
    ASSERT_EQ (map->size(), 3);
    EXPECT_EQ (map->levels[0], 0.0f);
    EXPECT_EQ (map->lowShares[0], 0.0f);
    EXPECT_NEAR (map->levels[1], 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_GT (map->lowShares[1], 0.6f);
    EXPECT_LT (map->highShares[1], 0.1f);
    // About 0.177. Pooling the squares of both channels would give 0.25 and fail here.
    EXPECT_NEAR (map->levels[2], 0.25f / std::sqrt (2.0f), 0.01f); // one channel of two
    EXPECT_GT (map->highShares[2], 0.6f);
    EXPECT_LT (map->lowShares[2], 0.05f);
}

TEST (SliceMap, StoredHitsFromOutsideStillCoverTheLoop)
{
    struct Case { const char* name; std::vector<std::int32_t> hits; std::vector<std::int32_t> starts; };
    std::vector<std::int32_t> many;
    for (int i = 0; i < 300; ++i)
        many.push_back (i * 100);
    std::vector<std::int32_t> first256 (many.begin(), many.begin() + 256);
    // The first slice opens at 0 even when the first hit is at 2000. A hit that does not lie after
    // the last one kept, or lies past the end, adds no slice. Of 300 hits the first 256 count, so
    // the last slice runs from 25500 to 48000.
    for (const auto& c : { Case { "late first hit", { 2000, 12000, 30000 }, { 0, 12000, 30000 } },
                           Case { "out of order", { 0, 20000, 9000, 30000 }, { 0, 20000, 30000 } },
                           Case { "repeated and outside", { -50, 0, 0, 9000, 9000, 70000 }, { 0, 9000 } },
                           Case { "more than 256", many, first256 } })
    {
        auto loop = silentLoop (4, 48000);
        loop->hits = c.hits;
        loop->hitKinds.assign (c.hits.size(), Bone::hat);
        const auto map = SliceMap::build (*loop, 0, 50.0f, 1);
        EXPECT_EQ (map->starts, c.starts) << c.name;
        expectWellFormed (*map, *loop);
    }
}
