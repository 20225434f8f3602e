// The user's edits of the playing pattern between blocks: what each one stores, what it
// logs (at once or as a debounced move under its key), and when it repaints.
#include "RampLoop.h"
#include "harness/EditionFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

namespace
{
    // A 16-step loop (CUT 1/16 on four beats), KEEP off, no fills.
    std::unique_ptr<OfflineHost> sixteenSteps (const char* chaos = "80%", bool lite = false)
    {
        // Four beats of four sixteenths give the 16 steps. KEEP has to be off for rollNow to roll;
        // the test that wants it on calls setKeep itself.
        return RampLoop::host (RampLoop::make (4, 120.0, 12000.0),
                               { { "cut", "1/16" }, { "keep", "Off" }, { "fillevery", "Off" }, { "chaos", chaos } }, lite);
    }

    // Turns an array of atomics of any element type into plain ints that can be compared with ==.
    // It covers all maxSteps entries and not just the steps in use, so a stray write beyond step
    // 16 shows up too. Each element is loaded on its own, so the result is one consistent picture
    // only while nothing else writes the pattern.
    template <typename T>
    std::array<int, Shuffler::maxSteps> snapshot (const std::atomic<T> (&values)[Shuffler::maxSteps])
    {
        std::array<int, Shuffler::maxSteps> out {};
        for (int i = 0; i < Shuffler::maxSteps; ++i)
            out[(size_t) i] = (int) values[i].load();
        return out;
    }

    // A shuffler holding the same pattern, to roll beside the processor's.
    std::unique_ptr<Shuffler> copyOf (const Shuffler& s)
    {
        // Atomics cannot be copied, so the values go over one by one.
        auto c = std::make_unique<Shuffler>();
        for (int i = 0; i < Shuffler::maxSteps; ++i)
        {
            // Row 0 is the one the roll test compares. Locks, mutes and slice masks come along
            // because they are part of what a roll starts from: a locked step, for one, has to
            // keep its content in both shufflers.
            c->pattern[0][i].store (s.pattern[0][i].load());
            c->stepFx[i].store (s.stepFx[i].load());
            c->locked[i].store (s.locked[i].load());
            c->muted[i].store (s.muted[i].load());
            c->sliceNever[i].store (s.sliceNever[i].load());
            c->sliceAlways[i].store (s.sliceAlways[i].load());
        }
        // The step count has to match too, or the copy would roll a pattern of another length.
        c->steps.store (s.steps.load());
        return c;
    }

    // Counts value notifications and ignores gestures. The test that uses it has to remove it from
    // the parameter before it goes out of scope.
    struct CountingListener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        int changes = 0;
    };
}

class PatternEdits : public EditionFixture
{
protected:
    juce::String lastLine() const
    {
        // An empty log gives an empty string, so a missing line fails the comparison in the test.
        // Otherwise everything up to and including the first double space is cut off, and only the
        // message itself is compared.
        const auto lines = logLines();
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].fromFirstOccurrenceOf ("  ", false, false);
    }
};

