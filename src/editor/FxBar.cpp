#include "editor/FxBar.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

FxBar::FxBar (QuillmoxEditor* e) : editor (e) {}

void FxBar::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Slice effects");
}
