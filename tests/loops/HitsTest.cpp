/*
 * Checks LoopData::findHits against noise-like bursts placed at known samples and levels. Each
 * test builds a buffer, wraps it in a LoopData without going through a file, and compares the
 * returned positions exactly. Expected positions come from the same rounding and 37-sample offset
 * that placed the bursts, so the two helpers have to change together. The tests cover sensitivity,
 * spacing, the limit on the count and input too short to measure.
 */
#include "loops/LoopFixtures.h"
#include "loops/LoopData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LoopFixtures;

namespace
{
    LoopData loopOf (juce::AudioBuffer<float> audio, double rate)
    {
        LoopData loop;
        loop.audio = std::move (audio);
        loop.sampleRate = rate;
        return loop;
    }

    // Amplitude ratio, 20 dB per factor of ten: -35 dB gives about 0.0178, so a burst of level 0.8
    // drops to about 0.014.
    float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

    // Bursts at levels relative to a loud one; seconds, level in dB.
    struct Burst
    {
        double at;
        double db;
    };

    // Each burst lasts 20 ms and gets its own seed, so no two repeat the same samples. The times
    // are rounded and moved by 37 samples, which keeps the starts off round positions.
    juce::AudioBuffer<float> burstLoop (double rate, double seconds, const std::vector<Burst>& list, int channels = 2)
    {
        juce::AudioBuffer<float> audio (channels, (int) (seconds * rate));
        audio.clear();
        std::uint32_t seed = 5;
        for (const auto& b : list)
            addBurst (audio, (int) std::lround (b.at * rate) + 37, (int) (0.02 * rate), 0.8f * dbToGain (b.db), seed++);
        return audio;
    }

    // Must mirror the placement in burstLoop. For 0.25 s at 48 kHz both give 12000 + 37 = 12037.
    int burstStart (double at, double rate) { return (int) std::lround (at * rate) + 37; }
}

// Every level of burst is found from the SENS that lowers the energy floor far enough,
// and each hit sits 1 ms before the burst's first sample.
TEST (FindHits, BurstsAtKnownPositions)
{
    const std::vector<Burst> loud { { 0.25, 0 }, { 0.55, 0 }, { 0.85, -3 }, { 1.15, 0 } };
    const std::vector<Burst> quiet { { 1.45, -35 }, { 1.75, -35 } };
    const std::vector<Burst> quieter { { 2.05, -45 }, { 2.35, -45 } };
    const Burst tooEarly { 0.01, 0 }; // inside the first 30 ms: belongs to the hit at 0

    struct Case
    {
        double rate;
        float sens;
        bool withQuiet, withQuieter;
    };
    const Case cases[] = {
        { 44100, 0, false, false }, { 44100, 50, true, false }, { 44100, 100, true, true },
        { 48000, 0, false, false }, { 48000, 50, true, false }, { 48000, 100, true, true },
    };

    // The groups follow each other in time, so adding them in this order keeps the list ascending.
    // The expected hits below rely on the same order, since the vectors are compared element by
    // element.
    std::vector<Burst> all { tooEarly };
    for (const auto* group : { &loud, &quiet, &quieter })
        all.insert (all.end(), group->begin(), group->end());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, SENS " << c.sens);
        const auto loop = loopOf (burstLoop (c.rate, 2.6, all), c.rate);
        // The 1 ms lead is truncated to whole samples: 44 at 44.1 kHz and 48 at 48 kHz.
        const int back = (int) (0.001 * c.rate);

        std::vector<int> expected { 0 };
        for (const auto& b : loud)
            expected.push_back (burstStart (b.at, c.rate) - back);
        if (c.withQuiet)
            for (const auto& b : quiet)
                expected.push_back (burstStart (b.at, c.rate) - back);
        if (c.withQuieter)
            for (const auto& b : quieter)
                expected.push_back (burstStart (b.at, c.rate) - back);

        EXPECT_EQ (loop.findHits (c.sens), expected);
    }
}

