/*
 * Tests the product mark by its pixels and the centred captions by the text calls they make. The
 * mark is drawn into a blank image and sampled at points given on its 32-unit design grid, with
 * colours looked up through Theme members so that one table covers both themes. A second test
 * compares two sizes of the mark pixel by pixel. For captions a SpacedTextProbe records what is
 * drawn, so text, spacing and position are compared as numbers, free of anti-aliasing.
 */
#include "look/CentredCaps.h"
#include "look/ProductMark.h"
#include "look/SpacedTextProbe.h"
#include "editor/PluginEditor.h"
#include "harness/Artifacts.h"
#include "harness/Pixels.h"

#include <gtest/gtest.h>

namespace
{
    // Design points of the mark and what covers them.
    struct Probe { const char* what; float x, y; juce::Colour Theme::* colour; };
    // Coordinates are on the 32-unit grid. The face points lie midway between pips, so pips that
    // grow or run together fail there, and 25.5 is 6.5 mirrored about the middle, 16.
    const Probe probes[] = {
        { "centre pip", 16.0f, 16.0f, &Theme::ink },
        { "top-left pip", 12.6f, 12.6f, &Theme::ink },
        { "bottom-right pip", 19.4f, 19.4f, &Theme::ink },
        { "face between the top pips", 16.0f, 12.6f, &Theme::background },
        { "face between the left pips", 12.6f, 16.0f, &Theme::background },
        { "die outline", 16.0f, 8.5f, &Theme::ink },
        { "bone shaft, top left", 6.5f, 6.5f, &Theme::ink },
        { "mirrored bone shaft, top right", 25.5f, 6.5f, &Theme::ink },
        { "knuckle", 3.0f, 5.9f, &Theme::ink },
    };
}

TEST (ProductMark, PipsAreInkAndTheFaceBetweenThemBackgroundAtEverySize)
{
    for (const auto* t : { &Theme::light(), &Theme::dark() })
        for (const float size : { 32.0f, 64.0f })
        {
            const float s = size / 32.0f;
            // An origin away from zero shows that the mark honours its position. At size 64 the
            // centre pip is read at 3 + 16 * 2 = 35, and the mark ends at 67, inside the 80-pixel
            // image.
            const float origin = 3.0f;
            auto image = Pixels::blank (80, 80);
            {
                juce::Graphics g (image);
                ProductMark::draw (g, *t, origin, origin, size);
            }
            for (const auto& p : probes)
            {
                const juce::Point<float> at (origin + p.x * s, origin + p.y * s);
                SCOPED_TRACE (juce::String (p.what) + " at size " + juce::String (size));
                EXPECT_TRUE (Pixels::near (Pixels::at (image, at), t->*p.colour, 40)) << Pixels::hex (Pixels::at (image, at));
            }
            // Outside the bones and the die nothing is drawn.
            EXPECT_EQ (Pixels::at (image, { origin + 16.0f * s, origin + 3.0f * s }).getAlpha(), 0);
            EXPECT_EQ (Pixels::at (image, { origin + 3.0f * s, origin + 16.0f * s }).getAlpha(), 0);
            if (size == 64.0f)
                Artifacts::writePng (image, "look", t == &Theme::dark() ? "mark-64-dark.png" : "mark-64-light.png");
        }
}

TEST (ProductMark, TheMarkScalesExactlyWithItsSize)
{
    // Drawn at 64 into an image twice the size of one drawn at 32, it is the same
    // picture twice as large: every design point covers the same colour.
    auto small = Pixels::blank (32, 32), large = Pixels::blank (64, 64);
    {
        juce::Graphics g (small);
        ProductMark::draw (g, Theme::light(), 0, 0, 32);
    }
    {
        juce::Graphics g (large);
        ProductMark::draw (g, Theme::light(), 0, 0, 64);
    }
    // The count of solid pixels guards the comparison: two empty images would differ nowhere and
    // pass.
    int differing = 0, inked = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const auto a = small.getPixelAt (x, y);
            // Two diagonal pixels of each 2 by 2 block stand for the block, so small (5, 7) is
            // compared with the mean of large (10, 14) and (11, 15).
            const auto b = large.getPixelAt (2 * x, 2 * y).interpolatedWith (large.getPixelAt (2 * x + 1, 2 * y + 1), 0.5f);
            if (a.getAlpha() > 200)
                ++inked;
            if (! Pixels::near (a, b, 90))
                ++differing;
        }
    EXPECT_GT (inked, 150);
    EXPECT_LT (differing, 40) << "only anti-aliased edges may differ";
}

TEST (CentredCaps, IsCentredOnItsXWithHalfASpacingMoreAndBaselineInTheBand)
{
    const auto font = QuillmoxEditor::font (11.0f, false);
    struct Case { juce::String text, drawn; float cx, top, height; };
    const Case cases[] = {
        { "Chaos", "CHAOS", 274.0f, 564.0f, 14.0f },
        { "Mix", "MIX", 574.0f, 564.0f, 14.0f },
        { "Swing 1/16", "SWING 1/16", 424.0f, 564.0f, 14.0f },
        { "a much longer caption than any", "A MUCH LONGER CAPTION THAN ANY", 100.0f, 0.0f, 30.0f },
        { "", "", 50.0f, 10.0f, 14.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The probe is made anew for each case and before the drawing, so it holds exactly that
        // caption's call. The empty caption must make one call too.
        SpacedTextProbe probe;
        auto image = Pixels::blank (900, 600);
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        drawCentredCaps (g, c.text, c.cx, c.top, c.height);
        ASSERT_EQ (probe.drawn().size(), 1u);
        const auto& d = probe.drawn().front();
        EXPECT_EQ (d.text, c.drawn);
        EXPECT_FLOAT_EQ (d.tracking, 1.54f);
        EXPECT_FLOAT_EQ (d.font.getHeightInPoints(), 11.0f);
        const float w = QuillmoxEditor::spacedWidth (font, c.drawn, 1.54f);
        // The spacing after the last letter counts towards the width, which moves the text left by
        // half of 1.54. With w = 40 and cx = 274 it starts at 274 - 20.77 = 253.23.
        EXPECT_FLOAT_EQ (d.x, c.cx - (w + 1.54f) / 2.0f);
        // The baseline puts ascent and descent evenly about the band's middle. For top 564 and
        // height 14 the middle is 571; an ascent of 10 and a descent of 3 would give 574.5.
        EXPECT_FLOAT_EQ (d.y, c.top + c.height / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f);
    }
}
