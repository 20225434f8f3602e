#pragma once

#include "loops/LoopData.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The pill under the loop name saying whether the loop is treated as drums or as
// percussion; a click switches the kind. Draws nothing without a loop.
class KindTag : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    explicit KindTag (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    // The editor's timer calls this: repaints when the loop kind changed since the
    // last look. True when it repainted.
    bool refresh();

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int seenKind = -1;
};
