#pragma once

#include "loops/LoopData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Stateless operations on loop files and folders. Message thread only, never the audio thread.
class Loops
{
public:
    // Reads and analyses an audio file: its first 60 seconds and first two channels.
    // On failure returns null and puts the reason in error; error is untouched on success.
    static std::shared_ptr<LoopData> loadFile (const juce::File& file, juce::String& error);

    // A tempo in BPM named in the text, 0 when there is none.
    static double tempoFromName (const juce::String& name);

    // True for the loop-file extensions (wav aif aiff flac mp3 ogg m4a caf aac, any case).
    static bool isAudioFile (const juce::File& file);

    // The loop files under a folder, sub-folders included, dot-files left out, at most 2000:
    // files in the folder itself first, then each sub-folder in natural order.
    static juce::Array<juce::File> folderSounds (const juce::File& folder);

    // The loop files directly beside a file (the file itself included), in natural order.
    static juce::Array<juce::File> siblings (const juce::File& file);

    // The shared settings file (SettingsFile::open); a new object each call, written
    // when saved or destroyed.
    static std::unique_ptr<juce::PropertiesFile> settings();
    // Where that file lives (SettingsFile::location).
    static juce::File settingsFile();

    // Stores an existing folder under "lastFolder"; anything else is ignored.
    static void rememberFolder (const juce::File& folder);

    // Whether two paths name the same file: letter case is ignored only where the
    // file system ignores it (macOS), so "Loop.wav" and "loop.wav" differ on Linux.
    static bool sameFile (const juce::File& a, const juce::File& b);

    // Natural order with letter case ignored, the exact text breaking ties so that
    // the order never depends on the sort.
    static int compareNames (const juce::String& a, const juce::String& b);

    static constexpr double maxSeconds = 60.0;
    static constexpr int maxFolderSounds = 2000;
};
