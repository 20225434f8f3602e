#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Turns wheel movement into whole steps for the TRIM and PITCH controls: a notched
// wheel steps every 0.05 of its delta, a trackpad (smooth scrolling) every 0.12; what
// is left over waits in rest for the next event.
namespace WheelSteps
{
    int take (float& rest, const juce::MouseWheelDetails& wheel);

    inline constexpr float notchedStep = 0.05f;
    inline constexpr float smoothStep = 0.12f;
}
