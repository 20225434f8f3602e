// The end of the audio path as a host hears it: trim, MIX with the track or with the
// loop as it came, the guard against non-finite samples, and a block with no loop.
#include "RampLoop.h"
#include "SongTrace.h"
#include "harness/EditionFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using OutputStage = EditionFixture;

namespace
{
    constexpr float track = 0.25f;
    constexpr float half = 0.5946036f; // both sides at MIX 50 %

    juce::AudioBuffer<float> constant (int samples, float value)
    {
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
        return b;
    }

    // The MIX knob's law: equal power raised to 1.5.
    void mixLaw (double m, double& wet, double& dry)
    {
        wet = m >= 1.0 ? 1.0 : std::pow (std::sin (m * juce::MathConstants<double>::halfPi), 1.5);
        dry = m >= 1.0 ? 0.0 : std::pow (std::cos (m * juce::MathConstants<double>::halfPi), 1.5);
    }

    // The ramp loop in its own order at the song position, MIX with the track (chosen
    // and pinned) or with the loop.
    std::unique_ptr<OfflineHost> mixing (const char* mix, bool withTrack, bool lite = false,
                                         std::shared_ptr<LoopData> loop = RampLoop::make())
    {
        auto host = RampLoop::host (std::move (loop), { { "chaos", "0" }, { "fillevery", "Off" }, { "drive", "Off" },
                                                        { "mix", mix } }, lite);
        auto& proc = RampLoop::processorOf (*host);
        proc.mixWithTrack = withTrack;
        proc.mixWithPinned = true;
        return host;
    }

    // Largest difference of `out` from wet x `loop` + dry x the constant track, per
    // sample, with the MIX amount at each sample given by `m`.
    template <typename MixAt>
    double largestMixError (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& loop, int from, int to,
                            MixAt m)
    {
        double worst = 0.0;
        for (int i = from; i < to; ++i)
        {
            double wet, dry;
            mixLaw (m (i), wet, dry);
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - (wet * loop.getSample (ch, i) + dry * track)));
        }
        return worst;
    }
}

