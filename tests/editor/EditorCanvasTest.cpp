// What the full editor paints itself: the header, the captions and value texts of each
// view, SENS dimmed unless cutting at hits, the bypassed layer; files and folders
// dropped on it; and pictures of the whole window with its children.
#include "harness/FullEditorRig.h"
#include "harness/Pixels.h"
#include "look/SpacedTextProbe.h"
#include "loops/LoopFixtures.h"
#include "loops/StarterLoops.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    using R = juce::Rectangle<int>;

    // The largest difference of any channel from `from` inside r.
    int contrast (const juce::Image& image, R r, juce::Colour from)
    {
        int most = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                most = std::max ({ most, std::abs ((int) c.getRed() - (int) from.getRed()),
                                   std::abs ((int) c.getGreen() - (int) from.getGreen()),
                                   std::abs ((int) c.getBlue() - (int) from.getBlue()) });
            }
        return most;
    }

    // Where a caption drawn by drawCentredCaps is centred.
    float centreOf (const SpacedTextProbe::Drawn& d)
    {
        return d.x + (QuillmoxEditor::spacedWidth (d.font, d.text, d.tracking) + d.tracking) / 2.0f;
    }
}

class EditorCanvas : public testing::Test
{
protected:
    void SetUp() override
    {
        rig.processor.uiScale = 1.0;
        rig.open();
        ASSERT_EQ (editor().getWidth(), 848);
        tick();
    }

    QuillmoxProcessor& p() { return rig.processor; }
    QuillmoxEditor& editor() { return *rig.editor; }
    void tick() { editor().timerCallback(); }

    void setView (bool advanced)
    {
        p().advanced = advanced;
        editor().applyView();
        tick();
    }

    // The editor's own drawing, without its children.
    juce::Image ownPaint()
    {
        auto image = Pixels::blank (editor().getWidth(), editor().getHeight());
        juce::Graphics g (image);
        editor().paint (g);
        return image;
    }

    StarterFolder starters;
    FullEditorRig rig;
};

// Each view draws its own captions at their places; the header stays the same.
TEST_F (EditorCanvas, EachViewDrawsItsCaptionsAtTheirPlaces)
{
    struct Case { bool advanced; int cut; bool bypassed; std::vector<std::pair<const char*, float>> captions; };
    const Case cases[] = {
        { false, 2, false, { { "CHAOS", 274.0f }, { "MIX", 574.0f } } },
        { false, 0, true, { { "CHAOS", 274.0f }, { "MIX", 574.0f }, { "BYPASSED", 424.0f } } },
        { true, 2, false, { { "CUT", 100.0f }, { "SWING 1/8", 424.0f }, { "PATTERN", 731.0f }, { "CHAOS", 270.0f },
                            { "MIX", 578.0f }, { "PITCH", 762.0f }, { "TRIM", 762.0f }, { "50%", 47.0f },
                            { "SENS", 47.0f } } },
        { true, 1, false, { { "CUT", 100.0f }, { "SWING 1/16", 424.0f }, { "PATTERN", 731.0f }, { "CHAOS", 270.0f },
                            { "MIX", 578.0f }, { "PITCH", 762.0f }, { "TRIM", 762.0f }, { "50%", 47.0f },
                            { "SENS", 47.0f } } },
        { true, 3, true, { { "CUT", 100.0f }, { "SWING 1/8", 424.0f }, { "PATTERN", 731.0f }, { "CHAOS", 270.0f },
                           { "MIX", 578.0f }, { "PITCH", 762.0f }, { "TRIM", 762.0f }, { "50%", 47.0f },
                           { "SENS", 47.0f }, { "BYPASSED", 424.0f } } },
    };

    p().setPlain ("sens", 50.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.advanced ? "advanced" : "simple") + " cut " + juce::String (c.cut)
                      + (c.bypassed ? " bypassed" : ""));
        p().setPlain ("cut", (float) c.cut);
        p().setPlain ("bypass", c.bypassed ? 1.0f : 0.0f);
        setView (c.advanced);

        SpacedTextProbe probe;
        ownPaint();
        juce::StringArray expected { "QUILLMOX", "by pelderwin", "ROLL THE BONES" };
        for (const auto& [text, centre] : c.captions)
            expected.add (text);
        auto drawn = probe.texts();
        EXPECT_EQ (drawn.joinIntoString (" | "), expected.joinIntoString (" | "));

        for (size_t i = 3; i < probe.drawn().size() && i - 3 < c.captions.size(); ++i)
            EXPECT_NEAR (centreOf (probe.drawn()[i]), c.captions[i - 3].second, 0.01f) << probe.drawn()[i].text;

        // The tagline ends where the credit ends; the credit sits on the title's baseline.
        const auto* title = probe.find ("QUILLMOX");
        const auto* by = probe.find ("by pelderwin");
        const auto* tagline = probe.find ("ROLL THE BONES");
        ASSERT_TRUE (title != nullptr && by != nullptr && tagline != nullptr);
        EXPECT_FLOAT_EQ (by->y, title->y);
        EXPECT_NEAR (tagline->x + QuillmoxEditor::spacedWidth (tagline->font, tagline->text, tagline->tracking),
                     by->x + QuillmoxEditor::spacedWidth (by->font, by->text, by->tracking), 0.01f);
        EXPECT_GT (tagline->y, title->y);
        EXPECT_FLOAT_EQ (title->x, 88.0f);
    }
}

