// The loop name with its subtitle, and the kind, MIX WITH and FILL pills.
#include "harness/FullEditorRig.h"
#include "harness/Pixels.h"
#include "harness/SyntheticMouse.h"
#include "look/SpacedTextProbe.h"
#include "loops/LoopFixtures.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

// The fixture opens a full editor for each test. Tests set the processor's state directly, then
// compare what a tag says it shows with what its painting really draws, or click it through
// SyntheticMouse and read the parameters back. The members are public because the subtitle cases
// are lambdas that take a HeaderTags& and call p() and showLoop() on it.
class HeaderTags : public testing::Test
{
public:
    void SetUp() override { rig.open(); }

    QuillmoxProcessor& p() { return rig.processor; }
    QuillmoxEditor& editor() { return *rig.editor; }

    // The probe has to exist before Pixels::of paints the component, because it gathers the
    // strings during that paint. Tests use this beside texts(), so that a text that is computed
    // but never painted still fails.
    juce::StringArray drawnTexts (juce::Component& c)
    {
        SpacedTextProbe probe;
        Pixels::of (c);
        return probe.texts();
    }

    // A loop of `samples` samples at `rate` counting `beats`, put in place as it is.
    void showLoop (const juce::String& tag, int beats, int samples, double rate)
    {
        // The loop is finished before the lock is taken, so the lock covers only the handover of
        // the pointer. Beats and samples are set independently, which lets a case choose any
        // tempo: beats * 60 * rate / samples.
        auto l = std::make_shared<LoopData>();
        l->name = "Kit";
        l->tag = tag;
        l->beats = beats;
        l->sampleRate = rate;
        l->audio.setSize (1, samples);
        // setSize alone leaves the samples undefined, so they are zeroed here.
        l->audio.clear();
        const juce::SpinLock::ScopedLockType sl (p().loopLock);
        p().loop = std::move (l);
    }

    // Choice parameters are stored as floats; the cast gives the index of the choice.
    int choice (const char* id) { return (int) p().raw (id)->load(); }

    // Declared before the rig, so it is set up before the processor exists and outlives it.
    StarterFolder starters;
    FullEditorRig rig;
};

// The subtitle names the loop's tag and tempo (halfway tempi go to the even
// neighbour), or the processor's message in its place.
TEST_F (HeaderTags, TheSubtitleShowsTheMessageElseTheTagAndTempoElseStarterLoops)
{
    struct Case
    {
        const char* what;
        std::function<void (HeaderTags&)> setUp;
        const char* name;
        const char* drawn;
        bool message;
    };
    // Tempo by hand: 192000 samples at 48 kHz last 4 s, and 8 beats in 4 s make 120 BPM. 241 beats
    // in 120 s make 120.5, which goes down to 120, while 243 make 121.5, which goes up to 122.
    // With no samples there is no length to divide by, and 120 is expected. A message replaces tag
    // and tempo even when a loop is there.
    const Case cases[] = {
        { "no loop", [] (HeaderTags&) {}, "No loop yet", "STARTER LOOPS", false },
        { "no loop, a message", [] (HeaderTags& t) { t.p().shownMessage = "Can't read x.wav"; },
          "No loop yet", "CAN'T READ X.WAV", true },
        { "8 beats in 4 s at 48 kHz", [] (HeaderTags& t) { t.showLoop ("Your loop", 8, 192000, 48000.0); },
          "Kit", "YOUR LOOP \xc2\xb7 120 BPM", false },
        { "120.5 BPM", [] (HeaderTags& t) { t.showLoop ("Captured", 241, 120000, 1000.0); },
          "Kit", "CAPTURED \xc2\xb7 120 BPM", false },
        { "121.5 BPM", [] (HeaderTags& t) { t.showLoop ("Captured", 243, 120000, 1000.0); },
          "Kit", "CAPTURED \xc2\xb7 122 BPM", false },
        { "no samples", [] (HeaderTags& t) { t.showLoop ("Drums", 4, 0, 48000.0); },
          "Kit", "DRUMS \xc2\xb7 120 BPM", false },
        { "a loop and a message", [] (HeaderTags& t)
          { t.showLoop ("Drums", 4, 96000, 48000.0); t.p().shownMessage = "The loop's file is missing: a.wav"; },
          "Kit", "THE LOOP'S FILE IS MISSING: A.WAV", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // The inner block lets go of the lock before setUp runs. showLoop takes the same lock,
            // and a juce::SpinLock is not re-entrant, so holding it any longer would hang the
            // test.
            const juce::SpinLock::ScopedLockType sl (p().loopLock);
            p().loop = nullptr;
        }
        // Loop and message are both cleared, so that no case sees what the one before it left
        // behind.
        p().shownMessage = {};
        c.setUp (*this);

        // The expected texts hold a middle dot as UTF-8 bytes, which a juce::String built straight
        // from a char pointer would not decode.
        const auto drawn = juce::String::fromUTF8 (c.drawn);
        const auto t = editor().loopName.texts();
        EXPECT_EQ (t.name, c.name);
        EXPECT_EQ (t.message, c.message);
        // texts() keeps the subtitle's own case while the painting is in capitals, so the two are
        // compared in different ways.
        EXPECT_EQ (t.subtitle.toUpperCase(), drawn);
        EXPECT_TRUE (drawnTexts (editor().loopName).contains (drawn)) << drawnTexts (editor().loopName).joinIntoString ("|");
    }
}

