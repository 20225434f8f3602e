// The header's actions: previous and next loop, and the die that picks a random loop
// from the kind of source playing (the folder's sounds, or the starter loops).
#include "harness/FullEditorRig.h"
#include "harness/MessageLoop.h"
#include "harness/SyntheticMouse.h"
#include "look/Card.h"
#include "look/Question.h"
#include "loops/LoopFixtures.h"
#include "loops/StarterLoops.h"

#include <gtest/gtest.h>

#include <set>

using namespace LoopFixtures;

namespace
{
    constexpr double rate = 44100.0;
    // Enough rolls that a random result is tested reliably: with two equally likely loops, the
    // chance that one of them never comes up in 40 rolls is about 2 in 2^40.
    constexpr int draws = 40;
}

class EditorActions : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the editor opens, and again for each test, because each has a temporary
        // folder of its own.
        QuillmoxProcessor::captureFolderForTests = dir / "QUILLMOX Captures";
        rig.open();
    }

    QuillmoxEditor& editor() { return *rig.editor; }

    // Two seconds of bursts; files told apart by level.
    juce::File sound (const juce::String& relative, int seed = 1) const
    {
        const auto f = dir / relative;
        // At 44100 samples a second the bursts start every 22050 samples, so half a second apart:
        // four hits in 88200 samples.
        auto audio = bursts (1, (int) (2.0 * rate), { 0, 22050, 44100, 66150 }, rate);
        // Seed 1 gives a gain of 0.45, seed 2 gives 0.5 and seed 9 gives 0.85. The levels repeat
        // after ten seeds, so files that must differ need seeds with different last digits.
        audio.applyGain (0.4f + 0.05f * (float) (seed % 10));
        // EXPECT rather than ASSERT, since a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE (writeWav (f, audio, rate));
        return f;
    }

    // A file with a sound's name that no reader takes.
    juce::File broken (const juce::String& relative) const
    {
        const auto f = dir / relative;
        // The folder is made first, so a broken file may be the first thing written into it.
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText ("not a sound"));
        return f;
    }

    // Copies the shared pointer under the processor's lock and lets the lock go on return. The
    // copy keeps that loop alive for the caller even if the processor changes to another one
    // meanwhile.
    std::shared_ptr<const LoopData> playing()
    {
        const juce::SpinLock::ScopedLockType sl (rig.processor.loopLock);
        return rig.processor.loop;
    }

    juce::String playingFile() { auto l = playing(); return l != nullptr ? l->file : "(none)"; }
    // With no loop this gives -100, far outside the starter numbers 0 to 5, so a range check fails
    // clearly instead of taking it for a starter.
    int playingStarter() { auto l = playing(); return l != nullptr ? l->index : -100; }

    void rollDie() { SyntheticMouse::click (editor().randomButton, { 13, 13 }); }

    StarterFolder starters;   // empty: the six synthesised loops
    // Declared before rig, so it is destroyed after it: the folder is still there while the
    // processor and editor shut down.
    TempFolder dir;
    FullEditorRig rig;
};

TEST_F (EditorActions, TheDieTurnsToANewFaceEveryTimeAndLogsItsClick)
{
    auto& die = editor().randomButton;
    EXPECT_TRUE (die.accent);
    EXPECT_EQ (die.icon, PwButton::Icon::dice);
    // 0 is the face before any roll. From the first click on, the face stays within 1 to 6.
    EXPECT_EQ (die.face, 0);
    EXPECT_EQ (die.getTooltip(), "Random loop from the folder");

    const auto lines = rig.logLines().size();
    std::set<int> seen;
    for (int i = 0; i < draws; ++i)
    {
        // Taken afresh for each roll, since the new face must differ from the one just shown and
        // not only from the first.
        const int before = die.face;
        const double clickedAfter = juce::Time::getMillisecondCounterHiRes();
        rollDie();
        EXPECT_NE (die.face, before);
        EXPECT_GE (die.face, 1);
        EXPECT_LE (die.face, 6);
        EXPECT_GE (die.pressTime, clickedAfter) << "the animation starts again from each click";
        EXPECT_TRUE (die.isTimerRunning());
        seen.insert (die.face);
    }
    // A die that merely swapped between two faces would pass every check in the loop, so at least
    // three must turn up.
    EXPECT_GE (seen.size(), 3u);
    const auto logged = rig.linesSince (lines);
    // Only the click lines are counted, because the loops that load may write lines of their own
    // in between.
    int clicks = 0;
    for (const auto& line : logged)
        clicks += line.endsWith ("Move: Dice: a random loop") ? 1 : 0;
    EXPECT_EQ (clicks, draws) << logged.joinIntoString ("\n");
    EXPECT_TRUE (logged[0].endsWith ("Move: Dice: a random loop")) << "written before the loop loads";
}

