/*
 * Draws a veil over its whole area with a fixed-size box in the middle, and turns a mouse release
 * into opening a link, opening the problem report or hiding the panel. Everything in the box is
 * placed from corner(), worked out from the current size. Painting, hover and clicks share the
 * same row rectangles, so the row that lights up is the one that responds. The editor pointer may
 * be null: the mark and the format name are then left out.
 */
#include "editor/AboutPanel.h"

#include "editor/PluginEditor.h"
#include "look/OsLogos.h"
#include "platform/Browser.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "support/Links.h"
#include "support/Report.h"

namespace
{
    // Out of 255: the veil is about 88 % opaque (224), the closing hint 80 % (204).
    constexpr juce::uint8 veilAlpha = 0xe0, closeAlpha = 0xcc;
    constexpr float boxCorner = 10.0f, rowCorner = 7.0f;
    // Offsets from the box's corner. 60 + 280 + 60 makes the box's 400, so the rows sit centred; a
    // step of 36 with a height of 28 leaves gaps of 8, and the third row ends at 296.
    constexpr float rowLeft = 60.0f, rowTop = 196.0f, rowStep = 36.0f, rowWidth = 280.0f, rowHeight = 28.0f;

    juce::String siteHost() { return Links::siteHost(); }

    void spacedCentred (juce::Graphics& g, const juce::Font& font, const juce::String& text, float cx, float baseline,
                        float tracking)
    {
        QuillmoxEditor::drawSpaced (g, font, text, cx - QuillmoxEditor::spacedWidth (font, text, tracking) / 2.0f,
                                    baseline, tracking);
    }
}

AboutPanel::AboutPanel (QuillmoxEditor* e) : editor (e), tipsCheck (e)
{
    addAndMakeVisible (tipsCheck);
}

juce::Point<float> AboutPanel::corner() const
{
    return { ((float) getWidth() - boxSize) / 2.0f, ((float) getHeight() - boxSize) / 2.0f };
}

juce::Rectangle<float> AboutPanel::row (int index) const
{
    const auto c = corner();
    return { c.x + rowLeft, c.y + rowTop + rowStep * (float) index, rowWidth, rowHeight };
}

// A point in the gap between two rows gives -1 too, so a click there closes the panel.
int AboutPanel::rowAt (juce::Point<float> p) const
{
    for (int i = 0; i < rows; ++i)
        if (row (i).contains (p))
            return i;
    return -1;
}

juce::String AboutPanel::rowLabel (int index)
{
    switch (index)
    {
        case 0: return siteHost().isNotEmpty() ? siteHost() : juce::String ("Web site");
        case 1: return "Manual (PDF)";
        case 2: return "Report a problem";
        default: return {};
    }
}

// Row 2 has no address: mouseUp opens the report for it instead.
juce::String AboutPanel::rowAddress (int index)
{
    switch (index)
    {
        case 0: return Links::onSite ("/");
        case 1: return Links::onSite ("/manuals/QUILLMOX-Manual.pdf");
        default: return {};
    }
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto c = corner();
    const float cx = c.x + boxSize / 2.0f;

    g.fillAll (t.background.withAlpha (veilAlpha));
    g.setColour (t.panel);
    g.fillRoundedRectangle ({ c.x, c.y, boxSize, boxSize }, boxCorner);
    g.setColour (t.line);
    // A one-pixel stroke straddles its path, so the half-pixel inset keeps it inside the box.
    g.drawRoundedRectangle ({ c.x + 0.5f, c.y + 0.5f, boxSize - 1.0f, boxSize - 1.0f }, boxCorner, 1.0f);

    if (editor != nullptr)
        editor->drawMark (g, cx - 22.0f, c.y + 26.0f, 44.0f);

    g.setColour (t.ink);
    spacedCentred (g, QuillmoxEditor::font (24.0f, false), "QUILLMOX", cx, c.y + 104.0f, 10.08f);
    g.setColour (t.inkSoft);
    spacedCentred (g, QuillmoxEditor::font (11.0f, false), "Roll the bones", cx, c.y + 126.0f, 3.08f);
    g.setColour (t.ink);
    const auto small = QuillmoxEditor::font (12.0f, false);
    oslogos::drawLine (g, small, juce::String ("Version 1.0.0") + juce::String::fromUTF8 (" \xc2\xb7 "), cx, c.y + 158.0f);
    g.setColour (t.ink);
    spacedCentred (g, small, credit, cx, c.y + 178.0f, 0.5f);

    // Hover is worked out afresh at each paint; the repaint in mouseMove keeps it current.
    const bool over = isMouseOver (true);
    const auto mouse = getMouseXYRelative();
    for (int i = 0; i < rows; ++i)
    {
        const auto r = row (i);
        if (over && r.contains (mouse.toFloat()))
        {
            g.setColour (t.button);
            g.fillRoundedRectangle (r, rowCorner);
        }
        g.setColour (t.line);
        g.drawRoundedRectangle (r, rowCorner, 1.0f);
        g.setColour (t.ink);
        g.setFont (QuillmoxEditor::font (12.5f, false));
        g.drawText (rowLabel (i), r, juce::Justification::centred, true);
    }

    g.setColour (t.inkSoft.withAlpha (closeAlpha));
    spacedCentred (g, QuillmoxEditor::font (11.0f, false), "Click anywhere to close", cx, c.y + 378.0f, 1.54f);
}

void AboutPanel::resized()
{
    const auto c = corner();
    const auto font = QuillmoxEditor::font (TipsCheck::labelSize, false);
    // The spaced label's width plus 24, centred on 200, half of boxSize: a label 76 wide gives
    // 100, from c.x + 150 to c.x + 250.
    const int w = juce::roundToInt (QuillmoxEditor::spacedWidth (font, TipsCheck::label, TipsCheck::tracking) + 20.0f) + 4;
    tipsCheck.setBounds (juce::roundToInt (c.x + 200.0f - (float) w / 2.0f), juce::roundToInt (c.y + 346.0f), w, 20);
}

void AboutPanel::mouseUp (const juce::MouseEvent& e)
{
    // The point of release decides, not that of the press. The rows return with the panel still
    // open; -1 falls to the default and hides it.
    switch (rowAt (e.getEventRelativeTo (this).position))
    {
        case 0:
            Log::write ("Move: website opened");
            Browser::open (rowAddress (0));
            return;
        case 1:
            Log::write ("Move: manual opened");
            Browser::open (rowAddress (1));
            return;
        case 2:
            Report::open ("QUILLMOX", editor != nullptr ? Report::formatName ((int) editor->processor.wrapperType) : juce::String(),
                          this, QuillmoxEditor::themeFor (editor));
            return;
        default:
            setVisible (false);
    }
}
