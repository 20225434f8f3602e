#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The About overlay over the whole canvas, hidden until the header title is clicked.
// For now it shows its place, and a click anywhere closes it.
class AboutPanel : public juce::Component
{
public:
    explicit AboutPanel (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
};
