#pragma once

#include "lite/LiteEditor.h"

// The 440 x 440 design canvas: the parent of every other child. It paints the
// background, the status line under the mark, the "MIX" caption and the message line,
// and while bypassed dims all of it and says so.
class LiteEditor::Content : public juce::Component
{
public:
    explicit Content (LiteEditor& owner);

    void paint (juce::Graphics&) override;

    // The status line's text for the state now: what a click does or what the recording
    // is doing; empty while bypassed.
    juce::String statusText() const;
    // The message line's text: the shown message in capitals, or whether audio plays.
    juce::String messageText() const;

private:
    LiteEditor& editor;
};