// The cut text, the pattern note and the rule show in the ADVANCED view only.
TEST_F (EditorCanvas, ValueTextsAndTheRuleShowInTheAdvancedViewOnly)
{
    const auto bg = editor().theme().background;
    for (const bool advanced : { false, true })
    {
        SCOPED_TRACE (advanced ? "advanced" : "simple");
        setView (advanced);
        const auto image = ownPaint();
        EXPECT_EQ (contrast (image, R (0, 538, 200, 24), bg) > 100, advanced);
        EXPECT_EQ (contrast (image, R (631, 538, 200, 24), bg) > 100, advanced);
        EXPECT_EQ (Pixels::near (image.getPixelAt (214, 479), bg, 2), ! advanced);
        if (advanced)
            EXPECT_GT (contrast (image, R (205, 479, 18, 2), bg), 100);
    }
}

// SENS draws at 35 % of its colour's strength unless CUT is at hits.
TEST_F (EditorCanvas, SensTextsDimUnlessCuttingAtHits)
{
    setView (true);
    const auto bg = editor().theme().background;
    // The percentage only: the cut text below comes close to SENS.
    const R sens (28, editor().sensSlider.getBottom() + 4, 38, 14);

    p().setPlain ("cut", 0.0f);
    tick();
    const int full = contrast (ownPaint(), sens, bg);
    p().setPlain ("cut", 1.0f);
    tick();
    const int dimmed = contrast (ownPaint(), sens, bg);
    ASSERT_GT (full, 60);
    EXPECT_NEAR ((double) dimmed / full, 0.35, 0.03);
}

// Bypassed, all the editor draws below the header dims to 42 % and BYPASSED shows at
// full strength in the accent colour.
TEST_F (EditorCanvas, BypassDimsAllButTheHeaderAndShowsBypassed)
{
    setView (true);
    const auto bg = editor().theme().background;
    const R header (36, 36, 300, 52), chaos (230, 564, 80, 14), bypassedText (380, 602, 90, 14);
    const auto on = ownPaint();

    p().setPlain ("bypass", 1.0f);
    tick();
    const auto off = ownPaint();

    for (int y = header.getY(); y < header.getBottom(); ++y)
        for (int x = header.getX(); x < header.getRight(); ++x)
            ASSERT_EQ (on.getPixelAt (x, y), off.getPixelAt (x, y)) << x << ", " << y;
    EXPECT_NEAR ((double) contrast (off, chaos, bg) / contrast (on, chaos, bg), 0.42, 0.03);
    EXPECT_LT (contrast (on, bypassedText, bg), 3);

    bool accent = false;
    for (int y = bypassedText.getY(); y < bypassedText.getBottom() && ! accent; ++y)
        for (int x = bypassedText.getX(); x < bypassedText.getRight() && ! accent; ++x)
            accent = Pixels::near (off.getPixelAt (x, y), editor().theme().accent, 6);
    EXPECT_TRUE (accent);
}

