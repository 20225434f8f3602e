#pragma once

#include "editor/DelayBox.h"
#include "editor/FxBar.h"
#include "look/PwButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QuillmoxEditor;
class LoopData;
class SliceMap;

// The loop's length and speed as the top row names it: "2 bars · normal speed".
juce::String lengthText (const LoopData& loop);

// The large panel of the full editor: the waveform of the whole file with the region
// and its handles, the slices and the step row of the loop playing, the recording
// controls in its top row and, in the ADVANCED view, per-slice pills, effect summaries,
// the slice effects bar and zooming.
//
// Coordinates are local; the wave area runs from x 24 to width - 24. Every query and
// gesture copies the loop and slice pointers under the loop lock and works on the
// copies.
class LoopDisplay : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    explicit LoopDisplay (QuillmoxEditor* editor);
    ~LoopDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    using FxBar = ::FxBar;

    bool dropHighlight = false;
    PwButton previewButton, thruButton, captureButton;
    DelayBox delayBox;
    juce::OwnedArray<PwButton> barButtons;
    double viewStart = 0.0;   // left edge of the visible part of the whole file, 0..1
    double viewWidth = 1.0;   // visible part of the whole file, 1/32..1
    int hoverSlice = -1;
    QuillmoxEditor* editor;
    const void* viewKey = nullptr;
    double panFrom = 0.0;
    bool panning = false;
    int dragMode = 0;         // 0 none, 1 start handle, 2 end handle, 3 region bar, 4 sweep
    int dragStart = 0, dragEnd = 0;
    int grabOffset = 0;
    int sweepAnchor = 0;
    int pillSlice = -1;
    int pillStep = 0;
    bool pillIsDb = false;
    bool pillMoved = false;
    FxBar fxBar;
    int stepDrag = 0;         // 0 none, 1 lock drag, 2 skip drag
    int stepDragLast = -1;
    bool stepDragValue = false;
    int fxSlice = -1;         // the slice whose effects the bar shows; -1 exactly when it is closed

    // The bar counts of the capture-length buttons, Auto first.
    static constexpr std::array<int, 5> captureBarChoices { 0, 1, 2, 4, 8 };
    // The effects bar's icons.
    static inline const std::array<FxBar::Slot, 8>& sliceFx = FxBar::slots;

    static constexpr int delayBoxWidth = 104, topRowY = 12, topRowHeight = 26;

    juce::Rectangle<float> lengthArea() const;
    double sampleAtX (float x) const;
    int slotAtX (float x) const;
    float beatX (double beat) const;
    juce::Rectangle<float> pitchPill (int slice) const;
    int handleAt (juce::Point<float> p) const;
    int snapSample (float x, bool fine) const;
    void drawBarsLabel (juce::Graphics&);
    void checkLoop();

    // The loop and its slices as published, copied under the loop lock.
    struct Shown
    {
        std::shared_ptr<const LoopData> loop;
        std::shared_ptr<const SliceMap> slices;
    };
    Shown shown() const;

    // Samples of the whole file (0 without a loop).
    static int fileLengthOf (const LoopData&);

private:
    bool advanced() const;
    void closeFxBar();
    void openFxBar (int slice, const SliceMap&);
    bool onSliceTop (juce::Point<float> p) const;
    bool onSteps (juce::Point<int> p) const;
    // The pill of hoverSlice under p: its rectangle, and whether it is the level pill.
    bool pillAt (juce::Point<float> p, juce::Rectangle<float>& pill, bool& isDb) const;
    double beatSamples (const LoopData&) const;
    // beatX and pitchPill on copies already taken, as one paint uses them.
    float beatXOf (const LoopData&, const SliceMap&, double beat) const;
    juce::Rectangle<float> pillOf (const LoopData&, const SliceMap&, int slice) const;
    int regionPoint (const juce::MouseEvent&) const;
    void repaintEditor();

    void previewClicked();
    void thruClicked();
    void captureClicked();
    void barClicked (int index);
    void showRecording();

    // Painting, in the order it is drawn.
    void paintWaveform (juce::Graphics&, const LoopData&, const SliceMap&, int playSlice);
    void paintSliceLayers (juce::Graphics&, const LoopData&, const SliceMap&, bool playing);
    void paintSteps (juce::Graphics&, const LoopData&, const SliceMap&, bool playing);
    void paintRegion (juce::Graphics&, const LoopData&);
    void paintTopRightText (juce::Graphics&, const LoopData&);

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopDisplay)
};
