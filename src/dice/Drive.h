#pragma once

#include "dice/HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// Tube-style saturation of the diced loop: split at 140 Hz, each band into its own
// biased tanh at twice the rate, crossfaded with the dry sound (delayed by the
// oversampler's latency), DC-blocked and matched to the input's loudness.
// Used by one thread at a time.
class Drive
{
public:
    Drive() = default;
    ~Drive();

    // Sizes every buffer for chunks of max (64, blockSize) samples. Allocates.
    void prepare (double newSampleRate, int newBlockSize);

    // Back to inactive: amount, wet mix, filters and level gain from the start.
    void reset() noexcept;

    // Samples the output lags its input, at any amount; 0 before prepare.
    int latency() const noexcept;

    // Drives samples 0 .. numSamples - 1 of channels 0 and 1 in place, amount 0 .. 1.1.
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float newAmount) noexcept;

    //==============================================================================
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool prepared = false;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    float splitCoef = 0.0f;
    std::vector<float> dryDelayL, dryDelayR;
    juce::AudioBuffer<float> dryCopy;
    std::vector<float> ramp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amount;
    bool active = false;
    float wetMix = 0.0f;
    float mixStep = 0.0f;
    float low[2] {};
    float dcIn[2] {}, dcOut[2] {};
    float levelGain = 1.0f;

    // Runs the curves even where the amount has settled at 0 and they could be skipped.
    bool fullCurveForTests = false;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int offset, int m) noexcept;
    bool curveAtRest (int n2) const noexcept;
    void splitOnly (int n2) noexcept;
    void shapeCurves (int m) noexcept;

    // The oversampler's filters run here, to the bit as the JUCE object would run
    // them but several times faster; the object itself states the latency.
    HalfBandOversampler halfBand;

    // Arguments and results of both channels' curves for one up-sampled chunk, sized in prepare.
    std::vector<float> curveIn, curveOut, bias;
};
