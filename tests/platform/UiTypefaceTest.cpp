/*
 * Checks which faces the fonts built from UiTypeface::options resolve to. The tests get their
 * fonts through fontOf, so bold and medium differ only in the flag handed to options. Outside
 * macOS the faces are compared by name, style and pointer, and symbols they have no glyph for must
 * be found in the single fallback family. The width comparison at the end runs on macOS too.
 */
#include "platform/UiTypeface.h"

#include <gtest/gtest.h>

namespace
{
    juce::Font fontOf (bool bold) { return juce::Font (UiTypeface::options (bold).withPointHeight (11.0f)); }

    // ⤓ → ♥ ▸ ▾: the symbols the condensed face lacks.
    juce::StringArray symbols()
    {
        juce::StringArray s;
        // Each string is one code point in three UTF-8 bytes, so s[0] below is the whole symbol.
        for (const char* utf8 : { "\xe2\xa4\x93", "\xe2\x86\x92", "\xe2\x99\xa5", "\xe2\x96\xb8", "\xe2\x96\xbe" })
            s.add (juce::String::fromUTF8 (utf8));
        return s;
    }
}

#if ! JUCE_MAC
TEST (UiTypeface, TheBuiltInCondensedFacesAreUsedWhateverTheSystemHas)
{
    const auto bold = fontOf (true), medium = fontOf (false);
    ASSERT_NE (bold.getTypefacePtr(), nullptr);
    ASSERT_NE (medium.getTypefacePtr(), nullptr);
    EXPECT_EQ (bold.getTypefacePtr()->getName(), "Roboto Condensed");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (medium.getTypefacePtr()->getName(), "Roboto Condensed");
    EXPECT_EQ (medium.getTypefacePtr()->getStyle(), "Medium");
    // Made once and kept: every font shares the same two faces.
    EXPECT_EQ (fontOf (true).getTypefacePtr(), bold.getTypefacePtr());
    EXPECT_EQ (fontOf (false).getTypefacePtr(), medium.getTypefacePtr());
}

TEST (UiTypeface, TheSymbolsTheFaceLacksComeFromTheBuiltInFallbackFamily)
{
    for (const bool bold : { false, true })
    {
        const auto font = fontOf (bold);
        const auto fallbacks = UiTypeface::options (bold).getFallbacks();
        // Must stop the test on failure: front() below needs a non-empty list.
        ASSERT_EQ (fallbacks.size(), 1u);
        for (const auto& s : symbols())
        {
            SCOPED_TRACE (s);
            // Shows that the face itself has no glyph; without this the fallback check below would
            // not prove a gap was filled.
            EXPECT_FALSE (font.getTypefacePtr()->getNominalGlyphForCodepoint (s[0]).has_value());
            const auto chosen = font.findSuitableFontForText (s);
            EXPECT_EQ (chosen.getTypefaceName(), fallbacks.front());
            ASSERT_NE (chosen.getTypefacePtr(), nullptr);
            EXPECT_TRUE (chosen.getTypefacePtr()->getNominalGlyphForCodepoint (s[0]).has_value());
        }
    }
}
#endif

TEST (UiTypeface, TheTwoWeightsDiffer)
{
    const auto text = "CLICK THRU TO RECORD";
    EXPECT_NE (juce::GlyphArrangement::getStringWidth (fontOf (true), text),
               juce::GlyphArrangement::getStringWidth (fontOf (false), text));
}
