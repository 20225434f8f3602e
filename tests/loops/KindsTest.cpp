#include "loops/LoopFixtures.h"
#include "loops/LoopData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LoopFixtures;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    enum class Voice { kick, snare, hat, drone, tone };

    // Simple drum voices with the band content each kind stands for.
    void addVoice (juce::AudioBuffer<float>& audio, Voice voice, double at, float gain, std::uint32_t seed)
    {
        Noise noise (seed);
        const int start = (int) std::lround (at * rate);
        const int length = voice == Voice::kick ? (int) (0.35 * rate)
                         : voice == Voice::snare ? (int) (0.25 * rate)
                         : voice == Voice::hat ? (int) (0.06 * rate)
                                               : audio.getNumSamples();
        double phase = 0.0;
        float previous = 0.0f;
        for (int j = 0; j < length && start + j < audio.getNumSamples(); ++j)
        {
            const double t = j / rate;
            const float n = noise.next();
            double v = 0.0;
            switch (voice)
            {
                case Voice::kick:
                    phase += 2.0 * pi * (50.0 + 90.0 * std::exp (-t / 0.02)) / rate;
                    v = std::sin (phase) * std::exp (-t / 0.07);
                    break;
                case Voice::snare:
                    phase += 2.0 * pi * 200.0 / rate;
                    v = 0.4 * std::sin (phase) * std::exp (-t / 0.04) + 0.6 * n * std::exp (-t / 0.05);
                    break;
                case Voice::hat:
                    v = (n - previous) * 0.5 * std::exp (-t / 0.015);
                    break;
                case Voice::drone:
                    phase += 2.0 * pi * 60.0 / rate;
                    v = std::sin (phase);
                    break;
                case Voice::tone:
                    phase += 2.0 * pi * 220.0 / rate;
                    v = std::sin (phase) + 0.3 * std::sin (2.0 * phase);
                    break;
            }
            previous = n;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                audio.addSample (c, start + j, (float) v * gain);
        }
    }

    struct Placed
    {
        Voice voice;
        double at;
        float gain;
    };

    LoopData loopOf (const std::vector<Placed>& voices, double seconds)
    {
        LoopData loop;
        loop.sampleRate = rate;
        loop.audio.setSize (2, (int) (seconds * rate));
        loop.audio.clear();
        std::uint32_t seed = 3;
        for (const auto& v : voices)
            addVoice (loop.audio, v.voice, v.at, v.gain, seed++);
        return loop;
    }

    // One bar at 120 BPM: kicks on 1 and 3, snares on 2 and 4, hats on the off-beats.
    std::vector<Placed> backBeat()
    {
        return { { Voice::kick, 0.0, 0.9f },   { Voice::hat, 0.25, 0.6f }, { Voice::snare, 0.5, 0.8f },
                 { Voice::hat, 0.75, 0.6f },   { Voice::kick, 1.0, 0.9f }, { Voice::hat, 1.25, 0.6f },
                 { Voice::snare, 1.5, 0.8f },  { Voice::hat, 1.75, 0.6f } };
    }
}

TEST (Classify, KickSnareAndHatAtKnownTimes)
{
    const auto loop = loopOf (backBeat(), 2.0);
    const auto hits = loop.findHits (50);

    ASSERT_EQ (hits.size(), 8u);
    for (size_t i = 1; i < hits.size(); ++i)
        EXPECT_NEAR (hits[i], 0.25 * rate * (double) i, 0.002 * rate) << "hit " << i;

    const std::vector<Bone> expected { Bone::kick, Bone::hat, Bone::snare, Bone::hat,
                                       Bone::kick, Bone::hat, Bone::snare, Bone::hat };
    EXPECT_EQ (loop.classify (hits), expected);
}

TEST (Classify, SustainedLowNoteIsNeverAKick)
{
    // A 60 Hz note that starts like a kick but holds its level through the tail window.
    auto loop = loopOf ({ { Voice::kick, 0.0, 0.9f }, { Voice::drone, 0.5, 0.9f } }, 1.5);
    const auto kinds = loop.classify ({ 0, (int) (0.5 * rate) });
    ASSERT_EQ (kinds.size(), 2u);
    EXPECT_EQ (kinds[0], Bone::kick);
    EXPECT_EQ (kinds[1], Bone::other);
}

TEST (Classify, NothingToMeasure)
{
    LoopData empty;
    EXPECT_TRUE (empty.classify ({}).empty());
    EXPECT_EQ (empty.classify ({ 0, 100 }), (std::vector<Bone> { Bone::other, Bone::other }));
}

TEST (DetectKind, DrumKitAgainstPercussion)
{
    const auto kit = loopOf (backBeat(), 2.0).detectKind();
    EXPECT_EQ (kit.kind, LoopKind::drums);
    EXPECT_EQ (kit.hitCount, 8);
    EXPECT_EQ (kit.kicks, 2);
    EXPECT_EQ (kit.snares, 2);
    EXPECT_EQ (kit.hats, 4);
    EXPECT_LT (kit.dynamicRatio, 0.35f);

    std::vector<Placed> shaker;
    for (int i = 0; i < 16; ++i)
        shaker.push_back ({ Voice::hat, 0.125 * i, i % 2 == 0 ? 0.6f : 0.4f });
    const auto hats = loopOf (shaker, 2.0).detectKind();
    EXPECT_EQ (hats.kind, LoopKind::percussion);
    EXPECT_EQ (hats.kicks, 0);

    // One kick and no snare is percussion whatever the levels.
    const auto lone = loopOf ({ { Voice::kick, 0.0, 0.9f }, { Voice::hat, 0.5, 0.6f }, { Voice::hat, 1.0, 0.6f } },
                             2.0).detectKind();
    EXPECT_EQ (lone.kicks, 1);
    EXPECT_EQ (lone.snares, 0);
    EXPECT_EQ (lone.kind, LoopKind::percussion);
}

TEST (DetectKind, PitchedMaterialIsPeriodic)
{
    // A held note with kicks on top: many kicks, but strongly periodic and never spiky.
    std::vector<Placed> voices { { Voice::tone, 0.0, 0.5f } };
    for (int i = 0; i < 8; ++i)
        voices.push_back ({ Voice::kick, 0.25 * i, 0.9f });
    const auto analysis = loopOf (voices, 2.0).detectKind();
    EXPECT_GT (analysis.periodicity, 0.75f);
    EXPECT_GT (analysis.dynamicRatio, 0.35f);
    EXPECT_EQ (analysis.kind, LoopKind::percussion);

    const auto kit = loopOf (backBeat(), 2.0).detectKind();
    EXPECT_LT (kit.periodicity, analysis.periodicity);
}

TEST (DetectKind, TooShortIsDrumsWithNothingMeasured)
{
    LoopData loop;
    loop.audio.setSize (2, 2000);
    loop.audio.clear();
    addBurst (loop.audio, 100, 500, 0.8f, 9);
    const auto a = loop.detectKind();
    EXPECT_EQ (a.kind, LoopKind::drums);
    EXPECT_EQ (a.periodicity, 0.0f);
    EXPECT_EQ (a.dynamicRatio, 0.0f);
    EXPECT_EQ (a.hitCount, 0);
    EXPECT_EQ (a.kicks + a.snares + a.hats, 0);
}
