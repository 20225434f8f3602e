/*
 * Turns a Shuffler's step pattern into one line of text and back. write joins the step count and
 * seven lists with bars; restore splits the text the same way, checks the count and stores the
 * values it can read, clamped or masked, one at a time into the Shuffler's fields. It does not
 * clear anything first, so a step the text leaves out keeps the value it had. Both directions must
 * agree on the order of the sections, because they are found by position alone.
 */
#include "dice/PatternCodec.h"

#include "dice/Shuffler.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using Piece = std::u32string_view;

    // One element per character, so pieces can be plain views with direct indexing. The views
    // point into this string, which must outlive them.
    std::u32string toChars (const juce::String& text)
    {
        std::u32string chars;
        chars.reserve ((size_t) text.length());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.push_back ((char32_t) p.getAndAdvance());
        return chars;
    }

    // Every piece between separators, empty ones included; none for an empty text.
    std::vector<Piece> split (Piece text, char32_t separator)
    {
        // "1,,2" gives "1", "" and "2", and a trailing separator gives a last empty piece, so
        // positions are preserved.
        std::vector<Piece> pieces;
        if (text.empty())
            return pieces;
        size_t from = 0;
        for (;;)
        {
            const size_t at = text.find (separator, from);
            if (at == Piece::npos)
            {
                pieces.push_back (text.substr (from));
                return pieces;
            }
            pieces.push_back (text.substr (from, at - from));
            from = at + 1;
        }
    }

    // A decimal integer prefix: white space, an optional sign, digits up to the first
    // other character; no digits read as 0. A value beyond int is no number at all,
    // rather than one wrapped round.
    std::optional<int> number (Piece text)
    {
        size_t i = 0;
        while (i < text.size() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) text[i]))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == U'-' || text[i] == U'+'))
            negative = text[i++] == U'-';

        long long value = 0;
        for (; i < text.size() && text[i] >= U'0' && text[i] <= U'9'; ++i)
        {
            // Checked after every digit, so value cannot overflow however long the text is. The
            // limit is one above the largest int to let -2147483648 through; the same digits
            // without the minus are refused below.
            value = value * 10 + (text[i] - U'0');
            if (value > 2147483648LL)
                return std::nullopt;
        }
        if (negative)
            value = -value;
        if (value > 2147483647LL)
            return std::nullopt;
        return (int) value;
    }

    // A section the text does not have reads as empty, so texts with fewer sections are still
    // accepted.
    Piece section (const std::vector<Piece>& sections, size_t i)
    {
        return i < sections.size() ? sections[i] : Piece {};
    }

    // A negative index becomes a huge unsigned value, so one comparison checks both ends.
    bool isIndex (int i) { return (unsigned) i <= 255u; }

    template <typename Fn>
    void pairs (Piece text, Fn&& f)
    {
        for (const auto piece : split (text, U','))
        {
            // Pieces without a colon, or with a number too large for int, are skipped and the rest
            // still count. Since number stops at the first other character, "3:5:7" gives index 3
            // and value 5.
            const size_t colon = piece.find (U':');
            if (colon == Piece::npos)
                continue;
            const auto index = number (piece.substr (0, colon));
            const auto value = number (piece.substr (colon + 1));
            if (index && value)
                f (*index, *value);
        }
    }
}

