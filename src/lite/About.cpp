#include "lite/About.h"

#include "lite/LiteText.h"
#include "look/ThemeSetting.h"

namespace
{
    constexpr juce::uint8 veilAlpha = 0xe0;
    constexpr float cardWidth = 320.0f, cardHeight = 366.0f, cardCorner = 12.0f;
    constexpr float closeSize = 10.0f, closeTracking = 1.4f, closeBaseline = 354.0f;
    constexpr juce::uint8 closeAlpha = 0xb2;
}

LiteEditor::About::About (LiteEditor& owner) : editor (owner)
{
}

// The veil and the card, with the mark and name on it; its rows and switches come
// with the support services.
void LiteEditor::About::paint (juce::Graphics& g)
{
    const auto& theme = ThemeSetting::theme();
    g.fillAll (theme.background.withAlpha (veilAlpha));

    const float x0 = (float) getWidth() / 2.0f - cardWidth / 2.0f;
    const float y0 = (float) getHeight() / 2.0f - 183.0f;
    const juce::Rectangle<float> card (x0, y0, cardWidth, cardHeight);
    g.setColour (theme.background);
    g.fillRoundedRectangle (card, cardCorner);
    g.setColour (theme.line);
    g.drawRoundedRectangle (card, cardCorner, 1.0f);

    drawMark (g, { x0 + 132.0f, y0 + 18.0f, 56.0f, 56.0f }, theme, -1.0f, 5);
    g.setColour (theme.ink);
    LiteText::drawCentred (g, QuillmoxEditor::font (22.0f, true), "QUILLMOX", x0 + cardWidth / 2.0f, y0 + 104.0f, 7.04f);
    g.setColour (theme.inkSoft);
    LiteText::drawCentred (g, QuillmoxEditor::font (10.0f, false), juce::String::fromUTF8 ("LITE \xc2\xb7 ROLL THE BONES"),
                           x0 + cardWidth / 2.0f, y0 + 120.0f, 4.0f);
    g.setColour (theme.inkSoft.withAlpha (closeAlpha));
    LiteText::drawCentred (g, QuillmoxEditor::font (closeSize, false), "CLICK ANYWHERE TO CLOSE", x0 + cardWidth / 2.0f,
                           y0 + closeBaseline, closeTracking);
}

void LiteEditor::About::mouseUp (const juce::MouseEvent&)
{
    setVisible (false);
}
