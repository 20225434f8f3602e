/*
 * Opens a window sized by the processor's lite flag, 440 square or 848 x 656, and paints the name
 * and version centred on a dark fill.
 */
#include "editor/PlaceholderEditor.h"

#include "processor/PluginProcessor.h"

PlaceholderEditor::PlaceholderEditor (QuillmoxProcessor& p)
    : juce::AudioProcessorEditor (p), owner (p)
{
    setSize (owner.lite ? 440 : 848, owner.lite ? 440 : 656);
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1f));
    g.setColour (juce::Colours::white);
    g.setFont (juce::FontOptions (22.0f));
    g.drawText (owner.getName() + " " + QuillmoxProcessor::version, getLocalBounds(), juce::Justification::centred);
}