juce::String PatternCodec::write (const Shuffler& s)
{
    const int n = std::clamp (s.steps.load(), 0, Shuffler::maxSteps);

    juce::StringArray sources, locked, muted, words, pitch, db, masks;
    // Steps at zero are left out of every list but the sources, which are found by position. Four
    // steps with sources 0, 2, 1, 3 and step 1 locked give "4|0,2,1,3|1|||||".
    for (int i = 0; i < n; ++i)
    {
        sources.add (juce::String (s.pattern[0][i].load()));
        if (s.locked[i].load() != 0)
            locked.add (juce::String (i));
        if (s.muted[i].load() != 0)
            muted.add (juce::String (i));
        if (const int w = s.stepFx[i].load(); w != 0)
            words.add (juce::String (i) + ":" + juce::String (w));
        if (const int p = s.slicePitch[i].load(); p != 0)
            pitch.add (juce::String (i) + ":" + juce::String (p));
        if (const int d = s.sliceDb[i].load(); d != 0)
            db.add (juce::String (i) + ":" + juce::String (d));
        const int never = s.sliceNever[i].load(), always = s.sliceAlways[i].load();
        if (never != 0 || always != 0)
            masks.add (juce::String (i) + ":" + juce::String (never) + ":" + juce::String (always));
    }

    juce::String text (n);
    for (const auto* list : { &sources, &locked, &muted, &words, &pitch, &db, &masks })
        text << "|" << list->joinIntoString (",");
    return text;
}

// Empty text gives 0, not an empty optional; only a value outside int gives that.
std::optional<int> PatternCodec::readNumber (const juce::String& text)
{
    const auto chars = toChars (text);
    return number (Piece (chars));
}

void PatternCodec::forEachPair (const juce::String& text, const std::function<void (int, int)>& f)
{
    const auto chars = toChars (text);
    pairs (Piece (chars), [&] (int index, int value) { f (index, value); });
}

// The checks on the text and its step count all come before the first store, so a return of false
// leaves s as it was. After that, unreadable entries are skipped and the result is still true.
bool PatternCodec::restore (const juce::String& text, int steps, Shuffler& s)
{
    if (text.isEmpty())
        return false;

    const auto chars = toChars (text);
    const auto sections = split (Piece (chars), U'|');
    if (sections.size() < 2)
        return false;
    const auto count = number (sections[0]);
    if (! count || *count != steps)
        return false;

    pairs (section (sections, 5), [&s] (int i, int v) {
        if (isIndex (i))
            s.slicePitch[i].exchange (std::clamp (v, -12, 12));
    });
    pairs (section (sections, 6), [&s] (int i, int v) {
        if (isIndex (i))
            s.sliceDb[i].exchange (std::clamp (v, -24, 12));
    });

    // Each entry is index, never mask and an optional always mask, which counts as 0 when absent.
    for (const auto entry : split (section (sections, 7), U','))
    {
        const auto parts = split (entry, U':');
        if (parts.size() < 2)
            continue;
        const auto i = number (parts[0]);
        const auto never = number (parts[1]);
        const auto always = parts.size() >= 3 ? number (parts[2]) : std::optional<int> (0);
        if (! i || ! never || ! always || ! isIndex (*i))
            continue;
        s.sliceNever[*i].exchange (*never & 0x1ff);
        // A family in both masks stays only in never: with never 3 and always 6, always is stored
        // as 4.
        s.sliceAlways[*i].exchange (parts.size() >= 3 ? (~*never & *always & 0x1ff) : 0);
    }

    // Entry j belongs to step j, so an unreadable one leaves its own step alone without shifting
    // the others. Values are held to existing steps: with 16 steps, 40 becomes 15.
    const auto sources = split (section (sections, 1), U',');
    for (int j = 0; j < steps && j < (int) sources.size() && j <= 255; ++j)
        if (const auto v = number (sources[(size_t) j]))
            s.pattern[0][j].exchange (std::clamp (*v, 0, std::max (0, steps - 1)));

    // The empty check matters because number reads empty text as 0, which would lock step 0.
    for (const auto entry : split (section (sections, 2), U','))
        if (! entry.empty())
            if (const auto v = number (entry); v && isIndex (*v))
                s.locked[*v].exchange (1);

    for (const auto entry : split (section (sections, 3), U','))
        if (! entry.empty())
            if (const auto v = number (entry); v && isIndex (*v))
                s.muted[*v].exchange (1);

    // The mask keeps the low 22 bits, so a negative value is stored as a non-negative word.
    pairs (section (sections, 4), [&s] (int i, int v) {
        if (isIndex (i))
            s.stepFx[i].exchange (v & 0x3fffff);
    });

    return true;
}
