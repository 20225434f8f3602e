#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// What MIX blends the diced loop with: the track or the plain loop.
// Shows its place in the layout until it is built.
class MixWithTag : public juce::Component
{
public:
    explicit MixWithTag (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
};
