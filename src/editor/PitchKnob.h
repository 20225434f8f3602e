#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small loop PITCH knob. Dragging lands on whole semitones over 160 px for the whole
// range; with Shift it moves by cents over 4000 px (Shift may be pressed or let go
// mid-drag: the knob carries on from where it is at the new speed). The wheel steps by
// a semitone from the nearest whole one, or by a cent with Shift.
class PitchKnob : public juce::Slider
{
public:
    PitchKnob();

    float wheelRest = 0.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    double snapValue (double value, juce::Slider::DragMode) override;

    static constexpr int dragPixels = 160, finePixels = 4000;
    static constexpr double cent = 0.01;

private:
    void followShift (const juce::MouseEvent&);
    void setClamped (double v);

    // The drag's anchor: the proportion of the travel and the mouse y when it began or
    // Shift last changed, and whether Shift was held then.
    double anchorProportion = 0.0;
    float anchorY = 0.0f;
    bool anchorFine = false;
    bool fineNow = false;
};
