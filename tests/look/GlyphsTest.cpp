#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
    // Every character the interface's texts use: captions and buttons in capitals, the
    // About and card texts in mixed case, numbers and the marks between them.
    juce::StringArray interfaceCharacters()
    {
        juce::StringArray all;
        for (juce::juce_wchar c = 'A'; c <= 'Z'; ++c) all.add (juce::String::charToString (c));
        for (juce::juce_wchar c = 'a'; c <= 'z'; ++c) all.add (juce::String::charToString (c));
        for (juce::juce_wchar c = '0'; c <= '9'; ++c) all.add (juce::String::charToString (c));
        for (const char* p : { "%", "/", ".", ",", "-", "+", ":", "'", "(", ")", "!", "?", "&", "@", "\"" })
            all.add (p);
        // ⤓ → ♥ ▸ ▾, the middle dot, the ellipsis, the times and minus signs.
        for (const char* utf8 : { "\xe2\xa4\x93", "\xe2\x86\x92", "\xe2\x99\xa5", "\xe2\x96\xb8", "\xe2\x96\xbe",
                                  "\xc2\xb7", "\xe2\x80\xa6", "\xc3\x97", "\xe2\x88\x92" })
            all.add (juce::String::fromUTF8 (utf8));
        return all;
    }

    int inkedPixels (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0x40 ? 1 : 0;
        return n;
    }
}

TEST (Glyphs, EveryCharacterTheInterfaceUsesHasAGlyphAndDrawsInk)
{
    for (const bool bold : { false, true })
    {
        // The smallest size in use, where a missing or empty glyph would go unnoticed first.
        const auto font = QuillmoxEditor::font (9.0f, bold);
        for (const auto& s : interfaceCharacters())
        {
            SCOPED_TRACE ((bold ? "demi-bold " : "medium ") + s);
            const auto c = s[0];

            // A face that really has it, not a missing-glyph box.
            const auto face = font.findSuitableFontForText (s).getTypefacePtr();
            ASSERT_NE (face, nullptr);
            EXPECT_TRUE (face->getNominalGlyphForCodepoint (c).has_value()) << "drawn by " << face->getName();

            juce::Image image (juce::Image::ARGB, 24, 24, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                g.setColour (juce::Colours::black);
                QuillmoxEditor::drawSpaced (g, font, s, 4.0f, 17.0f, 0.0f);
            }
            EXPECT_GE (inkedPixels (image), 2);
            EXPECT_GT (QuillmoxEditor::spacedWidth (font, s, 0.0f), 1.0f);
        }
    }
}
