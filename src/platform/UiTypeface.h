#pragma once

#include <juce_graphics/juce_graphics.h>

// The one condensed face every text of the interface is set in, in its two weights.
//
// On macOS it is the system's own family. Elsewhere the faces are built into the
// binary (an openly licensed condensed sans and, for the arrows, heart and triangles
// it lacks, a fallback family), registered with the framework's font list once and
// kept for the life of the process, so text looks the same on every machine whatever
// fonts it has installed.
class UiTypeface
{
public:
    // Default font options naming the demi-bold (bold) or medium face, with the
    // fallback family for missing glyphs; the height is left to the caller.
    static juce::FontOptions options (bool bold);
};
