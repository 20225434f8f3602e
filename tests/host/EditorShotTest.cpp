// quillmox-host --editor-shot: the built tool opens a loaded plug-in's editor in a real
// window on the display and saves what the screen shows of it.
#include "TestHome.h"
#include "harness/Artifacts.h"
#include "harness/BareProcessor.h"
#include "harness/BoundedChild.h"
#include "harness/BuiltBundles.h"
#include "harness/DisplayChild.h"
#include "host/EditorShot.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#if defined(QUILLMOX_LITE_VST3) && defined(QUILLMOX_HOST_TOOL)

namespace
{
    // Handed to BoundedChild::run as the limit for each run; the failure test checks timedOut to
    // tell a hung tool from one that refused.
    constexpr int toolSeconds = 120; // one run of the tool, a second of it the editor's own

    // Gives each test a new folder of its own, used as the place for the tool's home and log.
    // runTool builds the child's command line and environment from it, so a test reads only the
    // log of its own run.
    class EditorShotTool : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // getNonexistentChildFile picks a name not yet taken, so a folder left behind by an
            // interrupted run is not reused with its old files.
            folder = TestHome::folder().getChildFile ("editor-shot").getNonexistentChildFile ("run", "");
            ASSERT_TRUE (folder.createDirectory());
        }
        void TearDown() override { folder.deleteRecursively(); }

        // Runs the tool as a separate process and returns its result and log. withDisplay goes
        // into the environment built for the child, so the case without a display leaves the
        // test's own environment as it is.
        BoundedChild::Result runTool (const juce::StringArray& options, bool withDisplay = true)
        {
            juce::StringArray args { QUILLMOX_HOST_TOOL };
            args.addArray (options);
            return BoundedChild::run (args, DisplayChild::environment (folder.getChildFile ("home"), withDisplay),
                                      folder.getChildFile ("tool.log"), toolSeconds);
        }

        juce::File folder;
    };

    // A file that cannot be opened gives a null image, which the caller catches with isValid
    // before it reads any pixels.
    juce::Image readPng (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::PNGImageFormat png;
        return in.openedOk() ? png.decodeImage (in) : juce::Image();
    }
}

TEST_F (EditorShotTool, EachBundlesEditorIsPicturedAsTheScreenShowsIt)
{
    if (DisplayChild::display().isEmpty())
        GTEST_SKIP() << "no display (the tests run under xvfb-run -a)";

    for (const auto& b : BuiltBundles::all())
    {
        SCOPED_TRACE (b.label);
        // Each edition opens at its own design size: LITE's square, the full editor's canvas.
        const int width = b.lite ? 440 : 848;
        const int height = b.lite ? 440 : 656;
        const double inkShare = b.lite ? 0.02 : 0.001; // the full canvas's marks are thin lines and small texts
        const auto target = Artifacts::folder (b.lite ? "lite" : "full").getChildFile (b.lv2 ? "editor-shot-lv2.png" : "editor-shot-vst3.png");
        // A picture left from an earlier run would otherwise pass the checks below even if the
        // tool wrote nothing.
        target.deleteFile();

        const auto run = runTool ({ "--plugin", b.path, "--starter", "2", "--editor-shot", target.getFullPathName() });
        // An ASSERT here ends the whole test, so bundles later in the list are not tried once one
        // run fails.
        ASSERT_TRUE (run.succeeded()) << run.describe() << "\n" << run.log;
        EXPECT_TRUE (run.log.contains ("Wrote the editor's picture (" + juce::String (width) + " x " + juce::String (height)
                                       + " px) to " + target.getFullPathName())) << run.log;

        // The canvas in the light theme (the fresh home has no settings), its marks in ink:
        // the plug-in's own view, painted inside the tool's window.
        const auto picture = readPng (target);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), width);
        EXPECT_EQ (picture.getHeight(), height);
        const auto& theme = Theme::light();
        EXPECT_GT (DisplayChild::share (picture, theme.background), 0.4);
        EXPECT_GT (DisplayChild::share (picture, theme.ink), inkShare);
    }
}

