/*
 * Checks where captures are stored and how the ones already there are listed. The folder depends
 * on two process-wide statics: an edition flag that picks one of two default locations, and an
 * override that wins over both when set. The fixture saves the two, clears the override before
 * each test body and puts both back afterwards, so a test can set them freely.
 */
#include "loops/LoopFixtures.h"
#include "platform/Folders.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the process-wide capture statics as other tests left them.
    class CaptureFolder : public testing::Test
    {
    protected:
        void SetUp() override
        {
            savedLite = QuillmoxProcessor::liteFolders;
            savedFolder = QuillmoxProcessor::captureFolderForTests;
            // An override left over from another test would hide the per-edition defaults that the
            // first test compares.
            QuillmoxProcessor::captureFolderForTests = juce::File();
        }
        void TearDown() override
        {
            QuillmoxProcessor::liteFolders = savedLite;
            QuillmoxProcessor::captureFolderForTests = savedFolder;
        }

        bool savedLite = false;
        juce::File savedFolder;
    };

}

TEST_F (CaptureFolder, EachEditionHasItsFolder)
{
    QuillmoxProcessor::liteFolders = false;
    EXPECT_EQ (QuillmoxProcessor::captureFolder(), Folders::music().getChildFile ("QUILLMOX Captures"));
    QuillmoxProcessor::liteFolders = true;
    EXPECT_EQ (QuillmoxProcessor::captureFolder(),
               Folders::makerAppSupport().getChildFile ("QUILLMOX LITE").getChildFile ("Captures"));
    EXPECT_FALSE (QuillmoxProcessor::captureFolder().exists()); // never created here

    LoopFixtures::TempFolder dir;
    QuillmoxProcessor::captureFolderForTests = dir / "mine";
    for (bool lite : { false, true })
    {
        // The flag still flips here, to show that it has no effect once the override is set.
        QuillmoxProcessor::liteFolders = lite;
        EXPECT_EQ (QuillmoxProcessor::captureFolder(), dir / "mine");
    }
    EXPECT_TRUE (QuillmoxProcessor::captureList().isEmpty()); // missing folder
    EXPECT_FALSE ((dir / "mine").exists());
}

TEST_F (CaptureFolder, ListsNewestFirst)
{
    LoopFixtures::TempFolder dir;
    QuillmoxProcessor::captureFolderForTests = dir.get();
    for (const char* name : { "Capture 2024-05-01 10.00.00 120 BPM.wav", "Capture 2024-05-02 09.30.00 98 BPM.wav",
                              ".Capture 2024-05-03 08.00.00 120 BPM.wav", "notes.txt",
                              "Capture 2024-05-02 09.30.00 98 BPM (2).wav", "old/Capture 2024-06-01 10.00.00 90 BPM.wav" })
        dir.touch (name);
    (dir / "Folder.wav").createDirectory();

    // The hidden file, the text file, the subfolder's capture and the directory named like a wav
    // are all left out. Two names share the stamp 09.30.00; a space sorts below a dot, so
    // descending name order puts the plain one before "(2)".
    EXPECT_EQ (LoopFixtures::fileNames (QuillmoxProcessor::captureList()).joinIntoString ("|"),
               (juce::StringArray { "Capture 2024-05-02 09.30.00 98 BPM.wav", "Capture 2024-05-02 09.30.00 98 BPM (2).wav",
                                    "Capture 2024-05-01 10.00.00 120 BPM.wav" }).joinIntoString ("|"));
}
