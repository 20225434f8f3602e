/*
 * Draws the overlay's card and turns a mouse release into an opened page, a report form, a flipped
 * setting or a close. The rectangles from area() serve both paint() and, through itemAt(), the hit
 * test, so a moved row moves its click target with it. Everything hangs off corner(), which is
 * worked out from the component's size on each call, so no layout is stored. The two settings live
 * in ThemeSetting: mouseUp() changes them there and then tells the editor's widgets to follow.
 */
#include "lite/About.h"

#include "lite/Content.h"
#include "lite/LiteText.h"
#include "lite/Stage.h"
#include "look/OsLogos.h"
#include "look/ThemeSetting.h"
#include "platform/Browser.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "support/Links.h"
#include "support/Report.h"

namespace
{
    using Item = LiteEditor::About::Item;

    // 224 of 255, so the canvas stays faintly visible around the card.
    constexpr juce::uint8 veilAlpha = 0xe0;
    // On a 440 x 440 overlay the card spans x 60 to 380 and y 37 to 403.
    constexpr float cardWidth = 320.0f, cardHeight = 366.0f, cardCorner = 12.0f, itemCorner = 7.0f;
    // Like the item offsets, the baseline counts from the card's top: 354 of 366 puts it 12 above
    // the bottom edge.
    constexpr float closeSize = 10.0f, closeTracking = 1.4f, closeBaseline = 354.0f;
    constexpr juce::uint8 closeAlpha = 0xb2;
    // 320 is the middle of the switches' click areas (310 + 20 / 2). The label gap counts from the
    // box's left edge: 12 of box, then 7 of space.
    constexpr float switchCentre = 320.0f, switchLabelGap = 19.0f, switchTracking = 1.54f;

    // Report sits here for its framed look, although it has no address. The order only sets the
    // painting order, since no two item rectangles overlap.
    constexpr Item links[] = { Item::donate, Item::website, Item::full, Item::manual, Item::report };
    constexpr Item switches[] = { Item::tips, Item::dark };

    // Needed for the literals with bytes above 127, such as the heart and the arrow; a plain
    // juce::String from a char pointer expects ASCII.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
    juce::String siteHost() { return Links::siteHost(); }
    juce::String onSite (const char* path) { return Links::onSite (path); }

    // A switch's box, inside its click area.
    juce::Rectangle<float> boxOf (juce::Rectangle<float> clickArea)
    {
        // 4 above, 12 of box and 4 below fill the 20 high click area, so the box is centred in it.
        return { clickArea.getX(), clickArea.getY() + 4.0f, 12.0f, 12.0f };
    }
}

LiteEditor::About::About (LiteEditor& owner) : editor (owner)
{
}

juce::Point<float> LiteEditor::About::corner() const
{
    // 183 is half of cardHeight and has to change with it.
    return { (float) getWidth() / 2.0f - cardWidth / 2.0f, (float) getHeight() / 2.0f - 183.0f };
}

juce::Rectangle<float> LiteEditor::About::area (Item item) const
{
    const auto c = corner();
    switch (item)
    {
        // Rows are 28 high with 6 between them, hence the steps of 34: 168, 202, 236, 270.
        case Item::donate:  return { c.x + 20.0f, c.y + 168.0f, 280.0f, 28.0f };
        case Item::website: return { c.x + 20.0f, c.y + 202.0f, 280.0f, 28.0f };
        case Item::full:    return { c.x + 20.0f, c.y + 236.0f, 280.0f, 28.0f };
        // Two buttons share this row: 136 + 8 + 136 gives the same 280 as the rows above.
        case Item::manual:  return { c.x + 20.0f, c.y + 270.0f, 136.0f, 28.0f };
        case Item::report:  return { c.x + 164.0f, c.y + 270.0f, 136.0f, 28.0f };
        case Item::tips:    return { c.x + 36.0f, c.y + 310.0f, 112.0f, 20.0f };
        case Item::dark:    return { c.x + 172.0f, c.y + 310.0f, 112.0f, 20.0f };
        case Item::none:    break;
    }
    // An empty rectangle contains no point, so it can't be hit.
    return {};
}

