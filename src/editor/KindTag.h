#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The tag under the loop name: drums or percussion.
// Shows its place in the layout until it is built.
class KindTag : public juce::Component
{
public:
    explicit KindTag (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
};
