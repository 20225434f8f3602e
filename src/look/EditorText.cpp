// The interface font and letter-spaced text, shared by both editions' editors, the
// looks and the cards.
#include "editor/PluginEditor.h"

#include "look/SpacedTextProbe.h"
#include "platform/UiTypeface.h"

namespace
{
    // One character's width: the framework's shaped width of it alone, so a character
    // the face lacks is measured in the face that draws it.
    float charWidth (const juce::Font& font, juce::juce_wchar c)
    {
        return juce::GlyphArrangement::getStringWidth (font, juce::String::charToString (c));
    }
}

juce::Font QuillmoxEditor::font (float size, bool bold)
{
    return juce::Font (UiTypeface::options (bold).withPointHeight (size));
}

float QuillmoxEditor::spacedWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    if (text.isEmpty())
        return 0.0f;

    float width = 0.0f;
    for (const auto c : text)
        width += charWidth (font, c) + tracking;
    return width - tracking;
}

void QuillmoxEditor::drawSpaced (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                                 float x, float y, float tracking)
{
    const bool probing = SpacedTextProbe::active();
    SpacedTextProbe::Drawn drawn;
    if (probing)
        drawn = { text, x, y, tracking, font, {} };

    g.setFont (font);
    // roundToInt rounds halves to even, so 10.5 starts at 10 and 11.5 at 12.
    const int baseline = juce::roundToInt (y);
    for (const auto c : text)
    {
        const int left = juce::roundToInt (x);
        g.drawSingleLineText (juce::String::charToString (c), left, baseline, juce::Justification::left);
        if (probing)
            drawn.origins.push_back ({ left, baseline });
        x += charWidth (font, c) + tracking;
    }

    if (probing)
        SpacedTextProbe::record (std::move (drawn));
}
