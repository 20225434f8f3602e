// The bone pile: its cells and texts, stars, bringing a bone back with its fills,
// letting it go, and dragging a rendered WAV out.
#include "dice/StepFx.h"
#include "harness/FullEditorRig.h"
#include "harness/Pixels.h"
#include "harness/SyntheticMouse.h"
#include "look/SpacedTextProbe.h"
#include "loops/LoopFixtures.h"
#include "platform/ExternalDrag.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

// Runs the pile inside a full editor with the system drag replaced by a recorder and the music
// folder redirected to a temporary one. Tests either put entries into the pile directly or act
// through mouse events, then read the result from the processor, the log and the drawn texts.
class BonePileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QuillmoxProcessor::captureFolderForTests = juce::File();
        Folders::redirectForTests (Folders::Kind::music, dir / "Music");
        // Keeps the file names instead of starting a system drag. The two expectations hold for
        // each drag in this fixture: files are offered as copies, not to be moved, and the pile is
        // the source.
        ExternalDrag::performForTests = [this] (const juce::StringArray& files, bool canMove, juce::Component* source)
        {
            dragged.addArray (files);
            EXPECT_FALSE (canMove);
            EXPECT_EQ (source, &pile());
            return true;
        };
        // Loaded before the editor opens, so there is a pattern from the start. shifted() and the
        // tests write to step 1, so more than two steps are required.
        p().loadStarter (0);
        ASSERT_GT (p().shuffler.steps.load(), 2);
        rig.open();
    }

    void TearDown() override
    {
        // The hook captures this fixture and would dangle once the test object is gone.
        ExternalDrag::performForTests = {};
        Folders::clearRedirects();
    }

    QuillmoxProcessor& p() { return rig.processor; }
    BonePile& pile() { return rig.editor->bonePile; }

    // Packs each step's slice and effect into one int, the form pile entries use. The result can
    // be compared with shifted() or stored as a bone that matches what is playing.
    std::vector<int> playing() const
    {
        const auto& s = rig.processor.shuffler;
        std::vector<int> words;
        for (int i = 0; i < s.steps.load(); ++i)
            words.push_back (StepFx::pack (s.pattern[0][i].load(), s.stepFx[i].load()));
        return words;
    }

    // Every step plays the next slice, the second step reversed.
    std::vector<int> shifted() const
    {
        const int n = rig.processor.shuffler.steps.load();
        std::vector<int> words;
        // With four steps this gives slices 1, 2 reversed, 3, 0. The modulo wraps the last step to
        // slice 0, so the pattern always fits the loop.
        for (int i = 0; i < n; ++i)
            words.push_back (StepFx::pack ((i + 1) % n, i == 1 ? StepFx::reverse : 0));
        return words;
    }

    // Puts a bone straight into the pile without a roll. The version goes up by hand because
    // refresh() looks for that change. The returned reference is good only until the pile changes
    // again.
    QuillmoxProcessor::PileEntry& add (int id, std::vector<int> steps, int fills = 0, bool starred = false)
    {
        QuillmoxProcessor::PileEntry e;
        e.id = id;
        e.steps = std::move (steps);
        e.starred = starred;
        // Each fill gets its own values, and the last of them, 100 + i, is the seed by which a
        // test can tell which fills were kept.
        for (int i = 0; i < fills; ++i)
            e.fills.push_back ({ 0.6f + 0.01f * (float) i, (float) i, 100 + i });
        p().pile.push_back (e);
        ++p().pileVersion;
        return p().pile.back();
    }

    // A point 8 pixels inside cell i, whether or not the pile has a bone there.
    static juce::Point<float> cell (int i) { return { BonePile::firstCell + BonePile::cellPitch * (float) i + 8.0f, 16.0f }; }
    juce::Point<float> dragBox() const { return { (float) rig.editor->bonePile.getWidth() - 46.0f, 16.0f }; }

    // The probe must exist before the pile is painted, because it collects the texts while they
    // are drawn.
    juce::StringArray drawnTexts()
    {
        SpacedTextProbe probe;
        Pixels::of (pile());
        return probe.texts();
    }

    // Counts over the whole log, so a test with several drags has to compare the counts before and
    // after.
    int renders() const
    {
        int n = 0;
        for (const auto& line : rig.logLines())
            n += line.contains ("Move: DRAG WAV: bone") ? 1 : 0;
        return n;
    }

    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

    // Members are built in this order and destroyed in reverse: the starters and the temporary
    // folder are there before the rig and outlast it.
    StarterFolder starters;   // empty: the six synthesised loops
    TempFolder dir;
    FullEditorRig rig;
    juce::StringArray dragged;
};

