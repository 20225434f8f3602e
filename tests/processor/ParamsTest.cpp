/*
 * Checks how typed text becomes a parameter value and how a value becomes the text shown for it.
 * Each row of the first table names a parse function, a text and the value wanted; each row of the
 * second a format function, a value and the text wanted. One test body per table runs its rows. A
 * last test repeats one reading and one writing under a decimal-comma locale, which it sets for
 * the whole process and then puts back.
 */
#include "processor/Params.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <optional>

namespace
{
    // Made from the code point U+2212, so the compiler's reading of non-ASCII source text plays no
    // part.
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

    struct ParseCase
    {
        const char* name;
        std::function<std::optional<float> (const juce::String&)> parse;
        juce::String text;
        // An empty optional means the text holds no value, which is not the same as 0: "-" gives
        // none, "-150" gives 0.
        std::optional<float> expected;
    };

    auto number0to100 = [] (const juce::String& t) { return Params::parseNumber (t, 0.0f, 100.0f); };
    auto numberWide = [] (const juce::String& t) { return Params::parseNumber (t, -1000.0f, 1000.0f); };

    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
    // ParseCase.
    void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }
}

class ParseText : public testing::TestWithParam<ParseCase> {};

TEST_P (ParseText, ReadsTypedTextAsTheParameterExpects)
{
    const auto& c = GetParam();
    const auto got = c.parse (c.text);
    // Stops when only one side has a value, since reading an empty optional below would be
    // undefined.
    ASSERT_EQ (got.has_value(), c.expected.has_value()) << c.text;
    if (c.expected)
    {
        EXPECT_FLOAT_EQ (*got, *c.expected) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P (Params, ParseText, testing::Values (
    ParseCase { "comma", number0to100, "12,5", 12.5f },
    ParseCase { "spaces and percent", number0to100, "  75 %  ", 75.0f },
    ParseCase { "plus and unit", numberWide, "+3 dB", 3.0f },
    ParseCase { "letters only", number0to100, "abc", std::nullopt },
    ParseCase { "lone minus", number0to100, "-", std::nullopt },
    ParseCase { "two points", number0to100, "1.2.3", std::nullopt },
    ParseCase { "minus inside", number0to100, "5-3", std::nullopt },
    ParseCase { "below range", number0to100, "-150", 0.0f },
    ParseCase { "exponent letter dropped", number0to100, "1e5", 15.0f },
    ParseCase { "empty", number0to100, "", std::nullopt },
    ParseCase { "point only", number0to100, ".", std::nullopt },
    ParseCase { "leading point", numberWide, "-.5", -0.5f },
    ParseCase { "trailing point", numberWide, "7.", 7.0f },
    ParseCase { "huge digit run is no value", numberWide, juce::String::repeatedString ("9", 400), std::nullopt },
    ParseCase { "tiny value is zero", numberWide, "0." + juce::String::repeatedString ("0", 400) + "1", 0.0f },
    ParseCase { "chaos clamps", Params::parseChaos, "250", 100.0f },
    ParseCase { "swing clamps low", Params::parseSwing, "10", 50.0f },
    ParseCase { "swing reads", Params::parseSwing, "62%", 62.0f },
    ParseCase { "trim off", Params::parseTrim, "off", -24.5f },
    ParseCase { "trim MUTE", Params::parseTrim, "MUTE", -24.5f },
    ParseCase { "trim -inf", Params::parseTrim, "-inf", -24.5f },
    ParseCase { "trim unicode minus", Params::parseTrim, minus + "6", -6.0f },
    ParseCase { "trim clamps", Params::parseTrim, "20", 12.0f },
    ParseCase { "trim empty", Params::parseTrim, "", std::nullopt },
    ParseCase { "semis unicode minus", Params::parseSemis, minus + "3.5 st", -3.5f },
    ParseCase { "semis hundredths", Params::parseSemis, "1.234", 1.23f },
    ParseCase { "semis half to even", Params::parseSemis, "0.125", 0.12f },
    ParseCase { "semis clamps", Params::parseSemis, "40", 12.0f },
    ParseCase { "semis none", Params::parseSemis, "st", std::nullopt }));

namespace
{
    struct FormatCase
    {
        std::function<juce::String (float)> format;
        float value;
        const char* expected;
    };

    void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.value << " -> " << c.expected; }
}

class FormatText : public testing::TestWithParam<FormatCase> {};

TEST_P (FormatText, ShowsTheValueAsTheParameterShowsIt)
{
    const auto& c = GetParam();
    EXPECT_EQ (c.format (c.value), juce::String (c.expected));
}

INSTANTIATE_TEST_SUITE_P (Params, FormatText, testing::Values (
    FormatCase { Params::formatTrim, -24.25f, "OFF" },
    FormatCase { Params::formatTrim, -24.5f, "OFF" },
    FormatCase { Params::formatTrim, -24.2f, "-24 dB" },
    FormatCase { Params::formatTrim, 0.0f, "0 dB" },
    FormatCase { Params::formatTrim, 0.2f, "0 dB" },
    FormatCase { Params::formatTrim, 0.25f, "+0.5 dB" },
    FormatCase { Params::formatTrim, -0.25f, "-0.5 dB" },
    FormatCase { Params::formatTrim, 3.74f, "+3.5 dB" },
    FormatCase { Params::formatTrim, 3.75f, "+4 dB" },
    FormatCase { Params::formatTrim, 12.0f, "+12 dB" },
    FormatCase { Params::formatSemis, 0.0f, "0 st" },
    FormatCase { Params::formatSemis, 0.004f, "0 st" },
    FormatCase { Params::formatSemis, 12.0f, "+12 st" },
    FormatCase { Params::formatSemis, -7.0f, "-7 st" },
    FormatCase { Params::formatSemis, -0.25f, "-0.25 st" },
    FormatCase { Params::formatSemis, 0.5f, "+0.50 st" },
    FormatCase { Params::formatSemis, 3.1f, "+3.10 st" },
    FormatCase { Params::formatPercent, 24.5f, "24%" },
    FormatCase { Params::formatPercent, 25.5f, "26%" },
    FormatCase { Params::formatPercent, 25.0f, "25%" },
    FormatCase { Params::formatPercent, 100.0f, "100%" },
    FormatCase { Params::formatPercent, 0.4f, "0%" },
    FormatCase { Params::formatMillis, -12.3f, "-12 ms" },
    FormatCase { Params::formatMillis, -0.3f, "0 ms" },
    FormatCase { Params::formatMillis, -0.5f, "0 ms" },
    FormatCase { Params::formatMillis, 2.5f, "2 ms" },
    FormatCase { Params::formatMillis, 499.9f, "500 ms" }));

TEST (Params, NumbersReadTheSameUnderADecimalCommaLocale)
{
    // Hosts may run with a locale whose decimal point is a comma; typed text must not care.
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous != nullptr ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping here has nothing to restore.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE locale on this machine";

    // A reading bound to the locale would stop at the point and give 12.
    EXPECT_FLOAT_EQ (*Params::parseNumber ("12.5", 0.0f, 100.0f), 12.5f);
    EXPECT_EQ (Params::formatSemis (3.1f), "+3.10 st");
    std::setlocale (LC_NUMERIC, saved.c_str());
}
