#pragma once

#include <juce_graphics/juce_graphics.h>

// The pixels of a window as the display shows them, views that other code embeds in it
// (a loaded plug-in's editor) included. X11 only; elsewhere every call finds nothing.
class WindowGrab
{
public:
    // The window's rectangle read back from the screen; a null image when the window is
    // not on screen or there is no display to ask.
    static juce::Image ofWindow (unsigned long window);

    // The first mapped window on the display with this title that the process with this
    // id made (as the window says of itself), searched from the root down; 0 when there
    // is none.
    static unsigned long find (const juce::String& title, int processId);
};
