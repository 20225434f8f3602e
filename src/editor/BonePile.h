#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class QuillmoxEditor;

// The row of past rolls: one numbered cell per bone of the processor's pile, newest
// last, and the DRAG WAV box at the right end. A click brings a bone back (KEEP turns
// on), a click on the held bone lets it go, a secondary click stars it, and a drag
// renders the bone (or, from the box, the pattern playing now) and drags the WAV out.
// It reads the pile at every paint and keeps no copy of it. Message thread only.
class BonePile : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit BonePile (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    // What the mouse is over: a cell index >= 0, the box, or nothing.
    static constexpr int box = -1, nothing = -2;
    int hover = nothing;
    int pressed = nothing;
    bool dragStarted = false;

    // The editor's timer calls this: repaints when the pile changed since the last
    // look. True when it repainted.
    bool refresh();

    // What a position over the row names (cell index, box or nothing).
    int hitTestAt (juce::Point<float> p) const;

    // The tooltip a position over the row shows.
    juce::String tooltipFor (int target) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The row's geometry, in its own pixels.
    static constexpr float firstCell = 92.0f, cellPitch = 20.0f, cellWidth = 17.0f;
    static constexpr float boxWidth = 92.0f;
    static constexpr int dragThreshold = 5;   // whole pixels a press moves before a drag

private:
    void bringBack (int index);
    void letGo();
    void toggleStar (int index);
    void startDrag();
    void updateHover (juce::Point<float> p);
    std::vector<int> playingSteps() const;
    void repaintEditor();

    int seenPileVersion = -1;
};
