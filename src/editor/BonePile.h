#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The row of past rolls.
// Shows its place in the layout until it is built.
class BonePile : public juce::Component
{
public:
    explicit BonePile (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
};
