#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The "DELAY" readout in the loop display's top row: how late the track's sound
// reaches the plug-in, in whole milliseconds; dragged up or down (Shift = fine),
// double-clicked back to 0. The "trackdelay" parameter is its only state, so host
// automation and CAPTURE's line-up show through it.
class DelayBox : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit DelayBox (QuillmoxEditor* editor);

    // The parameter's value in ms.
    float value() const;
    // Sets the parameter, clamped to -100..500 ms, with host notification.
    void set (float ms);
    // Repaints when the value moved since the last repaint (the editor's timer calls it).
    void refresh();

    // The shown text of a value: whole milliseconds in capitals, "12 MS".
    static juce::String textOf (float ms);

    QuillmoxEditor* editor;
    float dragStart = 0.0f;
    float lastShown = -1000.0f;

    static constexpr float lowest = -100.0f, highest = 500.0f;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::RangedAudioParameter* parameter() const;
};
