// The full editor's poll: what each change of the processor's state makes the tick
// refresh, and that a tick finding nothing changed repaints nothing; the pattern note,
// the ADVANCED dot, bypass dimming, the recording progress and the fill markers.
#include "harness/FullEditorRig.h"
#include "loops/LoopFixtures.h"
#include "loops/SliceMap.h"
#include "processor/Params.h"

#include <gtest/gtest.h>

#include <functional>

using namespace LoopFixtures;

namespace
{
    using E = QuillmoxEditor;

    // A slice map lasting `beats` beats, put in place as it is.
    void showSlices (QuillmoxProcessor& p, double beats)
    {
        auto map = std::make_shared<SliceMap>();
        map->lengthBeats = beats;
        const juce::SpinLock::ScopedLockType sl (p.loopLock);
        p.slices = std::move (map);
    }

    juce::String flagsOf (unsigned mask)
    {
        static const char* const names[] = { "bypass", "texts", "capture", "status", "delay", "pattern", "pile",
                                             "dot", "mixwith", "note", "fill", "filltag", "kind", "preview",
                                             "play", "update" };
        juce::StringArray on;
        for (int i = 0; i < 16; ++i)
            if ((mask & (1u << i)) != 0)
                on.add (names[i]);
        return on.joinIntoString (" ");
    }
}

class EditorTimer : public testing::Test
{
protected:
    void SetUp() override
    {
        rig.open();
        settle();
    }

    QuillmoxProcessor& p() { return rig.processor; }
    QuillmoxEditor& editor() { return *rig.editor; }

    // Ticks until a tick finds nothing to do (the first ones bring everything up to date).
    void settle()
    {
        for (int i = 0; i < 4 && (editor().timerCallback(), editor().lastTick != 0); ++i) {}
    }

    unsigned tick()
    {
        editor().timerCallback();
        return editor().lastTick;
    }

    StarterFolder starters;
    FullEditorRig rig;
};

// Each change to the processor's state refreshes what shows it, and only that; the
// tick after it finds nothing left to do.
TEST_F (EditorTimer, EachChangeRefreshesWhatShowsItAndTheNextTickNothing)
{
    struct Case { const char* what; std::function<void (QuillmoxProcessor&)> change; unsigned expected; };
    const Case cases[] = {
        { "nothing", [] (QuillmoxProcessor&) {}, 0 },
        { "bypass", [] (QuillmoxProcessor& q) { q.setPlain ("bypass", 1.0f); }, E::tickBypass },
        { "chaos", [] (QuillmoxProcessor& q) { q.setPlain ("chaos", 37.0f); }, E::tickTexts },
        { "pattern version", [] (QuillmoxProcessor& q) { ++q.patternVersion; }, E::tickPattern },
        { "pile version", [] (QuillmoxProcessor& q) { ++q.pileVersion; }, E::tickPile },
        { "trim", [] (QuillmoxProcessor& q) { q.setPlain ("trim", 3.0f); }, E::tickTexts | E::tickDot },
        { "mix with", [] (QuillmoxProcessor& q) { q.mixWithTrack = ! q.mixWithTrack.load(); }, E::tickMixWith },
        { "slices", [] (QuillmoxProcessor& q) { showSlices (q, 3.0); }, E::tickNote },
        { "keep", [] (QuillmoxProcessor& q) { q.setPlain ("keep", 1.0f); }, E::tickTexts | E::tickNote },
        // The dot is already on from here.
        { "fill every", [] (QuillmoxProcessor& q) { q.setPlain ("fillevery", 3.0f); }, E::tickFillTag },
        { "loop kind", [] (QuillmoxProcessor& q) { q.loopKind = LoopKind::percussion; }, E::tickKind },
        { "preview", [] (QuillmoxProcessor& q) { q.preview = true; }, E::tickPreview },
        { "step, not previewing", [] (QuillmoxProcessor& q) { q.shuffler.playingStep = 5; }, 0 },
        { "previewing", [] (QuillmoxProcessor& q) { q.previewing = true; }, E::tickPlay },
        { "step, previewing", [] (QuillmoxProcessor& q) { q.shuffler.playingStep = 6; }, E::tickPlay },
        { "capture bars", [] (QuillmoxProcessor& q) { q.captureBars = 4; }, E::tickCapture },
        { "thru", [] (QuillmoxProcessor& q) { q.thru = true; }, E::tickCapture | E::tickStatus },
        { "track delay", [] (QuillmoxProcessor& q) { q.setPlain ("trackdelay", 20.0f); }, E::tickDelay },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change (p());
        EXPECT_EQ (flagsOf (tick()), flagsOf (c.expected));
        EXPECT_EQ (flagsOf (tick()), "");
    }
}

