/*
 * Converts between sample rates by weighting, for each output sample, the source samples around
 * its point in time with a windowed sinc. The kernel is tabulated once in units of zero crossings
 * and serves every pair of rates, because the cutoff stretches it to fit. The weights for an
 * output sample are worked out once and shared by the channels.
 */
#include "host/SincResampler.h"

#include <cmath>
#include <vector>

namespace
{
    // Zero crossings each side of the centre, passband edge as a fraction of the lower
    // Nyquist frequency, and the window's shape: about 90 dB down in the stopband.
    constexpr int zeroCrossings = 32;
    constexpr double passband = 0.94;
    constexpr double kaiserBeta = 9.0;
    constexpr int tableSteps = 512;

    // The power series of the modified Bessel function of order zero, each term made from the one
    // before. The arguments here go up to kaiserBeta, for which the series settles well before 64
    // terms.
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 64; ++k)
        {
            const double f = x / (2.0 * k);
            term *= f * f;
            sum += term;
            if (term < sum * 1.0e-17)
                break;
        }
        return sum;
    }

    // The windowed sinc over 0..zeroCrossings, tableSteps points per crossing.
    std::vector<double> makeKernelTable()
    {
        // The two extra entries stay zero, so interpolation at the kernel's edge has a neighbour
        // to read.
        std::vector<double> table ((size_t) (zeroCrossings * tableSteps + 2), 0.0);
        const double norm = besselI0 (kaiserBeta);
        for (size_t i = 0; i < table.size(); ++i)
        {
            const double u = (double) i / tableSteps;
            if (u >= zeroCrossings)
                break;
            const double r = u / zeroCrossings;
            const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / norm;
            const double sinc = u == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * u) / (juce::MathConstants<double>::pi * u);
            table[i] = sinc * window;
        }
        return table;
    }

    double kernelAt (const std::vector<double>& table, double u)
    {
        const double pos = std::abs (u) * tableSteps;
        const auto i = (size_t) pos;
        if (i + 1 >= table.size())
            return 0.0;
        const double frac = pos - (double) i;
        return table[i] + frac * (table[i + 1] - table[i]);
    }
}

int SincResampler::lengthFor (int numSamples, double fromRate, double toRate)
{
    if (numSamples <= 0)
        return 0;
    // Counts the output samples that sit before the source's end: 100 samples from 48000 to 44100
    // give 91.875, so 92. The small subtraction stops a rounding error on a whole result from
    // adding a sample.
    return (int) std::ceil ((double) numSamples * toRate / fromRate - 1.0e-9);
}

int SincResampler::reachInSource (double fromRate, double toRate)
{
    const double cutoff = 0.5 * passband * juce::jmin (1.0, toRate / fromRate);
    // From 48000 to 24000 the cutoff is 0.235, the half width 68.09 and the reach 70.
    return (int) std::ceil (zeroCrossings / (2.0 * cutoff)) + 1;
}

juce::AudioBuffer<float> SincResampler::resample (const juce::AudioBuffer<float>& source, double fromRate, double toRate,
                                                  int maxLength)
{
    const int inLength = source.getNumSamples();
    const int channels = source.getNumChannels();

    // Written as negated comparisons so that a NaN rate also ends here, with the source returned
    // unconverted.
    if (! (fromRate > 0.0) || ! (toRate > 0.0) || fromRate == toRate)
    {
        if (maxLength < 0 || maxLength >= inLength)
            return source;
        juce::AudioBuffer<float> head (channels, maxLength);
        for (int ch = 0; ch < channels; ++ch)
            head.copyFrom (ch, 0, source, ch, 0, maxLength);
        return head;
    }

    auto outLength = lengthFor (inLength, fromRate, toRate);
    if (maxLength >= 0)
        outLength = juce::jmin (outLength, maxLength);
    juce::AudioBuffer<float> result (channels, outLength);
    result.clear();

    static const auto table = makeKernelTable();

    // Cutoff in cycles per input sample; the kernel spans zeroCrossings of it each side.
    const double cutoff = 0.5 * passband * juce::jmin (1.0, toRate / fromRate);
    const double halfWidth = zeroCrossings / (2.0 * cutoff);
    const double step = fromRate / toRate;

    std::vector<double> weights ((size_t) (2.0 * halfWidth) + 3);

    for (int n = 0; n < outLength; ++n)
    {
        const double centre = n * step;
        // Taps outside the source are dropped, which treats it as silent beyond both ends; the
        // remaining weights are not scaled up to make up for them.
        const int first = juce::jmax (0, (int) std::ceil (centre - halfWidth));
        const int last = juce::jmin (inLength - 1, (int) std::floor (centre + halfWidth));
        const int taps = last - first + 1;
        if (taps <= 0)
            continue;

        // The factor 2 * cutoff turns a distance in samples into zero crossings, and as a gain it
        // keeps the level about the same however wide the kernel gets.
        for (int k = 0; k < taps; ++k)
            weights[(size_t) k] = 2.0 * cutoff * kernelAt (table, (centre - (first + k)) * 2.0 * cutoff);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = source.getReadPointer (ch, first);
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
                sum += weights[(size_t) k] * in[k];
            result.setSample (ch, n, (float) sum);
        }
    }

    return result;
}
