#include "platform/UiTypeface.h"

#if ! JUCE_MAC
 #include "UiFontData.h"
#endif

#if JUCE_MAC

juce::FontOptions UiTypeface::options (bool bold)
{
    return juce::FontOptions {}
        .withName ("Avenir Next Condensed")
        .withStyle (bold ? "Demi Bold" : "Medium");
}

#else

namespace
{
    juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    // Held for the whole process: the framework finds a face made from memory by its
    // family name (as the fallback lookups do) only while someone owns it.
    struct EmbeddedFaces
    {
        EmbeddedFaces()
        {
            // A font asking the fallback family for a style it lacks ("Medium") takes the
            // most recently registered face of that family, so the plain one comes last.
            symbolsBold = load (UiFontData::DejaVuSerifBold_ttf, UiFontData::DejaVuSerifBold_ttfSize);
            symbols = load (UiFontData::DejaVuSerif_ttf, UiFontData::DejaVuSerif_ttfSize);
            demiBold = load (UiFontData::RobotoCondensedBold_ttf, UiFontData::RobotoCondensedBold_ttfSize);
            medium = load (UiFontData::RobotoCondensedMedium_ttf, UiFontData::RobotoCondensedMedium_ttfSize);
        }

        juce::Typeface::Ptr symbolsBold, symbols, demiBold, medium;
    };

    const EmbeddedFaces& faces()
    {
        static const EmbeddedFaces f;
        return f;
    }
}

juce::FontOptions UiTypeface::options (bool bold)
{
    const auto& f = faces();
    const auto& face = bold ? f.demiBold : f.medium;
    if (face == nullptr) // the framework could not read the built-in data: ask the system
        return juce::FontOptions {}.withName ("Roboto Condensed").withStyle (bold ? "Bold" : "Medium");

    auto o = juce::FontOptions {}.withTypeface (face);
    if (f.symbols != nullptr)
        o = o.withFallbacks ({ f.symbols->getName() });
    return o;
}

#endif
