#pragma once

#include "lite/LiteEditor.h"

// The product name at the top left, with its LITE badge and the maker's credit; a
// click opens the About overlay.
class LiteEditor::NameButton : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    explicit NameButton (LiteEditor& owner);

    void paint (juce::Graphics& g) override { draw (g, isMouseOver (true)); }
    void mouseUp (const juce::MouseEvent&) override;

    // Paints as for the mouse over it (underlined) or not.
    void draw (juce::Graphics& g, bool hovered);

private:
    LiteEditor& editor;
};