//==============================================================================
// Clicks log at once, change a step in 0..255 whatever the step count, and always repaint.
TEST_F (PatternEdits, LockAndMuteClicksFollowTheirRules)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    ASSERT_EQ (proc.shuffler.steps.load(), 16);
    // Skipped and locked at once, as a restored pattern may hold.
    proc.shuffler.locked[4].store (1);
    // Clicks cannot lead to this state, since each one that sets a flag clears the other, so it is
    // written straight into the arrays.
    proc.shuffler.muted[4].store (1);

    enum What { lock, mute };
    // locked and muted are the values wanted after the click; -1 marks an index outside the
    // arrays, where nothing may change. The log counts from 1, so index 2 reads "Step 3" and index
    // -2 reads "Step -1".
    struct Click { What what; int index; const char* logged; int locked, muted; };
    // The rows share one processor and build on each other, so their order matters: the second
    // click on index 2 undoes the first.
    const Click clicks[] {
        { lock, 2, "Step 3: locked", 1, 0 },
        { lock, 2, "Step 3: unlocked", 0, 0 },
        { lock, 2, "Step 3: locked", 1, 0 },
        { mute, 2, "Step 3: muted", 0, 1 },       // muting a locked step unlocks it
        { mute, 2, "Step 3: unmuted", 0, 0 },     // and unmuting does not lock it again
        { lock, 4, "Step 5: unmuted", 1, 0 },     // the lock click unmutes and keeps the lock
        { lock, 4, "Step 5: unlocked", 0, 0 },
        { mute, 5, "Step 6: muted", 0, 1 },
        { lock, 5, "Step 6: unmuted", 0, 0 },
        { lock, 200, "Step 201: locked", 1, 0 },  // beyond the steps but inside the arrays
        { lock, -1, "Step 0: locked", -1, -1 },
        { lock, 256, "Step 257: locked", -1, -1 },
        { mute, 300, "Step 301: muted", -1, -1 },
        { mute, -2, "Step -1: muted", -1, -1 },
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.logged);
        const auto lockedBefore = snapshot (proc.shuffler.locked);
        const auto mutedBefore = snapshot (proc.shuffler.muted);
        // patternVersion is the repaint signal: it goes up by one per click, even for an index
        // outside the arrays.
        const int version = proc.patternVersion.load();

        if (c.what == lock)
            proc.toggleLock (c.index);
        else
            proc.toggleMute (c.index);

        EXPECT_EQ (lastLine(), juce::String ("Move: ") + c.logged);
        EXPECT_EQ (proc.patternVersion.load(), version + 1);

        auto lockedAfter = snapshot (proc.shuffler.locked);
        auto mutedAfter = snapshot (proc.shuffler.muted);
        // Guards the indexing below, as -1 rows have no element to look at.
        if (c.locked >= 0)
        {
            EXPECT_EQ (lockedAfter[(size_t) c.index], c.locked);
            EXPECT_EQ (mutedAfter[(size_t) c.index], c.muted);
            // Once checked, the clicked step gets its old value back in the snapshot. The whole
            // arrays can then be compared, and any other step that moved makes them differ.
            lockedAfter[(size_t) c.index] = lockedBefore[(size_t) c.index];
            mutedAfter[(size_t) c.index] = mutedBefore[(size_t) c.index];
        }
        EXPECT_EQ (lockedAfter, lockedBefore) << "no other position changes";
        EXPECT_EQ (mutedAfter, mutedBefore);
    }
}

