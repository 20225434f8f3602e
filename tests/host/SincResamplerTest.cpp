/*
 * Checks the resampler against signals whose right answer is known by formula. Tones the target
 * rate can hold must keep their timing and level, and a tone above its upper limit must all but
 * vanish. Equal rates, an empty buffer and a constant level cover the special cases. The
 * comparisons with a formula leave out 400 samples at each end.
 */
#include "TestSignals.h"

#include "host/SincResampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The worst error against the ideal tone, away from the edges where the kernel
    // runs off the source.
    float worstAgainstSine (const juce::AudioBuffer<float>& b, int channel, double rate, double hz, float level, int margin)
    {
        float worst = 0.0f;
        // Nothing is compared when the buffer has no more than 2 * margin samples, and the result
        // is then 0, a perfect score. The buffer has to be longer than that.
        for (int i = margin; i < b.getNumSamples() - margin; ++i)
        {
            const auto ideal = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
            worst = std::max (worst, std::abs (b.getSample (channel, i) - ideal));
        }
        return worst;
    }

    // Looks at the first channel only.
    float rms (const juce::AudioBuffer<float>& b, int margin)
    {
        return b.getRMSLevel (0, margin, b.getNumSamples() - 2 * margin);
    }
}

TEST (SincResampler, KeepsTonesInThePassbandInTimeAndLevel)
{
    struct Case
    {
        double from, to, hz;
    };
    const Case cases[] {
        { 44100.0, 48000.0, 1000.0 },
        { 48000.0, 44100.0, 1000.0 },
        { 44100.0, 48000.0, 15000.0 },
        { 96000.0, 48000.0, 5000.0 },
        { 22050.0, 48000.0, 440.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + " at " + juce::String (c.hz));
        const int length = (int) c.from; // one second
        const auto source = TestSignals::sine (1, length, c.from, c.hz, 0.5f);
        const auto result = SincResampler::resample (source, c.from, c.to);
        // A partial sample at the end counts as a whole one. The small subtraction stops a
        // rounding error in the division from adding a sample: 44100 in must give 48000, not
        // 48001.
        EXPECT_EQ (result.getNumSamples(), (int) std::ceil (length * c.to / c.from - 1.0e-9));
        EXPECT_LT (worstAgainstSine (result, 0, c.to, c.hz, 0.5f, 400), 2.0e-3f);
    }
}

TEST (SincResampler, RemovesWhatTheLowerRateCannotHold)
{
    // 30 kHz at 96 kHz has no place at 48 kHz: without the low-pass it would fold to 18 kHz.
    const auto source = TestSignals::sine (1, 96000, 96000.0, 30000.0, 0.5f);
    const auto result = SincResampler::resample (source, 96000.0, 48000.0);
    // 0.5 * 0.7071 is the RMS level of the source tone, so the limit is a thousandth of that,
    // about 0.00035.
    EXPECT_LT (rms (result, 400), 0.5f * 0.7071f * 1.0e-3f); // below -60 dB
}

TEST (SincResampler, SameRateAndEmptyAndDc)
{
    const auto noise = TestSignals::noise (2, 1000);
    const auto same = SincResampler::resample (noise, 48000.0, 48000.0);
    ASSERT_EQ (same.getNumSamples(), 1000);
    // The tolerance is zero: at equal rates the samples must come through unchanged. The second
    // channel is compared, which also shows that it was carried over.
    EXPECT_EQ (TestSignals::maxDifference (same, 1, 0, noise, 1, 0, 1000), 0.0f);

    const juce::AudioBuffer<float> empty (2, 0);
    EXPECT_EQ (SincResampler::resample (empty, 44100.0, 48000.0).getNumSamples(), 0);

    juce::AudioBuffer<float> dc (1, 4410);
    for (int i = 0; i < dc.getNumSamples(); ++i)
        dc.setSample (0, i, 0.5f);
    const auto up = SincResampler::resample (dc, 44100.0, 48000.0);
    // Stops at the first bad sample, so one fault does not print thousands of lines.
    for (int i = 400; i < up.getNumSamples() - 400; ++i)
        ASSERT_NEAR (up.getSample (0, i), 0.5f, 1.0e-3f) << i;
}
