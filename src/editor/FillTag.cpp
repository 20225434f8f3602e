#include "editor/FillTag.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

FillTag::FillTag (QuillmoxEditor* e) : editor (e) {}

void FillTag::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Fills");
}