// A drag paints one step at a time; its line waits under the step's key, and a drag
// that changes nothing still moves the entry's time on without repainting.
TEST_F (PatternEdits, StepDragsPaintOneStepAndWaitUnderItsKey)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    double now = 1000.0;
    // The lambda refers to now itself, so each advance in the loop is the time the next setStep
    // sees.
    proc.clockForTests = [&now] { return now; };
    const int linesBefore = logLines().size();

    // wantLocked and wantMuted are -1 where the step lies outside the loop and nothing may be
    // stored.
    struct Drag { int step; bool locked, skipped; const char* key; const char* text; int wantLocked, wantMuted; bool repaints; };
    // Each row starts from what the row before left. The second repeats the first and so does not
    // repaint. The third asks for both flags: the step is stored as muted, yet the text says
    // locked. The fourth then asks for skipped alone, which is already stored, so only the text
    // changes. Step 15 is the last of 16; step 16 still gets an entry but stores nothing, unlike a
    // click, which reaches steps beyond the loop.
    const Drag drags[] {
        { 3, true, false, "steps3", "Step 4 dragged: locked", 1, 0, true },
        { 3, true, false, "steps3", "Step 4 dragged: locked", 1, 0, false },
        { 3, true, true, "steps3", "Step 4 dragged: locked", 0, 1, true },   // skipped wins
        { 3, false, true, "steps3", "Step 4 dragged: skipped", 0, 1, false },
        { 3, false, false, "steps3", "Step 4 dragged: plain", 0, 0, true },
        { 15, false, true, "steps15", "Step 16 dragged: skipped", 0, 1, true },
        { 16, true, false, "steps16", "Step 17 dragged: locked", -1, -1, false },
        { -1, true, false, "steps-1", "Step 0 dragged: locked", -1, -1, false },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (testing::Message() << d.key << " " << d.text);
        // Time moves before every drag, so an entry that kept its old time would be caught, also
        // in the row that changes nothing.
        now += 30.0;
        const auto lockedBefore = snapshot (proc.shuffler.locked);
        const auto mutedBefore = snapshot (proc.shuffler.muted);
        const int version = proc.patternVersion.load();

        proc.setStep (d.step, d.locked, d.skipped);

        const auto& moves = proc.movesWaiting();
        // Has to stop the test here, because at() throws for a missing key.
        ASSERT_EQ (moves.count (d.key), 1u);
        EXPECT_EQ (moves.at (d.key).text, d.text);
        EXPECT_EQ (moves.at (d.key).time, (juce::uint32) now);
        EXPECT_EQ (proc.patternVersion.load(), version + (d.repaints ? 1 : 0));
        if (d.wantLocked >= 0)
        {
            EXPECT_EQ (proc.shuffler.locked[d.step].load(), d.wantLocked);
            EXPECT_EQ (proc.shuffler.muted[d.step].load(), d.wantMuted);
        }
        else
        {
            EXPECT_EQ (snapshot (proc.shuffler.locked), lockedBefore);
            EXPECT_EQ (snapshot (proc.shuffler.muted), mutedBefore);
        }
    }
    // Other moves may be waiting as well, so only keys beginning with "steps" are counted. Eight
    // drags leave four entries, since a later drag of the same step replaces the earlier one.
    int stepEntries = 0;
    for (const auto& [key, entry] : proc.movesWaiting())
        stepEntries += key.startsWith ("steps") ? 1 : 0;
    EXPECT_EQ (stepEntries, 4) << "one entry per key: steps3, steps15, steps16, steps-1";
    EXPECT_EQ (logLines().size(), linesBefore) << "drags log only when they rest";
}

// Level and pitch are clamped where they are stored; the line shows what was asked.
TEST_F (PatternEdits, SliceLevelAndPitchClampButLogWhatWasAsked)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);

    enum What { db, pitch };
    // stored is the value wanted in the array, or -1000 for no write; that lies far outside both
    // ranges and cannot be mistaken for a level or pitch.
    struct Case { What what; int slice, value; const char* key; const char* text; int stored; bool repaints; };
    // Levels are held to -24..12 and pitches to -12..12: +20 dB is stored as 12 and -40 st as -12,
    // while the texts keep 20 and -40. The rows for one slice run in sequence, so the +0 dB row
    // changes a stored -24 and has something to repaint.
    const Case cases[] {
        { db, 3, 20, "slicedb3", "Slice 4 volume +20 dB", 12, true },
        { db, 3, -30, "slicedb3", "Slice 4 volume -30 dB", -24, true },
        { db, 3, 0, "slicedb3", "Slice 4 volume +0 dB", 0, true },
        { db, 15, -6, "slicedb15", "Slice 16 volume -6 dB", -6, true },
        { pitch, 2, -40, "slicepitch2", "Slice 3 pitch -40 st", -12, true },
        { pitch, 2, 7, "slicepitch2", "Slice 3 pitch +7 st", 7, true },
        { pitch, 2, 13, "slicepitch2", "Slice 3 pitch +13 st", 12, true },
        { db, 16, 5, "slicedb16", "Slice 17 volume +5 dB", -1000, false },       // beyond the steps
        { pitch, 16, 5, "slicepitch16", "Slice 17 pitch +5 st", -1000, false },
        { pitch, -1, 5, "slicepitch-1", "Slice 0 pitch +5 st", -1000, true },    // below the steps: repaints, stores nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // A reference to whichever array the row is about; both need the same type for this to
        // compile.
        auto& values = c.what == db ? proc.shuffler.sliceDb : proc.shuffler.slicePitch;
        // Starts as the array before the call and takes the one wanted change below, so the
        // comparison also proves that the other slices stay as they are.
        auto expected = snapshot (values);
        const int version = proc.patternVersion.load();

        if (c.what == db)
            proc.setSliceDb (c.slice, c.value);
        else
            proc.setSlicePitch (c.slice, c.value);

        if (c.stored != -1000)
            expected[(size_t) c.slice] = c.stored;
        EXPECT_EQ (snapshot (values), expected);
        EXPECT_EQ (proc.patternVersion.load(), version + (c.repaints ? 1 : 0));
        ASSERT_EQ (proc.movesWaiting().count (c.key), 1u);
        EXPECT_EQ (proc.movesWaiting().at (c.key).text, c.text);
    }
}

