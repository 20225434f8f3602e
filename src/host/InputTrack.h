#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// The track fed to the plug-in: an audio file read at the render's rate.
class InputTrack
{
public:
    // False with a one-line error when the file is missing or holds no readable audio.
    // With maxLength 0 or more, only that much of the track (at sampleRate) is kept.
    static bool read (const juce::File& file, double sampleRate, juce::AudioBuffer<float>& result, juce::String& error,
                      juce::int64 maxLength = -1);
};
