/*
 * Feeds synthetic drum voices to LoopData::classify and detectKind and checks the labels they
 * give. classify turns a list of hit positions into one Bone per hit; detectKind returns a verdict
 * for the whole loop together with the counts and measures behind it. The loops are rendered in
 * memory by drumLoop at 48 kHz, so the voice at each position is known. Silent, short and strongly
 * pitched input is covered as well.
 */
#include "loops/LoopFixtures.h"
#include "loops/LoopData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LoopFixtures;

namespace
{
    constexpr double rate = 48000.0;

    LoopData loopOf (const std::vector<PlacedVoice>& voices, double seconds)
    {
        LoopData loop;
        loop.sampleRate = rate;
        loop.audio = drumLoop (voices, seconds, rate);
        return loop;
    }
}

TEST (Classify, KickSnareAndHatAtKnownTimes)
{
    const auto loop = loopOf (backBeat(), 2.0);
    const auto hits = loop.findHits (50);

    ASSERT_EQ (hits.size(), 8u);
    // Hits should be 12000 samples apart, within 96 samples (2 ms): hit 3 belongs near 36000. The
    // tolerance leaves room for the lead before an attack.
    for (size_t i = 1; i < hits.size(); ++i)
        EXPECT_NEAR (hits[i], 0.25 * rate * (double) i, 0.002 * rate) << "hit " << i;

    const std::vector<Bone> expected { Bone::kick, Bone::hat, Bone::snare, Bone::hat,
                                       Bone::kick, Bone::hat, Bone::snare, Bone::hat };
    EXPECT_EQ (loop.classify (hits), expected);
}

TEST (Classify, SustainedLowNoteIsNeverAKick)
{
    // A 60 Hz note that starts like a kick but holds its level through the tail window.
    auto loop = loopOf ({ { DrumVoice::kick, 0.0, 0.9f }, { DrumVoice::drone, 0.5, 0.9f } }, 1.5);
    // The positions are given by hand instead of coming from findHits, so a failure here points to
    // classify alone. The drone starts at 0.5 s, sample 24000.
    const auto kinds = loop.classify ({ 0, (int) (0.5 * rate) });
    ASSERT_EQ (kinds.size(), 2u);
    EXPECT_EQ (kinds[0], Bone::kick);
    EXPECT_EQ (kinds[1], Bone::other);
}

TEST (Classify, NothingToMeasure)
{
    LoopData empty;
    EXPECT_TRUE (empty.classify ({}).empty());
    // Even without audio the result has one entry per hit, so code that walks hits and kinds side
    // by side stays in step.
    EXPECT_EQ (empty.classify ({ 0, 100 }), (std::vector<Bone> { Bone::other, Bone::other }));
}

TEST (DetectKind, DrumKitAgainstPercussion)
{
    const auto kit = loopOf (backBeat(), 2.0).detectKind();
    EXPECT_EQ (kit.kind, LoopKind::drums);
    // The three counts add up to this total, 2 + 2 + 4 = 8, so no hit of the kit was left as
    // another kind.
    EXPECT_EQ (kit.hitCount, 8);
    EXPECT_EQ (kit.kicks, 2);
    EXPECT_EQ (kit.snares, 2);
    EXPECT_EQ (kit.hats, 4);
    EXPECT_LT (kit.dynamicRatio, 0.35f);

    std::vector<PlacedVoice> shaker;
    // Sixteen hits 0.125 s apart fill the 2 s, with levels alternating between 0.6 and 0.4. The
    // change in level must not make some of them pass for kicks.
    for (int i = 0; i < 16; ++i)
        shaker.push_back ({ DrumVoice::hat, 0.125 * i, i % 2 == 0 ? 0.6f : 0.4f });
    const auto hats = loopOf (shaker, 2.0).detectKind();
    EXPECT_EQ (hats.kind, LoopKind::percussion);
    EXPECT_EQ (hats.kicks, 0);

    // One kick and no snare is percussion whatever the levels.
    const auto lone = loopOf ({ { DrumVoice::kick, 0.0, 0.9f }, { DrumVoice::hat, 0.5, 0.6f }, { DrumVoice::hat, 1.0, 0.6f } },
                             2.0).detectKind();
    EXPECT_EQ (lone.kicks, 1);
    EXPECT_EQ (lone.snares, 0);
    EXPECT_EQ (lone.kind, LoopKind::percussion);
}

TEST (DetectKind, PitchedMaterialIsPeriodic)
{
    // A held note with kicks on top: many kicks, but strongly periodic and never spiky.
    std::vector<PlacedVoice> voices { { DrumVoice::tone, 0.0, 0.5f } };
    for (int i = 0; i < 8; ++i)
        voices.push_back ({ DrumVoice::kick, 0.25 * i, 0.9f });
    const auto analysis = loopOf (voices, 2.0).detectKind();
    EXPECT_GT (analysis.periodicity, 0.75f);
    // The same 0.35 bounds the drum kit from above in the previous test. The held note keeps the
    // quiet parts loud, which puts this loop on the other side of it.
    EXPECT_GT (analysis.dynamicRatio, 0.35f);
    EXPECT_EQ (analysis.kind, LoopKind::percussion);

    const auto kit = loopOf (backBeat(), 2.0).detectKind();
    // Compares the two loops with each other, so the order has to hold even if the scale of the
    // measure changes.
    EXPECT_LT (kit.periodicity, analysis.periodicity);
}

TEST (DetectKind, TooShortIsDrumsWithNothingMeasured)
{
    LoopData loop;
    // The buffer contains a burst, so the zeros expected below come from its length and not from
    // silence. hitCount stays 0 too, without the hit at 0 that findHits reports for short input.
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
