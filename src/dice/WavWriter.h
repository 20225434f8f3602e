#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Writes the whole buffer as a 24-bit PCM WAV file at the given rate. The file must
// not exist yet. True only when the finished file holds its header and every
// sample; otherwise false, and a file this call made is removed. Message thread.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
