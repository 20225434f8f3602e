#pragma once

#include <juce_graphics/juce_graphics.h>

// The rounded pill the header's tags draw around their text: capitals, letter-spaced,
// outlined in the tag's colour, filled while the mouse is over it.
namespace TagPill
{
    // The pill's width for a text (taken in capitals).
    float width (const juce::String& text);

    // Draws the pill at x, 0.5 down and height - 1 high; returns its rectangle.
    juce::Rectangle<float> draw (juce::Graphics& g, const juce::String& text, float x, float height,
                                 juce::Colour colour, bool hovered, juce::Colour hoverFill);
}
