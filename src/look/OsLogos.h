#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The systems the product runs on, by their logos, for both About panels.
namespace oslogos
{
    // Logo outlines in a 24 x 24 box, built on first use.
    const juce::Path& apple();
    const juce::Path& windows();

    // The measures of a line: the text, the Apple logo, "Mac", " · ", the Windows logo and
    // "Windows". The logo is 0.9 of the font's ascent, with 0.4 of a logo after each.
    float logoSize (const juce::Font& font);
    float lineWidth (const juce::Font& font, const juce::String& text);

    // Draws that line on one baseline, centred as a whole on centreX, in the current colour.
    void drawLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX, float baseline);
}