// Outside 0..100 threshold and spacing stay at the ends, the energy floor keeps moving.
TEST (FindHits, SensBeyondItsRangeMovesOnlyTheFloor)
{
    const double rate = 48000;
    const std::vector<Burst> list { { 0.3, 0 }, { 0.6, -55 }, { 0.9, -25 } };
    const auto loop = loopOf (burstLoop (rate, 1.2, list), rate);
    const int back = 48;
    const int loudHit = burstStart (0.3, rate) - back;
    const int faintHit = burstStart (0.6, rate) - back;
    const int midHit = burstStart (0.9, rate) - back;

    // The bursts are 300 ms apart, so spacing plays no part and level alone decides. The -55 dB
    // burst appears only at 150 and the -25 dB one is lost only at -50, which shows the floor
    // moving past both ends of the range.
    EXPECT_EQ (loop.findHits (100), (std::vector<int> { 0, loudHit, midHit }));
    EXPECT_EQ (loop.findHits (150), (std::vector<int> { 0, loudHit, faintHit, midHit }));
    EXPECT_EQ (loop.findHits (0), (std::vector<int> { 0, loudHit, midHit }));
    EXPECT_EQ (loop.findHits (-50), (std::vector<int> { 0, loudHit }));
}

TEST (FindHits, MinimumSpacingFollowsSens)
{
    const double rate = 48000;
    // Two bursts 40 ms apart: closer than SENS 50's 50 ms, wider than SENS 100's 35 ms.
    juce::AudioBuffer<float> audio (1, 24000);
    audio.clear();
    addBurst (audio, 9637, 400, 0.8f, 1);
    addBurst (audio, 9637 + 1920, 400, 0.8f, 2);
    const auto loop = loopOf (std::move (audio), rate);

    // When two bursts are too close, the earlier one stays and the later one is dropped. At SENS
    // 100 the second returns at 9637 + 1920 - 48 = 11509.
    EXPECT_EQ (loop.findHits (50), (std::vector<int> { 0, 9637 - 48 }));
    EXPECT_EQ (loop.findHits (100), (std::vector<int> { 0, 9637 - 48, 9637 + 1920 - 48 }));
}

TEST (FindHits, AtMost256)
{
    const double rate = 8000;
    std::vector<int> starts;
    // 640 samples at 8 kHz are 80 ms, wider than the 50 ms spacing of SENS 50, so only the limit
    // on the count can remove bursts.
    for (int i = 1; i <= 300; ++i)
        starts.push_back (i * 640 + 3);
    const auto loop = loopOf (bursts (1, 301 * 640 + 1000, starts, rate), rate);

    const auto hits = loop.findHits (50);
    // The hit at 0 takes one of the 256 places, leaving room for the first 255 bursts. The last 45
    // are dropped, so hits[255] is burst 255 and not burst 300.
    ASSERT_EQ (hits.size(), 256u);
    EXPECT_EQ (hits[0], 0);
    EXPECT_EQ (hits[1], 640 + 3 - 8);
    EXPECT_EQ (hits[255], 255 * 640 + 3 - 8);
}

TEST (FindHits, TooShortToMeasure)
{
    struct Case
    {
        int samples;
        double rate;
    };
    // The buffers last about 7.9 ms, 16 ms and nothing at all. The burst in the middle is not
    // reported, yet the list is not empty: callers can count on a hit at 0.
    for (const auto& c : { Case { 63, 8000 }, Case { 767, 48000 }, Case { 0, 48000 } })
    {
        SCOPED_TRACE (c.samples);
        const auto loop = loopOf (bursts (1, c.samples, { c.samples / 2 }, c.rate), c.rate);
        EXPECT_EQ (loop.findHits (50), std::vector<int> { 0 });
    }

    LoopData noChannels;
    // A length without channels is a separate case from no samples, since there is no channel data
    // to read.
    noChannels.audio.setSize (0, 48000);
    EXPECT_EQ (noChannels.findHits (50), std::vector<int> { 0 });
}
