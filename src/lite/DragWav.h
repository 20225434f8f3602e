#pragma once

#include "lite/LiteEditor.h"

// The drag-out box: dragging it at least 5 pixels renders the pattern playing now into
// a WAV file and drags that one file out, once per press.
class LiteEditor::DragWav : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    explicit DragWav (LiteEditor& owner);

    void paint (juce::Graphics& g) override { draw (g, isMouseOver (true)); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    void draw (juce::Graphics& g, bool hovered);

    // The number of the pile's bone that holds the pattern playing now (the newest
    // when several do), 0 when none does.
    int currentBone() const;
    // The pattern playing now, one step word per step as the pile keeps them.
    std::vector<int> patternWords() const;

    // A drag-out already started during this press.
    bool armed = false;

    static constexpr int dragThreshold = 4; // a drag must go further than this

private:
    LiteEditor& editor;
};
