#include "editor/MixWithTag.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

MixWithTag::MixWithTag (QuillmoxEditor* e) : editor (e) {}

void MixWithTag::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Mix with");
}
