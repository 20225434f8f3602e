#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The loop's name in the header, which opens the loop menu.
// Shows its place in the layout until it is built.
class LoopName : public juce::Component
{
public:
    explicit LoopName (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
};
