/*
 * Measures and draws one line of text in which two system names each follow their logo. drawLine
 * starts half of lineWidth to the left of centreX and then steps through the same pieces in the
 * same order, so a piece or gap changed in one must be changed in the other or the line goes off
 * centre.
 */
#include "look/OsLogos.h"

namespace
{
    // With an ascent of 20 the logo is 18 high and the gap after it 7.2.
    constexpr float logoOfAscent = 0.9f, gapOfLogo = 0.4f;

    // A plain apple of our own drawing: the body with its dimple at the top, and a leaf.
    const char* const applePath =
        "M12 7.5 C9.5 5.8 4 6.2 3 11.5 C2.2 16 5 23.5 8.5 23.8 C10 24 10.8 23.2 12 23.2 "
        "C13.2 23.2 14 24 15.5 23.8 C19 23.5 21.8 16 21 11.5 C20 6.2 14.5 5.8 12 7.5 Z "
        "M12.3 6.2 C12.3 3.5 14.2 1.2 17 0.5 C17.2 3.3 15.3 5.6 12.3 6.2 Z";

    const char* const windowsPath =
        "M0 0 H11.377 V11.372 H0 Z M12.623 0 H24 V11.372 H12.623 Z "
        "M0 12.623 H11.377 V24 H0 Z M12.623 12.623 H24 V24 H12.623 Z";

    // The middle dot is two bytes in UTF-8, so the string has to be decoded as such.
    juce::String separator() { return juce::String::fromUTF8 (" \xc2\xb7 "); }

    float widthOf (const juce::Font& font, const juce::String& text)
    {
        return juce::GlyphArrangement::getStringWidth (font, text);
    }

    // The logo scaled into an L x L box at x whose bottom is the baseline, centred across it.
    void fillLogo (juce::Graphics& g, const juce::Path& logo, float x, float baseline, float size)
    {
        const juce::Rectangle<float> box (x, baseline - size, size, size);
        g.fillPath (logo, logo.getTransformToScaleToFit (box, true, juce::Justification::centredBottom));
    }
}

const juce::Path& oslogos::apple()
{
    // Parsed on the first call only; the returned reference stays valid for later paints.
    static const juce::Path path = juce::Drawable::parseSVGPath (applePath);
    return path;
}

const juce::Path& oslogos::windows()
{
    static const juce::Path path = juce::Drawable::parseSVGPath (windowsPath);
    return path;
}

float oslogos::logoSize (const juce::Font& font)
{
    return logoOfAscent * font.getAscent();
}

float oslogos::lineWidth (const juce::Font& font, const juce::String& text)
{
    const float l = logoSize (font), gap = gapOfLogo * l;
    // No gap is added between text and the first logo, so any space there must come from text
    // itself.
    return widthOf (font, text) + l + gap + widthOf (font, "Mac") + widthOf (font, separator()) + l + gap
         + widthOf (font, "Windows");
}

void oslogos::drawLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX, float baseline)
{
    const float l = logoSize (font), gap = gapOfLogo * l;
    float x = centreX - lineWidth (font, text) / 2.0f;
    // Text is placed at whole units, while x stays unrounded between the pieces so that rounding
    // errors don't add up along the line.
    const int y = juce::roundToInt (baseline);

    g.setFont (font);
    g.drawSingleLineText (text, juce::roundToInt (x), y);
    x += widthOf (font, text);

    fillLogo (g, apple(), x, baseline, l);
    x += l + gap;
    g.drawSingleLineText ("Mac", juce::roundToInt (x), y);
    x += widthOf (font, "Mac");
    g.drawSingleLineText (separator(), juce::roundToInt (x), y);
    x += widthOf (font, separator());

    fillLogo (g, windows(), x, baseline, l);
    g.drawSingleLineText ("Windows", juce::roundToInt (x + l + gap), y);
}
