#include "editor/DelayBox.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

DelayBox::DelayBox (QuillmoxEditor* e) : editor (e) {}

void DelayBox::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Delay");
}
