/*
 * Checks how the editor builds its interface font and how it measures and draws letter-spaced
 * text. Expected widths are summed from characters measured one at a time. Drawing is checked in
 * two ways: by comparing pixels of off-screen images, and through a SpacedTextProbe that records
 * the text and whole-number origins of drawSpaced calls made during its lifetime. A probe
 * therefore has to exist before the drawing it should see. The helpers at the top supply the
 * measuring, the blank images and the pixel comparisons that the tests share.
 */
#include "editor/PluginEditor.h"
#include "look/SpacedTextProbe.h"

#include <gtest/gtest.h>

namespace
{
    float widthOf (const juce::Font& f, const juce::String& s)
    {
        return juce::GlyphArrangement::getStringWidth (f, s);
    }

    juce::Image blank (int w = 120, int h = 40)
    {
        // Cleared to transparent, so a pixel with non-zero alpha was drawn. The software image
        // type keeps the pixels in ordinary memory, where getPixelAt can read them back.
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        return image;
    }

    juce::Image drawn (const juce::String& text, float x, float y, float tracking = 0.0f)
    {
        auto image = blank();
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        // Bold at 14 points is fixed here; RecordsOnlyWhileItLives compares the recorded font with
        // this same choice.
        QuillmoxEditor::drawSpaced (g, QuillmoxEditor::font (14.0f, true), text, x, y, tracking);
        return image;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // The loops run over the size of the first image only, so both images must have the same
        // size.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    bool anyInk (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;
        return false;
    }
}

TEST (UiFont, NamesItsWeightAndTakesThePointHeight)
{
    for (const float size : { 9.5f, 11.0f, 18.0f, 24.0f })
    {
        const auto bold = QuillmoxEditor::font (size, true);
        const auto medium = QuillmoxEditor::font (size, false);
        EXPECT_FLOAT_EQ (bold.getHeightInPoints(), size);
        EXPECT_FLOAT_EQ (medium.getHeightInPoints(), size);
        EXPECT_EQ (bold.getTypefaceName(), medium.getTypefaceName()) << "one family, two weights";
       #if JUCE_MAC
        EXPECT_EQ (bold.getTypefaceStyle(), "Demi Bold");
       #else
        EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
       #endif
        EXPECT_EQ (medium.getTypefaceStyle(), "Medium");
    }
    // Shows that the weights are really different faces: if both requests ended in the same one,
    // the two widths would be equal.
    EXPECT_GT (widthOf (QuillmoxEditor::font (11, true), "MIX"), widthOf (QuillmoxEditor::font (11, false), "MIX"))
        << "the demi-bold face is the wider one";
}

TEST (SpacedWidth, SumsCharacterWidthsWithTrackingOnlyBetweenThem)
{
    const auto f = QuillmoxEditor::font (11.0f, false);
    // Characters beyond ASCII go through fromUTF8, because juce::String's plain char constructor
    // expects ASCII.
    const float a = widthOf (f, "A"), v = widthOf (f, "V"), e = widthOf (f, juce::String::fromUTF8 ("\xc3\x89"));
    const float arrow = widthOf (f, juce::String::fromUTF8 ("\xe2\xa4\x93"));
    // With a zero width, the sums below would hold even if the character were left out.
    ASSERT_GT (a, 0.0f);
    ASSERT_GT (arrow, 0.0f);

    struct Case { const char* utf8; float tracking; float expected; };
    // The literal for the two-byte character is split before the A on purpose: a hex escape takes
    // as many hex digits as follow, and A is one, so a joined literal would be read as a different
    // escape. With n characters there are n - 1 gaps: the last row has three characters, hence two
    // gaps, 2 * 1.47 = 2.94.
    const Case cases[] = {
        { "", 0.0f, 0.0f },
        { "", 1.54f, 0.0f },
        { "A", 0.0f, a },
        { "A", 5.0f, a },                               // one character: no tracking at all
        { "AV", 0.0f, a + v },                          // never kerned against each other
        { "AV", 1.54f, a + v + 1.54f },
        { "AVA", 2.0f, a + v + a + 4.0f },
        { "\xc3\x89" "A", 1.0f, e + a + 1.0f },         // two bytes, one character
        { "\xe2\xa4\x93 A", 1.47f, arrow + widthOf (f, " ") + a + 2 * 1.47f }, // three bytes, one character
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.utf8);
        EXPECT_NEAR (QuillmoxEditor::spacedWidth (f, juce::String::fromUTF8 (c.utf8), c.tracking), c.expected, 1e-4f);
    }
}