TEST_F (BonePileTest, AnEmptyPileShowsItsWordsAndTheBoxDragsThePatternPlayingAsBoneZero)
{
    const auto texts = drawnTexts();
    for (const auto* t : { "BONE PILE", "EVERY ROLL LANDS HERE", "DRAG WAV" })
        EXPECT_TRUE (texts.contains (t)) << t;
    EXPECT_FALSE (texts.contains ("HELD"));

    // The tooltip depends on what the mouse is over, so the move has to come before the question.
    pile().mouseMove (SyntheticMouse::event (pile(), { dragBox(), dragBox() }));
    EXPECT_EQ (pile().hover, BonePile::box);
    EXPECT_TRUE (pile().getTooltip().startsWith ("Drag the pattern playing now into your DAW"));

    // Six pixels is just past the drag threshold, so this press becomes a drag.
    SyntheticMouse::drag (pile(), dragBox(), { dragBox() + juce::Point<float> (0, 6) });
    ASSERT_EQ (dragged.size(), 1);
    const juce::File wav (dragged[0]);
    EXPECT_TRUE (wav.existsAsFile());
    EXPECT_EQ (wav.getParentDirectory(), dir / "Music/QUILLMOX Renders");
    EXPECT_TRUE (wav.getFileName().contains (" roll 0 ")) << wav.getFileName();
    EXPECT_TRUE (rig.logLines().joinIntoString ("\n").contains ("Move: DRAG WAV: bone 0"));
}

TEST_F (BonePileTest, ACellShowsTheLastTwoDigitsAndItsTooltipTheWholeNumber)
{
    add (107, shifted());
    const auto texts = drawnTexts();
    // 107 leaves 7 after the hundreds, drawn without a leading zero.
    EXPECT_TRUE (texts.contains ("7"));
    EXPECT_FALSE (texts.contains ("107"));
    EXPECT_FALSE (texts.contains ("EVERY ROLL LANDS HERE"));

    pile().mouseMove (SyntheticMouse::event (pile(), { cell (0), cell (0) }));
    EXPECT_EQ (pile().hover, 0);
    EXPECT_TRUE (pile().getTooltip().startsWith ("Roll 107: click to bring it back")) << pile().getTooltip();

    // The pile holds one bone, so the fourth cell is empty: no hover and no tooltip.
    pile().mouseMove (SyntheticMouse::event (pile(), { cell (3), cell (3) }));
    EXPECT_EQ (pile().hover, BonePile::nothing);
    EXPECT_EQ (pile().getTooltip(), "");
}

TEST_F (BonePileTest, ASecondaryClickFlipsTheStarAndLogsTheNewState)
{
    // Starts starred, so the first click must take the star away and the second bring it back.
    // Each flip raises the version by one and adds one log line.
    add (12, shifted(), 0, true);
    const int lines = rig.logLines().size();
    const int version = p().pileVersion;

    SyntheticMouse::click (pile(), cell (0), right);
    EXPECT_FALSE (p().pile[0].starred);
    SyntheticMouse::click (pile(), cell (0), right);
    EXPECT_TRUE (p().pile[0].starred);

    const auto added = rig.linesSince (lines);
    ASSERT_EQ (added.size(), 2);
    EXPECT_TRUE (added[0].endsWith ("  Move: Bone 12 unstarred")) << added[0];
    EXPECT_TRUE (added[1].endsWith ("  Move: Bone 12 starred")) << added[1];
    EXPECT_EQ (p().pileVersion, version + 2);
    EXPECT_FALSE (p().keepOn());
}

TEST_F (BonePileTest, ASecondaryDragNeverDragsAndItsReleaseOverTheBoneStarsIt)
{
    add (3, shifted());
    // Twelve pixels would start a drag with the primary button. Here the press ends back on the
    // bone and still counts as a click.
    SyntheticMouse::drag (pile(), cell (0), { cell (0) + juce::Point<float> (0, 12), cell (0) }, right);
    EXPECT_EQ (renders(), 0);
    EXPECT_TRUE (dragged.isEmpty());
    EXPECT_TRUE (p().pile[0].starred);
}