TEST_F (EditorActions, OnAStarterLoopTheDieDrawsAnotherStarterLoop)
{
    ASSERT_EQ (StarterLoops::count(), 6);
    std::set<int> loaded;
    for (int i = 0; i < draws; ++i)
    {
        // Starter 5 is loaded again before each roll, so the same loop is ruled out every time and
        // only 0 to 4 may come up.
        rig.processor.loadStarter (5);
        rollDie();
        const int now = playingStarter();
        EXPECT_GE (now, 0);
        EXPECT_LE (now, 4) << "never the one playing";
        loaded.insert (now);
    }
    // Rules out a die that picks the same starter on every roll.
    EXPECT_GE (loaded.size(), 2u);

    // With no loop at all it counts as starter 0, which it never picks.
    for (int i = 0; i < draws; ++i)
    {
        // Each roll loads a loop, so it is cleared again to test the empty case every time.
        rig.processor.clearLoop();
        ASSERT_EQ (playing(), nullptr);
        rollDie();
        EXPECT_GE (playingStarter(), 1);
        EXPECT_LE (playingStarter(), 5);
    }
}

TEST_F (EditorActions, WithASingleStarterLoopTheDiePlaysItAgain)
{
    // One file in the starter folder takes the place of the six synthesised loops, which brings
    // the count down to 1.
    LoopFixtures::writeWav (starters.dir / "Breakbeat Drums 96 bpm.wav",
                            bursts (2, (int) (2.0 * rate), { 0, 22050, 44100, 66150 }, rate), rate);
    ASSERT_EQ (StarterLoops::count(), 1);
    rig.processor.loadStarter (0);
    // Leaving out the loop that plays would leave nothing to draw from here, so the die has to
    // fall back to starter 0.
    for (int i = 0; i < 5; ++i)
    {
        rollDie();
        EXPECT_EQ (playingStarter(), 0);
    }
    rig.processor.clearLoop();
    rollDie();
    EXPECT_EQ (playingStarter(), 0);
}

TEST_F (EditorActions, OnAFileLoopTheDieNeverReloadsTheFilePlaying)
{
    // The file playing sorts between the other two, so the die must be able to go both back and
    // forward in the folder.
    const auto current = sound ("beats/b.wav", 1);
    const auto others = juce::Array<juce::File> { sound ("beats/a.wav", 2), sound ("beats/c.wav", 3) };
    std::set<juce::String> loaded;
    for (int i = 0; i < draws; ++i)
    {
        // Put back before each roll. Without this the excluded file would change with every draw
        // and the check against current would mean nothing.
        ASSERT_TRUE (rig.processor.loadFile (current));
        rollDie();
        EXPECT_NE (playingFile(), current.getFullPathName());
        EXPECT_TRUE (others.contains (juce::File (playingFile()))) << playingFile();
        loaded.insert (playingFile());
    }
    // Over the 40 rolls both other files must come up, not just one neighbour.
    EXPECT_EQ (loaded.size(), 2u);
}

TEST_F (EditorActions, FilesThatDoNotLoadAreDroppedAndAnotherIsDrawn)
{
    // Seven broken files and one good one beside the file playing: a draw that failed is
    // never drawn again, so within its eight tries the die always reaches the good one.
    const auto current = sound ("kit/a.wav", 1);
    for (int i = 0; i < 7; ++i)
        broken ("kit/broken " + juce::String (i) + ".wav");
    const auto good = sound ("kit/z.wav", 2);
    // One roll could find the good file by luck. If failed files went back into the draw, eight
    // tries among eight files would miss it about one time in three, (7/8)^8, so 40 rolls in a row
    // would show it.
    for (int i = 0; i < draws; ++i)
    {
        ASSERT_TRUE (rig.processor.loadFile (current));
        rollDie();
        ASSERT_EQ (playingFile(), good.getFullPathName()) << "draw " << i;
    }
}

TEST_F (EditorActions, AfterEightFailuresTheLoopPlaysOn)
{
    const auto current = sound ("kit/a.wav", 1);
    // Twelve broken files are more than the eight tries, so the die gives up before it has tried
    // them all.
    for (int i = 0; i < 12; ++i)
        broken ("kit/broken " + juce::String (i) + ".wav");
    ASSERT_TRUE (rig.processor.loadFile (current));
    rollDie();
    EXPECT_EQ (playingFile(), current.getFullPathName());
    EXPECT_TRUE (rig.processor.shownMessage.isNotEmpty()) << "the last reader's error is shown";
}

