/*
 * Measures and draws a capitalised, letter-spaced label inside a rounded outline, with draw taking
 * its width from the same function callers can use for layout.
 */
#include "editor/TagPill.h"

#include "editor/PluginEditor.h"

namespace
{
    constexpr float fontSize = 9.5f;
    constexpr float tracking = 1.14f;
    constexpr float padding = 8.0f;   // each side of the text

    juce::Font pillFont() { return QuillmoxEditor::font (fontSize, true); }
}

float TagPill::width (const juce::String& text)
{
    // spacedWidth leaves out the spacing after the last character, so one tracking is added back.
    return QuillmoxEditor::spacedWidth (pillFont(), text.toUpperCase(), tracking) + tracking + 2.0f * padding;
}

juce::Rectangle<float> TagPill::draw (juce::Graphics& g, const juce::String& text, float x, float height,
                                      juce::Colour colour, bool hovered, juce::Colour hoverFill)
{
    const auto caps = text.toUpperCase();
    const auto f = pillFont();
    const juce::Rectangle<float> pill (x, 0.5f, width (caps), height - 1.0f);
    const float radius = pill.getHeight() / 2.0f;

    if (hovered)
    {
        g.setColour (hoverFill);
        g.fillRoundedRectangle (pill, radius);
    }
    g.setColour (colour);
    g.drawRoundedRectangle (pill, radius, 1.0f);
    // Centres the span from ascent to descent on the pill's middle; drawSpaced wants the baseline,
    // not the top.
    const float baseline = 0.5f + pill.getHeight() / 2.0f + (f.getAscent() - f.getDescent()) / 2.0f;
    QuillmoxEditor::drawSpaced (g, f, caps, x + padding, baseline, tracking);
    return pill;
}
