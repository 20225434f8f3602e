// Bypass, the non-finite guard and audio start, through the offline host.
#include "harness/EditionFixture.h"
#include "harness/TrackThrough.h"
#include "host/OfflineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // White noise from -0.5 up to just under 0.5. The same seed gives the same samples, and
    // channel 1 is drawn after all of channel 0, so the two differ.
    juce::AudioBuffer<float> noise (int samples, std::int64_t seed)
    {
        juce::AudioBuffer<float> b (2, samples);
        juce::Random r (seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, r.nextFloat() - 0.5f);
        return b;
    }
}

using AudioBlock = EditionFixture;

TEST_F (AudioBlock, ANonFiniteSampleSilencesItsBlockOnly)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (float value : bad)
    {
        // A new host for each value, so the flag and position checked at the end come from this
        // value alone.
        auto host = OfflineHost::inProcess (true);
        hearTrackOnly (*host);
        auto input = noise (2048, 3);
        input.setSample (1, 700, value); // inside the second 512-sample block, right channel
        host->setInput (input);
        host->setBlockSize (512);

        juce::String error;
        ASSERT_TRUE (host->render (2048, error)) << error;
        const auto& out = host->getOutput();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
            {
                // Sample 700 lies in the block 512..1023. Both channels must be zero there, though
                // only the right one got the bad value.
                const bool inBadBlock = i >= 512 && i < 1024;
                // The input still holds the bad value at 700, but inside the bad block the output
                // is compared with 0, so a NaN is never compared with itself.
                ASSERT_EQ (out.getSample (ch, i), inBadBlock ? 0.0f : input.getSample (ch, i)) << ch << ":" << i;
            }

        auto& proc = static_cast<QuillmoxProcessor&> (host->getProcessor());
        // Two finite blocks follow the bad one, so both values below must outlast them.
        EXPECT_TRUE (proc.nonFiniteSeen());
        EXPECT_EQ (proc.nextRenderPosition(), -1.0);
    }
}

TEST_F (AudioBlock, BypassSettledGivesTheInputExactly)
{
    auto host = OfflineHost::inProcess (false);
    const auto input = noise (9600, 5);
    host->setInput (input);
    // Uneven sizes, down to a single sample, so that the result cannot depend on regular blocks.
    host->setBlockSizes ({ 100, 1, 333 });
    juce::String error;
    ASSERT_TRUE (host->scheduleText (0, "bypass", "On", error)) << error;
    ASSERT_TRUE (host->render (9600, error)) << error;

    auto& proc = static_cast<QuillmoxProcessor&> (host->getProcessor());
    EXPECT_TRUE (proc.bypassComplete());
    EXPECT_EQ (proc.bypassLevel(), 1.0f);
    // Once the 20 ms fade has run, sample for sample.
    const auto& out = host->getOutput();
    // 20 ms at 48 kHz are 960 samples; starting at index 961 leaves one sample more for a last
    // fade step delayed by rounding.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 961; i < 9600; ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i)) << ch << ":" << i;
    // The engine's clock keeps running under bypass.
    EXPECT_GT (proc.transport().blockCount.load(), 0);
}

TEST_F (AudioBlock, TheFadeTakesTwentyMillisecondsEachWay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto host = OfflineHost::inProcess (false);
        host->setSampleRate (rate);
        host->setBlockSize (64);
        juce::String error;
        ASSERT_TRUE (host->start (error)) << error;
        auto& proc = static_cast<QuillmoxProcessor&> (host->getProcessor());

        // 0.02 x rate steps of 1 / (0.02 x rate); float rounding may leave the last one for the next sample.
        const int fadeSamples = (int) std::ceil (rate * 0.02);
        ASSERT_TRUE (host->setText ("bypass", "On", error));
        // At 48 kHz fadeSamples is 960: after 959 samples the level must still be below 1, after
        // 961 exactly 1.
        ASSERT_TRUE (host->render (fadeSamples - 1, error));
        EXPECT_LT (proc.bypassLevel(), 1.0f) << rate;
        ASSERT_TRUE (host->render (2, error));
        EXPECT_EQ (proc.bypassLevel(), 1.0f) << rate;

        ASSERT_TRUE (host->setText ("bypass", "Off", error));
        ASSERT_TRUE (host->render (fadeSamples / 2, error));
        // Half a fade down from 1 leaves 0.5, give or take two fade steps: at 48 kHz, 480 of 960
        // samples with a tolerance of about 0.002.
        EXPECT_NEAR (proc.bypassLevel(), 0.5f, 2.0f / (float) fadeSamples) << rate;
        // A whole fade length on top of the half already run: the level must stop at exactly 0 and
        // not run below it.
        ASSERT_TRUE (host->render (fadeSamples, error));
        EXPECT_EQ (proc.bypassLevel(), 0.0f) << rate;
        EXPECT_FALSE (proc.bypassComplete());
    }
}