// While the song plays, a new step or a beat moved by more than 0.005 repaints the
// display; smaller moves repaint nothing.
TEST_F (EditorTimer, ThePlayPositionRepaintsTheDisplayOnlyWhenItMoved)
{
    p().previewing = true;
    p().shuffler.playingStep = 0;
    p().shuffler.playingBeat = 1.0;
    EXPECT_EQ (tick(), (unsigned) E::tickPlay);

    struct Case { int step; double beat; bool repaints; };
    const Case cases[] = { { 0, 1.004, false }, { 0, 1.006, true }, { 0, 1.006, false }, { 1, 1.006, true },
                           { 1, 1.5, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.step) + " " + juce::String (c.beat));
        p().shuffler.playingStep = c.step;
        p().shuffler.playingBeat = c.beat;
        EXPECT_EQ (tick(), c.repaints ? (unsigned) E::tickPlay : 0u);
    }
}

TEST_F (EditorTimer, ThePatternNoteNamesWhenTheNextPatternComes)
{
    struct Case { bool keep; float chaos; double beats; const char* note; };
    const Case cases[] = {
        { true, 50.0f, 4.0, "Held" },
        { false, 10.0f, 4.0, "New every 4 bars" },     // 16 beats: 4 passes
        { false, 50.0f, 4.0, "New every 2 bars" },
        { false, 80.0f, 4.0, "New every bar" },
        { false, 80.0f, 16.0, "New every 4 bars" },    // one pass when fewer than 2 fit
        { false, 80.0f, 3.0, "New every 3 beats" },    // 4 / 3 rounds to 1 pass
        { false, 10.0f, 3.0, "New every 15 beats" },   // 16 / 3 rounds to 5 passes
        { false, 80.0f, 1.0, "New every bar" },
        { false, 80.0f, 0.1, "New every pass" },       // 16 passes of 0.1 beats
        { false, 80.0f, 0.25, "New every bar" },
        { false, 80.0f, 0.5, "New every bar" },
        { false, 80.0f, 2.5, "New every 5 beats" },    // 4 / 2.5 rounds to 2 passes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chaos) + " " + juce::String (c.beats));
        p().setPlain ("keep", c.keep ? 1.0f : 0.0f);
        p().setPlain ("chaos", c.chaos);
        showSlices (p(), c.beats);
        tick();
        EXPECT_EQ (editor().patternText, c.note);
    }

    {
        const juce::SpinLock::ScopedLockType sl (p().loopLock);
        p().slices.reset();
    }
    p().setPlain ("keep", 0.0f);
    tick();
    EXPECT_EQ (editor().patternText, "New every bar");
}

