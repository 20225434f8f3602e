// The LITE Standalone, started as a user starts it: its window opens on the display and
// shows the editor; its picture is left for people in build/test-artifacts/lite/.
#include "TestHome.h"
#include "harness/Artifacts.h"
#include "harness/BoundedChild.h"
#include "harness/DisplayChild.h"
#include "host/WindowGrab.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#if defined(QUILLMOX_LITE_STANDALONE)

namespace
{
    // Generous on a loaded machine: the program is watched, never timed.
    constexpr double openingLimitMs = 120000.0;
    constexpr int pollMs = 50;
}

TEST (LiteStandalone, OpensItsWindowWithTheEditorInIt)
{
    if (DisplayChild::display().isEmpty())
        GTEST_SKIP() << "no display (the tests run under xvfb-run -a)";

    const auto folder = TestHome::folder().getChildFile ("standalone").getNonexistentChildFile ("run", "");
    ASSERT_TRUE (folder.createDirectory());
    auto child = BoundedChild::start ({ QUILLMOX_LITE_STANDALONE }, DisplayChild::environment (folder.getChildFile ("home")),
                                      folder.getChildFile ("standalone.log"));
    ASSERT_GT (child.pid, 0);

    // Its window, once the editor in it has painted: the canvas's colour over most of it
    // (the fresh home has no settings, so the light theme).
    const auto& theme = Theme::light();
    juce::Image picture;
    bool ended = false;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + openingLimitMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if ((ended = BoundedChild::hasEnded (child)))
            break;
        if (const auto window = WindowGrab::find ("QUILLMOX LITE", child.pid))
        {
            picture = WindowGrab::ofWindow (window);
            if (DisplayChild::share (picture, theme.background) > 0.4)
                break;
        }
        juce::Thread::sleep (pollMs); // watching the other program; nothing is decided by this pace
    }
    const auto result = BoundedChild::finish (child, 0);

    ASSERT_FALSE (ended) << "the Standalone ended by itself: " << result.describe() << "\n" << result.log;
    ASSERT_TRUE (picture.isValid()) << "no window of the Standalone on the display\n" << result.log;
    EXPECT_TRUE (Artifacts::writePng (picture, "lite", "standalone.png"));
    EXPECT_GT (DisplayChild::share (picture, theme.background), 0.4) << "the editor did not paint\n" << result.log;
    EXPECT_GT (DisplayChild::share (picture, theme.ink), 0.01);
    // The window holds the square editor whole.
    EXPECT_GE (picture.getWidth(), 440);
    EXPECT_GE (picture.getHeight(), 440);
    folder.deleteRecursively();
}

#endif
