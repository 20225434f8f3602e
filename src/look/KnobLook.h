#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The full editor's rotary knobs and its two vertical sliders (SENS and TRIM), in the
// colours of the editor's theme, picked at every paint. Slider properties it reads:
// "bipolar" (the value arc starts at the middle of the travel) and "fill" (a second,
// accent marker at that proportion of the travel when >= 0).
class KnobLook : public juce::LookAndFeel_V4
{
public:
    explicit KnobLook (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float startAngle, float endAngle, juce::Slider&) override;

    // The slider that the linear look draws as SENS (its value runs down to the
    // bottom and fades while disabled); any other vertical one is drawn as TRIM.
    static constexpr const char* sensName = "sens";
};
