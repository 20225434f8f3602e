#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuillmoxProcessor;

// A plain window that names the edition, shown until the real editors take its place.
class PlaceholderEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (QuillmoxProcessor&);

    void paint (juce::Graphics&) override;

private:
    QuillmoxProcessor& owner;
};
