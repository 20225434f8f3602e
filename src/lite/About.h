#pragma once

#include "lite/LiteEditor.h"

// The About overlay over the whole canvas, hidden until the name button opens it and
// never dimmed by bypass. A click closes it.
class LiteEditor::About : public juce::Component
{
public:
    explicit About (LiteEditor& owner);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    LiteEditor& editor;
};
