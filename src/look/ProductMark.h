#pragma once

#include "look/Theme.h"

#include <juce_graphics/juce_graphics.h>

// The product mark: two crossed bones behind a die showing five, designed on a 32 x 32
// square. The full editor's header, its About panel and alert windows draw it.
namespace ProductMark
{
    // Draws the mark with its top-left corner at (x, y), size x size: bones, the die's
    // outline and its pips in ink, the die's face in background.
    void draw (juce::Graphics& g, const Theme& theme, float x, float y, float size);

    // The five pip centres in design units.
    inline constexpr float pips[5][2] { { 12.6f, 12.6f }, { 19.4f, 12.6f }, { 16.0f, 16.0f },
                                        { 12.6f, 19.4f }, { 19.4f, 19.4f } };
    inline constexpr float designSize = 32.0f;
}
