/*
 * Turns the loop display's numbers into label texts, pill widths, slice indexes and hit results.
 * Each function works from its arguments and the constants below alone and keeps no state, so they
 * can be called in any order. isWhole is the shared test that decides whether a number prints
 * whole or with two decimals. Empty lists, zero steps and unusable grids get a fixed answer rather
 * than an error.
 */
#include "editor/LoopMath.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
    constexpr double wholeTolerance = 1e-6;
    constexpr double barTolerance = 0.01;
    constexpr double shortestBars = 3.99;   // beats from which a length reads in bars
    constexpr int beatsPerBar = 4;
    constexpr int allFamilies = 9;

    // Handle grab areas: the flag reaches into the region above flagBottom, the line
    // takes lineReach either side below it.
    constexpr float handleTop = 39.0f, handleBottom = 176.0f, flagBottom = 62.0f;
    constexpr float flagReach = 18.0f, outerReach = 5.0f, lineReach = 6.0f;

    juce::String twoDecimals (double v) { return juce::String (v, 2); }
    juce::String whole (double v) { return juce::String ((long long) std::round (v)); }
}

bool LoopMath::isWhole (double v)
{
    return std::abs (v - std::round (v)) < wholeTolerance;
}

juce::String LoopMath::lengthText (int b, int f)
{
    juce::String text;
    if (b % beatsPerBar != 0)
        text << b << " beats";
    else
        text << b / beatsPerBar << (b == beatsPerBar ? " bar" : " bars");
    text << juce::String::fromUTF8 (" · ");

    // Speed is found beats over shown beats: 4 shown and 12 found gives 3, "1 bar · 3× speed"; 12
    // shown and 4 found gives an inverse of 3, "1/3 speed". Both counts are raised to at least 1,
    // so neither division meets a zero.
    const double s = (double) std::max (1, f) / (double) std::max (1, b);
    const double inverse = 1.0 / s;
    const auto times = juce::String::fromUTF8 ("× speed");
    if (isWhole (s) && std::round (s) == 1.0)
        return text + "normal speed";
    if (isWhole (s) && std::round (s) == 2.0)
        return text + "double speed";
    if (isWhole (inverse) && std::round (inverse) == 2.0)
        return text + "half speed";
    if (s > 1.0)
        return text + (isWhole (s) ? whole (s) : twoDecimals (s)) + times;
    if (isWhole (inverse))
        return text + "1/" + whole (inverse) + " speed";
    return text + twoDecimals (s) + times;
}

juce::String LoopMath::dragLabel (double beats)
{
    const double bars = beats / beatsPerBar;
    // The tolerance is in bars, so 0.01 is 0.04 beats: 12.03 beats is 3.0075 bars and reads "3
    // BARS", while 6 beats is 1.5 bars and stays "6 BEATS".
    if (beats >= shortestBars && std::abs (bars - std::round (bars)) <= barTolerance)
    {
        const auto n = (long long) std::round (bars);
        return juce::String (n) + (n == 1 ? " BAR" : " BARS");
    }
    return (isWhole (beats) ? whole (beats) : twoDecimals (beats)) + " BEATS";
}

juce::String LoopMath::fxSummary (int never, int always)
{
    if (never == 0 && always == 0)
        return {};
    const int na = std::popcount ((unsigned) never), aa = std::popcount ((unsigned) always);
    // Tested before the counts are joined, so a full never mask hides any always bits.
    if (na == allFamilies)
        return "NO FX";
    juce::String text;
    if (aa > 0)
        text << "+" << aa;
    if (aa > 0 && na > 0)
        text << " / ";
    if (na > 0)
        text << "-" << na;
    return text + " FX";
}

juce::String LoopMath::pillText (int v, bool hovered, bool isDb, float width)
{
    juce::String text = v == 0 ? juce::String ("0") : juce::String (v > 0 ? "+" : "-") + juce::String (std::abs (v));
    constexpr float widestBare = 54.0f;
    // A narrow hovered pill drops its unit: at width 46 a level of -3 reads "-3", at 56 "-3 dB".
    // Without hover, dB stays and semitones show bare.
    if (hovered && width < widestBare)
        return text;
    if (isDb)
        return text + " dB";
    return hovered ? text + " st" : text;
}

float LoopMath::pillWidth (float d)
{
    if (d < 22.0f)
        return 0.0f;
    if (d >= 62.0f)
        return 56.0f;
    if (d >= 52.0f)
        return 46.0f;
    // Between 22 and 52 px the pill leaves 4 px of the slice free, up to 28: d = 30 gives 26, d =
    // 40 gives 28.
    return std::min (28.0f, d - 4.0f);
}

int LoopMath::plays (int source, int steps, const std::function<bool (int)>& skipped)
{
    if (steps <= 0)
        return 0;
    const int first = std::clamp (source, 0, steps - 1);
    for (int k = 0; k < steps; ++k)
    {
        // With 8 steps, source 6 and slices 6 and 7 skipped, this tries 6, 7, then 0.
        const int s = (first + k) % steps;
        if (! skipped (s))
            return s;
    }
    return 0;
}

int LoopMath::sliceAtBeat (const std::vector<double>& startBeats, double lengthBeats, double beat)
{
    // Written as a negated range so that a NaN beat also gives -1.
    if (startBeats.empty() || ! (beat >= 0.0 && beat < lengthBeats))
        return -1;
    // The starts must be in ascending order. For starts 0, 1, 2 and beat 1.0 this points at index
    // 2, so the answer is 1; a beat before the first start counts as slice 0.
    const auto after = std::upper_bound (startBeats.begin(), startBeats.end(), beat);
    return std::max (0, (int) (after - startBeats.begin()) - 1);
}

int LoopMath::snapToGrid (double sample, double grid, int fileLength)
{
    if (! (grid > 0.0) || ! std::isfinite (sample))
        return 0;
    const double snapped = std::round (std::round (sample / grid) * grid);
    return (int) std::clamp (snapped, 0.0, (double) std::max (0, fileLength));
}

int LoopMath::handleAt (float B, float D, bool partial, juce::Point<float> p)
{
    if (p.y < handleTop || p.y > handleBottom)
        return 0;
    const bool flagBand = p.y <= flagBottom;
    // The flags point inwards, hence the mirrored reaches of the two handles. Start is tested
    // first and wins where they overlap: with B = 100 and D = 110, a point at x = 105 in the flag
    // band gives 1.
    if (p.x >= B - outerReach && p.x <= B + flagReach && (flagBand || std::abs (p.x - B) < lineReach))
        return 1;
    if (p.x >= D - flagReach && p.x <= D + outerReach && (flagBand || std::abs (p.x - D) < lineReach))
        return 2;
    if (flagBand && p.x > B && p.x < D && partial)
        return 3;
    return 0;
}