// The dot on ADVANCED: in the simple view, whenever a setting only the ADVANCED view
// shows is away from where it starts.
TEST_F (EditorTimer, TheAdvancedDotShowsASettingOnlyTheAdvancedViewShows)
{
    ASSERT_FALSE (editor().hiddenSettings());
    EXPECT_FALSE (editor().advancedButton.dot);

    struct Case { const char* id; float value; bool hidden; };
    const Case cases[] = {
        { "trim", 0.005f, false }, { "trim", -0.5f, true }, { "transpose", 0.0005f, false }, { "transpose", 1.0f, true },
        { "cut", 1.0f, true }, { "cut", 3.0f, true }, { "swing", 50.4f, false }, { "swing", 51.0f, true },
        { "fillevery", 1.0f, true }, { "filllength", 1.0f, true }, { "rev", 0.0f, true }, { "pitch", 0.0f, true },
        { "pan", 0.0f, true }, { "filter", 0.0f, true }, { "stutter", 0.0f, true }, { "volume", 0.0f, true },
        { "reverb", 0.0f, true }, { "delay", 0.0f, true }, { "drive", 0.0f, true }, { "groove", 0.0f, true },
        { "chaos", 90.0f, false }, { "mix", 10.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        const float before = p().raw (c.id)->load();
        p().setPlain (c.id, c.value);
        EXPECT_EQ (editor().hiddenSettings(), c.hidden);
        tick();
        EXPECT_EQ (editor().advancedButton.dot, c.hidden);
        p().setPlain (c.id, before);
        tick();
        EXPECT_FALSE (editor().advancedButton.dot);
    }

    // GROOVE counts against the loop's kind: on is the start for drums, off for percussion.
    p().loopKind = LoopKind::percussion;
    EXPECT_TRUE (editor().hiddenSettings());
    p().setPlain ("groove", 0.0f);
    EXPECT_FALSE (editor().hiddenSettings());
    p().loopKind = LoopKind::drums;
    p().setPlain ("groove", 1.0f);

    // Per-slice settings count on the steps played only.
    p().shuffler.steps = 4;
    for (auto* field : { p().shuffler.slicePitch, p().shuffler.sliceDb, p().shuffler.sliceNever, p().shuffler.sliceAlways })
    {
        field[3] = 1;
        EXPECT_TRUE (editor().hiddenSettings());
        field[3] = 0;
        field[4] = 1;
        EXPECT_FALSE (editor().hiddenSettings());
        field[4] = 0;
    }

    // The ADVANCED view shows them all: no dot.
    p().setPlain ("cut", 0.0f);
    p().advanced = true;
    tick();
    EXPECT_FALSE (editor().advancedButton.dot);
    p().advanced = false;
    tick();
    EXPECT_TRUE (editor().advancedButton.dot);
}

// Bypassed, every child of the canvas dims but the About panel and the cards.
TEST_F (EditorTimer, BypassDimsEveryChildButTheAboutPanelAndCards)
{
    juce::Component card;
    card.setComponentID ("stubCard");
    editor().content.addChildComponent (card);

    for (const bool bypassed : { true, false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "on");
        p().setPlain ("bypass", bypassed ? 1.0f : 0.0f);
        EXPECT_EQ (tick() & E::tickBypass, (unsigned) E::tickBypass);
        EXPECT_EQ (editor().seenBypassed, bypassed);
        int dimmed = 0;
        for (auto* child : editor().content.getChildren())
        {
            SCOPED_TRACE (child->getComponentID() + " " + child->getName());
            const bool spared = child == &editor().aboutPanel || child == &card;
            EXPECT_NEAR (child->getAlpha(), bypassed && ! spared ? 0.42f : 1.0f, 0.003f); // kept in 8 bits
            dimmed += bypassed && ! spared ? 1 : 0;
        }
        if (bypassed)
            EXPECT_GE (dimmed, 30);
    }
    editor().content.removeChildComponent (&card);
}

// A box the user is typing into keeps what is typed while its value changes.
TEST_F (EditorTimer, ABoxBeingEditedKeepsItsText)
{
    auto& box = editor().chaosBox;
    box.showEditor();
    ASSERT_NE (box.getCurrentTextEditor(), nullptr);
    box.getCurrentTextEditor()->setText ("12", false);
    const auto shown = box.getText();
    p().setPlain ("chaos", 64.0f);
    tick();
    EXPECT_TRUE (box.isBeingEdited());
    EXPECT_EQ (box.getText(), shown);
    EXPECT_EQ (box.getCurrentTextEditor()->getText(), "12");

    box.hideEditor (true);
    tick();
    EXPECT_EQ (box.getText(), "64%");
    EXPECT_EQ (editor().mixBox.getText(), Params::formatPercent (p().raw ("mix")->load()));
}

// Recording fills the button that records, bar by bar; armed it shows 0; a pending
// grab keeps CAPTURE lit unless THRU is on.
TEST_F (EditorTimer, RecordingProgressFillsTheRecordingButton)
{
    auto& thru = editor().display.thruButton;
    auto& capture = editor().display.captureButton;
    EXPECT_FLOAT_EQ (thru.progress, -1.0f);

    p().capturing = true;
    p().beatsPerBar = 4.0;
    p().beatClock = 100.0;
    p().recStartBeat = -1.0;
    tick();
    EXPECT_TRUE (capture.getToggleState());
    EXPECT_FLOAT_EQ (capture.progress, 0.0f);
    EXPECT_FLOAT_EQ (thru.progress, -1.0f);

    struct Case { double clock; float progress; };
    for (const Case c : { Case { 101.0, 0.25f }, Case { 103.0, 0.75f }, Case { 105.0, 0.25f }, Case { 99.0, 0.0f } })
    {
        SCOPED_TRACE (c.clock);
        p().recStartBeat = 100.0;
        p().beatClock = c.clock;
        tick();
        EXPECT_NEAR (capture.progress, c.progress, 1e-6);
    }

    // Moves of 0.004 or less are not shown.
    p().beatClock = 101.0;
    tick();
    p().beatClock = 101.0 + 0.015;
    EXPECT_EQ (tick() & E::tickCapture, 0u);
    EXPECT_FLOAT_EQ (capture.progress, 0.25f);

    p().capturing = false;
    p().grabPending = true;
    tick();
    EXPECT_TRUE (capture.getToggleState());
    EXPECT_FLOAT_EQ (capture.progress, -1.0f);
    p().thru = true;
    tick();
    EXPECT_FALSE (capture.getToggleState());
    EXPECT_TRUE (thru.getToggleState());
    EXPECT_NEAR (thru.progress, 0.25375f, 1e-5);
}

// While a fill step plays, the knobs mark the fill's CHAOS and transpose.
TEST_F (EditorTimer, FillMarkersFollowTheFillPlaying)
{
    const auto fillOf = [] (juce::Slider& s) { return (double) s.getProperties().getWithDefault ("fill", -1.0); }; // the look's "none"
    EXPECT_DOUBLE_EQ (fillOf (editor().chaosKnob), -1.0);

    p().fillChaos = 0.8f;
    p().fillTranspose = 12.0f;
    p().shuffler.inFill[7] = 1;
    p().shuffler.playingStep = 7;
    EXPECT_NE (tick() & E::tickFill, 0u);
    EXPECT_NEAR (fillOf (editor().chaosKnob), 0.8, 1e-6);
    EXPECT_NEAR (fillOf (editor().pitchKnob), 1.0, 1e-6);
    EXPECT_EQ (editor().pitchBox.getText(), Params::formatSemis (12.0f));
    EXPECT_EQ (editor().pitchBox.findColour (juce::Label::textColourId), editor().theme().accent);

    // A move of CHAOS by 0.001 or less keeps the marker.
    p().fillChaos = 0.8005f;
    EXPECT_EQ (tick() & E::tickFill, 0u);

    p().shuffler.playingStep = 8;
    EXPECT_NE (tick() & E::tickFill, 0u);
    EXPECT_DOUBLE_EQ (fillOf (editor().chaosKnob), -1.0);
    EXPECT_DOUBLE_EQ (fillOf (editor().pitchKnob), -1.0);
    EXPECT_EQ (editor().pitchBox.findColour (juce::Label::textColourId), editor().theme().ink);
    p().shuffler.inFill[7] = 0;
}

// An editor opened on a bypassed plug-in dims on its first tick, and that tick sets
// what every child shows.
TEST (EditorTimerFirstTick, AnEditorOpenedBypassedDimsOnItsFirstTick)
{
    StarterFolder starters;
    FullEditorRig rig;
    rig.processor.setPlain ("bypass", 1.0f);
    rig.processor.preview = true;
    auto& e = rig.open();
    e.timerCallback();
    EXPECT_NE (e.lastTick & QuillmoxEditor::tickBypass, 0u);
    EXPECT_NEAR (e.chaosKnob.getAlpha(), 0.42f, 0.003f);
    EXPECT_FLOAT_EQ (e.aboutPanel.getAlpha(), 1.0f);
    EXPECT_TRUE (e.display.previewButton.getToggleState());
    EXPECT_EQ (e.display.previewButton.icon, PwButton::Icon::stop);
    EXPECT_EQ (e.patternText, "New every bar");
}
