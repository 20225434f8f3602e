#pragma once

#include <juce_graphics/juce_graphics.h>

// One of the two fixed colour sets every window paints with. Painters pick the set
// again at every paint, so a theme switch shows at the next repaint; components that
// must keep colours across a switch keep a copy.
struct Theme
{
    juce::Colour background;    // canvases, overlays, menus, card veils and fields
    juce::Colour panel;         // raised surfaces: cards, slabs, the pile, tags, LITE controls
    juce::Colour line;          // hairlines, outlines, tracks, selection highlights
    juce::Colour button;        // a button that is not on
    juce::Colour ink;           // main text and marks
    juce::Colour inkSoft;       // secondary text: captions, hints, idle icons
    juce::Colour accent;        // accent fills, tags, recording states, the playing slice
    juce::Colour buttonOn;      // a button that is on
    juce::Colour inkOn;         // text and icons on buttonOn
    juce::Colour wave;          // waveform bars inside the region
    juce::Colour knob;          // knob bodies
    juce::Colour accentDeep;    // a locked step's box
    juce::Colour accentDeepInk; // marks on a locked step
    juce::Colour extra;         // kept for the set's layout; nothing draws with it
    juce::Colour dim;           // skipped steps
    float barStart;             // a waveform bar's left edge in its column, as a fraction of the column
    float barWidth;             // a waveform bar's width, as a fraction of the column

    // The constant sets, each built on its first use.
    static const Theme& light();
    static const Theme& dark();
};
