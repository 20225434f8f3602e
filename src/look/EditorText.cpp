// The interface font and letter-spaced text, shared by both editions' editors, the
// looks and the cards.
#include "editor/PluginEditor.h"

#include "look/SpacedTextProbe.h"
#include "platform/UiTypeface.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
    // One character laid out alone by the framework, as drawing it with its own text
    // call would lay it out: its width (the string width of the framework, so a
    // character the face lacks is measured in the face that draws it) and its glyphs
    // with their origin at the character's left end of the baseline.
    struct Laid
    {
        float width = 0.0f;
        std::vector<juce::PositionedGlyph> glyphs;
    };

    Laid layOut (const juce::Font& font, juce::juce_wchar c)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
        Laid laid;
        laid.width = arrangement.getBoundingBox (0, -1, true).getWidth();
        for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
            laid.glyphs.push_back (arrangement.getGlyph (i));
        return laid;
    }

    // Laying out one character costs the framework some 10 microseconds (shaping,
    // locale look-ups), which a caption pays twice per character at every paint. The
    // layout depends only on the font and the character, so each is made once.
    class Layouts
    {
    public:
        // Calls use (laid) for each character of text in order, under the lock.
        template <typename Use>
        void forEach (const juce::Font& font, const juce::String& text, Use&& use)
        {
            const std::lock_guard<std::mutex> guard (lock);
            auto& chars = charsOf (font);
            for (const auto c : text)
            {
                auto found = chars.find (c);
                if (found == chars.end())
                    found = chars.emplace (c, layOut (font, c)).first;
                use (found->second);
            }
        }

    private:
        using Chars = std::unordered_map<juce::juce_wchar, Laid>;

        Chars& charsOf (const juce::Font& font)
        {
            for (auto& f : fonts)
                if (f.font == font)
                    return f.chars;

            // A handful of sizes and weights are in use; far more means fonts made on
            // the fly, and starting again keeps the memory bounded.
            if (fonts.size() >= maxFonts)
                fonts.clear();
            fonts.push_back ({ font, {} });
            return fonts.back().chars;
        }

        static constexpr size_t maxFonts = 64;

        struct FontLayouts
        {
            juce::Font font;
            Chars chars;
        };

        std::mutex lock;
        std::vector<FontLayouts> fonts;
    };

    Layouts& layouts()
    {
        static Layouts l;
        return l;
    }
}

juce::Font QuillmoxEditor::font (float size, bool bold)
{
    return juce::Font (UiTypeface::options (bold).withPointHeight (size));
}

float QuillmoxEditor::spacedWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    if (text.isEmpty())
        return 0.0f;

    float width = 0.0f;
    layouts().forEach (font, text, [&] (const Laid& laid) { width += laid.width + tracking; });
    return width - tracking;
}

void QuillmoxEditor::drawSpaced (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                                 float x, float y, float tracking)
{
    g.setFont (font);

    const bool probing = SpacedTextProbe::active();
    SpacedTextProbe::Drawn drawn;
    if (probing)
        drawn = { text, x, y, tracking, font, {} };

    // Each character starts on a whole unit: roundToInt rounds halves to even, so 10.5
    // starts at 10 and 11.5 at 12. The next one starts its width plus tracking further
    // on, from the unrounded position; characters are never kerned against each other.
    const int baseline = juce::roundToInt (y);
    juce::GlyphArrangement placed;
    layouts().forEach (font, text, [&] (const Laid& laid)
    {
        const int left = juce::roundToInt (x);
        for (auto glyph : laid.glyphs)
        {
            glyph.moveBy ((float) left, (float) baseline);
            placed.addGlyph (glyph);
        }
        if (probing)
            drawn.origins.push_back ({ left, baseline });
        x += laid.width + tracking;
    });
    placed.draw (g);

    if (probing)
        SpacedTextProbe::record (std::move (drawn));
}
