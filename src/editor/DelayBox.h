#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The track delay readout in the loop display's top row.
// Shows its place in the layout until it is built.
class DelayBox : public juce::Component
{
public:
    explicit DelayBox (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
};
