#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Offline sample-rate conversion with a Kaiser-windowed sinc: time-aligned (output
// sample n sits at input time n * fromRate / toRate, no added latency), low-passed
// below the lower of the two Nyquist frequencies.
class SincResampler
{
public:
    // At most maxLength output samples when that is 0 or more.
    static juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double fromRate, double toRate,
                                              int maxLength = -1);

    // Source samples beyond a point that still shape the output there.
    static int reachInSource (double fromRate, double toRate);

    // The output length for a source of numSamples: every output sample up to the
    // source's end.
    static int lengthFor (int numSamples, double fromRate, double toRate);
};