// Steps 0, 5 and 9 play slice 3 (plain with reverse, pitch and reverb; dropped; held and
// panned), step 1 plays slice 1 reversed. A new mask strips its never families from the
// words of slice 3's steps and forces its always families that are switched on.
TEST_F (PatternEdits, SliceEffectsStripNeverAndForceAlwaysOnThatSlicesSteps)
{
    // Effect words are bit fields. withPitch (0, 3) writes the pitch into an empty word, so the
    // result can be joined to the flags with |.
    const int plain = StepFx::reverse | StepFx::withPitch (0, 3) | StepFx::reverbSend;
    const int held = StepFx::hold | StepFx::withPan (0, 2);

    // A storedNever of -1 means the slice lies outside the loop and its masks stay 0. Step 1 plays
    // another slice, so its word has to come through unchanged in every row.
    struct Case
    {
        const char* name;
        int slice, never, always;
        const char* reverbSwitch;
        const char* logged;
        std::array<int, 4> words; // steps 0, 1, 5, 9 afterwards
        int storedNever, storedAlways;
        bool repaints;
    };
    // Forcing a family on clears a drop or a hold: with reverb forced, step 5 goes from dropped to
    // reverbSend, and step 9 loses hold but keeps its pan. A family asked for both ways counts as
    // never: reverb is stripped and stored as never, only delay is stored as always, and the log
    // still shows both lists as asked. With the reverb switch off the mask is stored and a repaint
    // follows, but no word changes.
    const Case cases[] {
        { "never reverse", 3, FxMask::reverse, 0, "On", "never reverse, always none",
          { StepFx::withPitch (0, 3) | StepFx::reverbSend, StepFx::reverse, StepFx::dropped, held },
          FxMask::reverse, 0, true },
        { "never volume plays a dropped step again", 3, FxMask::volume, 0, "On", "never volume, always none",
          { plain, StepFx::reverse, 0, held }, FxMask::volume, 0, true },
        { "always reverb", 3, 0, FxMask::reverb, "On", "never none, always reverb",
          { plain, StepFx::reverse, StepFx::reverbSend, StepFx::withPan (0, 2) | StepFx::reverbSend }, 0, FxMask::reverb, true },
        { "always reverb while switched off", 3, 0, FxMask::reverb, "Off", "never none, always reverb",
          { plain, StepFx::reverse, StepFx::dropped, held }, 0, FxMask::reverb, true },
        { "asked both ways", 3, FxMask::reverb | FxMask::pan, FxMask::reverb | FxMask::delay, "On",
          "never pan+reverb, always reverb+delay",
          { StepFx::reverse | StepFx::withPitch (0, 3) | StepFx::delaySend, StepFx::reverse, StepFx::delaySend, StepFx::delaySend },
          FxMask::reverb | FxMask::pan, FxMask::delay, true },
        { "beyond the steps", 16, FxMask::reverse, 0, "On", "never reverse, always none",
          { plain, StepFx::reverse, StepFx::dropped, held }, -1, -1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new host per row, since setSliceFx leaves both changed words and stored masks behind.
        auto h = sixteenSteps();
        auto& proc = RampLoop::processorOf (*h);
        // Has to come before setSliceFx, which looks at the switch when it forces a family on.
        proc.setPlain ("reverb", juce::String (c.reverbSwitch) == "On" ? 1.0f : 0.0f);
        auto& s = proc.shuffler;
        // Replaces the pattern the loop began with. The steps not named above play slice 7 with an
        // empty word, so an edit that strays onto them is seen.
        for (int i = 0; i < 16; ++i)
        {
            s.pattern[0][i].store (i == 0 || i == 5 || i == 9 ? 3 : i == 1 ? 1 : 7);
            s.stepFx[i].store (0);
        }
        s.stepFx[0].store (plain);
        s.stepFx[1].store (StepFx::reverse);
        s.stepFx[5].store (StepFx::dropped);
        s.stepFx[9].store (held);
        const int version = proc.patternVersion.load();

        proc.setSliceFx (c.slice, c.never, c.always);

        EXPECT_EQ (lastLine(), juce::String ("Move: Slice ") + juce::String (c.slice + 1) + " effects: " + c.logged);
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators between its arguments.
        EXPECT_EQ ((std::array<int, 4> { s.stepFx[0].load(), s.stepFx[1].load(), s.stepFx[5].load(), s.stepFx[9].load() }),
                   c.words);
        for (int i : { 2, 3, 4, 6, 7, 8, 10, 15 })
            EXPECT_EQ (s.stepFx[i].load(), 0) << "step " << i;
        if (c.storedNever >= 0)
        {
            EXPECT_EQ (s.sliceNever[c.slice].load(), c.storedNever);
            EXPECT_EQ (s.sliceAlways[c.slice].load(), c.storedAlways);
        }
        else
        {
            // Slice 16 is past the 16 steps but inside the array, so the element can be read and
            // shows that no mask was stored.
            EXPECT_EQ (s.sliceNever[c.slice].load(), 0);
        }
        EXPECT_EQ (proc.patternVersion.load(), version + (c.repaints ? 1 : 0));
    }
}

// A random family forced on fills the fields a step lacks and keeps those it has.
TEST_F (PatternEdits, AlwaysPanGivesEveryStepOfTheSliceAPan)
{
    auto h = sixteenSteps ("100%");
    auto& proc = RampLoop::processorOf (*h);
    auto& s = proc.shuffler;
    // Slice 4 plays on the even steps and slice 5 on the odd ones. Only step 2 has a pan
    // beforehand, and its -3 lies outside the 4..7 drawn at this CHAOS, so a redrawn pan could not
    // pass for the kept one.
    for (int i = 0; i < 16; ++i)
    {
        s.pattern[0][i].store (i % 2 == 0 ? 4 : 5);
        s.stepFx[i].store (i == 2 ? StepFx::withPan (0, -3) : 0);
    }

    proc.setSliceFx (4, 0, FxMask::pan);
    for (int i = 0; i < 16; ++i)
    {
        // The pan is signed, with either side allowed, which is why its size is checked through
        // abs below.
        const int pan = StepFx::panOf (s.stepFx[i].load());
        if (i == 2)
            EXPECT_EQ (pan, -3);
        else if (i % 2 == 0)
            EXPECT_GE (std::abs (pan), 4) << "step " << i; // full CHAOS pans 4..7 steps, never the calm 3
        else
            EXPECT_EQ (s.stepFx[i].load(), 0) << "step " << i;
    }
}

// Names come in bit order, joined by +. 0x41 has bits 0 and 6 set and reads reverse+volume; 0x104
// has bits 2 and 8 and reads musical+delay. The nine families fill bits 0 to 8, so 0x200 names
// nothing and reads "none", like an empty mask.
TEST_F (PatternEdits, EffectNamesFollowTheMaskBits)
{
    struct Case { int mask; const char* names; };
    for (const auto& c : { Case { 0, "none" }, { 0x41, "reverse+volume" }, { 0x104, "musical+delay" },
                           { 0x200, "none" }, { 0x1ff, "reverse+pitch+musical+pan+filter+stutter+volume+reverb+delay" },
                           { FxMask::filter | FxMask::stutter, "filter+stutter" } })
        EXPECT_EQ (QuillmoxProcessor::fxNames (c.mask), c.names) << c.mask;
}

//==============================================================================
// The user's roll draws the next seed of the shared counter and restarts the pass count.
TEST_F (PatternEdits, RollNowRollsWithTheNextSeedAndRestartsThePassCount)
{
    auto h = sixteenSteps ("20%");
    auto& proc = RampLoop::processorOf (*h);
    // Two passes of the loop: the automatic roll (every 4 passes at 20 %) is counting.
    juce::String error;
    // One pass is 96000 samples, so the extra 1000 carry the render just past the end of the
    // second pass.
    ASSERT_TRUE (h->render (2 * 96000 + 1000, error)) << error;
    // The count must not be 0 here, or the reset checked below would prove nothing.
    ASSERT_EQ (proc.passesSinceRoll(), 2);

    // One locked step makes the comparison cover locks as well; the copy below takes the lock
    // over.
    proc.toggleLock (6);
    // The second round shows that the counter moves on and that the next seed is worked out from
    // its new value.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // Has to be taken before rollNow, so that both rolls start from the same pattern.
        auto expected = copyOf (proc.shuffler);
        const int counter = proc.rollCounter();
        // The counter is raised first, then multiplied, so a counter of 0 gives the constant
        // itself. Unsigned arithmetic wraps at 32 bits, where a signed product could overflow. As
        // the multiplier is odd, different counters give different seeds.
        const auto seed = ((std::uint32_t) counter + 1u) * 0x9E3779B1u;
        // Takes the processor's own CHAOS, slices, groove and flavours. With equal inputs and an
        // equal start, the roll has to give the same pattern and effect words.
        expected->roll (proc.chaos01(), seed, proc.slices.get(), proc.grooveOn(), proc.flavours());
        const int rolls = proc.shuffler.rollCount.load();
        const int version = proc.patternVersion.load();

        proc.rollNow();

        EXPECT_EQ (proc.rollCounter(), counter + 1);
        EXPECT_EQ (proc.shuffler.rollCount.load(), rolls + 1);
        EXPECT_EQ (proc.patternVersion.load(), version + 1);
        EXPECT_EQ (proc.passesSinceRoll(), 0);
        EXPECT_EQ (snapshot (proc.shuffler.pattern[0]), snapshot (expected->pattern[0]));
        EXPECT_EQ (snapshot (proc.shuffler.stepFx), snapshot (expected->stepFx));
        // Both rounds use the same key, so the second replaces the first and one entry remains.
        ASSERT_EQ (proc.movesWaiting().count ("roll"), 1u);
        EXPECT_EQ (proc.movesWaiting().at ("roll").text, "Roll: a new pattern now");
    }
}

