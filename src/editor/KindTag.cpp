#include "editor/KindTag.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

KindTag::KindTag (QuillmoxEditor* e) : editor (e) {}

void KindTag::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Drums");
}