TEST_F (BonePileTest, PressOnOneBoneAndReleaseOnAnotherDoesNothing)
{
    // The two bones differ, so bringing back the pressed one would show as a changed pattern, and
    // bringing back either would turn KEEP on.
    add (1, playing());
    add (2, shifted(), 2);
    const auto before = playing();
    const int lines = rig.logLines().size(), version = p().pileVersion, patterns = p().patternVersion.load();

    // The release lands before the drag threshold's worth of movement was ever seen.
    const SyntheticMouse::Press down { cell (1), cell (1) };
    pile().mouseDown (SyntheticMouse::event (pile(), down));
    pile().mouseUp (SyntheticMouse::event (pile(), { cell (0), cell (1), {}, 1, true }));

    EXPECT_EQ (playing(), before);
    EXPECT_EQ (rig.logLines().size(), lines);
    EXPECT_EQ (p().pileVersion, version);
    EXPECT_EQ (p().patternVersion.load(), patterns);
    EXPECT_FALSE (p().keepOn());
}

// A bone comes back with KEEP on and up to eight of the fills heard with it; a click on
// the held bone lets new patterns roll again.
TEST_F (BonePileTest, ABoneComesBackHeldWithItsFillsAndAClickOnItLetsItGo)
{
    // With nine fills the log names all nine while only eight are held.
    struct Case { int fills; const char* logged; int held; };
    const Case cases[] = {
        { 0, "Move: Bone 5 brought back (held)", 0 },
        { 3, "Move: Bone 5 brought back (held, its 3 fills)", 3 },
        { 9, "Move: Bone 5 brought back (held, its 9 fills)", 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fills);
        p().pile.clear();
        // KEEP may still be on from the case before if that one stopped early; the bone must start
        // out not held.
        p().setKeep (false);
        add (4, playing());
        // Bone 4 matches the playing pattern and is made the current one, so the click on cell 1
        // has to switch bones.
        p().currentBone = 4;
        add (5, shifted(), c.fills);
        const int lines = rig.logLines().size(), version = p().pileVersion, patterns = p().patternVersion.load();

        SyntheticMouse::click (pile(), cell (1));
        EXPECT_EQ (playing(), shifted());
        EXPECT_TRUE (p().keepOn());
        EXPECT_EQ (p().currentBone, 5);
        EXPECT_TRUE (p().isCurrentPattern (1));
        EXPECT_EQ (p().heldFills.count.load(), c.held);
        EXPECT_TRUE (p().heldFills.armed.load());
        // The held fills carry the roll count of the moment, which ties them to the pattern just
        // brought back.
        EXPECT_EQ (p().heldFills.roll.load(), p().shuffler.rollCount.load());
        if (c.held > 0)
        {
            // The fills are kept from the front and in order: three end with seed 102, nine are
            // cut to eight and end with 107, so 108 is the one dropped.
            EXPECT_EQ (p().heldFills.seed[c.held - 1].load(), 100 + c.held - 1);
        }
        EXPECT_GT (p().pileVersion, version);
        EXPECT_EQ (p().patternVersion.load(), patterns + 1);
        const auto added = rig.linesSince (lines);
        ASSERT_FALSE (added.isEmpty());
        EXPECT_TRUE (added[added.size() - 1].endsWith (c.logged)) << added[added.size() - 1];
        EXPECT_TRUE (drawnTexts().contains ("HELD"));

        pile().mouseMove (SyntheticMouse::event (pile(), { cell (1), cell (1) }));
        EXPECT_TRUE (pile().getTooltip().startsWith ("Roll 5: held (KEEP is on) - click to let new patterns roll again"));

        // The same click on the same cell now has the opposite effect, because the bone is the
        // current one and KEEP is on.
        SyntheticMouse::click (pile(), cell (1));
        EXPECT_FALSE (p().keepOn());
        EXPECT_FALSE (drawnTexts().contains ("HELD"));
    }
}