TEST_F (PatternEdits, UnderKeepRollNowOnlyLogs)
{
    auto h = sixteenSteps();
    auto& proc = RampLoop::processorOf (*h);
    // Undoes the "Off" that sixteenSteps sets.
    proc.setKeep (true);
    const auto pattern = snapshot (proc.shuffler.pattern[0]);
    const int rolls = proc.shuffler.rollCount.load();
    const int counter = proc.rollCounter();
    const int version = proc.patternVersion.load();

    proc.rollNow();

    // The move is noted although nothing was rolled.
    EXPECT_EQ (proc.movesWaiting().count ("roll"), 1u);
    EXPECT_EQ (proc.shuffler.rollCount.load(), rolls);
    // No seed is used up, so the next real roll draws the one it would have drawn anyway.
    EXPECT_EQ (proc.rollCounter(), counter);
    EXPECT_EQ (proc.patternVersion.load(), version);
    EXPECT_EQ (snapshot (proc.shuffler.pattern[0]), pattern);
}

// KEEP is set only when it differs (one notification), and is noted as seen either way.
TEST_F (PatternEdits, SetKeepNotifiesOnlyAChangeAndNotesItAsSeen)
{
    for (const bool lite : { false, true })
    {
        struct Case { bool before, keep; int notifications; };
        // Covers the four pairs of old and new state: the two that differ notify once, the two
        // that are equal not at all.
        for (const auto& c : { Case { false, true, 1 }, { true, false, 1 }, { true, true, 0 }, { false, false, 0 } })
        {
            SCOPED_TRACE (testing::Message() << (lite ? "LITE " : "full ") << c.before << " -> " << c.keep);
            QuillmoxProcessor proc (lite);
            auto* keep = proc.findParameter ("keep");
            ASSERT_NE (keep, nullptr);
            // The starting value is set before the listener is added, so its own notification is
            // not counted.
            keep->setValueNotifyingHost (c.before ? 1.0f : 0.0f);
            CountingListener listener;
            keep->addListener (&listener);

            proc.setKeep (c.keep);

            // The listener lives only for this pass of the loop and must be gone from the
            // parameter before it is destroyed.
            keep->removeListener (&listener);
            EXPECT_EQ (proc.keepOn(), c.keep);
            // Holds in the rows without a notification too, so the note cannot depend on the
            // parameter having changed.
            EXPECT_EQ (proc.keepLastSeen(), c.keep);
            EXPECT_EQ (listener.changes, c.notifications);
        }
    }
}

