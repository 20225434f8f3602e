// The LITE editor's frame: which editor each edition opens, the window's limits and
// the canvas scaling, the poll (throw clock and timer periods, faces after rolls, bypass
// dimming, the state key that decides repaints), tooltips, and editors that come and go.
#include "LiteRig.h"
#include "harness/SyntheticMouse.h"
#include "lite/About.h"
#include "lite/Content.h"
#include "lite/CutSwitch.h"
#include "lite/DragWav.h"
#include "lite/NameButton.h"
#include "lite/Original.h"
#include "lite/Stage.h"
#include "look/ThemeSetting.h"
#include "editor/PluginEditor.h"

#include <cmath>
#include <limits>
#include <set>

namespace
{
    // Checks the LITE editor by stepping it by hand. A test sets the processor's public fields or
    // clicks a child, moves the fixture's fake clock, runs the timer callback and compares the
    // editor's own fields, so nothing waits for real time. The poll is where the two meet: the
    // editor notices changed counters, flags and settings on a tick, not when they are written, so
    // a tick has to come between a change and its check. Most tests use the fixture's processor
    // and the single editor that open() hands out.
    class LiteFrame : public LiteRig {};

    // Maps the component's own rectangle through each parent up to the editor, transforms
    // included, so the result is in window pixels after the canvas scaling and not in the 440-unit
    // design space.
    juce::Rectangle<int> inEditor (LiteEditor& e, juce::Component& c)
    {
        return e.getLocalArea (&c, c.getLocalBounds());
    }
}

TEST_F (LiteFrame, EachEditionOpensItsOwnEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> lite (proc->createEditor());
    EXPECT_NE (dynamic_cast<LiteEditor*> (lite.get()), nullptr);
    lite.reset();

    QuillmoxProcessor full (false);
    // Declared after its processor, so it is destroyed first: JUCE needs an editor to be gone
    // before the processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> other (full.createEditor());
    EXPECT_EQ (dynamic_cast<LiteEditor*> (other.get()), nullptr);
    EXPECT_NE (dynamic_cast<QuillmoxEditor*> (other.get()), nullptr);
}

TEST_F (LiteFrame, TheWindowStaysSquareBetweenItsLimitsAndTheCanvasScalesWithIt)
{
    auto& e = open();
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 440, 440));
    EXPECT_TRUE (e.isResizable());
    ASSERT_EQ (e.getConstrainer(), &e.constrainer);

    struct Case { juce::Rectangle<int> asked; int side; };
    // The limits are 330 and 880, or 0.75 and 2 times the 440 design. 200 x 300 is below the
    // minimum both ways and still comes out square; 600 lies between the limits and passes
    // unchanged.
    const Case cases[] = { { { 0, 0, 1000, 1000 }, 880 }, { { 0, 0, 200, 300 }, 330 },
                           { { 0, 0, 200, 200 }, 330 }, { { 0, 0, 600, 600 }, 600 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked.toString());
        // The four flags say which edges are being dragged. With none set, the request is treated
        // as a plain resize, as from a host.
        e.getConstrainer()->setBoundsForComponent (&e, c.asked, false, false, false, false);
        EXPECT_EQ (e.getWidth(), c.side);
        EXPECT_EQ (e.getHeight(), c.side);
    }

    // Every child keeps its design rectangle, scaled by width / 440 in both directions.
    e.setSize (880, 880);
    // The canvas keeps its design bounds in a window of 880, because JUCE's getBounds leaves out a
    // component's own transform. The scaling is in that transform, and the children are never laid
    // out again for a new size.
    EXPECT_EQ (e.content->getBounds(), juce::Rectangle<int> (0, 0, 440, 440));
    struct Child { juce::Component* c; juce::Rectangle<int> design; };
    const Child children[] = {
        { e.stage.get(), { 0, 44, 440, 226 } },      { e.nameButton.get(), { 14, 10, 250, 28 } },
        { &e.mixKnob, { 182, 288, 76, 76 } },        { &e.mixBox, { 180, 366, 80, 24 } },
        { e.dragWav.get(), { 18, 404, 98, 24 } },    { e.thruButton.get(), { 12, 145, 84, 24 } },
        { e.cutSwitch.get(), { 240, 13, 188, 24 } }, { e.about.get(), { 0, 0, 440, 440 } },
    };
    // Multiplying a rectangle scales position and size alike: the stage's { 0, 44, 440, 226 } is
    // expected at { 0, 88, 880, 452 }.
    for (const auto& child : children)
        EXPECT_EQ (inEditor (e, *child.c), child.design * 2) << child.c->getComponentID();
    e.setSize (330, 330);
    // At 0.75 the stage's height is 226 * 0.75 = 169.5, so the expected rectangle has to be
    // rounded to whole pixels before it can be compared.
    EXPECT_EQ (inEditor (e, *e.stage), (juce::Rectangle<float> (0, 44, 440, 226) * 0.75f).toNearestInt());
}

