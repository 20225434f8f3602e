#pragma once

#include <juce_graphics/juce_graphics.h>

// The full edition's editor. Its text helpers are static: every component of both
// editions, the cards and the looks measure and draw their text through them, with no
// editor object. (Defined in look/EditorText.cpp.)
class QuillmoxEditor
{
public:
    // The interface font at a point height: demi-bold when bold, else medium.
    static juce::Font font (float size, bool bold);

    // The width text takes when drawn by drawSpaced, without trailing space: every
    // character's own width plus tracking between neighbours; 0 for "".
    static float spacedWidth (const juce::Font& font, const juce::String& text, float tracking);

    // Draws text one character at a time from x, baseline y, each character starting on
    // a whole unit (rounded half to even) and the next one tracking further on than its
    // width; characters are never kerned against each other.
    static void drawSpaced (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                            float x, float y, float tracking);
};
