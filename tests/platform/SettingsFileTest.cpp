/*
 * Checks where the settings file lies and that Loops and SettingsFile read and write the same one.
 * The tests steer the location by XDG_CONFIG_HOME or by redirecting makerSettings.
 */
#include "platform/SettingsFile.h"

#include "ScopedEnv.h"
#include "TestHome.h"
#include "loops/Loops.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

TEST (SettingsFile, LivesInTheMakersFolderOfTheUsersConfiguration)
{
    const auto config = TestHome::folder().getChildFile ("other-config");
    const ScopedEnv env ("XDG_CONFIG_HOME", config.getFullPathName().toStdString());
   #if JUCE_MAC
    EXPECT_EQ (SettingsFile::location(), SettingsFile::options().getDefaultFile());
   #else
    EXPECT_EQ (SettingsFile::location(), config.getChildFile ("Pelderwin/QUILLMOX.settings"));
   #endif
    EXPECT_EQ (Loops::settingsFile(), SettingsFile::location());
}

TEST (SettingsFile, LoopsAndTheLookOpenOneFileTheSameWay)
{
    const auto folder = TestHome::folder().getChildFile ("settings-shared");
    Folders::redirectForTests (Folders::Kind::makerSettings, folder);

    {
        // The block lets go of this handle after saving, so the values read below come from a
        // fresh open. If keys ignored case, the second setValue would replace the first and "Key"
        // would read "lower".
        auto written = Loops::settings();
        written->setValue ("Key", "upper");
        written->setValue ("key", "lower");
        EXPECT_TRUE (written->saveIfNeeded());
    }
    EXPECT_EQ (SettingsFile::open()->getFile(), folder.getChildFile ("QUILLMOX.settings"));
    // Case-sensitive keys, XML on disk.
    EXPECT_EQ (SettingsFile::open()->getValue ("Key"), "upper");
    EXPECT_EQ (SettingsFile::open()->getValue ("key"), "lower");
    const auto xml = juce::parseXML (SettingsFile::location());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    // The redirect outlives the test unless an empty File lifts it.
    Folders::redirectForTests (Folders::Kind::makerSettings, {});
    folder.deleteRecursively();
}
