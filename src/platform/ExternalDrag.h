#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Dragging a file out of a window into another application (a DAW's track), the
// way the system's desktop does it.
class ExternalDrag
{
public:
    // Starts dragging exactly one existing file (never a folder) from source. The
    // receiver may copy it but never move it. Returns false when the file is not there
    // or the system would not start the drag. Message thread, during a mouse drag.
    static bool start (const juce::File& file, juce::Component* source);

    // Tests: takes the call in place of the system's drag and answers for it; an empty
    // function means the real drag.
    using Performer = std::function<bool (const juce::StringArray& files, bool canMoveFiles, juce::Component* source)>;
    static Performer performForTests;
};