TEST_F (EditorActions, ALoneFileLoadsNothingButTheDieStillTurnsAndLogs)
{
    const auto current = sound ("alone/only.wav", 1);
    ASSERT_TRUE (rig.processor.loadFile (current));
    const auto lines = rig.logLines().size();
    rollDie();
    EXPECT_EQ (playingFile(), current.getFullPathName());
    EXPECT_GE (editor().randomButton.pressTime, 0.0);
    const auto logged = rig.linesSince (lines);
    // Exactly one line, the click itself: a load would have added another.
    ASSERT_EQ (logged.size(), 1);
    EXPECT_TRUE (logged[0].endsWith ("Move: Dice: a random loop"));
}

TEST_F (EditorActions, TheFilePlayingIsToldApartFromOneDifferingOnlyInCase)
{
    // On a file system where case matters these are two sounds: from either, the die
    // must load the other one.
    const auto upper = sound ("case/Loop.wav", 1);
    const auto lower = sound ("case/loop.wav", 2);
    // A precondition: juce::File compares paths by the platform's rule for case, and the test
    // stops here where both names count as one file.
    ASSERT_NE (upper, lower);
    for (const auto& [from, to] : { std::pair { upper, lower }, std::pair { lower, upper } })
    {
        SCOPED_TRACE (from.getFileName());
        // A comparison that ignored case would rule out both files and leave the loop as it is.
        // One that ruled out neither would sometimes draw the file playing, which is why the roll
        // is repeated.
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_TRUE (rig.processor.loadFile (from));
            rollDie();
            EXPECT_EQ (playingFile(), to.getFullPathName());
        }
    }
}

TEST_F (EditorActions, PreviousAndNextStepThroughTheStarterLoops)
{
    rig.processor.loadStarter (2);
    // Counted after starter 2 has loaded, so the lines looked at below come from the clicks alone.
    const auto lines = rig.logLines().size();
    SyntheticMouse::click (editor().nextButton, { 13, 13 });
    EXPECT_EQ (playingStarter(), 3);
    SyntheticMouse::click (editor().prevButton, { 13, 13 });
    // The second step back goes past the starting point: 2, 3, 2, 1.
    SyntheticMouse::click (editor().prevButton, { 13, 13 });
    EXPECT_EQ (playingStarter(), 1);
    const auto logged = rig.linesSince (lines).joinIntoString ("\n");
    EXPECT_TRUE (logged.contains ("Move: Next loop (>)"));
    EXPECT_TRUE (logged.contains ("Move: Previous loop (<)"));
    EXPECT_EQ (editor().prevButton.getTooltip(), "Previous loop");
    EXPECT_EQ (editor().nextButton.getTooltip(), "Next loop");
}

TEST_F (EditorActions, ACardStillOpenWhenTheEditorClosesGoesWithItAndNeverCallsBack)
{
    bool called = false;
    Card::ask (editor().content, editor().theme(), "Delete preset", "Move it to the Trash?", "Delete",
               [this, &called] (const juce::String&)
               {
                   called = true;
                   editor().repaint();   // would reach a dead editor
               });
    // A SafePointer turns null when its component is deleted, so the card can still be asked about
    // once the editor is gone.
    const juce::Component::SafePointer<juce::Component> card (editor().content.findChildWithID ("questionCard"));
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (editor().content.getChildren().getLast(), card.getComponent()) << "in front of every control";

    rig.editor.reset();
    EXPECT_EQ (card, nullptr);
    // Delivers whatever the card may have posted, while called and the fixture still exist.
    // Checking the flag without this would miss a callback that was only late.
    MessageLoop::runPending();
    EXPECT_FALSE (called);

    // An answered card waiting for its deletion goes with the editor too.
    rig.open();
    Card::ask (editor().content, editor().theme(), "Saved", "Done.", {}, [] (const juce::String&) {});
    const juce::Component::SafePointer<Question> answered (dynamic_cast<Question*> (editor().content.findChildWithID ("questionCard")));
    ASSERT_NE (answered, nullptr);
    // The card is answered but no messages run before the editor closes, so its own deletion is
    // still waiting at that point.
    answered->finish (true);
    rig.editor.reset();
    EXPECT_EQ (answered, nullptr);
    // The waiting message now arrives for a card that the editor has already deleted, and must do
    // no harm.
    MessageLoop::runPending();
}
