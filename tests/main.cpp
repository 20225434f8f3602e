/*
 * Runs the whole test program inside a throwaway home folder. The home variables are redirected
 * first, then a listener that resets process-wide statics is added, and the tests run while JUCE's
 * message manager is alive. The folder is deleted at the end, and homePath links these steps with
 * TestHome::folder().
 */
#include "TestHome.h"
#include "platform/Folders.h"
#include "platform/SystemInfo.h"
#include "platform/VirtualDisplay.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "support/Links.h"
#include "support/ReportCard.h"
#include "support/Update.h"
#include "support/WebRequest.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    std::string homePath;

    void redirectHome()
    {
        // mkdtemp writes the final name into this array and returns a pointer to it, so it has to
        // be writable and its text is copied to homePath before the function ends.
        char pattern[] = "/tmp/quillmox-tests-XXXXXX";
        const char* made = mkdtemp (pattern);
        if (made == nullptr)
            std::abort(); // never run against the real home folder

        homePath = made;
        setenv ("HOME", made, 1);
        setenv ("XDG_CONFIG_HOME", (homePath + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (homePath + "/.local/share").c_str(), 1);
        setenv ("XDG_STATE_HOME", (homePath + "/.local/state").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (homePath + "/.cache").c_str(), 1);
        // An inherited value could still point outside the temporary home.
        unsetenv ("XDG_MUSIC_DIR");
        unsetenv ("XDG_DESKTOP_DIR");
    }
}

namespace
{
    // Every test starts from the same process-wide statics, whichever edition the test
    // before it built: a full instance never logs or saves as LITE.
    class StaticsGuard : public testing::EmptyTestEventListener
    {
        void OnTestStart (const testing::TestInfo&) override { restore(); }
        void OnTestEnd (const testing::TestInfo&) override { restore(); }

        // GoogleTest calls this before the fixture is built and again after it is destroyed, so
        // values set in SetUp survive for their test. A new process-wide test setting that tests
        // do not restore themselves belongs in this list.
        static void restore()
        {
            Log::setName ("QUILLMOX");
            Log::fileForTests = juce::File();
            QuillmoxProcessor::liteFolders = false;
            QuillmoxProcessor::captureFolderForTests = juce::File();
            QuillmoxProcessor::presetFolderForTests = juce::File();
            QuillmoxProcessor::renderChunkForTests = 0;
            Folders::clearRedirects();
            SystemInfo::rootForTests = juce::File();
            WebRequest::transportForTests = nullptr;
            ReportCard::endpointForTests = {};
            ReportCard::keyForTests = {};
            ReportCard::clockForTests = nullptr;
            Update::urlForTests = {};
            Update::folderForTests = juce::File();
            Update::clockForTests = nullptr;
            Update::resetForTests();
            Links::siteHostForTests = {};
            Links::donationPageForTests = {};
        }
    };
}

juce::File TestHome::folder()
{
    return juce::File (juce::String (homePath));
}

int main (int argc, char** argv)
{
    redirectHome();
    // Component tests open windows on the CI's bare virtual display.
    VirtualDisplay::prepareWindowAtoms();
    testing::InitGoogleTest (&argc, argv);
    // The listener list takes ownership and deletes the guard.
    testing::UnitTest::GetInstance()->listeners().Append (new StaticsGuard);

    // Declared outside the block so that JUCE shuts down before the home folder is deleted.
    int result = 0;
    {
        // The processor's timer and editors need a message manager on this thread.
        const juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    // Setting the variable to anything, even an empty value, keeps the folder for inspection.
    if (std::getenv ("QUILLMOX_KEEP_TEST_HOME") == nullptr)
        juce::File (juce::String (homePath)).deleteRecursively();
    return result;
}
