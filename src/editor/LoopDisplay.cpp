#include "editor/LoopDisplay.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

namespace
{
    // Where the top row leaves the delay box: after Preview, THRU, CAPTURE, the five bar
    // choices and the "BARS" caption.
    constexpr int delayBoxX = 411;
}

LoopDisplay::LoopDisplay (QuillmoxEditor* e)
    : delayBox (e), editor (e), fxBar (e)
{
    fxBar.setComponentID ("slicefx");
    addChildComponent (fxBar);
    delayBox.setComponentID ("trackdelay");
    addAndMakeVisible (delayBox);
}

void LoopDisplay::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Loop display");
}

void LoopDisplay::resized()
{
    delayBox.setBounds (delayBoxX, topRowY, delayBoxWidth, topRowHeight);
}
