#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The vertical TRIM fader. A click never moves it; a drag moves the level by its whole
// range over 220 px in 0.5 dB steps (2200 px and 0.1 dB with Shift, which may be pressed
// or let go mid-drag without a jump); the wheel steps by 0.5 dB (0.1 with Shift).
class TrimSlider : public juce::Slider
{
public:
    TrimSlider();

    double dragStartValue = 0.0;  // at the press, or at the last change of the fine mode
    float dragStartY = 0.0f;
    bool dragFine = false;
    float wheelRest = 0.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    static constexpr double dragPixels = 220.0, finePixels = 2200.0;
    static constexpr double unit = 0.5, fineUnit = 0.1;

    // v on the nearest multiple of unit, halves away from zero.
    static double snap (double v, double unit);

private:
    void setClamped (double v);
};
