/*
 * Paints the product name, its badge and the credit in one row, and shows the About overlay on a
 * click. Each piece is placed from the measured width of the one before it. Title and credit share
 * a baseline, while the badge text is centred in its own box.
 */
#include "lite/NameButton.h"

#include "lite/About.h"
#include "lite/LiteText.h"
#include "look/ThemeSetting.h"

namespace
{
    constexpr float titleX = 6.0f, titleSize = 15.0f, titleTracking = 4.5f;
    // The badge's two gaps count from the title's width w, not its right edge. The title starts at
    // 6, so a box at w + 13 leaves 7 clear, and text at w + 19 sits 6 inside it, half of the
    // padding of 12.
    constexpr float badgeGap = 13.0f, badgeTextGap = 19.0f, badgeRise = 11.0f, badgeHeight = 14.0f, badgeCorner = 7.0f;
    constexpr float badgeSize = 9.5f, badgeTracking = 1.9f, badgePadding = 12.0f, badgeTextRise = 4.0f;
    constexpr float creditGap = 7.0f, creditSize = 10.0f, creditTracking = 0.8f;

    const char* const title = "QUILLMOX";
    const char* const badge = "LITE";
    const char* const credit = "by pelderwin";
}

LiteEditor::NameButton::NameButton (LiteEditor& owner) : editor (owner)
{
}

void LiteEditor::NameButton::draw (juce::Graphics& g, bool hovered)
{
    const auto& theme = ThemeSetting::theme();

    const auto titleFont = QuillmoxEditor::font (titleSize, true);
    const float baseline = LiteText::baselineCentredOn (titleFont, (float) getHeight() / 2.0f);
    const float w = QuillmoxEditor::spacedWidth (titleFont, title, titleTracking);
    g.setColour (theme.ink);
    QuillmoxEditor::drawSpaced (g, titleFont, title, titleX, baseline, titleTracking);
    if (hovered)
        g.fillRect (titleX, baseline + 3.0f, w, 1.0f);

    const auto badgeFont = QuillmoxEditor::font (badgeSize, true);
    const float badgeWidth = QuillmoxEditor::spacedWidth (badgeFont, badge, badgeTracking) + badgePadding;
    const juce::Rectangle<float> badgeBox (w + badgeGap, baseline - badgeRise, badgeWidth, badgeHeight);
    g.setColour (theme.accent);
    g.drawRoundedRectangle (badgeBox, badgeCorner, 1.0f);
    // The box runs from baseline - 11 to baseline + 3, so its middle, where the text is centred,
    // is baseline - 4.
    QuillmoxEditor::drawSpaced (g, badgeFont, badge, w + badgeTextGap,
                                LiteText::baselineCentredOn (badgeFont, baseline - badgeTextRise), badgeTracking);

    g.setColour (theme.inkSoft);
    QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (creditSize, false), credit, badgeBox.getRight() + creditGap,
                                baseline, creditTracking);
}

void LiteEditor::NameButton::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, so dragging off before letting go
    // cancels the click.
    if (! getLocalBounds().contains (e.getPosition()))
        return;
    editor.about->setVisible (true);
    editor.about->toFront (false);
}
