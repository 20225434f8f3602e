#pragma once

#include "lite/LiteEditor.h"

// The MIX knob's look (a value arc, a body disc, a ring and a pointer), also used by
// the value box, whose field then shows no box while typing.
class LiteEditor::KnobLook : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
};
