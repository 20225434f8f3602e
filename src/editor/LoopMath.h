#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The arithmetic and the texts of the loop display, free of any window, so each can be
// checked on its own.
namespace LoopMath
{
    // The loop's length and speed, as the top row shows it (before upper-casing):
    // "2 bars · normal speed", "1 bar · 3× speed", "3 bars · 1/3 speed".
    juce::String lengthText (int beats, int foundBeats);

    // The length of a region being dragged: "3 BARS", "1 BAR", "6 BEATS", "2.50 BEATS".
    juce::String dragLabel (double beats);

    // What a slice's masks do, on its top: "+2 FX", "-1 FX", "+1 / -3 FX", "NO FX";
    // empty when both masks are 0.
    juce::String fxSummary (int never, int always);

    // The text of a pitch (isDb false) or level pill of a given width.
    juce::String pillText (int value, bool hovered, bool isDb, float width);

    // Width of the pitch pill of a slice d px wide; 0 when the slice is too narrow for one.
    float pillWidth (float d);

    // The slice step `source` plays once skipped slices are passed over: the first slice
    // from it upwards, wrapping round, that is not skipped; 0 when all are or steps is 0.
    int plays (int source, int steps, const std::function<bool (int)>& skipped);

    // The last slice whose start beat is at or before beat; -1 outside 0..lengthBeats.
    int sliceAtBeat (const std::vector<double>& startBeats, double lengthBeats, double beat);

    // x on a grid of `grid` samples anchored at 0, rounded half away from zero and
    // clamped to 0..fileLength.
    int snapToGrid (double sample, double grid, int fileLength);

    // What lies under p for handles at x B (start) and D (end): 0 nothing, 1 the start
    // handle, 2 the end handle, 3 the bar between them (only when partial: the region is
    // not the whole file).
    int handleAt (float B, float D, bool partial, juce::Point<float> p);

    // A whole number, within 1e-6 of its rounding.
    bool isWhole (double v);
}