TEST_F (LiteFrame, TheTimerPeriodIsQuickOnlyWhileTheDieTumbles)
{
    loadLoop();
    auto& e = open();
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::idleMs);

    SyntheticMouse::click (*e.stage, { 220, 100 });
    // The throw is timed from the click itself, before any tick, and the timer is already on its
    // short period.
    EXPECT_EQ (e.rollStart, clock);
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::tumbleMs);

    // Ticks through the throw: random faces for its first 60 %, then the face the roll set.
    std::set<int> tumbled;
    for (double at = 16; at < 0.6 * LiteEditor::throwMs; at += 16)
    {
        tickAfter (16);
        EXPECT_EQ (e.getTimerInterval(), LiteEditor::tumbleMs);
        EXPECT_GE (e.tumbleFace, 1);
        EXPECT_LE (e.tumbleFace, 6);
        tumbled.insert (e.tumbleFace);
    }
    // The faces are random, so only their range and the fact that they vary can be checked, not a
    // sequence.
    EXPECT_GT (tumbled.size(), 1u);
    const int late = e.tumbleFace;
    // The loop has already used part of the throw, so this advances only by what is left up to 70
    // %. That is past the random phase, and the face must now hold still while the throw goes on.
    tickAfter (0.7 * LiteEditor::throwMs - (clock - e.rollStart));
    EXPECT_EQ (e.tumbleFace, late);
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::tumbleMs);
    EXPECT_TRUE (e.rolling());

    // Exactly throwMs after the start counts as over; the end of the range is not part of the
    // throw.
    clock = e.rollStart + LiteEditor::throwMs;
    e.timerCallback();
    // -1 is the mark for no throw, so a start time of 0 can still be a real one.
    EXPECT_EQ (e.rollStart, -1.0);
    EXPECT_FALSE (e.rolling());
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::idleMs);

    // A clock that went backwards ends the throw too.
    e.startThrow();
    // The elapsed time becomes -5 ms. If that counted as still rolling, the quick timer would go
    // on until the clock had caught up and run the whole throw.
    clock -= 5;
    e.timerCallback();
    EXPECT_EQ (e.rollStart, -1.0);
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::idleMs);
}

TEST_F (LiteFrame, ARecordingThatBecameTheLoopThrowsTheDie)
{
    auto& e = open();
    // This tick sees an unchanged counter and throws nothing, so the throw below can only come
    // from the increment.
    e.timerCallback();
    EXPECT_EQ (e.rollStart, -1.0);
    ++proc->autoRolls;
    e.timerCallback();
    EXPECT_EQ (e.rollStart, clock);
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::tumbleMs);
}

TEST_F (LiteFrame, EveryRollShowsAnotherFaceAndOpeningShowsFiveWithNoThrow)
{
    // Many rolls before the editor opens: it shows face 5 and throws nothing.
    proc->shuffler.rollCount = 1000;
    // The editor has to take the counters it finds on opening as its starting point. Comparing
    // them with zero would throw the die for rolls made before it existed.
    proc->autoRolls = 7;
    auto& e = open();
    e.timerCallback();
    EXPECT_EQ (e.face, 5);
    EXPECT_EQ (e.rollStart, -1.0);
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::idleMs);

    struct Step { int count; int face; };
    // Each row starts from the face the row before left, so their order matters. The face is the
    // count mod 6 plus 1, moved one on if that is already showing: in the third row 6 mod 6 + 1 =
    // 1 is showing, so 2 comes up.
    const Step steps[] = {
        { 4, 6 },  // 4 mod 6 + 1 = 5 is the face shown: one on
        { 5, 1 },  // 6 is the face shown: round to 1
        { 6, 2 },
        { 6, 2 },  // no roll, no change
        { 11, 6 },
        { -1, 4 }, // the counter read as unsigned: 4294967295 mod 6 + 1
    };
    for (const auto& s : steps)
    {
        proc->shuffler.rollCount = s.count;
        e.timerCallback();
        EXPECT_EQ (e.face, s.face) << "roll count " << s.count;
    }
    EXPECT_EQ (e.rollStart, -1.0); // rolls of the processor's own throw nothing
}

