#pragma once

#include "lite/LiteEditor.h"

// The "CUT" caption and four segments (HITS, 1/16, 1/8, 1/4) that set the "cut"
// parameter. A release picks the segment it is over, wherever the press was.
class LiteEditor::CutSwitch : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    explicit CutSwitch (LiteEditor& owner);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr int captionWidth = 36;
    // The width of one segment.
    float segmentWidth() const;
    // The segment under a point (integer position), or -1 for the caption and outside.
    int segmentAt (juce::Point<int> p) const;

private:
    LiteEditor& editor;
};