TEST (SpacedWidth, IsNotTheKernedWidthOfTheWholeText)
{
    // The face kerns "AV" when shaped as one string; letter-spaced text must not.
    const auto f = QuillmoxEditor::font (24.0f, true);
    // Guards the next check: with a face that does not kern this pair, a version that shaped the
    // whole string would pass too.
    ASSERT_LT (widthOf (f, "AV"), widthOf (f, "A") + widthOf (f, "V")) << "this face should kern AV";
    EXPECT_FLOAT_EQ (QuillmoxEditor::spacedWidth (f, "AV", 0.0f), widthOf (f, "A") + widthOf (f, "V"));
}

TEST (DrawSpaced, StartsEachCharacterOnAWholeUnitRoundingHalvesToEven)
{
    struct Case { float x; int left; };
    // Halves go to the even neighbour: 10.5 gives 10, 11.5 gives 12, and -1.5 gives -2. Rounding
    // halves up would give 11 for the first and -1 for the last. The values just beside a half,
    // 10.49 and 10.51, go to the nearest whole number as usual.
    const Case cases[] = { { 10.5f, 10 }, { 11.5f, 12 }, { 10.49f, 10 }, { 10.51f, 11 }, { -0.5f, 0 }, { -1.5f, -2 }, { 3.0f, 3 } };

    const auto f = QuillmoxEditor::font (11.0f, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        // A fresh probe for each case, made before the drawing, so exactly one record is expected
        // below.
        SpacedTextProbe probe;
        auto image = blank();
        juce::Graphics g (image);
        // The baseline of 20.5 is a half as well, and has to become 20.
        QuillmoxEditor::drawSpaced (g, f, "CUT", c.x, 20.5f, 1.54f);

        ASSERT_EQ (probe.drawn().size(), 1u);
        const auto& d = probe.drawn().front();
        EXPECT_EQ (d.text, "CUT");
        ASSERT_EQ (d.origins.size(), 3u);
        EXPECT_EQ (d.origins[0], juce::Point<int> (c.left, 20)) << "the baseline rounds the same way";
        // Every later character from the unrounded running position.
        EXPECT_EQ (d.origins[1].x, juce::roundToInt (c.x + widthOf (f, "C") + 1.54f));
        // Two advances and two gaps are added before rounding once. Rounding at each character and
        // going on from there would let the errors add up, and the spacing would drift along the
        // word.
        EXPECT_EQ (d.origins[2].x, juce::roundToInt (c.x + widthOf (f, "C") + widthOf (f, "U") + 2 * 1.54f));
    }
}

TEST (DrawSpaced, PixelsLandWhereTheRoundedPositionSays)
{
    EXPECT_TRUE (samePixels (drawn ("I", 10.5f, 30.0f), drawn ("I", 10.0f, 30.0f)));
    EXPECT_TRUE (samePixels (drawn ("I", 11.5f, 30.0f), drawn ("I", 12.0f, 30.0f)));
    // The counter-check: a shift of one pixel is visible to samePixels, so the equalities above
    // mean something.
    EXPECT_FALSE (samePixels (drawn ("I", 11.5f, 30.0f), drawn ("I", 11.0f, 30.0f)));
    // With tracking and two characters, the baseline is still rounded to the even 30.
    EXPECT_TRUE (samePixels (drawn ("HI", 10.0f, 30.5f, 2.0f), drawn ("HI", 10.0f, 30.0f, 2.0f)));
}

