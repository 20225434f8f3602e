#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The full editor's tooltip window: a child of the editor itself, above the scaled
// canvas, that shows tips only while the user's tips switch is on.
class TipWindow : public juce::TooltipWindow
{
public:
    explicit TipWindow (juce::Component* editor);

    bool tipsOn = true;

    juce::String getTipFor (juce::Component&) override;

    static constexpr int delayMs = 600;
};
