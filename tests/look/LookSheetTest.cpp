// A sample sheet of the shared look in both themes, written for people to look at:
// the colour roles, the two weights at every size the interface uses, the symbols and
// a value box at rest and while typing.
#include "editor/PluginEditor.h"
#include "harness/Artifacts.h"
#include "look/Theme.h"
#include "look/ValueBox.h"

#include <gtest/gtest.h>

namespace
{
    // Pairs a printable name with a pointer to a Theme member, so one table serves both themes:
    // sheet() paints through the pointer and the test reads the same member back to compare.
    struct Swatch { const char* name; juce::Colour Theme::* member; };
    // The order here sets the order of the painted squares. The caption in sheet() is one
    // hand-written string in the same order, so a role added or moved here must be changed there
    // too.
    const Swatch swatches[] = {
        { "background", &Theme::background }, { "panel", &Theme::panel }, { "line", &Theme::line },
        { "button", &Theme::button }, { "ink", &Theme::ink }, { "inkSoft", &Theme::inkSoft },
        { "accent", &Theme::accent }, { "buttonOn", &Theme::buttonOn }, { "inkOn", &Theme::inkOn },
        { "wave", &Theme::wave }, { "knob", &Theme::knob }, { "accentDeep", &Theme::accentDeep },
        { "accentDeepInk", &Theme::accentDeepInk }, { "extra", &Theme::extra }, { "dim", &Theme::dim },
    };

    // Each size takes a row of its own height plus 12. The sixteen sizes add up to 227.5 and the
    // gaps to 192, so y runs from 130 to 549.5, and another size pushes down everything painted
    // below the rows.
    const float sizes[] = { 24, 22, 19, 18, 15, 14.5f, 14, 13.5f, 13, 12.5f, 12, 11, 10.5f, 10, 9.5f, 9 };

    constexpr int sheetWidth = 520, sheetHeight = 660, pixelScale = 2;
    // The step leaves room for the one-unit outline on both sides of a 28-unit square and one unit
    // between neighbours. The fifteenth square starts at 16 + 14 * 31 = 450 and ends at 478,
    // inside the sheet's 520.
    constexpr int swatchTop = 64, swatchSize = 28, swatchStep = 31;

    juce::Rectangle<int> swatchBox (int i) { return { 16 + i * swatchStep, swatchTop, swatchSize, swatchSize }; }

    void caps (juce::Graphics& g, const juce::String& text, float size, bool bold, float x, float y)
    {
        // Letter spacing grows with the type, so all sizes keep the same look: size 10 gets 1.4,
        // size 24 gets 3.36.
        QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (size, bold), text, x, y, 0.14f * size);
    }

    juce::Image sheet (const Theme& t)
    {
        juce::Image image (juce::Image::ARGB, sheetWidth * pixelScale, sheetHeight * pixelScale, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // From here on all coordinates are sheet units and the image has twice as many pixels each
        // way, which is why the test multiplies its swatch centres by pixelScale.
        g.addTransform (juce::AffineTransform::scale ((float) pixelScale));
        g.fillAll (t.background);

        g.setColour (t.ink);
        QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (22, true), "QUILLMOX", 16, 34, 7.04f);
        g.setColour (t.inkSoft);
        QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (10, false),
                                    juce::String::fromUTF8 ("LITE \xc2\xb7 ROLL THE BONES"), 16, 50, 4.0f);

        for (int i = 0; i < (int) std::size (swatches); ++i)
        {
            const auto box = swatchBox (i);
            g.setColour (t.*swatches[i].member);
            g.fillRect (box);
            // The outline lies one unit outside the fill, so it never touches the centre pixel the
            // test samples, and it keeps the background swatch visible on a sheet of the same
            // colour.
            g.setColour (t.line);
            g.drawRect (box.expanded (1), 1);
        }
        g.setColour (t.inkSoft);
        caps (g, "BACKGROUND  PANEL  LINE  BUTTON  INK  INKSOFT  ACCENT  BUTTONON  INKON  WAVE  KNOB  DEEP  DEEPINK  EXTRA  DIM",
              6.5f, false, 16, swatchTop + swatchSize + 12);

        float y = 130;
        for (const float size : sizes)
        {
            g.setColour (t.inkSoft);
            // Whole sizes ask for no decimals and the others for one, as in 14.5.
            caps (g, juce::String (size, size == std::floor (size) ? 0 : 1), 9, false, 16, y);
            g.setColour (t.ink);
            caps (g, "DEMI BOLD 0123", size, true, 48, y);
            g.setColour (t.inkSoft);
            caps (g, "MEDIUM 1/16 40%", size, false, 280, y);
            y += size + 12;
        }

        g.setColour (t.accent);
        caps (g, juce::String::fromUTF8 ("CLICK THE DICE TO ROLL  \xc2\xb7  CHAOS 30 %"), 10.5f, true, 16, y + 6);
        g.setColour (t.ink);
        QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (10.5f, false), juce::String::fromUTF8 ("\xe2\xa4\x93 DRAG WAV"),
                                    16, y + 30, 1.47f);
        QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (12.5f, true),
                                    juce::String::fromUTF8 ("\xe2\x99\xa5 Donate  Get the full QUILLMOX \xe2\x86\x92"), 130, y + 30, 0.0f);
        QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (12.5f, false),
                                    juce::String::fromUTF8 ("What is sent \xe2\x96\xb8  \xe2\x96\xbe  Sending\xe2\x80\xa6  2\xc3\x97 speed  \xe2\x88\x92" "3"),
                                    16, y + 52, 0.0f);

        // A value box at rest and one being typed into, painted as their editor would.
        for (const bool editing : { false, true })
        {
            ValueBox box;
            box.setFont (QuillmoxEditor::font (18, true));
            box.applyTheme (t);
            box.setBounds (0, 0, 80, 24);
            box.setText (editing ? "55" : "40%", juce::dontSendNotification);
            if (editing)
                box.showEditor();
            // Restores the origin after each pass; without it the second box would be offset from
            // the first one's origin instead of the sheet's.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (editing ? 120 : 16, juce::roundToInt (y + 64));
            g.setColour (t.line);
            g.drawRect (box.getLocalBounds().expanded (1), 1);
            // Paints the box together with its children, so it needs neither a window nor a
            // parent.
            box.paintEntireComponent (g, false);
        }
        return image;
    }
}

TEST (LookSheet, BothThemesPaintTheirRolesAndAreWrittenForPeople)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        const auto& t = dark ? Theme::dark() : Theme::light();
        const auto image = sheet (t);

        EXPECT_EQ (image.getPixelAt (2, 2), t.background);
        // A point near the far corner shows that the fill reaches the whole scaled image and that
        // no content has run down into it.
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 3, image.getHeight() - 3), t.background);
        for (int i = 0; i < (int) std::size (swatches); ++i)
        {
            SCOPED_TRACE (swatches[i].name);
            // Swatch 0 covers 16 to 44 across and 64 to 92 down, so its centre (30, 78) is read at
            // pixel (60, 156).
            const auto centre = swatchBox (i).getCentre() * pixelScale;
            EXPECT_EQ (image.getPixelAt (centre.x, centre.y), t.*swatches[i].member);
        }

        EXPECT_TRUE (Artifacts::writePng (image, "look", dark ? "sheet-dark.png" : "sheet-light.png"));
    }
}
