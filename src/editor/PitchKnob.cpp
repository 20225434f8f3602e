#include "editor/PitchKnob.h"

#include "editor/WheelSteps.h"

#include <cmath>

PitchKnob::PitchKnob()
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    getProperties().set ("bipolar", true);
    setMouseDragSensitivity (dragPixels);
}

void PitchKnob::followShift (const juce::MouseEvent& e)
{
    fineNow = e.mods.isShiftDown();
    setMouseDragSensitivity (fineNow ? finePixels : dragPixels);
}

void PitchKnob::setClamped (double v)
{
    setValue (juce::jlimit (getMinimum(), getMaximum(), v), juce::sendNotificationSync);
}

void PitchKnob::mouseDown (const juce::MouseEvent& e)
{
    followShift (e);
    // The gesture, the double-click reset and the rest of the slider's own press.
    juce::Slider::mouseDown (e);
    anchorProportion = valueToProportionOfLength (getValue());
    anchorY = e.position.y;
    anchorFine = fineNow;
}

void PitchKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    followShift (e);
    // The slider's own drag measures from the press, so a new speed would rescale the
    // whole way dragged and the value would jump; the knob starts afresh here instead.
    if (fineNow != anchorFine)
    {
        anchorProportion = valueToProportionOfLength (getValue());
        anchorY = e.position.y;
        anchorFine = fineNow;
    }

    const double p = juce::jlimit (0.0, 1.0, anchorProportion + (double) (anchorY - e.position.y) / getMouseDragSensitivity());
    setClamped (snapValue (proportionOfLengthToValue (p), absoluteDrag));
}

double PitchKnob::snapValue (double value, juce::Slider::DragMode mode)
{
    if (mode != notDragging && ! fineNow)
        return std::round (value);
    return value;
}

void PitchKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int n = WheelSteps::take (wheelRest, wheel);
    if (n == 0)
        return;
    if (e.mods.isShiftDown())
        setClamped (getValue() + n * cent);
    else
        setClamped (std::round (getValue()) + n);
}
