#pragma once

#include <juce_graphics/juce_graphics.h>

// A caption of the full editor: the text in capitals, 11 pt medium, letter-spaced by
// 1.54, centred on centreX and vertically in the band from top of the given height,
// in the colour already set on g.
void drawCentredCaps (juce::Graphics& g, const juce::String& text, float centreX, float top, float height);
