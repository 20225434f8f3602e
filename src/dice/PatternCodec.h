#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class Shuffler;

// Reads the saved "pattern" text back into a Shuffler. The text comes from outside
// (host projects, presets): any bytes are read safely, unusable numbers are skipped.
class PatternCodec
{
public:
    // Calls f (index, value) for every comma-separated piece holding a ":", in text
    // order. Pieces without ":" or with a number too long for an int are skipped.
    static void forEachPair (const juce::String& text, const std::function<void (int, int)>& f);

    // Applies a whole text to s when its first section names `steps` (the slice count of
    // the new map); false, with nothing written, when the text is not used.
    static bool restore (const juce::String& text, int steps, Shuffler& s);
};
