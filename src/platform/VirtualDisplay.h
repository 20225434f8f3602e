#pragma once

// Windows on a bare X display (a virtual one with no window manager, as tests and
// screenshots use) need the window-manager atoms to exist: the framework looks them up
// without creating them, and its first window fails with BadAtom when none of the
// display's clients made them. Tools that open windows there call this first.
class VirtualDisplay
{
public:
    // Creates the atoms on the display named by DISPLAY through a connection of its own
    // that stays open for the life of the process (a display forgets its atoms once its
    // last client leaves). Does nothing without a display or off X11; true when done.
    static bool prepareWindowAtoms();
};
