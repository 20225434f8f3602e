#include "editor/BonePile.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

BonePile::BonePile (QuillmoxEditor* e) : editor (e) {}

void BonePile::paint (juce::Graphics& g)
{
    Placeholder::paint (g, *this, QuillmoxEditor::themeFor (editor), "Bone pile");
}
