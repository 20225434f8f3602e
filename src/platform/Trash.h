#pragma once

#include <juce_core/juce_core.h>

// Moves the user's files to the desktop's Trash rather than deleting them.
class Trash
{
public:
    // Moves a file or folder into the Trash. Returns true only when it is there now;
    // on any failure the item stays where it was, never deleted.
    //
    // On Linux this is the per-user freedesktop trash under the XDG data folder: the
    // item is renamed into Trash/files and described by Trash/info/<name>.trashinfo,
    // so file managers can list and restore it. Renaming cannot cross filesystems,
    // so an item on another filesystem is refused rather than copied.
    static bool moveToTrash (const juce::File& fileOrFolder);
};
