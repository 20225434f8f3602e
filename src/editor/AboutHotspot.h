#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An invisible click area over the header's mark and title that opens the About panel.
class AboutHotspot : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    AboutHotspot();

    std::function<void()> onClick;

    // A click: released inside, wherever it was pressed.
    void mouseUp (const juce::MouseEvent&) override;
};