// The gaps between rows belong to no item. A point 198 below the card's top lies between donate
// (ends at 196) and website (starts at 202) and gives none, which mouseUp() takes as a close.
LiteEditor::About::Item LiteEditor::About::itemAt (juce::Point<float> p) const
{
    for (auto item : links)
        if (area (item).contains (p))
            return item;
    for (auto item : switches)
        if (area (item).contains (p))
            return item;
    return Item::none;
}

juce::String LiteEditor::About::label (Item item)
{
    switch (item)
    {
        case Item::donate:
        {
            const auto page = Links::donationPage();
            auto text = utf8 ("\xe2\x99\xa5 Donate");
            // The address is shown after the dot without its scheme; with no donation page set,
            // the label is just the heart and the word.
            if (page.isNotEmpty())
                text << utf8 (" \xc2\xb7 ") << page.fromFirstOccurrenceOf ("://", false, false);
            return text;
        }
        // The fallback keeps the row from being blank when no host is set.
        case Item::website: return siteHost().isNotEmpty() ? siteHost() : juce::String ("Web site");
        case Item::full:    return utf8 ("Get the full QUILLMOX \xe2\x86\x92");
        case Item::manual:  return "Manual (PDF)";
        case Item::report:  return "Report a problem";
        case Item::tips:    return "SHOW TIPS";
        case Item::dark:    return "DARK MODE";
        case Item::none:    break;
    }
    return {};
}

juce::String LiteEditor::About::address (Item item)
{
    switch (item)
    {
        case Item::donate:  return Links::donationPage();
        case Item::website: return onSite ("/");
        case Item::full:    return onSite ("/quillmox/");
        case Item::manual:  return onSite ("/manuals/QUILLMOX-LITE-Manual.pdf");
        // Report, the two switches and none have no page. mouseUp() calls open() only for the four
        // items above.
        default:            return {};
    }
}

