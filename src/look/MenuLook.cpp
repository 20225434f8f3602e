/*
 * Paints popup menus, alert boxes and text buttons, and tells the framework which fonts and item
 * sizes to use. The paint methods take their colours from the editor's theme at each call. Menu
 * items are measured and drawn in separate calls that share getPopupMenuFont and the constants
 * below, so a change to an inset on the drawing side must still fit the width given out on the
 * measuring side. Painting a button also stores its text colour on the button for the text drawing
 * that follows.
 */
#include "look/MenuLook.h"

#include "editor/PluginEditor.h"

namespace
{
    constexpr float cornerSize = 6.0f;
    constexpr float pressedDarkening = 0.15f;
    constexpr int markInset = 34, markTop = 12, markSize = 22;
    constexpr int itemTextLeft = 24, subMenuRoom = 22, itemRoom = 10;
    // Measured from the left edge of the inset row: the dot spans 8.5 to 15.5 and so ends before
    // the text at 24.
    constexpr float tickDiameter = 7.0f, tickCentre = 12.0f;
    constexpr float headerTracking = 1.54f;
    // Equals the row's inset of 3 plus itemTextLeft, so headers line up with the item texts;
    // change them together.
    constexpr int headerLeft = 27;
    constexpr int itemWidthExtra = 58, minItemHeight = 26;
    constexpr int separatorWidth = 50, separatorHeight = 11;
    constexpr int borderSize = 6;
}

MenuLook::MenuLook (QuillmoxEditor* e) : editor (e) {}

void MenuLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    // The half-unit inset keeps the whole 1-unit outline inside the button: at a width of 100 the
    // path runs from 0.5 to 99.5. The lower limit of 0 avoids a negative size on a tiny button.
    const auto shape = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax ((float) button.getWidth() - 1.0f, 0.0f),
                                               juce::jmax ((float) button.getHeight() - 1.0f, 0.0f));
    juce::Colour fill, outline, text;
    // The style hangs on the visible text, matched exactly, so a button with any other wording
    // gets the filled style. Cancel reacts to the pointer being over it, the others to being
    // pressed.
    if (button.getButtonText() == "Cancel")
    {
        fill = highlighted ? t.panel : t.button;
        outline = t.line;
        text = t.ink;
    }
    else
    {
        fill = down ? t.buttonOn.darker (pressedDarkening) : t.buttonOn;
        outline = t.buttonOn;
        text = t.inkOn;
    }
    g.setColour (fill);
    g.fillRoundedRectangle (shape, cornerSize);
    g.setColour (outline);
    g.drawRoundedRectangle (shape, cornerSize, 1.0f);
    // The framework's text drawing takes the colour from here.
    button.setColour (juce::TextButton::textColourOffId, text);
}

juce::Font MenuLook::getTextButtonFont (juce::TextButton&, int)  { return QuillmoxEditor::font (14.0f, true); }
juce::Font MenuLook::getAlertWindowTitleFont()                   { return QuillmoxEditor::font (18.0f, true); }
juce::Font MenuLook::getAlertWindowMessageFont()                 { return QuillmoxEditor::font (14.5f, false); }
juce::Font MenuLook::getAlertWindowFont()                        { return QuillmoxEditor::font (14.0f, false); }
juce::Font MenuLook::getPopupMenuFont()                          { return QuillmoxEditor::font (15.0f, false); }
int MenuLook::getPopupMenuBorderSize()                           { return borderSize; }
// The empty bodies of this method and the next replace the framework's painting, so a text field
// gets no background or outline of its own.
void MenuLook::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}
void MenuLook::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void MenuLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                             juce::TextLayout& textLayout)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    g.fillAll (t.background);
    g.setColour (t.line);
    g.drawRect (alert.getLocalBounds(), 1);
    // The mark is drawn by the editor, so without one the box is painted but has no mark. An inset
    // of 34 less the size of 22 leaves 12 at the right, the same as at the top.
    if (editor != nullptr)
        editor->drawMark (g, (float) (alert.getWidth() - markInset), (float) markTop, (float) markSize);

    // The window laid its text out in its own colour; the text is drawn in ink.
    for (int i = 0; i < textLayout.getNumLines(); ++i)
        for (auto* run : textLayout.getLine (i).runs)
            run->colour = t.ink;
    textLayout.draw (g, textArea.toFloat());
}

void MenuLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    g.fillAll (t.background);
    g.setColour (t.line);
    g.drawRect (0, 0, width, height, 1);
}

void MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                  bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                  const juce::String& text, const juce::String&, const juce::Drawable*,
                                  const juce::Colour* textColour)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    if (isSeparator)
    {
        g.setColour (t.line);
        // The height is halved as an integer: in a row 11 high the line runs from 4.5 to 5.5 below
        // the row's top.
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + 10.0f, (float) (area.getY() + area.getHeight() / 2) - 0.5f,
                                            (float) area.getWidth() - 20.0f, 1.0f));
        return;
    }

    // The highlight's shape, smaller than the item's area, which leaves a gap of 2 between the
    // highlights of neighbouring rows. The text, tick and arrow are placed from it too.
    const juce::Rectangle<int> r (area.getX() + 3, area.getY() + 1, juce::jmax (area.getWidth() - 6, 0),
                                  juce::jmax (area.getHeight() - 2, 0));
    const auto rf = r.toFloat();

    // An inactive item shows no highlight even with the pointer on it.
    if (isHighlighted && isActive)
    {
        g.setColour (t.panel);
        g.fillRoundedRectangle (rf, cornerSize);
        g.setColour (t.line);
        g.drawRoundedRectangle (rf.getX() + 0.5f, rf.getY() + 0.5f, juce::jmax (rf.getWidth() - 1.0f, 0.0f),
                                juce::jmax (rf.getHeight() - 1.0f, 0.0f), cornerSize, 1.0f);
    }

    if (isTicked)
    {
        g.setColour (t.accent);
        g.fillEllipse (rf.getX() + tickCentre - tickDiameter / 2.0f, rf.getCentreY() - tickDiameter / 2.0f,
                       tickDiameter, tickDiameter);
    }

    // withAlpha replaces the colour's alpha instead of multiplying it, so inactive items look
    // equally faint whatever alpha inkSoft has. A colour set on the item itself counts only while
    // the item is active.
    const auto soft = isActive ? t.inkSoft : t.inkSoft.withAlpha (inactiveAlpha);
    g.setColour (isActive ? (textColour != nullptr ? *textColour : t.ink) : t.inkSoft.withAlpha (inactiveAlpha));
    g.setFont (getPopupMenuFont());
    const int left = r.getX() + itemTextLeft;
    // An area 200 wide gives a row of 194, of which 170 lie right of the text's start: 148 remain
    // for the text with a submenu arrow and 160 without.
    const int room = juce::jmax (juce::jmax (r.getRight() - left, 0) - (hasSubMenu ? subMenuRoom : itemRoom), 0);
    g.drawFittedText (text, juce::Rectangle<int> (left, r.getY(), room, r.getHeight()),
                      juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        // The arrow spans 14 to 10 units from the row's right edge, inside the 22 that subMenuRoom
        // keeps free of text.
        const float right = rf.getRight(), cy = rf.getY() + rf.getHeight() / 2.0f;
        juce::Path arrow;
        arrow.startNewSubPath (right - 14.0f, cy - 4.0f);
        arrow.lineTo (right - 10.0f, cy);
        arrow.lineTo (right - 14.0f, cy + 4.0f);
        g.setColour (soft);
        g.strokePath (arrow, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void MenuLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& text)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto font = QuillmoxEditor::font (11.0f, false);
    g.setColour (t.inkSoft);
    // Centres the font's ascent and descent in the row less its top 4 units. With a height of 24,
    // an ascent of 10 and a descent of 3, the baseline is 4 + 10 + 3.5 = 17.5 below the top.
    const float baseline = (float) area.getY() + 4.0f + (float) (area.getHeight() - 4) / 2.0f
                         + (font.getAscent() - font.getDescent()) / 2.0f;
    QuillmoxEditor::drawSpaced (g, font, text.toUpperCase(), (float) (area.getX() + headerLeft), baseline, headerTracking);
}

void MenuLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                          int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = separatorHeight;
        return;
    }
    // Around its text an item loses 6 to the row's inset, 24 at the left and 22 or 10 at the
    // right, so 52 or 40 in all. The extra 58 covers both; if the insets outgrow it,
    // drawFittedText has to squeeze or shorten the text.
    idealWidth = juce::roundToInt (juce::GlyphArrangement::getStringWidth (getPopupMenuFont(), text)) + itemWidthExtra;
    // A standard height below 26, such as 0, is raised to 26.
    idealHeight = juce::jmax (standardMenuItemHeight, minItemHeight);
}
