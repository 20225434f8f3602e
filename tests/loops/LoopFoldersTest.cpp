/*
 * Checks how Loops lists the sounds of a folder and beside a file, compares paths and keeps its
 * settings file. The listing tests build a small tree in a TempFolder and, where order matters,
 * compare paths relative to it, since the folder's own name can differ between runs. The test that
 * writes settings redirects the maker's folder into its TempFolder first.
 */
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace LoopFixtures;

namespace
{
    juce::StringArray relativeNames (const juce::Array<juce::File>& files, const juce::File& root)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (root));
        return names;
    }
}

TEST (FolderSounds, FilesFirstThenSubFoldersInNaturalOrder)
{
    TempFolder dir;
    for (const char* name : { "b.wav", "A.wav", "Sub/c.wav", ".hidden.wav", "notes.txt", "Loop 10.aif", "Loop 2.flac",
                              "Kits 10/x.mp3", "Kits 2/y.ogg", "kits 2/z.wav", "Kits 2/Deep/w.m4a", "Sub/.d.wav",
                              "Loop.wav", "loop.wav" })
        dir.touch (name);

    // Fourteen files go in and eleven come out: the two names with a leading dot and the text file
    // are left out. Numbers sort by value, so Loop 2 precedes Loop 10. The tree needs a
    // case-sensitive file system, or Loop.wav and loop.wav would be one file.
    EXPECT_EQ (relativeNames (Loops::folderSounds (dir.get()), dir.get()).joinIntoString ("|"),
               // "Kits 2" and "kits 2" are two folders here; the exact name keeps each one together.
               juce::StringArray ({ "A.wav", "b.wav", "Loop 2.flac", "Loop 10.aif", "Loop.wav", "loop.wav",
                                    "Kits 2/y.ogg", "kits 2/z.wav", "Kits 2/Deep/w.m4a", "Kits 10/x.mp3",
                                    "Sub/c.wav" }).joinIntoString ("|"));
}

TEST (FolderSounds, NotAFolderGivesNothing)
{
    TempFolder dir;
    const auto f = dir.touch ("a.wav");
    EXPECT_TRUE (Loops::folderSounds (f).isEmpty());
    EXPECT_TRUE (Loops::folderSounds (dir / "missing").isEmpty());
}

TEST (FolderSounds, StopsAt2000)
{
    TempFolder dir;
    // Puts 300 files in each of d0 to d6, so no single folder reaches 2000 and the limit has to
    // hold across the whole walk.
    for (int i = 0; i < 2100; ++i)
        dir.touch ("d" + juce::String (i % 7) + "/s" + juce::String (i) + ".wav");
    const auto list = Loops::folderSounds (dir.get());
    EXPECT_EQ (list.size(), 2000);
}

// Links back up the tree are not followed round and round; other files still count.
TEST (FolderSounds, SymbolicLinkCyclesEnd)
{
    TempFolder dir;
    dir.touch ("a.wav");
    dir.touch ("sub/b.wav");
    for (int i = 0; i < 300; ++i)
        dir.touch ("sub/notes " + juce::String (i) + ".txt");
    // All three links lead back to the test folder. Followed blindly, they would list a.wav again
    // under longer paths such as self/a.wav.
    ASSERT_EQ (symlink (dir.get().getFullPathName().toRawUTF8(), (dir / "sub/back").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (".", (dir / "self").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("..", (dir / "sub/up").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (relativeNames (Loops::folderSounds (dir.get()), dir.get()),
               (juce::StringArray { "a.wav", "sub/b.wav" }));
}

// A link into a system folder whose own links lead back into itself (/proc) ends too:
// each folder is walked once by its real path, and the walk has a depth and a length.
TEST (FolderSounds, LinksIntoSystemFoldersEnd)
{
    TempFolder dir;
    dir.touch ("a.wav");
    ASSERT_EQ (symlink ("/proc/self", (dir / "proc").getFullPathName().toRawUTF8()), 0);

    const auto list = Loops::folderSounds (dir.get());
    // What lies behind the link varies with the system, so only the first entry and the upper
    // limit are checked.
    ASSERT_FALSE (list.isEmpty());
    EXPECT_EQ (list[0], dir / "a.wav");
    EXPECT_LE (list.size(), Loops::maxFolderSounds);
}

TEST (Siblings, BesideTheFileOnly)
{
    TempFolder dir;
    for (const char* name : { "x 10.wav", "x 9.WAV", "z.txt", ".h.wav", "sub/q.wav", "X 9.wav" })
        dir.touch (name);

    // The file asked about is listed too, and .WAV counts as .wav.
    EXPECT_EQ (relativeNames (Loops::siblings (dir / "x 10.wav"), dir.get()),
               (juce::StringArray { "X 9.wav", "x 9.WAV", "x 10.wav" }));
    EXPECT_TRUE (Loops::siblings (dir / "missing/y.wav").isEmpty());
}

TEST (SameFile, FollowsThePlatformsCaseRule)
{
    const juce::File a ("/music/Loop.wav"), b ("/music/loop.wav");
    EXPECT_TRUE (Loops::sameFile (a, juce::File ("/music/Loop.wav")));
   #if JUCE_MAC
    EXPECT_TRUE (Loops::sameFile (a, b));
   #else
    EXPECT_FALSE (Loops::sameFile (a, b));
   #endif
}

TEST (LoopSettings, FileLivesInTheMakersSettingsFolder)
{
    const auto file = Loops::settingsFile();
    EXPECT_EQ (file, Folders::makerSettings().getChildFile ("QUILLMOX.settings"));
   #if JUCE_LINUX
    EXPECT_TRUE (file.isAChildOf (TestHome::folder().getChildFile (".config")));
   #endif
}

TEST (LoopSettings, RememberFolderWritesOnlyRealFolders)
{
    TempFolder dir;
    const auto settingsFolder = dir / "settings";
    Folders::redirectForTests (Folders::Kind::makerSettings, settingsFolder);

    const auto music = dir / "My Loops";
    music.createDirectory();
    Loops::rememberFolder (music);
    ASSERT_TRUE (Loops::settingsFile().existsAsFile());
    EXPECT_EQ (Loops::settings()->getValue ("lastFolder"), music.getFullPathName());
    EXPECT_NE (juce::parseXML (Loops::settingsFile()), nullptr);

    // Other keys in the shared file survive, and a file path changes nothing.
    {
        // The scope ends s before the baseline text is read below.
        auto s = Loops::settings();
        s->setValue ("dark", true);
    }
    const auto before = Loops::settingsFile().loadFileAsString();
    Loops::rememberFolder (dir.touch ("song.wav"));
    Loops::rememberFolder (dir / "missing");
    EXPECT_EQ (Loops::settingsFile().loadFileAsString(), before);
    EXPECT_TRUE (Loops::settings()->getBoolValue ("dark"));

    // TempFolder deletes settingsFolder when the test ends, so the redirect is cleared for tests
    // that run later.
    Folders::redirectForTests (Folders::Kind::makerSettings, {});
}
