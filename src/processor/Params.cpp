/*
 * Turns typed text into parameter values and values into display text. Each parser ends in
 * parseNumber, which gives nullopt for text it can't read as one number and otherwise a clamped
 * float; parseTrim and parseSemis first put an ASCII minus in place of the Unicode one. The
 * formatters treat NaN as zero and round before they choose sign and decimals, so a value that
 * rounds to zero shows no sign. Nothing here keeps state between calls.
 */
#include "processor/Params.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
    // Halves go to the even neighbour, whatever rounding mode the host left set.
    double roundHalfEven (double v)
    {
        const double down = std::floor (v);
        const double diff = v - down;
        if (diff < 0.5) return down;
        if (diff > 0.5) return down + 1.0;
        // An exact half: 2.5 has down = 2, even, and gives 2; 3.5 has down = 3 and gives 4; -2.5
        // has down = -3 and gives -2.
        return std::fmod (down, 2.0) == 0.0 ? down : down + 1.0;
    }

    // An integer text for a rounded value; keeps far-out values from overflowing an int.
    juce::String wholeNumber (double rounded)
    {
        if (rounded == 0.0)
            return "0"; // also turns -0 into 0
        return juce::String ((juce::int64) juce::jlimit (-1.0e15, 1.0e15, rounded));
    }

    juce::String withUnicodeMinusReplaced (const juce::String& text)
    {
        // parseNumber drops characters it doesn't know, so a U+2212 left in place would vanish and
        // turn minus 6 into plus 6.
        return text.replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-");
    }
}

namespace Params
{
    std::optional<float> parseNumber (const juce::String& text, float lo, float hi)
    {
        const auto cleaned = text.trim().replaceCharacter (',', '.').retainCharacters ("0123456789.-");

        if (! cleaned.containsAnyOf ("0123456789"))
            return std::nullopt;
        if (cleaned.indexOfChar ('.') != cleaned.lastIndexOfChar ('.'))
            return std::nullopt;
        // A minus may only come first, so "5-3" is refused; -1 (none found) and 0 both pass.
        if (cleaned.lastIndexOfChar ('-') > 0)
            return std::nullopt;

        // from_chars ignores the C locale, so a host running with a decimal comma reads the same.
        const std::string s = cleaned.toStdString();
        double v = 0.0;
        const auto [end, ec] = std::from_chars (s.data(), s.data() + s.size(), v);

        if (ec == std::errc::result_out_of_range)
        {
            // Too large is no value; too small to represent is zero.
            const auto point = s.find ('.');
            // Without a point, substr takes the whole string. A nonzero digit here means overflow;
            // otherwise the value was a tiny fraction.
            const auto whole = s.substr (0, point);
            if (whole.find_first_of ("123456789") != std::string::npos)
                return std::nullopt;
            v = 0.0;
        }
        else if (ec != std::errc() || end != s.data() + s.size())
        {
            return std::nullopt;
        }

        if (! std::isfinite (v))
            return std::nullopt;

        // Clamped while still a double, so a huge number never reaches the float conversion.
        return (float) juce::jlimit ((double) lo, (double) hi, v);
    }

    std::optional<float> parseChaos (const juce::String& text) { return parseNumber (text, 0.0f, 100.0f); }
    std::optional<float> parseSwing (const juce::String& text) { return parseNumber (text, 50.0f, 75.0f); }

    std::optional<float> parseTrim (const juce::String& text)
    {
        const auto s = text.trim().toLowerCase();
        // These words hold no digits and parseNumber would refuse them; -24.5 is the bottom of the
        // range, which formatTrim shows as OFF.
        if (s == "off" || s == "mute" || s.contains ("inf"))
            return -24.5f;
        return parseNumber (withUnicodeMinusReplaced (text), -24.5f, 12.0f);
    }

    std::optional<float> parseSemis (const juce::String& text)
    {
        const auto v = parseNumber (withUnicodeMinusReplaced (text), -12.0f, 12.0f);
        if (! v)
            return std::nullopt;
        // Kept to hundredths of a semitone: 1.234 becomes 123.4, then 123, then 1.23.
        return (float) (roundHalfEven ((double) *v * 100.0) / 100.0);
    }

    juce::String formatTrim (float dB)
    {
        if (std::isnan (dB))
            dB = 0.0f;
        // -24.25 is where rounding to half dB steps would reach -24.5.
        if (dB <= -24.25f)
            return "OFF";

        // Half dB steps: 3.3 doubles to 6.6, rounds to 7 and gives 3.5. The cap keeps infinity
        // finite.
        const double r = std::round (2.0 * juce::jmin ((double) dB, 1.0e6)) / 2.0;
        const double c = std::abs (r);
        if (c < 0.25)
            return "0 dB";

        const auto number = std::abs (c - std::round (c)) > 0.1 ? juce::String (c, 1) : wholeNumber (c);
        return (r > 0.0 ? "+" : "-") + number + " dB";
    }

    juce::String formatSemis (float semitones)
    {
        if (std::isnan (semitones))
            semitones = 0.0f;

        // Works in whole hundredths: 1.5 gives 150 and shows "+1.50 st", while 12 gives 1200 and
        // shows "+12 st".
        const double a = roundHalfEven (juce::jlimit (-1.0e12, 1.0e12, (double) semitones * 100.0));
        if (a == 0.0)
            return "0 st";

        const double m = std::abs (a);
        const auto number = std::fmod (m, 100.0) != 0.0 ? juce::String (m / 100.0, 2) : wholeNumber (m / 100.0);
        return (a > 0.0 ? "+" : "-") + number + " st";
    }

    juce::String formatPercent (float value)
    {
        return wholeNumber (roundHalfEven (std::isnan (value) ? 0.0 : (double) value)) + "%";
    }

    juce::String formatMillis (float value)
    {
        return wholeNumber (roundHalfEven (std::isnan (value) ? 0.0 : (double) value)) + " ms";
    }
}
