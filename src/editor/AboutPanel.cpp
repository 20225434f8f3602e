#include "editor/AboutPanel.h"

#include "editor/PluginEditor.h"
#include "editor/Placeholder.h"

AboutPanel::AboutPanel (QuillmoxEditor* e) : editor (e) {}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    g.fillAll (t.background);
    Placeholder::paint (g, *this, t, "About QUILLMOX");
}

void AboutPanel::mouseUp (const juce::MouseEvent&)
{
    setVisible (false);
}
