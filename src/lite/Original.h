#pragma once

#include "lite/LiteEditor.h"

// The THRU button: an arrow and a pill that records the host's track from the next bar
// line. While THRU is on the pill is filled and shows how far the bar being recorded
// has gone; a click while on finishes that bar.
class LiteEditor::Original : public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    explicit Original (LiteEditor& owner);

    void paint (juce::Graphics& g) override { draw (g, isMouseOver (true)); }
    void mouseUp (const juce::MouseEvent&) override;

    void draw (juce::Graphics& g, bool hovered);

    // How far the bar being recorded has gone, 0..1; 0 before the first bar line.
    double barProgress() const;

private:
    LiteEditor& editor;
};
