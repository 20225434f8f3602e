#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

class QuillmoxEditor;

// One or two pills saying how often a fill plays and how long it is; a click on a pill
// steps that setting to its next choice.
class FillTag : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    explicit FillTag (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    // The pills as the last paint placed them; the second is empty while fills are off.
    juce::Rectangle<float> everyPill, lengthPill;

    // The two texts as painted now (the second empty while fills are off).
    std::pair<juce::String, juce::String> texts() const;

    // The editor's timer calls this: repaints when either fill setting changed since
    // the last look. True when it repainted.
    bool refresh();

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    std::pair<int, int> settings() const;
    std::pair<int, int> seen { -1, -1 };
};