TEST_F (LiteFrame, BypassDimsEveryChildButTheOverlayAndCards)
{
    auto& e = open();
    // A card opened on the canvas stays at full strength, like the overlay.
    juce::Component card;
    card.setComponentID ("reportCard");
    e.content->addAndMakeVisible (card);

    proc->setPlain ("bypass", 1.0f);
    e.timerCallback();
    EXPECT_TRUE (e.lastBypassed);
    for (auto* child : e.content->getChildren())
    {
        const bool kept = child == e.about.get() || child == &card;
        // JUCE keeps a component's alpha in 8 bits, so a dimmed value reads back up to half a step
        // of 1/255 off. Full strength is stored exactly.
        EXPECT_NEAR (child->getAlpha(), kept ? 1.0f : LiteEditor::dimmedAlpha, 0.5 / 255) << child->getComponentID();
    }

    proc->setPlain ("bypass", 0.0f);
    e.timerCallback();
    EXPECT_FALSE (e.lastBypassed);
    for (auto* child : e.content->getChildren())
        EXPECT_FLOAT_EQ (child->getAlpha(), 1.0f) << child->getComponentID();
    // The card is a local that the canvas does not own, so it is taken off before it goes out of
    // scope.
    e.content->removeChildComponent (&card);
}

TEST_F (LiteFrame, TheStateKeyChangesWithEverythingTheCanvasShowsAndOnlyThen)
{
    auto& e = open();
    e.timerCallback();
    auto key = e.stateKey;
    ASSERT_TRUE (key.isNotEmpty());

    // An unchanged state keeps the key: nothing is repainted.
    for (int i = 0; i < 3; ++i)
        tickAfter (33);
    EXPECT_EQ (e.stateKey, key);

    struct Change { const char* what; std::function<void()> make; };
    // The changes pile up, and each is compared with the key the one before left. The rows for the
    // recording flags must come after the one that starts a recording and before THRU goes off,
    // since the flags count only while it runs. With 4 beats to a bar, beat 1001 is in bar 1 and
    // beat 1005 in bar 2.
    const Change changes[] = {
        { "a loop", [this] { proc->setLoop (StarterLoops::make (1), {}); } },
        { "the song plays", [this] { proc->playing = true; } },
        { "a grab is pending", [this] { proc->grabPending = true; } },
        { "a shown message", [this] { proc->shownMessage = "No sounds in Loops"; } },
        { "dark mode", [] { ThemeSetting::setDark (true); } },
        { "the recording reaches a bar", [this] { proc->recStartBeat = 1000.0; proc->beatClock = 1001.0; } },
        { "the next bar", [this] { proc->beatClock = 1005.0; } },
        { "clicked off", [this] { proc->recClickedOff = true; } },
        { "waiting for sound", [this] { proc->recWaiting = true; } },
        { "CHAOS", [this] { proc->setPlain ("chaos", 71.0f); } },
        { "THRU off", [this] { proc->liteThru = false; } },
        { "CUT", [this] { proc->setPlain ("cut", 3.0f); } },
    };
    for (const auto& c : changes)
    {
        c.make();
        tickAfter (33);
        EXPECT_NE (e.stateKey, key) << c.what;
        key = e.stateKey;
        // A second tick with nothing changed must give the same key. A key that took in the time
        // itself would pass the check above and repaint on each tick.
        tickAfter (33);
        EXPECT_EQ (e.stateKey, key) << c.what << ", ticked again";
    }

    // What the canvas does not show leaves it alone: a CHAOS change below a whole step,
    // the recording flags while no recording runs.
    proc->setPlain ("chaos", 71.2f);
    proc->recClickedOff = false;
    proc->recWaiting = false;
    tickAfter (33);
    EXPECT_EQ (e.stateKey, key);
}

