#include "TestHome.h"
#include "platform/Folders.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
    std::string homePath;

    void redirectHome()
    {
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

        static void restore()
        {
            Log::setName ("QUILLMOX");
            Log::fileForTests = juce::File();
            QuillmoxProcessor::liteFolders = false;
            QuillmoxProcessor::captureFolderForTests = juce::File();
            QuillmoxProcessor::presetFolderForTests = juce::File();
            QuillmoxProcessor::renderChunkForTests = 0;
            Folders::clearRedirects();
        }
    };
}

namespace
{
   #if JUCE_LINUX
    // The framework only looks up the window-manager atoms its windows need (it does not
    // create them), and a bare virtual display with no window manager has none, so its
    // first window would fail with BadAtom. One connection of our own creates them and
    // stays open for the whole run: the display server forgets its atoms once its last
    // client leaves.
    void prepareDisplayAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using OpenDisplay = void* (*) (const char*);
        using InternAtoms = int (*) (void*, char**, int, int, unsigned long*);
        auto* open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto* intern = reinterpret_cast<InternAtoms> (dlsym (x11, "XInternAtoms"));
        if (open == nullptr || intern == nullptr)
            return;
        void* display = open (nullptr); // kept open on purpose
        if (display == nullptr)
            return;
        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" };
        unsigned long atoms[std::size (names)] {};
        intern (display, const_cast<char**> (names), (int) std::size (names), 0, atoms);
    }
   #else
    void prepareDisplayAtoms() {}
   #endif
}

juce::File TestHome::folder()
{
    return juce::File (juce::String (homePath));
}

int main (int argc, char** argv)
{
    redirectHome();
    prepareDisplayAtoms();
    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new StaticsGuard);

    int result = 0;
    {
        // The processor's timer and editors need a message manager on this thread.
        const juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    if (std::getenv ("QUILLMOX_KEEP_TEST_HOME") == nullptr)
        juce::File (juce::String (homePath)).deleteRecursively();
    return result;
}
