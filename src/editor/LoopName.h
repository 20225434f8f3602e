#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The loop's name in the header, with a subtitle under it (the loop's tag and tempo, or
// the processor's message for the user) and a chevron; a click opens the loop menu.
// It reads the loop at every paint and keeps nothing of it.
class LoopName : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit LoopName (QuillmoxEditor* editor);

    QuillmoxEditor* editor;
    bool hovered = false;

    // What the two lines say now: the name, and the subtitle (before capitals) with
    // whether it is the processor's message.
    struct Texts
    {
        juce::String name;
        juce::String subtitle;
        bool message = false;
        bool haveLoop = false;
    };
    Texts texts() const;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};
