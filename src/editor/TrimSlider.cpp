/*
 * Turns vertical drags and wheel steps into snapped values, with another step and speed while
 * Shift is held. A press stores value, mouse y and Shift as an anchor; dragging measures from it
 * and anchors afresh when Shift changes. Both ways end in setClamped.
 */
#include "editor/TrimSlider.h"

#include "editor/WheelSteps.h"

#include <cmath>

TrimSlider::TrimSlider()
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    setSliderSnapsToMousePosition (false);
}

double TrimSlider::snap (double v, double step)
{
    // With step 0.5, 7.4 becomes 15 steps, so 7.5.
    return std::round (v / step) * step;
}

void TrimSlider::setClamped (double v)
{
    setValue (juce::jlimit (getMinimum(), getMaximum(), v), juce::sendNotificationSync);
}

void TrimSlider::mouseDown (const juce::MouseEvent& e)
{
    dragStartValue = getValue();
    dragStartY = e.position.y;
    dragFine = e.mods.isShiftDown();
    // The gesture, the double-click reset and the rest of the slider's own press.
    juce::Slider::mouseDown (e);
}

void TrimSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const bool fine = e.mods.isShiftDown();
    if (fine != dragFine)
    {
        // Carry on from here at the new speed.
        dragStartValue = getValue();
        dragStartY = e.position.y;
        dragFine = fine;
    }

    // Moving up lowers y and raises the value; dragPixels or finePixels of travel cover the whole
    // range.
    const double v = dragStartValue + (double) (dragStartY - e.position.y) * (getMaximum() - getMinimum())
                                          / (fine ? finePixels : dragPixels);
    setClamped (snap (v, fine ? fineUnit : unit));
}

void TrimSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int n = WheelSteps::take (wheelRest, wheel);
    if (n == 0)
        return;
    const double u = e.mods.isShiftDown() ? fineUnit : unit;
    setClamped (snap (getValue(), u) + n * u);
}
