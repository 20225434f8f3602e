#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The pill beside MIX saying what MIX blends the diced loop with: the track or the
// clean loop. A click switches it and pins the choice, so audio arriving later does
// not switch it back.
class MixWithTag : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    explicit MixWithTag (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    // The editor's timer calls this: repaints when the blend target changed since the
    // last look. True when it repainted.
    bool refresh();

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int seenTrack = -1;
};
