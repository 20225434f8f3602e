#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

class Shuffler;

// The saved "pattern" text of a Shuffler, written and read back. The text comes from
// outside (host projects, presets): any bytes are read safely, unusable numbers are skipped.
class PatternCodec
{
public:
    // The whole pattern of s: the step count, then the sources, locked steps, muted
    // positions, step words, slice pitch, slice dB and slice masks, always all eight
    // sections joined by "|".
    static juce::String write (const Shuffler& s);

    // A decimal integer prefix: white space, an optional sign, then digits up to the
    // first other character (no digits read as 0); nothing when it does not fit an int.
    static std::optional<int> readNumber (const juce::String& text);

    // Calls f (index, value) for every comma-separated piece holding a ":", in text
    // order. Pieces without ":" or with a number too long for an int are skipped.
    static void forEachPair (const juce::String& text, const std::function<void (int, int)>& f);

    // Applies a whole text to s when its first section names `steps` (the slice count of
    // the new map); false, with nothing written, when the text is not used.
    static bool restore (const juce::String& text, int steps, Shuffler& s);
};
