#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The one per-user preferences file ("dark", "tips", "scale", "lastFolder") that both
// editions and every part of the program share. Everyone opens it through here, so
// its name, format and folder are the same for every reader and writer.
//
// The folder is the maker's settings folder (Folders::makerSettings): Application
// Support on macOS, $XDG_CONFIG_HOME/Pelderwin on Linux. Tests move it with
// Folders::redirectForTests (Folders::Kind::makerSettings, folder).
class SettingsFile
{
public:
    // How the file is opened: XML, keys case-sensitive, no inter-process lock, per user.
    // The save delay is the framework's timer for unsaved changes; writers here save at
    // once instead, so it never holds a change back.
    static juce::PropertiesFile::Options options();

    // QUILLMOX.settings in the maker's settings folder.
    static juce::File location();

    // A fresh object holding the file as it is on disk now; the caller owns it.
    static std::unique_ptr<juce::PropertiesFile> open();
};
