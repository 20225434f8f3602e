#pragma once

#include "editor/DelayBox.h"
#include "editor/FxBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class QuillmoxEditor;

// The loop display: the waveform, the slices and the step row of the loop playing, with
// the recording controls in its top row and the per-slice effects bar. For now it
// shows its place, holds the track delay box and the effects bar the view switch
// shows and hides, and the view state the switch resets.
class LoopDisplay : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    explicit LoopDisplay (QuillmoxEditor* editor);

    using FxBar = ::FxBar;

    bool dropHighlight = false;
    DelayBox delayBox;
    double viewStart = 0.0;   // left edge of the visible part of the whole file, 0..1
    double viewWidth = 1.0;   // visible part of the whole file, 1/32..1
    int hoverSlice = -1;
    QuillmoxEditor* editor;
    FxBar fxBar;
    int fxSlice = -1;         // the slice whose effects the bar shows; -1 exactly when it is closed

    // The bar counts of the capture-length buttons, Auto first.
    static constexpr std::array<int, 5> captureBarChoices { 0, 1, 2, 4, 8 };

    static constexpr int delayBoxWidth = 104, topRowY = 12, topRowHeight = 26;

    void paint (juce::Graphics&) override;
    void resized() override;
};
