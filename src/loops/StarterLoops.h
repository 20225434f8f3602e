#pragma once

#include "loops/LoopData.h"

#include <juce_core/juce_core.h>

#include <memory>

// The loops that are always there: the audio files of the machine-wide starter folder,
// breakbeats first, or six synthesised bars when that folder holds none. A starter loop
// is addressed by its index; every call lists the folder afresh.
class StarterLoops
{
public:
    // Replaces the machine-wide folder when not empty.
    static inline juce::File folderForTests;

    // The folder in use: folderForTests, else the maker's system data folder's
    // "QUILLMOX/Starter Loops".
    static juce::File folder();

    static juce::Array<juce::File> files();
    // The number of files, or 6 when there are none.
    static int count();
    // File name (with extension) of file i, i wrapping both ways; empty without files.
    static juce::String fileName (int i);
    // The name without its tempo tail ("Funk 90 bpm" becomes "Funk"), trimmed.
    static juce::String cleanName (const juce::String& name);
    // Starter loop i, loaded from the folder or synthesised. Never null.
    static std::shared_ptr<LoopData> make (int i);

    // The name and genre of synthesised loop i (0..synthesisedCount - 1), empty outside.
    static juce::String synthesisedName (int i);
    static juce::String synthesisedGenre (int i);

    static constexpr int synthesisedCount = 6;
};