// The first folder or audio file, in the order given, loads; anything else is passed by.
TEST_F (EditorCanvas, DroppedFilesLoadTheFirstFolderOrAudioFile)
{
    TempFolder dir;
    const auto audio = bursts (2, 48000 * 2, { 0, 24000, 48000, 72000 }, 48000.0);
    ASSERT_TRUE (writeWav (dir / "Beat.wav", audio, 48000.0));
    ASSERT_TRUE (writeWav (dir / "Other.wav", audio, 48000.0));
    (dir / "kit").createDirectory();
    ASSERT_TRUE (writeWav (dir / "kit/Inside.wav", audio, 48000.0));
    (dir / "notes.txt").replaceWithText ("not a sound");
    (dir / "empty").createDirectory();
    const auto path = [&dir] (const char* name) { return (dir / name).getFullPathName(); };

    struct Case { const char* what; juce::StringArray paths; bool interested; juce::String loaded; juce::String message; };
    const Case cases[] = {
        { "a wav", { path ("Beat.wav") }, true, "Beat", "" },
        { "a folder", { path ("kit") }, true, "Inside", "" },
        { "folder then wav", { path ("kit"), path ("Beat.wav") }, true, "Inside", "" },
        { "wav then folder", { path ("Other.wav"), path ("kit") }, true, "Other", "" },
        { "text only", { path ("notes.txt") }, false, "", "" },
        { "text then wav", { path ("notes.txt"), path ("Beat.wav") }, true, "Beat", "" },
        { "several wavs", { path ("Other.wav"), path ("Beat.wav") }, true, "Other", "" },
        { "nothing", {}, false, "", "" },
        { "a relative path", { "Beat.wav" }, false, "", "" },
        { "a folder of no sounds", { path ("empty") }, true, "", "No sounds in empty" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (editor().isInterestedInFileDrag (c.paths), c.interested);
        const int before = rig.logLines().size();
        editor().filesDropped (c.paths, 100, 100);
        const auto lines = rig.linesSince (before);
        if (c.loaded.isEmpty())
            EXPECT_EQ (lines.joinIntoString ("\n"), "");
        else
        {
            ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
            EXPECT_TRUE (lines[0].contains ("Loaded file: " + c.loaded + " (")) << lines[0];
        }
        EXPECT_EQ (p().shownMessage, c.message);
        p().shownMessage = {};
    }
}

// The display lights from a drag's entry to its exit or its drop.
TEST_F (EditorCanvas, ADragLightsTheDisplayUntilItLeavesOrDrops)
{
    auto& d = editor().display;
    const juce::StringArray none;
    editor().fileDragEnter (none, 10, 10);
    EXPECT_TRUE (d.dropHighlight);
    editor().fileDragExit (none);
    EXPECT_FALSE (d.dropHighlight);
    editor().fileDragEnter (none, 10, 10);
    editor().filesDropped (none, 10, 10);
    EXPECT_FALSE (d.dropHighlight);
}

// The whole window with its children: a loop and a pile, both views and themes, and bypassed.
TEST_F (EditorCanvas, PicturesOfTheWholeEditor)
{
    p().setLoop (StarterLoops::make (0), {});
    p().timerCallback();
    for (const bool advanced : { false, true })
        for (const bool dark : { false, true })
            for (const bool bypassed : { false, true })
            {
                p().setPlain ("bypass", bypassed ? 1.0f : 0.0f);
                setView (advanced);
                editor().setDark (dark);
                tick();
                const auto name = juce::String ("canvas") + (advanced ? "-advanced" : "-simple") + (dark ? "-dark" : "-light")
                                  + (bypassed ? "-bypassed" : "") + ".png";
                const auto image = rig.paint();
                EXPECT_TRUE (Artifacts::writePng (image, "full", name)) << name;
            }
}
