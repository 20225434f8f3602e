#pragma once

#include "lite/LiteEditor.h"

// The band of the canvas that holds the mark: it draws the die and bones (tumbling
// while a throw runs) and turns a click into the processor's LITE click.
class LiteEditor::Stage : public juce::Component,
                          public juce::SettableTooltipClient
{
public:
    explicit Stage (LiteEditor& owner);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The mark's box in the stage's own coordinates.
    static juce::Rectangle<float> markInStage();

private:
    LiteEditor& editor;
};
