#pragma once

#include "editor/PluginEditor.h"

// Placing letter-spaced text the way every part of the LITE editor does.
namespace LiteText
{
    // The baseline that centres text of this font vertically on y.
    inline float baselineCentredOn (const juce::Font& font, float y)
    {
        return y + (font.getAscent() - font.getDescent()) / 2.0f;
    }

    // Draws text centred horizontally on x, by its spaced width, on the baseline given.
    inline void drawCentred (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                             float x, float baseline, float tracking)
    {
        const float w = QuillmoxEditor::spacedWidth (font, text, tracking);
        QuillmoxEditor::drawSpaced (g, font, text, x - w / 2.0f, baseline, tracking);
    }
}
