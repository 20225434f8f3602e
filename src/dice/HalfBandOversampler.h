#pragma once

#include <cstddef>
#include <vector>

// Two-times oversampling of two channels by the stage juce::dsp::Oversampling builds
// for a half-band equiripple FIR at maximum quality: the same coefficients and the
// same sums in the same order, so the output is that stage's to the bit. The history
// sits in a line instead of being shifted every sample, and the sums run eight
// output samples at a time, several such groups side by side.
class HalfBandOversampler
{
public:
    static constexpr int channels = 2;

    // Designs both filters and sizes the lines for chunks of up to maxSamples.
    void prepare (int maxSamples);
    void reset() noexcept;

    // Up-samples n samples per channel; the 2n results wait in upSampled().
    void up (const float* const* input, int n) noexcept;
    float* upSampled (int channel) noexcept { return upBuffer[(std::size_t) channel].data(); }
    const float* upSampled (int channel) const noexcept { return upBuffer[(std::size_t) channel].data(); }

    // Down-samples the 2n samples of upSampled() into n samples per channel.
    void down (float* const* output, int n) noexcept;

    // Input samples the round trip lags by.
    int latency() const noexcept { return (upOrder + downOrder) / 4; }

private:
    int maxBlock = 0;
    int upOrder = 0, downOrder = 0;
    std::vector<float> upTaps;      // the even taps of the up filter, then its centre
    std::vector<float> downTaps;
    float upCentre = 0.0f, downCentre = 0.0f;
    int upHistory = 0, downHistory = 0, oddDelay = 0;

    std::vector<float> upLine[channels];      // twice the input, after its history
    std::vector<float> upBuffer[channels];    // the up-sampled chunk, interleaved phases
    std::vector<float> evenLine[channels];    // even phase of the up-sampled sound
    std::vector<float> oddLine[channels];     // odd phase, delayed
};