TEST_F (EditorShotTool, FailuresSayWhyAndLeaveNoPicture)
{
    // A plain file cannot be a parent folder, so no picture can be created at a-file/shot.png,
    // whatever the user's permissions.
    const auto inTheWay = folder.getChildFile ("a-file");
    ASSERT_TRUE (inTheWay.replaceWithText ("not a folder"));
    const auto underAFile = inTheWay.getChildFile ("shot.png");
    const auto plain = folder.getChildFile ("shot.png");
    const juce::String lite = QUILLMOX_LITE_VST3;

    // One refused command: the exit code and message expected, and the path that must not exist
    // afterwards.
    struct Case
    {
        const char* name;
        juce::StringArray options;
        bool withDisplay;
        int status;
        const char* says;
        juce::File notWritten;
    };
    // Status 1 is expected where the command is well formed but the picture cannot be made, status
    // 2 where the options themselves are refused. The status 2 cases name no plug-in.
    const Case cases[] = {
        { "a file where its folder goes", { "--plugin", lite, "--editor-shot", underAFile.getFullPathName() }, true, 1,
          "quillmox-host: --editor-shot: cannot write ", underAFile },
        { "no display", { "--plugin", lite, "--editor-shot", plain.getFullPathName() }, false, 1,
          "quillmox-host: --editor-shot: no display to open the editor on", plain },
        { "not a PNG name", { "--editor-shot", folder.getChildFile ("shot.jpg").getFullPathName() }, true, 2,
          "quillmox-host: --editor-shot: expected a .png file name", folder.getChildFile ("shot.jpg") },
        { "with a render's option", { "--editor-shot", plain.getFullPathName(), "--out", "x.wav" }, true, 2,
          "quillmox-host: --out cannot be used with --editor-shot: it renders nothing", plain },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the first case needs a real display to reach its own error. The others still run
        // without one: one takes the display away itself, and two fail on their options.
        if (c.withDisplay && c.status == 1 && DisplayChild::display().isEmpty())
            continue;
        const auto run = runTool (c.options, c.withDisplay);
        // The tool must have ended by itself for its exit code to mean anything. succeeded() is no
        // use here, since a non-zero code is what these cases expect.
        ASSERT_TRUE (run.started && ! run.timedOut && run.signal == 0) << run.describe() << "\n" << run.log;
        EXPECT_EQ (run.exitCode, c.status) << run.log;
        EXPECT_TRUE (run.log.contains (c.says)) << run.log;
        EXPECT_FALSE (c.notWritten.exists());
    }
}

#endif

namespace
{
    class NoEditor : public BareProcessor
    {
    public:
        NoEditor() : BareProcessor ("NO EDITOR") {}
    };
}

// Stands outside the conditional block above, so it is also built when the tool or the LITE bundle
// is not defined. It calls EditorShot::take directly, and the processor's name must turn up in the
// error.
TEST (EditorShot, APlugInWithoutAnEditorIsRefusedBeforeAnyWindowOpens)
{
    NoEditor processor;
    const auto target = TestHome::folder().getChildFile ("no-editor.png");
    juce::String said, error;
    EXPECT_FALSE (EditorShot::take (processor, target, said, error));
    EXPECT_EQ (error, "--editor-shot: NO EDITOR has no editor");
    EXPECT_TRUE (said.isEmpty());
    EXPECT_FALSE (target.exists());
}

TEST (EditorShot, OnlyAPictureOfOneColourCountsAsUnpainted)
{
    juce::Image image (juce::Image::RGB, 20, 10, true);
    EXPECT_TRUE (EditorShot::isOneColour (image));
    EXPECT_TRUE (EditorShot::isOneColour (juce::Image()));
    // The last pixel of the 20 by 10 image, so a scan that stopped one column or one row short
    // would still report one colour.
    image.setPixelAt (19, 9, juce::Colours::white);
    EXPECT_FALSE (EditorShot::isOneColour (image));
}