void LiteEditor::About::paint (juce::Graphics& g)
{
    const auto& theme = ThemeSetting::theme();
    const auto c = corner();
    const float cx = c.x + cardWidth / 2.0f;
    // The veil goes first, as everything after it is painted on top.
    g.fillAll (theme.background.withAlpha (veilAlpha));

    const juce::Rectangle<float> card (c.x, c.y, cardWidth, cardHeight);
    g.setColour (theme.background);
    g.fillRoundedRectangle (card, cardCorner);
    g.setColour (theme.line);
    g.drawRoundedRectangle (card, cardCorner, 1.0f);

    drawMark (g, { c.x + 132.0f, c.y + 18.0f, 56.0f, 56.0f }, theme, -1.0f, 5);
    g.setColour (theme.ink);
    LiteText::drawCentred (g, QuillmoxEditor::font (22.0f, true), "QUILLMOX", cx, c.y + 104.0f, 7.04f);
    g.setColour (theme.inkSoft);
    LiteText::drawCentred (g, QuillmoxEditor::font (10.0f, false), utf8 ("LITE \xc2\xb7 ROLL THE BONES"), cx, c.y + 120.0f, 4.0f);

    const auto medium = QuillmoxEditor::font (12.5f, false);
    g.setColour (theme.ink);
    oslogos::drawLine (g, medium, "Version 1.0.0" + utf8 (" \xc2\xb7 "), cx, c.y + 140.0f);
    g.setColour (theme.ink);
    LiteText::drawCentred (g, medium, credit, cx, c.y + 156.0f, 0.4f);

    // Both tests are needed: the relative mouse position is still reported when the pointer is
    // outside the overlay. Hover is worked out only here, which is why moves and exits repaint.
    const bool over = isMouseOver (true);
    const auto mouse = getMouseXYRelative().toFloat();
    for (auto item : links)
    {
        const auto r = area (item);
        if (over && r.contains (mouse))
        {
            g.setColour (theme.panel);
            g.fillRoundedRectangle (r, itemCorner);
        }
        const bool donate = item == Item::donate;
        g.setColour (donate ? theme.accent : theme.line);
        g.drawRoundedRectangle (r, itemCorner, 1.0f);
        g.setColour (donate ? theme.accent : theme.ink);
        g.setFont (QuillmoxEditor::font (12.5f, donate));
        // The last argument shortens a label too wide for its row with an ellipsis, which matters
        // for the donation address.
        g.drawText (label (item), r, juce::Justification::centred, true);
    }

    const auto switchFont = QuillmoxEditor::font (11.0f, false);
    for (auto item : switches)
    {
        // Read afresh at each paint, so a repaint is enough to show a flipped switch.
        const bool on = item == Item::tips ? ThemeSetting::showTips() : ThemeSetting::dark();
        const auto b = boxOf (area (item));
        if (on)
        {
            g.setColour (theme.ink);
            g.fillRoundedRectangle (b, 3.0f);
            juce::Path tick;
            tick.startNewSubPath (b.getX() + 3.0f, b.getY() + 6.2f);
            tick.lineTo (b.getX() + 5.2f, b.getY() + 8.8f);
            tick.lineTo (b.getX() + 9.2f, b.getY() + 3.2f);
            // Drawn in the card's own colour, so the tick looks cut out of the filled box.
            g.setColour (theme.background);
            g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        else
        {
            g.setColour (theme.inkSoft);
            // A 1 pixel stroke straddles its path: starting at 0.5 with a side of 11, it covers 0
            // to 12, the same square as the filled box.
            g.drawRoundedRectangle (b.translated (0.5f, 0.5f).withSize (11.0f, 11.0f), 3.0f, 1.0f);
        }
        g.setColour (theme.inkSoft);
        QuillmoxEditor::drawSpaced (g, switchFont, label (item), b.getX() + switchLabelGap,
                                    LiteText::baselineCentredOn (switchFont, c.y + switchCentre), switchTracking);
    }

    g.setColour (theme.inkSoft.withAlpha (closeAlpha));
    LiteText::drawCentred (g, QuillmoxEditor::font (closeSize, false), "CLICK ANYWHERE TO CLOSE", cx, c.y + closeBaseline,
                           closeTracking);
}

void LiteEditor::About::open (const char* logLine, Item item)
{
    // Logged before the browser is asked, so the line is written whatever comes of the request.
    Log::write (logLine);
    Browser::open (address (item));
}

void LiteEditor::About::mouseUp (const juce::MouseEvent& e)
{
    // The release point alone decides: a press on one row released over another opens the second,
    // and one released in a gap closes the overlay.
    switch (itemAt (e.getEventRelativeTo (this).position))
    {
        case Item::donate:  open ("Move: Donate opened", Item::donate); return;
        case Item::website: open ("Move: website opened", Item::website); return;
        case Item::full:    open ("Move: full QUILLMOX link opened", Item::full); return;
        case Item::manual:  open ("Move: manual opened", Item::manual); return;
        case Item::report:
            Report::open ("QUILLMOX LITE", Report::formatName ((int) editor.processor.wrapperType), this, ThemeSetting::theme());
            return;
        case Item::tips:
            ThemeSetting::setShowTips (! ThemeSetting::showTips());
            // Read back after the change, so the log tells the new state.
            Log::write (ThemeSetting::showTips() ? "Move: Show tips on" : "Move: Show tips off");
            // The tip window works from a delay it was given earlier, so the setting has no effect
            // until this passes the new one on.
            editor.applyTipsSetting();
            repaint();
            return;
        case Item::dark:
            ThemeSetting::setDark (! ThemeSetting::dark());
            // The value box is handed its colours, so a repaint alone would not be enough for it;
            // Content and this overlay fetch the theme as they paint.
            editor.colourValues();
            Log::write (ThemeSetting::dark() ? "Move: dark mode" : "Move: light mode");
            editor.repaint();
            editor.content->repaint();
            editor.stage->repaint();
            editor.mixKnob.repaint();
            repaint();
            return;
        case Item::none:
            // Only hidden: the editor still owns the overlay and can show it again.
            setVisible (false);
            return;
    }
}
