// The version line with the system logos: its width and its centring.
#include "look/OsLogos.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

TEST (OsLogos, TheLineIsAsWideAsItsPartsAndCentredOnTheGivenX)
{
    for (const float size : { 12.0f, 12.5f, 24.0f })
    {
        SCOPED_TRACE (size);
        const auto font = QuillmoxEditor::font (size, false);
        const auto text = juce::String::fromUTF8 ("Version 1.0.0 \xc2\xb7 ");
        const float l = 0.9f * font.getAscent();
        // Each logo counts for 1.4 times its size, the logo itself and 0.4 of it as space. With an
        // ascent of 10 the logo is 9 and takes up 12.6.
        const float parts = juce::GlyphArrangement::getStringWidth (font, text) + juce::GlyphArrangement::getStringWidth (font, "Mac")
                          + juce::GlyphArrangement::getStringWidth (font, juce::String::fromUTF8 (" \xc2\xb7 "))
                          + juce::GlyphArrangement::getStringWidth (font, "Windows") + 2.0f * 1.4f * l;
        EXPECT_NEAR (oslogos::logoSize (font), l, 1.0e-4f);
        EXPECT_NEAR (oslogos::lineWidth (font, text), parts, 1.0e-3f);

        const int w = 600, h = 80;
        // The centre is deliberately not the image's own middle of 300: a line centred in the
        // image would be 10 pixels off, more than the largest tolerance of 4.4.
        const float cx = 290.0f, baseline = 50.0f;
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            oslogos::drawLine (g, font, text, cx, baseline);
        }
        // These start values leave right below left when no pixel is inked, so the assertion after
        // the scan stops the test before any width is worked out from them.
        int left = w, right = -1, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0x40)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    bottom = juce::jmax (bottom, y);
                }
        ASSERT_GE (right, left);
        // Ink starts and ends a little inside the advance widths of the first and last letters.
        EXPECT_NEAR ((left + right + 1) / 2.0f, cx, 2.0f + size * 0.1f);
        // The last inked pixel counts in full: ink from 100 to 199 is 100 wide and centred on 150.
        EXPECT_NEAR ((float) (right + 1 - left), parts, 2.0f + size * 0.2f);
        // Allows the letters their descent below the baseline, but no logo or letter may hang
        // lower.
        EXPECT_LE (bottom, (int) baseline + (int) font.getDescent() + 1);
    }

    // Both logos rest in their 24-unit box.
    EXPECT_NEAR (oslogos::windows().getBounds().getWidth(), 24.0f, 1.0e-3f);
    EXPECT_NEAR (oslogos::windows().getBounds().getHeight(), 24.0f, 1.0e-3f);
    EXPECT_NEAR (oslogos::apple().getBounds().getHeight(), 24.0f, 0.5f);
}
