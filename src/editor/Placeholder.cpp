/*
 * Fills a component with a themed rounded box and centres a name in it.
 */
#include "editor/Placeholder.h"

#include "look/CentredCaps.h"

void Placeholder::paint (juce::Graphics& g, const juce::Component& c, const Theme& t, const juce::String& name)
{
    // Half a unit in, the 1-unit outline stays inside the bounds.
    const auto box = c.getLocalBounds().toFloat().reduced (0.5f);
    const float corner = juce::jmin (8.0f, box.getHeight() / 2.0f);
    g.setColour (t.panel);
    g.fillRoundedRectangle (box, corner);
    g.setColour (t.line);
    g.drawRoundedRectangle (box, corner, 1.0f);
    g.setColour (t.inkSoft);
    drawCentredCaps (g, name, box.getCentreX(), 0.0f, (float) c.getHeight());
}
