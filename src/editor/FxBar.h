#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The effects bar of one slice in the loop display.
// Shows its place in the layout until it is built.
class FxBar : public juce::Component
{
public:
    explicit FxBar (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
};
