#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The loop name's menu of everything that supplies or keeps loop material: opening a
// file or folder, presets, the current folder's sounds, the starter loops and the
// captures. build() makes it from the processor's state as it is now, together with
// the lists its ids point into; handle() acts on the chosen id with those lists, so an
// id always means what the user saw, whatever changed while the menu was open.
class LoopMenu
{
public:
    struct Lists
    {
        juce::Array<juce::File> folder;     // id folderBase + i
        juce::Array<juce::File> captures;   // id captureBase + i
        juce::Array<juce::File> presets;    // ids presetBase + i and deleteBase + i
    };

    enum Fixed
    {
        openLoop = 1, openFolder = 2, trashThisCapture = 3, trashAllCaptures = 4, showCaptures = 5,
        savePreset = 6, showPresets = 7, saveDefault = 9, forgetDefault = 10, deleteAllPresets = 11,
        returnToDefault = 12
    };

    // Each range ends where the next begins; a list is cut short rather than run into
    // the next range's ids.
    static constexpr int starterBase = 100, folderBase = 1000, captureBase = 5000, presetBase = 7000,
                         deleteBase = 8000, deleteEnd = 9000;
    static constexpr int maxStarters = folderBase - starterBase;
    static constexpr int maxFolderItems = captureBase - folderBase;
    static constexpr int maxCaptures = presetBase - captureBase;
    static constexpr int maxPresets = deleteBase - presetBase;
    static_assert (deleteEnd - deleteBase == maxPresets);

    static LoopMenu build (QuillmoxEditor& editor);

    // Acts on a chosen id (0: dismissed). Does nothing once the editor is gone.
    static void handle (juce::Component::SafePointer<QuillmoxEditor> editor, const Lists& lists, int id);

    // Sets the menu look's colours from the editor's theme.
    static void applyColours (QuillmoxEditor& editor);

    juce::PopupMenu menu;
    Lists lists;

private:
    static void saveAsDefault (QuillmoxEditor&);
    static void forgetTheDefault (QuillmoxEditor&);
    static void returnToTheDefault (QuillmoxEditor&);
};
