#pragma once

#include "TestHome.h"
#include "platform/Folders.h"
#include "platform/SettingsFile.h"

// Points the shared settings file at a fresh folder of the test's own for its
// lifetime, so each test starts with no settings file at all.
class SettingsFolder
{
public:
    SettingsFolder()
        : folder (TestHome::folder().getChildFile ("settings").getNonexistentChildFile ("case", "", false))
    {
        Folders::redirectForTests (Folders::Kind::makerSettings, folder);
    }

    ~SettingsFolder()
    {
        Folders::redirectForTests (Folders::Kind::makerSettings, {});
        folder.deleteRecursively();
    }

    const juce::File& get() const { return folder; }
    juce::File file() const { return SettingsFile::location(); }

    SettingsFolder (const SettingsFolder&) = delete;
    SettingsFolder& operator= (const SettingsFolder&) = delete;

private:
    juce::File folder;
};
