#pragma once

#include <juce_core/juce_core.h>

// Shows a file or folder in the desktop's file manager.
class FileReveal
{
public:
    // Shows an existing file or folder named by a full path: macOS selects it in the
    // Finder; on Linux the file manager opens the folder it lies in (the opener would
    // open a file itself with its application, which revealing must never do). The
    // opener gets the path as one argument of its own, never through a shell
    // (ProgramLauncher). False when the item is not there or no opener started.
    static bool reveal (const juce::File& fileOrFolder);

    // Whether reveal() would accept it.
    static bool isRevealable (const juce::File& fileOrFolder);

    // The argument vector reveal() runs for an accepted item.
    static juce::StringArray commandFor (const juce::File& fileOrFolder);
};
