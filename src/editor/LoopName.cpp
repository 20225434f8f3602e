#include "editor/LoopName.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

LoopName::LoopName (QuillmoxEditor* e) : editor (e) {}

void LoopName::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Loop name");
}
