#pragma once

#include "editor/TipsCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The About overlay over the whole canvas, hidden until the header title is clicked:
// the mark, the name, the version line, three link rows (the web site, the manual,
// "Report a problem") and the SHOW TIPS check box. A click on anything else closes it.
class AboutPanel : public juce::Component
{
public:
    explicit AboutPanel (QuillmoxEditor* editor);

    QuillmoxEditor* editor;
    TipsCheck tipsCheck;

    // The box's corner and a link row's rectangle, in the panel's coordinates.
    juce::Point<float> corner() const;
    juce::Rectangle<float> row (int index) const;
    // The row under a point, or -1.
    int rowAt (juce::Point<float> p) const;
    // Each row's text and, for the two links, its log line and address.
    static juce::String rowLabel (int index);
    static juce::String rowAddress (int index);

    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr float boxSize = 400.0f;
    static constexpr int rows = 3;
    static constexpr const char* credit = "Made by Pelderwin";
};
