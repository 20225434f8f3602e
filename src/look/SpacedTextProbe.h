#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// While one exists, it records every text QuillmoxEditor::drawSpaced draws, so tests
// can check exact texts and where they went without reading pixels. One at a time,
// message thread only; it costs the drawing nothing while none exists.
class SpacedTextProbe
{
public:
    struct Drawn
    {
        juce::String text;
        float x = 0, y = 0, tracking = 0;      // as asked for
        juce::Font font { juce::FontOptions {} };
        std::vector<juce::Point<int>> origins; // where each character was drawn (left, baseline)
    };

    SpacedTextProbe();
    ~SpacedTextProbe();

    const std::vector<Drawn>& drawn() const { return records; }
    juce::StringArray texts() const;
    // The first record of exactly this text, or null.
    const Drawn* find (const juce::String& text) const;
    void clear() { records.clear(); }

    // Called by drawSpaced.
    static bool active();
    static void record (Drawn d);

    SpacedTextProbe (const SpacedTextProbe&) = delete;
    SpacedTextProbe& operator= (const SpacedTextProbe&) = delete;

private:
    std::vector<Drawn> records;
};