TEST (DrawSpaced, DrawsExactlyWhatOneTextCallPerCharacterWould)
{
    // The plain way: each character measured alone and drawn with its own text call.
    const auto reference = [] (juce::Graphics& g, const juce::Font& f, const juce::String& text, float x, float y, float t)
    {
        // The reference sets the font itself but takes the colour from the caller, as drawSpaced
        // does.
        g.setFont (f);
        // Iterating over a juce::String yields code points, so a character of several bytes is one
        // step.
        for (const auto c : text)
        {
            const auto s = juce::String::charToString (c);
            g.drawSingleLineText (s, juce::roundToInt (x), juce::roundToInt (y), juce::Justification::left);
            // Only the drawing position is rounded; x keeps its fraction for the next character.
            // The gap added after the last character has no effect, since x is not used again.
            x += juce::GlyphArrangement::getStringWidth (f, s) + t;
        }
    };

    struct Case { const char* utf8; float size; bool bold; float x, tracking; };
    // The rows mix sizes, weights, repeated spaces, multi-byte characters, fractional starts and
    // zero tracking. The start 20.5 is a half, so it also depends on the rounding rule.
    const Case cases[] = {
        { "CLICK THE DICE TO ROLL  \xc2\xb7  CHAOS 30 %", 10.5f, true, 3.25f, 2.1f },
        { "\xe2\xa4\x93 DRAG WAV", 10.5f, false, 20.5f, 1.47f },
        { "\xe2\x99\xa5 Donate \xe2\x86\x92 \xe2\x96\xb8\xe2\x96\xbe", 12.5f, true, 7.7f, 0.0f },
        { "QUILLMOX", 22.0f, true, 11.5f, 7.04f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.utf8);
        const auto text = juce::String::fromUTF8 (c.utf8);
        const auto f = QuillmoxEditor::font (c.size, c.bold);
        // Wider than the default blank image, to give the longer texts room.
        auto expected = blank (320, 40), actual = blank (320, 40);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colours::black);
            reference (g, f, text, c.x, 28.5f, c.tracking);
        }
        {
            juce::Graphics g (actual);
            g.setColour (juce::Colours::black);
            QuillmoxEditor::drawSpaced (g, f, text, c.x, 28.5f, c.tracking);
            // Again: a second drawing of the same text is no different.
            QuillmoxEditor::drawSpaced (g, f, text, c.x, 28.5f, c.tracking);
            // The reference is drawn a second time too, because partly transparent edge pixels get
            // darker when painted over. Comparing two passes with one would fail at those edges.
            juce::Graphics g2 (expected);
            g2.setColour (juce::Colours::black);
            reference (g2, f, text, c.x, 28.5f, c.tracking);
        }
        // Two blank images would also be equal, so make sure something was drawn.
        EXPECT_TRUE (anyInk (actual));
        EXPECT_TRUE (samePixels (actual, expected));
    }
}

TEST (DrawSpaced, AnEmptyTextDrawsNothing)
{
    SpacedTextProbe probe;
    const auto image = drawn ("", 10.0f, 30.0f);
    EXPECT_FALSE (anyInk (image));
    // The call is still recorded, as one entry without origins; callers of the probe must not
    // assume that an entry has a first character.
    ASSERT_EQ (probe.drawn().size(), 1u);
    EXPECT_TRUE (probe.drawn().front().origins.empty());
}

TEST (DrawSpaced, DrawsOneCharacterPerCodePoint)
{
    SpacedTextProbe probe;
    const auto text = juce::String::fromUTF8 ("\xe2\xa4\x93 DRAG");
    drawn (text, 5.0f, 30.0f, 1.47f);
    ASSERT_EQ (probe.drawn().size(), 1u);
    // One three-byte character, a space and four letters make six origins, although the text is
    // eight bytes long.
    EXPECT_EQ (probe.drawn().front().origins.size(), 6u);
    EXPECT_EQ (probe.texts(), juce::StringArray (text));
}

TEST (DrawSpaced, DrawsWhatSpacedWidthMeasures)
{
    // The ink of "MIX" spans the measured width (allowing for the glyphs' side bearings).
    const auto f = QuillmoxEditor::font (22.0f, true);
    const float tracking = 3.08f;
    auto image = blank (200, 40);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        QuillmoxEditor::drawSpaced (g, f, "MIX", 20.0f, 30.0f, tracking);
    }
    // Start values outside the image on the opposite sides, so the first inked pixel replaces
    // both. If nothing were drawn, left would stay at 200 and fail the check below. The alpha
    // threshold in the loop skips faint edge pixels that would widen the span.
    int left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0x40)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }
    const float measured = QuillmoxEditor::spacedWidth (f, "MIX", tracking);
    EXPECT_NEAR (left, 20, 3);
    // Both ends are inclusive pixel columns, so the span is right + 1 - left: columns 20 to 22 are
    // three wide.
    EXPECT_NEAR (right + 1 - left, measured, 4.0f);
    // Three characters have two gaps, 6.16 in total here. The half unit of slack allows for small
    // differences between measuring the word whole and in parts.
    EXPECT_GT (measured, widthOf (f, "MIX") + 2 * tracking - 0.5f);
}

TEST (SpacedTextProbe, RecordsOnlyWhileItLives)
{
    {
        SpacedTextProbe probe;
        drawn ("ONE", 1, 20);
        drawn ("TWO", 1, 20);
        EXPECT_EQ (probe.texts(), juce::StringArray ("ONE", "TWO"));
        // An assertion rather than an expectation, because the next line dereferences the result.
        ASSERT_NE (probe.find ("TWO"), nullptr);
        EXPECT_EQ (probe.find ("TWO")->font.getTypefaceStyle(), QuillmoxEditor::font (14, true).getTypefaceStyle());
        EXPECT_EQ (probe.find ("THREE"), nullptr);
    }
    // Drawn between the two probes' lifetimes: the first is already destroyed and the second does
    // not exist yet, so neither may report it.
    drawn ("UNSEEN", 1, 20);
    SpacedTextProbe later;
    EXPECT_TRUE (later.drawn().empty());
}