// Each pill steps its own setting; with fills off there is no second pill to click.
TEST_F (HeaderTags, TheFillPillsCycleTheirSettings)
{
    auto& tag = editor().fillTag;
    tag.setVisible (true);
    // Both settings are choice indices. For every, 0 is off and 1 to 4 stand for 1, 2, 4 and 8
    // bars; for length, 0 to 2 stand for 1 beat, 2 beats and 1 bar. Each wraps after its last
    // choice: a click on every 4 gives 0, and one on length 2 gives 0.
    struct Case { int every, length; const char* first; const char* second; bool clickSecond; int everyAfter, lengthAfter; };
    const Case cases[] = {
        { 0, 0, "FILL OFF", "", false, 1, 0 },
        { 0, 1, "FILL OFF", "", true, 0, 1 },     // where the second pill would be: nothing
        { 1, 0, "FILL EVERY BAR", "1 BEAT", false, 2, 0 },
        { 2, 1, "FILL EVERY 2 BARS", "2 BEATS", false, 3, 1 },
        { 4, 2, "FILL EVERY 8 BARS", "1 BAR", false, 0, 2 },
        { 3, 2, "FILL EVERY 4 BARS", "1 BAR", true, 3, 0 },
        { 3, 0, "FILL EVERY 4 BARS", "1 BEAT", true, 3, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.every) + "/" + juce::String (c.length));
        p().setPlain ("fillevery", (float) c.every);
        p().setPlain ("filllength", (float) c.length);

        const auto drawn = drawnTexts (tag);
        EXPECT_EQ (tag.texts().first, c.first);
        EXPECT_EQ (tag.texts().second, c.second);
        EXPECT_TRUE (drawn.contains (c.first));
        // The first character of second is the terminator when no second pill is expected, so just
        // one text may be drawn then.
        EXPECT_EQ (drawn.size(), *c.second != 0 ? 2 : 1);
        EXPECT_EQ (tag.lengthPill.isEmpty(), *c.second == 0);

        // The second pill's place while fills are off is where it sits with them on.
        const auto second = tag.lengthPill.isEmpty() ? tag.everyPill.getCentre() + juce::Point<float> (tag.everyPill.getWidth() / 2.0f + 30.0f, 0.0f)
                                                     : tag.lengthPill.getCentre();
        // With fills off, the substitute point lies 30 px to the right of the first pill's right
        // edge, so the click must miss that pill too.
        SyntheticMouse::click (tag, c.clickSecond ? second : tag.everyPill.getCentre());
        EXPECT_EQ (choice ("fillevery"), c.everyAfter);
        EXPECT_EQ (choice ("filllength"), c.lengthAfter);
    }
}