// Settled MIX: the diced loop and the track at the law's gains, the track alone at 0 %,
// the diced loop alone at 100 %.
TEST_F (OutputStage, SettledMixFollowsTheLaw)
{
    const int length = 48000;
    juce::String error;
    auto loopOnly = mixing ("100%", true);
    ASSERT_TRUE (loopOnly->render (length, error)) << error;

    struct Case { const char* mix; double m; double wet; double dry; };
    const Case cases[] {
        { "0%", 0.0, 0.0, 1.0 },
        { "25%", 0.25, 0.23673, 0.88803 },
        { "50%", 0.5, half, half },
        { "100%", 1.0, 1.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        double wet, dry;
        mixLaw (c.m, wet, dry);
        ASSERT_NEAR (wet, c.wet, 1.0e-5) << c.mix;
        ASSERT_NEAR (dry, c.dry, 1.0e-5) << c.mix;

        auto host = mixing (c.mix, true);
        host->setInput (constant (length, track));
        ASSERT_TRUE (host->render (length, error)) << error;
        EXPECT_LT (largestMixError (host->getOutput(), loopOnly->getOutput(), 0, length, [&c] (int) { return c.m; }),
                   1.0e-5) << c.mix;
    }
}

// A move of MIX ramps over 30 ms along the law, from the block it arrives in.
TEST_F (OutputStage, MixMovesOverThirtyMilliseconds)
{
    const int length = 512 * 48, at = 512 * 40, steps = 1440;
    juce::String error;
    auto loopOnly = mixing ("100%", true);
    ASSERT_TRUE (loopOnly->render (length, error)) << error;

    auto host = mixing ("100%", true);
    host->setInput (constant (length, track));
    ASSERT_TRUE (host->scheduleText (at, "mix", "0%", error)) << error;
    ASSERT_TRUE (host->render (length, error)) << error;
    const auto m = [=] (int i) { return i < at ? 1.0 : std::max (0.0, 1.0 - (i - at + 1) / (double) steps); };
    EXPECT_LT (largestMixError (host->getOutput(), loopOnly->getOutput(), 0, length, m), 1.0e-4);
    // Halfway through the ramp both sides are heard.
    EXPECT_NEAR (host->getOutput().getSample (0, at + steps / 2) - loopOnly->getOutput().getSample (0, at + steps / 2) * half,
                 half * track, 1.0e-3);
}

// LITE's THRU takes MIX to the track over 30 ms, and back to the knob when it ends.
TEST_F (OutputStage, LiteThruFadesToTheTrackAndBack)
{
    const int on = 512 * 40, off = on + 512 * 6, length = off + 512 * 6, steps = 1440;
    juce::String error;
    auto loopOnly = mixing ("100%", true, true);
    ASSERT_TRUE (loopOnly->render (length, error)) << error;

    auto host = mixing ("100%", true, true);
    host->setInput (constant (length, track));
    auto& proc = RampLoop::processorOf (*host);
    ASSERT_TRUE (host->render (on, error)) << error;
    proc.liteThru = true;
    ASSERT_TRUE (host->render (off - on, error)) << error;
    proc.liteThru = false;
    ASSERT_TRUE (host->render (length - off, error)) << error;

    const auto m = [=] (int i)
    {
        if (i < on)
            return 1.0;
        if (i < off)
            return std::max (0.0, 1.0 - (i - on + 1) / (double) steps);
        return std::min (1.0, (i - off + 1) / (double) steps);
    };
    EXPECT_LT (largestMixError (host->getOutput(), loopOnly->getOutput(), 0, length, m), 1.0e-4);
    EXPECT_NEAR (host->getOutput().getSample (0, off - 1), track, 1.0e-6); // the track alone
}

// Trim OFF silences the diced loop only: MIX's dry side, track or plain loop, remains.
TEST_F (OutputStage, TrimOffLeavesTheDrySide)
{
    const int length = 48000 * 2;
    for (bool withTrack : { true, false })
    {
        // A rolled pattern on the diced side, so it would show if it were heard.
        auto host = RampLoop::host (RampLoop::make(), { { "chaos", "80" }, { "fillevery", "Off" }, { "drive", "Off" },
                                                        { "mix", "50%" }, { "trim", "Off" } });
        auto& proc = RampLoop::processorOf (*host);
        proc.mixWithTrack = withTrack;
        proc.mixWithPinned = true;
        host->setInput (constant (length, track));
        SongTrace song (*host);
        juce::String error;
        ASSERT_TRUE (host->render (length, error)) << error;

        const auto& out = host->getOutput();
        if (withTrack)
        {
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (out.getSample (1, i), half * track, 1.0e-6) << "sample " << i;
        }
        else
        {
            SongCheck::Expect e;
            e.loopSamples = RampLoop::make()->audio.getNumSamples();
            e.gain = half;
            e.tolerance = 0.05;
            EXPECT_EQ (SongCheck::firstOffSong (out, song, e), -1);
        }
    }
}

// MIX WITH LOOP's dry side is the loop as it came: it follows the song with the track
// delay but never Drive's latency, driven hard or not.
TEST_F (OutputStage, ThePlainLoopFollowsTheSongNotDrive)
{
    auto loop = RampLoop::make();
    const int n = loop->audio.getNumSamples();
    auto host = RampLoop::host (loop, { { "chaos", "100" }, { "keep", "On" }, { "fillevery", "Off" },
                                        { "drive", "On" }, { "trackdelay", "100" }, { "mix", "0%" } });
    auto& proc = RampLoop::processorOf (*host);
    proc.mixWithTrack = false;
    proc.mixWithPinned = true;
    SongTrace song (*host);
    juce::String error;
    ASSERT_TRUE (host->render (48000 * 5, error)) << error;
    ASSERT_GT (proc.driveAmount(), 0.0f);
    ASSERT_GT (proc.driveLatency(), 0);
    SongCheck::Expect e;
    e.loopSamples = n;
    e.laterBeats = 0.2;
    EXPECT_EQ (SongCheck::firstOffSong (host->getOutput(), song, e), -1);
}

// A loop found at 4 beats and diced at 8: the diced loop takes 8 song beats to come
// round, while MIX WITH LOOP's dry side still repeats every 4.
TEST_F (OutputStage, ThePlainLoopRepeatsEveryFoundBeats)
{
    const int fourBeats = 96000, length = fourBeats * 4;
    for (const char* mix : { "0%", "100%" })
    {
        auto loop = RampLoop::make (4, 60.0); // 4 s of audio, found as 4 slow beats
        const int n = loop->audio.getNumSamples();
        loop->beats = 8;                      // diced as 8 beats at 120
        auto host = RampLoop::host (loop, { { "chaos", "0" }, { "keep", "On" }, { "fillevery", "Off" },
                                            { "drive", "Off" }, { "mix", mix } });
        auto& proc = RampLoop::processorOf (*host);
        proc.mixWithTrack = false;
        proc.mixWithPinned = true;
        SongTrace song (*host);
        juce::String error;
        ASSERT_TRUE (host->render (length, error)) << error;
        const auto& out = host->getOutput();

        if (juce::String (mix) == "100%")
        {
            SongCheck::Expect e;
            e.loopSamples = n;
            e.loopBeats = 8.0;
            EXPECT_EQ (SongCheck::firstOffSong (out, song, e), -1);
            continue;
        }
        float worst = 0.0f, level = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = fourBeats; i < length - fourBeats; ++i) // the first time round has no earlier tails
            {
                worst = std::max (worst, std::abs (out.getSample (ch, i) - out.getSample (ch, i + fourBeats)));
                level = std::max (level, std::abs (out.getSample (ch, i)));
            }
        EXPECT_LT (worst, 1.0e-6f);
        EXPECT_GT (level, 0.9f); // the whole loop, up to its end, within those 4 beats
    }
}

