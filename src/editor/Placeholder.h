#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// How a part of the full editor that is not built yet shows its place: a raised box
// with its name, so the layout reads as a whole.
namespace Placeholder
{
    void paint (juce::Graphics& g, const juce::Component& c, const Theme& theme, const juce::String& name);
}