TEST_F (HeaderTags, TheKindPillSwitchesPercussionToDrumsWithGrooveOn)
{
    auto& tag = editor().kindTag;
    EXPECT_TRUE (drawnTexts (tag).isEmpty());   // no loop yet
    // Without a loop the pill is blank, and a click on it must leave the kind alone.
    SyntheticMouse::click (tag, { 50, 8 });
    EXPECT_EQ (p().loopKind.load(), LoopKind::drums);

    p().loadStarter (0);
    // Setting the kind also moves GROOVE: percussion turns it off, and the click below has to turn
    // it on again along with DRUMS.
    p().setLoopKind (LoopKind::percussion);
    EXPECT_LT (p().raw ("groove")->load(), 0.5f);
    EXPECT_EQ (drawnTexts (tag), juce::StringArray ("PERC"));
    EXPECT_TRUE (tag.getTooltip().startsWith ("QUILLMOX heard percussion (no kick and snare)"));

    SyntheticMouse::click (tag, { 50, 8 });
    EXPECT_EQ (p().loopKind.load(), LoopKind::drums);
    EXPECT_GT (p().raw ("groove")->load(), 0.5f);
    EXPECT_EQ (drawnTexts (tag), juce::StringArray ("DRUMS"));
    EXPECT_TRUE (tag.getTooltip().startsWith ("QUILLMOX heard drums"));

    // A press dragged out and released outside does nothing.
    tag.mouseUp (SyntheticMouse::event (tag, { { 50.0f, 30.0f }, { 50.0f, 8.0f }, {}, 1, true }));
    EXPECT_EQ (p().loopKind.load(), LoopKind::drums);
}

// Clicked to the clean loop, MIX stays there when the track's audio comes, and the
// change is logged once, not again by the processor's timer.
TEST_F (HeaderTags, MixWithPinsTheHandChoiceWithOneLogLine)
{
    auto& tag = editor().mixWithTag;
    p().mixWithTrack = true;
    // The choice in force is marked as logged already, so the log lines counted from here on come
    // from the click and what follows it.
    p().mixWithLogged = true;
    EXPECT_EQ (drawnTexts (tag), juce::StringArray ("WITH TRACK"));
    const int lines = rig.logLines().size();

    SyntheticMouse::click (tag, { 60, 8 });
    EXPECT_FALSE (p().mixWithTrack.load());
    EXPECT_TRUE (p().mixWithPinned.load());
    EXPECT_EQ (drawnTexts (tag), juce::StringArray ("WITH LOOP"));
    EXPECT_TRUE (tag.getTooltip().startsWith ("MIX blends the shuffled loop with the clean loop"));

    // A timer tick straight after the click would log the change a second time if the click had
    // not marked it as logged.
    p().timerCallback();
    p().prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;
    for (int i = 0; i < 30; ++i)
    {
        // processBlock writes its output into the same buffer, so the input is filled in again for
        // each block. The 30 blocks of 480 samples give 300 ms of a loud 2.4 kHz square wave as
        // the track's audio.
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 480; ++s)
                block.setSample (ch, s, (s % 20) < 10 ? 0.5f : -0.5f);
        p().processBlock (block, midi);
    }
    p().timerCallback();
    EXPECT_FALSE (p().mixWithTrack.load());

    const auto added = rig.linesSince (lines);
    int mixLines = 0;
    for (const auto& l : added)
        mixLines += l.contains ("MIX WITH") ? 1 : 0;
    // Other lines may be logged by the processing above, so only those about MIX WITH are counted.
    EXPECT_EQ (mixLines, 1);
    ASSERT_FALSE (added.isEmpty());
    // The line by hand comes first, so it was written by the click itself and not by a later tick.
    EXPECT_TRUE (added[0].endsWith ("  MIX WITH LOOP (set by hand)")) << added[0];

    SyntheticMouse::click (tag, { 60, 8 });
    EXPECT_TRUE (p().mixWithTrack.load());
    EXPECT_TRUE (rig.logLines()[rig.logLines().size() - 1].endsWith ("  MIX WITH TRACK (set by hand)"));
}

TEST_F (HeaderTags, RefreshRepaintsATagOnlyWhenWhatItShowsChanged)
{
    auto& e = editor();
    // The first refresh may find something new, so its result is ignored; it only brings each tag
    // up to date for the checks that follow.
    e.kindTag.refresh();
    e.mixWithTag.refresh();
    e.fillTag.refresh();
    EXPECT_FALSE (e.kindTag.refresh());
    EXPECT_FALSE (e.mixWithTag.refresh());
    EXPECT_FALSE (e.fillTag.refresh());

    p().loopKind = LoopKind::percussion;
    p().mixWithTrack = ! p().mixWithTrack.load();
    p().setPlain ("filllength", 2.0f);
    EXPECT_TRUE (e.kindTag.refresh());
    EXPECT_TRUE (e.mixWithTag.refresh());
    EXPECT_TRUE (e.fillTag.refresh());
    EXPECT_FALSE (e.fillTag.refresh());
}