// Pile entries come from saved state too: one cut for other slices leaves the pattern,
// KEEP and the held fills alone.
TEST_F (BonePileTest, ABoneThatDoesNotFitTheSlicesIsNotBroughtBack)
{
    const int n = p().shuffler.steps.load();
    auto tooShort = shifted();
    tooShort.pop_back();
    auto pastTheSlices = shifted();
    // Slices run from 0 to n - 1, so n is the first one that does not exist; every other step of
    // this bone is valid.
    pastTheSlices[1] = StepFx::pack (n, 0);
    auto farPast = shifted();
    farPast[0] = StepFx::pack (511, StepFx::reverse);

    // Three misfits: one step too few, a slice just past the end, and one far past it with an
    // effect packed in. A single bad step has to be enough to refuse the whole bone.
    for (const auto& steps : { tooShort, pastTheSlices, farPast })
    {
        p().pile.clear();
        add (4, playing());
        p().currentBone = 4;
        add (9, steps, 2);
        const auto before = playing();
        const int patterns = p().patternVersion.load(), heldRoll = p().heldFills.roll.load();
        // Disarmed beforehand, so that a refused bone which armed the fills all the same would be
        // noticed.
        p().heldFills.armed.store (false);

        SyntheticMouse::click (pile(), cell (1));
        EXPECT_EQ (playing(), before);
        EXPECT_FALSE (p().keepOn());
        EXPECT_EQ (p().currentBone, 4);
        EXPECT_FALSE (p().heldFills.armed.load());
        EXPECT_EQ (p().heldFills.roll.load(), heldRoll);
        EXPECT_EQ (p().patternVersion.load(), patterns);
        EXPECT_TRUE (rig.logLines()[rig.logLines().size() - 1].endsWith ("Move: Bone 9 not brought back (cut for other slices)"));
    }
}

// A press starts a drag once it has moved 5 whole pixels, and renders once however far
// it goes; a drag is never also a click.
TEST_F (BonePileTest, ADragRendersOnceItHasMovedFivePixels)
{
    // The cases put the threshold on the distance rounded to a whole pixel. (3, 3) is 4.24 and 4.4
    // rounds to 4, so both are clicks; (3, 4) is exactly 5 and 4.6 rounds to 5, so both are drags.
    struct Case { juce::Point<float> by; int renders; };
    const Case cases[] = {
        { { 4.0f, 0.0f }, 0 }, { { 3.0f, 3.0f }, 0 }, { { 4.4f, 0.0f }, 0 },
        { { 5.0f, 0.0f }, 1 }, { { 3.0f, 4.0f }, 1 }, { { 0.0f, -4.6f }, 1 },
    };
    add (21, shifted(), 1);

    // One press dragged on and on past the threshold renders once.
    const auto from = cell (0);
    // The path ends on the bone where it began. Judged by its end point alone, the release would
    // look like a click.
    SyntheticMouse::drag (pile(), from, { from + juce::Point<float> (6, 0), from + juce::Point<float> (30, 0),
                                          from + juce::Point<float> (60, 2), from });
    EXPECT_EQ (renders(), 1);
    EXPECT_EQ (dragged.size(), 1);
    EXPECT_FALSE (p().keepOn());   // the release after a drag brings nothing back

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.by.toString());
        const int before = renders();
        dragged.clear();
        // A press below the threshold brings the bone back and turns KEEP on. Left on, the next
        // such click would let the held bone go instead.
        p().setKeep (false);
        SyntheticMouse::drag (pile(), from, { from + c.by, from });
        EXPECT_EQ (renders() - before, c.renders);
        ASSERT_EQ (dragged.size(), c.renders);
        if (c.renders > 0)
        {
            EXPECT_TRUE (juce::File (dragged[0]).existsAsFile());
            EXPECT_TRUE (dragged[0].contains (" roll 21 ")) << dragged[0];
        }
        // Short of the threshold the press is a click, which brings the bone back.
        EXPECT_EQ (p().keepOn(), c.renders == 0);
    }
}

// The pile changed between the press and the drag: the cell pressed is gone, so the
// pattern playing now goes out, as bone 0.
TEST_F (BonePileTest, ADragFromACellThatLeftThePileRendersThePatternPlayingAsBoneZero)
{
    add (30, shifted());
    const auto from = cell (0);
    pile().mouseDown (SyntheticMouse::event (pile(), { from, from }));
    // The pile is emptied between the two events, so the cell index noted at the press no longer
    // points at a bone.
    p().pile.clear();
    pile().mouseDrag (SyntheticMouse::event (pile(), { from + juce::Point<float> (0, 8), from, {}, 1, true }));
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_TRUE (dragged[0].contains (" roll 0 ")) << dragged[0];
    pile().mouseUp (SyntheticMouse::event (pile(), { from, from, {}, 1, true }));
    EXPECT_FALSE (p().keepOn());
}

TEST_F (BonePileTest, RefreshRepaintsOnlyWhenThePileChanged)
{
    // The first call takes in whatever changed since the editor opened, so its answer is not
    // checked. From then on, true must mean a change since the last call.
    pile().refresh();
    EXPECT_FALSE (pile().refresh());
    add (1, shifted());
    EXPECT_TRUE (pile().refresh());
    EXPECT_FALSE (pile().refresh());
}