//==============================================================================
// The LITE die: a whole CHAOS in its bands, fill length 1 or 2 beats, one line at once,
// and the CHAOS noted as seen so the timer does not roll a second time for it.
TEST_F (PatternEdits, TheLiteDiePicksChaosAndFillAndLogsThemAtOnce)
{
    auto h = sixteenSteps ("30%", true);
    auto& proc = RampLoop::processorOf (*h);
    const int rolls = proc.shuffler.rollCount.load();

    for (const bool afterCapture : { false, true })
    {
        // Collects the fill lengths drawn, a separate set for each kind of draw; both have to turn
        // up within the 200 draws.
        std::set<int> fills;
        for (int i = 0; i < 200; ++i)
        {
            SCOPED_TRACE (testing::Message() << (afterCapture ? "after a capture, " : "") << "draw " << i);
            const int lines = logLines().size();
            proc.liteRandomize (afterCapture);

            const float chaos = proc.raw ("chaos")->load();
            // The value comes back as a float and may be off by a tiny amount, so it is rounded
            // first and then has to lie within 0.0001 of that whole number.
            const int percent = (int) std::lround (chaos);
            EXPECT_NEAR (chaos, (float) percent, 1.0e-4f) << "a whole percentage";
            // After a capture the band is the narrower 15 to 45 %, otherwise 10 to 100 %, with
            // both ends allowed.
            if (afterCapture)
            {
                EXPECT_GE (percent, 15);
                EXPECT_LE (percent, 45);
            }
            else
            {
                EXPECT_GE (percent, 10);
                EXPECT_LE (percent, 100);
            }
            EXPECT_FLOAT_EQ (proc.chaosLastSeen(), proc.chaos01());

            // The raw value is the index of the choice: 0 stands for 1 beat and 1 for 2 beats, as
            // the log line below spells out.
            const int fill = (int) proc.raw ("filllength")->load();
            ASSERT_TRUE (fill == 0 || fill == 1) << fill;
            fills.insert (fill);

            // Exactly one new line per draw, written at once; lastLine below would otherwise read
            // the line of an earlier draw.
            ASSERT_EQ (logLines().size(), lines + 1);
            EXPECT_EQ (lastLine(), juce::String ("Move: Dice: CHAOS ") + juce::String (percent) + " %, fill "
                                       + (fill == 1 ? "2 beats" : "1 beat"));
        }
        EXPECT_EQ (fills.size(), 2u);
    }
    // The die only sets the parameters: after 400 draws the roll count is still the one read at
    // the start.
    EXPECT_EQ (proc.shuffler.rollCount.load(), rolls) << "the caller rolls";
}