// Inf or NaN in one input sample reaches the output through MIX: that block is silenced
// and the loop starts over clean at the song position from the next block.
TEST_F (OutputStage, ANonFiniteSampleSilencesItsBlockAndTheLoopStartsOver)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    const int length = 48000 * 2, block = 512 * 30, at = block + 100;
    for (float x : bad)
    {
        auto host = mixing ("50%", true);
        auto input = constant (length, 0.0f);
        input.setSample (0, at, x);
        host->setInput (input);
        SongTrace song (*host);
        juce::String error;
        ASSERT_TRUE (host->render (length, error)) << error;

        const auto& out = host->getOutput();
        EXPECT_TRUE (RampLoop::processorOf (*host).nonFiniteSeen()) << x;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = block; i < block + 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << x << " sample " << i;

        SongCheck::Expect e;
        e.loopSamples = RampLoop::make()->audio.getNumSamples();
        e.gain = half;
        e.tolerance = 0.05;
        EXPECT_EQ (SongCheck::firstOffSong (out, song, e, 0, block), -1) << x;
        // Starting over: a fade-in, then the song position again.
        EXPECT_LT (std::abs (out.getSample (0, block + 512)), 1.0e-3f) << x;
        EXPECT_EQ (SongCheck::firstOffSong (out, song, e, block + 512 + e.settle), -1) << x;
    }
}

// With no loop (or a loop of no beats) the diced side is silent: MIX WITH TRACK still
// passes the track at its dry gain, MIX WITH LOOP gives silence.
TEST_F (OutputStage, NoLoopLeavesOnlyTheTrack)
{
    struct Case { bool zeroBeatLoop; bool withTrack; const char* mix; float gain; };
    const Case cases[] {
        { false, true, "0%", 1.0f }, { false, true, "50%", half }, { false, true, "100%", 0.0f },
        { false, false, "0%", 0.0f }, { false, false, "50%", 0.0f },
        { true, true, "50%", half }, { true, false, "50%", 0.0f },
    };
    for (const auto& c : cases)
    {
        const juce::String what = juce::String (c.zeroBeatLoop ? "a loop of no beats" : "no loop")
                                + (c.withTrack ? ", with the track, " : ", with the loop, ") + c.mix;
        auto host = OfflineHost::inProcess (false);
        juce::String error;
        host->setText ("mix", c.mix, error);
        auto& proc = RampLoop::processorOf (*host);
        proc.mixWithTrack = c.withTrack;
        proc.mixWithPinned = true;
        if (c.zeroBeatLoop)
        {
            auto loop = RampLoop::make();
            loop->beats = 0;
            loop->foundBeats = 0;
            proc.setLoop (loop, {});
        }
        host->setInput (constant (48000, track));
        ASSERT_TRUE (host->render (48000, error)) << error;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                worst = std::max (worst, std::abs (host->getOutput().getSample (ch, i) - c.gain * track));
        EXPECT_LT (worst, 1.0e-6f) << what;
    }
}
