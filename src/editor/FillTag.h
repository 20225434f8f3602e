#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The fill pills: how often fills come and how long they are.
// Shows its place in the layout until it is built.
class FillTag : public juce::Component
{
public:
    explicit FillTag (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
};
