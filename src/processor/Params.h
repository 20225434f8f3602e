#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// Parameter text helpers and tables shared by the processor and both editors.
namespace Params
{
    inline const std::array<const char*, 4> cutNames       { "Hits", "1/16", "1/8", "1/4" };
    inline const std::array<const char*, 4> cutLong        { "Every hit", "1/16 notes", "1/8 notes", "1/4 notes" };
    inline constexpr std::array<double, 4>  cutBeats       { 0.0, 0.25, 0.5, 1.0 };
    inline const std::array<const char*, 5> fillEveryNames { "Off", "1 bar", "2 bars", "4 bars", "8 bars" };
    inline const std::array<const char*, 3> fillLengthNames { "1 beat", "2 beats", "1 bar" };
    inline constexpr std::array<double, 3>  fillLengthBeats { 1.0, 2.0, 4.0 };

    // Reads a number out of typed text ("75 %", "12,5", "+3 dB"), clamped to lo..hi.
    std::optional<float> parseNumber (const juce::String& text, float lo, float hi);
    std::optional<float> parseChaos (const juce::String& text);
    std::optional<float> parseSwing (const juce::String& text);
    std::optional<float> parseTrim (const juce::String& text);
    std::optional<float> parseSemis (const juce::String& text);

    juce::String formatTrim (float dB);
    juce::String formatSemis (float semitones);

    // "25%": the value rounded half to even.
    juce::String formatPercent (float value);
    // "-12 ms": rounded half to even, never "-0 ms".
    juce::String formatMillis (float value);
}