TEST_F (LiteFrame, ADarkModeSwitchElsewhereReachesEveryOpenEditorWithinATick)
{
    // Built directly, because the fixture holds one editor at a time and this needs two alive on
    // the same processor.
    LiteEditor first (*proc), second (*proc);
    first.timerCallback();
    second.timerCallback();
    const auto before = second.stateKey;

    // Another editor's switch, as a file rewritten to the same size.
    ThemeSetting::setDark (true);
    first.timerCallback();
    // The second editor ticks after the first has already seen the switch. A change flag that the
    // first reader clears would leave this one in the old colours.
    second.timerCallback();
    EXPECT_NE (second.stateKey, before);
    // The first editor's key is compared with the second's old one, which works because both show
    // the same processor and so start with equal keys.
    EXPECT_NE (first.stateKey, before);
    EXPECT_EQ (first.stateKey, second.stateKey);
}

TEST_F (LiteFrame, TheRecordingBarCountsWholeBarsFromTheStartLine)
{
    struct Case { const char* what; bool recording; double s, e, c, b; int bar; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The bar is the whole bars since the start plus one: from 1000 to 1005 at 4 beats is 1.25
    // bars, so bar 2. The end line still belongs to the last bar: 1020 is held at 1008, which is 2
    // bars, and gives 2, not 3. With no end the count stops at 8, where 100 beats would give 26. A
    // start of -1 means none, and an end that is -1 or NaN sets no limit.
    const Case cases[] = {
        { "not recording", false, 1000, 1008, 1002, 4, 0 },
        { "no start yet", true, -1, -1, 1002, 4, 0 },
        { "start ahead", true, 1004, -1, 1002, 4, 0 },
        { "on the start line", true, 1000, -1, 1000, 4, 1 },
        { "second bar", true, 1000, 1008, 1005, 4, 2 },
        { "held at the end", true, 1000, 1008, 1020, 4, 2 },
        { "no end: held at 8", true, 1000, -1, 1100, 4, 8 },
        { "6/8", true, 1000, -1, 1007, 3, 3 },
        // A bar count that is not a positive number reads as 4: no conversion of an
        // infinite or undefined quotient.
        { "zero beats per bar", true, 1000, -1, 1005, 0, 2 },
        { "negative beats per bar", true, 1000, -1, 1005, -3, 2 },
        { "NaN beats per bar", true, 1000, 1008, 1005, nan, 2 },
        { "infinite beats per bar", true, 1000, 1008, 1005, inf, 2 },
        { "a tiny bar and a far clock", true, 1000, 1.0e300, 1.0e300, 1.0e-300, 1000000 },
        { "NaN clock", true, 1000, -1, nan, 4, 0 },
        { "infinite clock", true, 1000, -1, inf, 4, 0 },
        { "NaN end", true, 1000, nan, 1005, 4, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LiteEditor::recordingBar (c.recording, c.s, c.e, c.c, c.b), c.bar) << c.what;

    // The editor reads the bar length the processor publishes: 4 until a host says otherwise.
    auto& e = open();
    EXPECT_EQ (proc->beatsPerBar.load(), 4.0);
    proc->recStartBeat = 1000.0;
    // 6.5 beats past the start is 1.625 bars, so the second bar is running.
    proc->beatClock = 1006.5;
    EXPECT_EQ (e.recordingBar(), 2);
    proc->beatsPerBar = 0.0; // never published, but read safely
    // The fallback to 4 sits in barBeats too, so the count below stays at 2 instead of resting on
    // a division by zero.
    EXPECT_EQ (e.barBeats(), 4.0);
    EXPECT_EQ (e.recordingBar(), 2);
}

TEST_F (LiteFrame, TooltipsSayWhatEachPartDoes)
{
    auto& e = open();
    EXPECT_EQ (e.stage->getTooltip(), "Click to roll: a new pattern, CHAOS and fill from the recorded bars. Nothing changes "
                                      "until the next click. New sound from the track: THRU");
    EXPECT_EQ (e.nameButton->getTooltip(), "About QUILLMOX LITE: donate, website, tips");
    EXPECT_EQ (e.dragWav->getTooltip(), "Drag the pattern playing now into your DAW (a WAV, saved in Music / QUILLMOX Renders)");
    // The 8 in this text is the same limit at which recordingBar holds when a recording has no
    // end, so the two have to change together.
    EXPECT_EQ (e.thruButton->getTooltip(), "THRU: hear the track as it comes in while it is recorded in whole bars (up to 8). "
                                           "It stops by itself when the DAW's loop comes round (taking the whole loop) or the "
                                           "track goes silent; or click again: it finishes the bar. Then the dice rolls a new "
                                           "pattern from what it recorded");
    EXPECT_EQ (e.cutSwitch->getTooltip(), "CUT: where the track is cut into pieces - every hit, 1/16, 1/8 or 1/4 notes");
    EXPECT_EQ (e.mixKnob.getTooltip(), "The diced sound over the track: 100 % = only the dice, lower = the track underneath");
    EXPECT_EQ (e.mixBox.getTooltip(), "Click to type a value");
    // With the editor as its parent, JUCE draws the tip inside the editor instead of in a desktop
    // window of its own.
    EXPECT_EQ (e.tipWindow.getParentComponent(), &e);
    EXPECT_EQ (e.tipsDelay(), 600);

    // Tips switched off in the settings: they never show in practice.
    ThemeSetting::setShowTips (false);
    auto& later = open();
    // The delay is in milliseconds, so the pointer would have to rest for nearly 17 minutes before
    // a tip came up.
    EXPECT_EQ (later.tipsDelay(), 1000000);
}

TEST_F (LiteFrame, TheCursorsShowWhatCanBeClickedOrDragged)
{
    auto& e = open();
    using C = juce::MouseCursor;
    EXPECT_EQ (e.stage->getMouseCursor(), C (C::PointingHandCursor));
    EXPECT_EQ (e.nameButton->getMouseCursor(), C (C::PointingHandCursor));
    EXPECT_EQ (e.thruButton->getMouseCursor(), C (C::PointingHandCursor));
    EXPECT_EQ (e.cutSwitch->getMouseCursor(), C (C::PointingHandCursor));
    EXPECT_EQ (e.dragWav->getMouseCursor(), C (C::DraggingHandCursor));
    EXPECT_EQ (e.mixKnob.getMouseCursor(), C (C::UpDownResizeCursor));
}

TEST_F (LiteFrame, TheNameButtonOpensTheOverlayOnTopAndAClickClosesIt)
{
    auto& e = open();
    EXPECT_FALSE (e.about->isVisible());
    // Positions are in the button's own coordinates. It is 250 wide, so x = 300 falls past its
    // right edge although it is still within the window.
    SyntheticMouse::click (*e.nameButton, { 300, 14 }); // outside: nothing
    EXPECT_FALSE (e.about->isVisible());
    SyntheticMouse::click (*e.nameButton, { 40, 14 });
    EXPECT_TRUE (e.about->isVisible());
    // JUCE paints the last child on top and offers it the mouse first, so the overlay covers the
    // canvas and takes the closing click.
    EXPECT_EQ (e.content->getChildren().getLast(), e.about.get());
    SyntheticMouse::click (*e.about, { 10, 10 });
    EXPECT_FALSE (e.about->isVisible());
}

TEST_F (LiteFrame, EditorsComeAndGoWhileTheProcessorLivesOn)
{
    loadLoop();
    for (int i = 0; i < 40; ++i)
    {
        auto& e = open();
        // Leaves a live text field inside the box, so the editor is torn down with it still open.
        e.mixBox.showEditor(); // a field made with the look, left open
        e.timerCallback();
        SyntheticMouse::click (*e.stage, { 220, 100 });
        tickAfter (16);
        const auto image = shot (i % 2 == 0 ? 440 : 330);
        EXPECT_TRUE (image.isValid());
        // Only 16 ms after the click the die is still tumbling, so the editor goes away in the
        // middle of a throw with its timer running.
        editor.reset();
        // Each editor starts from the processor's counters: no throw on opening.
        auto& next = open();
        // The click's roll is still counted in the processor, but the throw belonged to the editor
        // that is gone, so its successor must open at rest.
        EXPECT_EQ (next.rollStart, -1.0);
        editor.reset();
        clock += 2000;
    }
}
