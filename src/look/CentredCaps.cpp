#include "look/CentredCaps.h"

#include "editor/PluginEditor.h"

namespace
{
    constexpr float captionSize = 11.0f;
    constexpr float tracking = 1.54f;
}

void drawCentredCaps (juce::Graphics& g, const juce::String& text, float centreX, float top, float height)
{
    const auto font = QuillmoxEditor::font (captionSize, false);
    const auto upper = text.toUpperCase();
    const float w = QuillmoxEditor::spacedWidth (font, upper, tracking);
    // Half a spacing more is allowed for, as if every character carried its own.
    const float x = centreX - (w + tracking) / 2.0f;
    const float baseline = top + height / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f;
    QuillmoxEditor::drawSpaced (g, font, upper, x, baseline, tracking);
}
