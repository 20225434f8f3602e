// THRU and CAPTURE as a host drives them: the record limit, every way a take ends, the
// status line, clicking off, cancelling, the LITE die, and grabs that are withdrawn or
// given up.
#include "harness/DrumTrack.h"
#include "harness/RecordingRig.h"
#include "host/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
    // At this rate and 120 BPM a beat is 24000 samples and a bar of four beats is 96000, or two
    // seconds. The sample counts further down rest on these figures.
    constexpr double rate = 48000.0;

    // fromBar counts from zero, so drums (8, 1) is silent in bar 1 and starts with bar 2, and
    // drums (30, 5) starts with bar 6. The rate is fixed, so a rig fed with this must run at the
    // same one.
    juce::AudioBuffer<float> drums (int bars, int fromBar = 0, int toBar = -1, double bpm = 120.0)
    {
        return DrumTrack::make (rate, bpm, bars, 0, fromBar, toBar);
    }

    // Silence from the given bar on (at 120 BPM).
    juce::AudioBuffer<float> cutAt (juce::AudioBuffer<float> track, double bars)
    {
        // One bar is 96000 samples, so 2.5 bars clear from sample 240000, the middle of bar 3. The
        // position must lie within the track, or the length to clear turns negative. The track
        // comes by value, so the caller's own buffer keeps its sound.
        const int from = (int) (bars * 96000.0);
        for (int ch = 0; ch < track.getNumChannels(); ++ch)
            track.clear (ch, from, track.getNumSamples() - from);
        return track;
    }
}

using Recording = RecordingLog;

// The limit is 43 s divided by the length of a bar, rounded down and held between 1 and 8. At 40
// BPM a bar lasts 6 s, and 43 / 6 gives 7; at 120 BPM 21 bars would fit but 8 is the most; at 5
// BPM a bar lasts 48 s and one is still allowed.
TEST_F (Recording, TheRecordLimitIsTheWholeBarsThatFitIn43Seconds)
{
    struct Case { double bpm; bool tempoGiven; int limit; };
    // The last case hides the tempo from the plug-in. Its limit is 8 whether 60 or 120 BPM is
    // assumed, so the case shows that a missing tempo still gives a usable limit, not which tempo
    // stands in for it.
    const Case cases[] { { 120.0, true, 8 }, { 40.0, true, 7 }, { 30.0, true, 5 }, { 20.0, true, 3 },
                         { 10.0, true, 1 }, { 5.0, true, 1 }, { 60.0, false, 8 } };
    for (const auto& c : cases)
        for (bool lite : { false, true })
        {
            const juce::String what = juce::String (c.bpm) + (c.tempoGiven ? " BPM" : " BPM, not given") + (lite ? " LITE" : "");
            RecordingRig rig (lite, rate, c.bpm);
            if (! c.tempoGiven)
                rig.host->playHead().setMissing (ScriptedPlayHead::Field::bpm);
            rig.play (TestSignals::noise (2, 24000));
            // The largest choice is asked for, so that a smaller number in the status line comes
            // from the tempo and not from this setting.
            rig.proc.captureBars = 8;
            rig.proc.recStart (true);
            rig.render (0.2);

            EXPECT_EQ (rig.proc.recStatus(), lite ? juce::String ("RECORDING BAR 1") : "RECORDING BAR 1 OF " + juce::String (c.limit)) << what;
            // LITE's status line has no total, so for LITE this span is what proves the limit: 7
            // bars are 28 beats from the start of the take to its end.
            EXPECT_NEAR (rig.proc.recEndBeat.load() - rig.proc.recStartBeat.load(), 4.0 * c.limit, 1.0e-9) << what;
        }
}

// The host loop is 16 beats, four bars or 8 s, so its return comes well before the 8-bar limit at
// 16 s. The take must end there with the loop's own length.
TEST_F (Recording, AHostLoopThatComesRoundIsTakenWhole)
{
    RecordingRig rig (false);
    rig.host->playHead().setLoop (0.0, 16.0);
    rig.play (drums (12));
    rig.proc.recStart (true);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 12.0));

    EXPECT_TRUE (has ("Move: THRU: the loop came round - taking 4 bars"));
    EXPECT_EQ (countStarting ("CAPTURE pressed: "), 1);
    EXPECT_TRUE (lineStarting ("CAPTURE pressed: ").startsWith ("CAPTURE pressed: 4 bars; song playing"));
    EXPECT_EQ (rig.currentLoop()->beats, 16);
    EXPECT_TRUE (has ("Move: Recording done: 4 bars recorded, a new pattern"));
    EXPECT_FALSE (rig.proc.isRecording());
}

// A take cut short by the loop's return is not kept here: a loop of 12 bars cannot be taken whole,
// so recording starts again from the loop's first bar and runs for the 8 bars allowed.
TEST_F (Recording, AHostLoopLongerThanTheLimitRecordsItsFirstBars)
{
    RecordingRig rig (false);
    rig.host->playHead().setLoop (0.0, 48.0); // 12 bars
    // With the beat clock starting at 1000, the sound begins at 1020 and a take of 8 bars would
    // end at 1052. The loop returns at 1048, four beats earlier, so the take is still unfinished
    // then. The track is 30 bars long so that sound goes on through the second take, which ends 20
    // bars in.
    rig.play (drums (30, 5));                 // sound from bar 6: the take is under way when the loop comes round
    rig.proc.recStart (true);
    rig.render (5.0);
    EXPECT_EQ (rig.proc.recStatus(), "WAITING FOR SOUND");

    ASSERT_TRUE (rig.renderUntil ([&] { return has ("Move: THRU: the loop is over 8 bars - recording its first 8"); }, 30.0));
    // The beat clock runs on through the host's loop instead of going back with it: 1000 plus the
    // 48 beats of the first pass is 1048, and 32 more beats give the end at 1080.
    EXPECT_NEAR (rig.proc.recStartBeat.load(), 1048.0, 1.0e-6); // the bar the loop came round to
    EXPECT_NEAR (rig.proc.recEndBeat.load(), 1080.0, 1.0e-6);

    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 20.0));
    EXPECT_TRUE (has ("Move: THRU: 8 bars - taking 8 bars"));
    EXPECT_EQ (rig.currentLoop()->beats, 32);
}

// The loop has a whole number of bars but its ends lie two beats into a bar. Taking it at the
// moment of return would give a pattern that starts mid-bar, so the grab is put off until the next
// bar line.
TEST_F (Recording, AHostLoopStartingMidBarIsTakenAtTheNextBarLine)
{
    RecordingRig rig (false);
    rig.host->playHead().setLoop (2.0, 18.0); // four bars long, from beat 3 of bar 1
    rig.play (drums (12));
    double askedAt = -1.0;
    // The hook notes the beat of the first tick that sees a grab pending; -1 means none seen yet.
    // It has to be in place before recording starts, because by the time the loop is loaded the
    // grab is over and its time can no longer be read.
    rig.afterTick = [&]
    {
        if (askedAt < 0.0 && rig.proc.grabPending.load())
            askedAt = rig.proc.beatClock.load();
    };
    rig.proc.recStart (true);

    ASSERT_TRUE (rig.renderUntil ([&] { return has ("Move: THRU: the loop came round (it starts mid-bar) - taking it at the next bar line"); }, 12.0));
    const double cameRound = rig.proc.transport().cycleBeat.load();
    // The return is at beat 2 of the song, so the bar line is two beats on; the other 0.02 beat
    // puts the grab just past that line.
    EXPECT_DOUBLE_EQ (rig.proc.midBarTakeAt(), cameRound + 2.02);
    EXPECT_FALSE (rig.proc.grabPending.load());

    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 4.0));
    EXPECT_TRUE (has ("Move: THRU: the loop came round - taking 4 bars"));
    EXPECT_GE (askedAt, cameRound + 2.02);
    // A tenth of a beat is 50 ms at 120 BPM, which is the room left for the timer to notice that
    // the time has come.
    EXPECT_LT (askedAt, cameRound + 2.02 + 0.1); // the first tick after
    EXPECT_EQ (rig.currentLoop()->beats, 16);
}

// A bar that held sound for only part of its length counts as a whole one. Sound for 2.5 bars
// therefore gives 3 bars, 12 beats, with silence in the second half of the last.
TEST_F (Recording, TheSoundStoppingEndsTheTakeWithTheBarsThatHeldSound)
{
    RecordingRig rig (false);
    rig.play (cutAt (drums (8), 2.5)); // silence from the middle of bar 3
    rig.proc.recStart (true);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 12.0));

    EXPECT_TRUE (has ("Move: THRU: the sound stopped - taking 3 bars"));
    EXPECT_TRUE (lineStarting ("CAPTURE pressed: ").startsWith ("CAPTURE pressed: 3 bars; song playing"));
    EXPECT_EQ (rig.currentLoop()->beats, 12);
}

// With nothing else to end it, a take runs to its chosen number of bars, or to the 8-bar limit
// when none is chosen. The wording of the log line tells the two apart.
TEST_F (Recording, ATakeEndsWithItsBars)
{
    struct Case { bool lite; bool thruMode; int bars; int beatsPerBar; const char* line; int beats; const char* done; };
    const Case cases[] {
        { true, true, 0, 4, "Move: THRU: 8 bars - taking 8 bars", 32, "Move: THRU off: 8 bars recorded, a new pattern" },
        { false, false, 2, 4, "Move: CAPTURE: its bars are done - taking 2 bars", 8, "Move: Recording done: 2 bars recorded, a new pattern" },
        { false, true, 1, 4, "Move: THRU: its bars are done - taking 1 bar", 4, "Move: Recording done: 1 bar recorded, a new pattern" },
        // Bars of 3 beats: the line counts whole groups of 4 beats.
        { false, true, 2, 3, "Move: THRU: its bars are done - taking 2 bars", 6, "Move: Recording done: 1 bars recorded, a new pattern" },
    };
    for (const auto& c : cases)
    {
        RecordingRig rig (c.lite);
        rig.host->playHead().setTimeSignature (c.beatsPerBar, 4);
        rig.play (drums (10));
        if (! c.lite)
        {
            // LITE skips this branch: its THRU is armed from the start, and the bars in its row
            // are not used. It therefore records up to the limit.
            rig.proc.captureBars = c.bars;
            rig.proc.recStart (c.thruMode);
        }
        ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 20.0)) << c.line;
        EXPECT_TRUE (has (c.line)) << c.line; // every case's lines are its own
        EXPECT_TRUE (has (c.done)) << c.line;
        EXPECT_EQ (rig.currentLoop()->beats, c.beats) << c.line;
        EXPECT_FALSE (rig.proc.isRecording()) << c.line;
    }
}

// While the take still waits for sound there is no bar to finish, so a click drops it at once,
// with no grab and an empty status line. LITE needs no recStart here because it begins armed.
TEST_F (Recording, ClickingOffWhileArmedCancels)
{
    for (bool lite : { false, true })
    {
        RecordingRig rig (lite);
        rig.play (juce::AudioBuffer<float> (2, 0)); // a silent track
        if (! lite)
            rig.proc.recStart (true);
        rig.render (0.5);
        EXPECT_EQ (rig.proc.recStatus(), "WAITING FOR SOUND");

        if (lite)
            rig.proc.liteClick();
        else
            rig.proc.stopThru();
        EXPECT_FALSE (rig.proc.isRecording());
        EXPECT_EQ (rig.proc.recStatus(), "");
        EXPECT_FALSE (rig.proc.grabPending.load());
    }
    // The log is kept across both rigs, so these lines are looked for once after the loop. They
    // show that each was written, not by which edition.
    EXPECT_TRUE (has ("Move: Recording stopped (nothing taken)"));
    EXPECT_TRUE (has ("Move: Dice: stop THRU"));
    EXPECT_TRUE (has ("Move: THRU off (the dice)"));
}

// Clicking off before the take's first bar line does not cancel it, unlike a click while waiting
// for sound. The start is already set, so the end moves to one bar after it.
TEST_F (Recording, ClickingOffInTheCountInTakesOneBar)
{
    RecordingRig rig (false);
    rig.play (drums (6));
    // Arming at beat 1002, with sound already playing, puts the start at the next bar line, 1004.
    // The click then sets the end to 1008.
    rig.renderBars (0.5);   // the sound began before arming, half a bar ago
    rig.proc.recStart (true);
    rig.render (0.05);
    EXPECT_EQ (rig.proc.recStatus(), "RECORDS FROM THE NEXT BAR");
    EXPECT_NEAR (rig.proc.recStartBeat.load(), 1004.0, 1.0e-6);

    rig.proc.stopThru();
    EXPECT_TRUE (has ("Move: THRU clicked off: finishing bar 1"));
    EXPECT_NEAR (rig.proc.recEndBeat.load(), 1008.0, 1.0e-6);
    EXPECT_EQ (rig.proc.recStatus(), "FINISHING BAR 1");

    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 6.0));
    EXPECT_TRUE (has ("Move: THRU: clicked off - taking 1 bar"));
    EXPECT_EQ (rig.currentLoop()->beats, 4);
}

// After 2.5 bars the clock is at 1010, inside bar 3, so the take runs on to 1012 and holds 12
// beats. The test also presses and ticks again at both stages of finishing, before and after the
// grab is asked for.
TEST_F (Recording, ClickingOffInBarThreeFinishesItAndTakesThreeBars)
{
    RecordingRig rig (false);
    rig.play (drums (8));
    rig.proc.recStart (true);
    rig.renderBars (2.5);
    EXPECT_EQ (rig.proc.recStatus(), "RECORDING BAR 3");

    rig.proc.stopThru();
    EXPECT_TRUE (has ("Move: THRU clicked off: finishing bar 3"));
    EXPECT_EQ (rig.proc.recStatus(), "FINISHING BAR 3");
    rig.proc.stopThru(); // a second click while finishing does nothing
    EXPECT_EQ (countStarting ("Move: THRU clicked off"), 1);

    ASSERT_TRUE (rig.renderUntil ([&] { return rig.proc.grabPending.load(); }, 2.0));
    // The status must stay the same between asking for the grab and getting the loop, although the
    // bar itself is over by then.
    EXPECT_EQ (rig.proc.recStatus(), "FINISHING BAR 3");
    rig.proc.liteTimer(); // no second grab while one is pending
    rig.proc.stopThru();
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 4.0));
    EXPECT_TRUE (has ("Move: THRU: clicked off - taking 3 bars"));
    // One such line in the log proves that neither the extra tick nor the late click asked for a
    // second grab.
    EXPECT_EQ (countStarting ("CAPTURE pressed: "), 1);
    EXPECT_EQ (rig.currentLoop()->beats, 12);
}

// A jump that is not a whole number of bars breaks the take, but the whole bars before it are
// still good. The half bar after them is dropped, so 2.5 bars give 2.
TEST_F (Recording, AJumpAfterTwoBarsTakesThoseTwoBars)
{
    RecordingRig rig (false);
    const auto track = drums (8);
    rig.play (track);
    // The song is at beat 10 when it jumps to 41, a step of 31 beats or 7.75 bars.
    rig.host->playHead().addJump (rig.host->samplesForBars (2.5), 41.0); // by 7.75 bars
    rig.proc.recStart (true);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 8.0));

    EXPECT_TRUE (has ("Move: THRU: the song jumped (a cycle that isn't whole bars) - taking the 2 bars before it"));
    EXPECT_TRUE (lineStarting ("CAPTURE pressed: ").startsWith ("CAPTURE pressed: 2 bars from before the jump (0 bar(s) back); song at beat "));

    // The two bars heard before the jump, sample for sample.
    const auto loop = rig.currentLoop();
    ASSERT_EQ (loop->beats, 8);
    ASSERT_EQ (loop->audio.getNumSamples(), 192000);
    // The take began with the song's first beat, so sample 0 of the loop is sample 0 of the track.
    // A grab reaching past the jump, or off by a few samples, would differ here.
    EXPECT_LT (TestSignals::maxDifference (loop->audio, 0, 0, track, 0, 0, 192000), 1.0e-6f);
}

// Half a bar holds nothing worth taking, so the jump clears the take without a grab and recording
// stays on for a new start.
TEST_F (Recording, AJumpBeforeAWholeBarStartsAfresh)
{
    RecordingRig rig (false);
    rig.play (drums (8));
    rig.host->playHead().addJump (rig.host->samplesForBars (0.5), 41.0);
    int jumpsSeen = 0;
    double startAfterJump = 0.0;
    // The start is read at the first tick that knows of the jump, since a new start replaces it
    // soon after. The initial 0.0 is not the cleared value, so the check on -1 fails if this hook
    // never runs.
    rig.afterTick = [&]
    {
        if (jumpsSeen == 0 && rig.proc.transport().jumpCount.load() == 1)
        {
            jumpsSeen = 1;
            startAfterJump = rig.proc.recStartBeat.load();
        }
    };
    rig.proc.recStart (true);
    rig.renderBars (1.0);

    EXPECT_EQ (jumpsSeen, 1);
    EXPECT_EQ (startAfterJump, -1.0);
    EXPECT_FALSE (rig.proc.grabPending.load());
    EXPECT_EQ (countStarting ("CAPTURE pressed: "), 0);
    EXPECT_GT (rig.proc.recStartBeat.load(), rig.proc.transport().jumpBeat.load()); // the take starts again after it
}

// A stop differs from a jump: the two whole bars already recorded are thrown away, not taken.
// Recording itself stays armed, and playing on begins a new take.
TEST_F (Recording, StoppingTheSongDropsTheTakeAndReArms)
{
    RecordingRig rig (false);
    rig.play (drums (10));
    rig.proc.recStart (true);
    rig.renderBars (2.5);
    EXPECT_NEAR (rig.proc.recStartBeat.load(), 1000.0, 1.0e-6);

    rig.host->playHead().setPlaying (false);
    rig.render (0.2);
    EXPECT_TRUE (rig.proc.isRecording());
    EXPECT_EQ (rig.proc.recStartBeat.load(), -1.0);
    EXPECT_EQ (rig.proc.recEndBeat.load(), -1.0);
    EXPECT_FALSE (rig.proc.recWaiting.load());
    EXPECT_EQ (rig.proc.recStatus(), "PLAY THE SONG TO RECORD");
    EXPECT_EQ (countStarting ("CAPTURE pressed: "), 0);

    rig.host->playHead().setPlaying (true);
    rig.render (0.1);
    // The clock stood at 1010 when the song stopped, so a later start shows that the old one at
    // 1000 was not picked up again.
    EXPECT_GT (rig.proc.recStartBeat.load(), 1010.0); // a new take, from a bar line after the stop
}

TEST_F (Recording, TheStatusLineFollowsTheTake)
{
    for (bool lite : { false, true })
    {
        RecordingRig rig (lite);
        rig.play (drums (8, 1)); // silent bar 1, then drums
        rig.proc.captureBars = 4;
        // LITE starts with THRU armed and would show a status at once; cancelling brings both
        // editions to the same idle state.
        if (lite)
            rig.proc.recCancel();
        EXPECT_EQ (rig.proc.recStatus(), "");

        rig.proc.recStart (true);
        EXPECT_EQ (rig.proc.recStatus(), "PLAY THE SONG TO RECORD"); // no block yet
        rig.renderBars (0.5);
        EXPECT_EQ (rig.proc.recStatus(), "WAITING FOR SOUND");
        // This is 1.1 bars into the song but only 0.1 into the take. The status counts bars from
        // the start of the take, so it says bar 1 while the song is in bar 2.
        rig.renderBars (0.6); // the sound began at bar 2: the take starts there
        EXPECT_EQ (rig.proc.recStatus(), lite ? "RECORDING BAR 1" : "RECORDING BAR 1 OF 4");
        rig.renderBars (1.0);
        EXPECT_EQ (rig.proc.recStatus(), lite ? "RECORDING BAR 2" : "RECORDING BAR 2 OF 4");
        rig.proc.stopThru();
        EXPECT_EQ (rig.proc.recStatus(), "FINISHING BAR 2");
        ASSERT_TRUE (rig.renderUntil ([&] { return rig.proc.grabPending.load(); }, 2.0));
        EXPECT_EQ (rig.proc.recStatus(), "FINISHING BAR 2");
    }
}

// No audio is rendered in this test, so everything checked here is done within the call to
// recStart itself. The grab and PREVIEW are set beforehand to show what arming does to a state
// already in use.
TEST_F (Recording, ArmingSaysWhatItRecords)
{
    struct Case { bool lite; bool thruMode; int bars; const char* line; };
    // The number of bars is named only in the full edition and only when one is chosen: 0 leaves
    // it out, and LITE leaves it out even with captureBars at 2.
    const Case cases[] {
        { false, true, 0, "Move: THRU on: the track, recording from the next bar line" },
        { false, false, 1, "Move: CAPTURE on: QUILLMOX plays on, recording from the next bar line (1 bar)" },
        { false, true, 4, "Move: THRU on: the track, recording from the next bar line (4 bars)" },
        { true, true, 2, "Move: THRU on: the track, recording from the next bar line" },
    };
    for (const auto& c : cases)
    {
        RecordingRig rig (c.lite);
        rig.proc.captureBars = c.bars;
        rig.proc.preview = true;
        rig.proc.captureNow (0, 2);
        ASSERT_TRUE (rig.proc.grabPending.load());

        rig.proc.recStart (c.thruMode);
        EXPECT_TRUE (has (c.line)) << c.line;
        EXPECT_TRUE (rig.proc.isRecording()) << c.line;
        EXPECT_EQ (rig.proc.preview.load(), c.lite || ! c.thruMode) << c.line; // the full edition's THRU turns PREVIEW off
        EXPECT_FALSE (rig.proc.grabPending.load()) << c.line;                    // the grab is withdrawn
        EXPECT_EQ (rig.proc.trackCapture().requestBars.load(), 0) << c.line;
        // The values can be compared exactly because no block has moved the beat clock since
        // arming.
        EXPECT_EQ (rig.proc.recordingArmedAt(), rig.proc.beatClock.load()) << c.line;
        if (! c.lite)
        {
            EXPECT_EQ (rig.proc.thru.load(), c.thruMode) << c.line;
            EXPECT_EQ (rig.proc.capturing.load(), ! c.thruMode) << c.line;
        }
    }
}

TEST_F (Recording, TheLiteDieRollsOrStartsThru)
{
    RecordingRig rig (true);
    // LITE begins armed, and the first half of the test needs a click that starts THRU, not one
    // that stops it.
    rig.proc.recCancel();

    // No loop: THRU records.
    rig.proc.liteClick();
    EXPECT_TRUE (rig.proc.liteThru.load());
    EXPECT_TRUE (has ("Move: Dice: nothing recorded yet - THRU records"));
    rig.proc.recCancel();

    // A loop: a new CHAOS and a roll at once.
    auto loop = std::make_shared<LoopData>();
    loop->audio = drums (1);
    loop->analyse();
    // The beats are written after the analysis, so that four stands for this one-bar loop whatever
    // the analysis found.
    loop->beats = loop->foundBeats = 4;
    rig.proc.setLoop (loop, {});
    // The counters are read after setLoop, so a roll made for the new loop is not mistaken for the
    // one the click must make.
    const int rolls = rig.proc.shuffler.rollCount.load();
    const int version = rig.proc.patternVersion.load();
    const int seeds = rig.proc.rollCounter();
    rig.proc.liteClick();
    EXPECT_EQ (rig.proc.shuffler.rollCount.load(), rolls + 1);
    EXPECT_EQ (rig.proc.patternVersion.load(), version + 1);
    EXPECT_EQ (rig.proc.rollCounter(), seeds + 1);
    EXPECT_EQ (rig.proc.passesSinceRoll(), 0);
    EXPECT_FALSE (rig.proc.liteThru.load());
    EXPECT_TRUE (lineStarting ("Move: Dice: CHAOS ").isNotEmpty());
}

//==============================================================================
// A grab that is withdrawn never delivers: its window is fixed a margin before its result
// is, and a result that comes in after the withdrawal answers nobody.
TEST_F (Recording, AWithdrawnGrabNeverDelivers)
{
    RecordingRig rig (false);
    rig.play (drums (8));
    // Stopping 0.02 bar, or 40 ms, past the second bar line means the bar asked for has only just
    // ended. The grab can then be served while its margin is still to come.
    rig.renderBars (2.02);
    rig.proc.captureNow (0, 1);
    rig.render (0.02); // served: the window is fixed, its margin still to come
    // These two conditions pin the moment the test is about: the audio side has taken the request,
    // but no result is ready. Withdrawing earlier would merely clear the request and prove less.
    ASSERT_EQ (rig.proc.trackCapture().requestBars.load(), 0);
    ASSERT_FALSE (rig.proc.trackCapture().resultReady.load());

    rig.proc.recCancel();
    // A second is ample time for the old result to arrive, so the checks below are made after it
    // was turned away and not before it came.
    rig.render (1.0);
    EXPECT_FALSE (rig.loopLoaded());
    EXPECT_TRUE (rig.captureFiles().isEmpty());
    EXPECT_FALSE (rig.proc.trackCapture().resultReady.load()); // taken and dropped
    EXPECT_EQ (countStarting ("CAPTURE grab: "), 0);
    EXPECT_EQ (rig.proc.shownMessage, "");
}

// The second grab is asked for while the first is still on its way back. The lengths differ on
// purpose: a loop of 4 beats would mean that the withdrawn one answered, and 8 beats are the bars
// asked for last.
TEST_F (Recording, ShiftCaptureAfterAWithdrawnGrabGetsItsOwnBars)
{
    RecordingRig rig (false);
    rig.play (drums (8));
    rig.renderBars (2.02);
    rig.proc.captureNow (0, 1);
    rig.render (0.02);
    ASSERT_EQ (rig.proc.trackCapture().requestBars.load(), 0);

    // Shift-CAPTURE: cancel, then the bars that have just played.
    rig.proc.recCancel();
    rig.proc.captureNow (0, 2);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 2.0));
    EXPECT_EQ (rig.currentLoop()->beats, 8);
    EXPECT_EQ (rig.captureFiles().size(), 1);
    EXPECT_EQ (countStarting ("CAPTURE grab: "), 1);
    EXPECT_TRUE (lineStarting ("CAPTURE grab: ").startsWith ("CAPTURE grab: asked 2 bars"));
}

// With no block at all since the request, two seconds are enough to give up. The clock is set just
// short of that and then just past it, and the timeout is called directly because rendering would
// send the blocks that must not come.
TEST_F (Recording, ASilentHostIsGivenUpAfterTwoSeconds)
{
    RecordingRig rig (false);
    rig.play (drums (4));
    rig.renderBars (1.5);
    rig.proc.captureNow (0, 2); // the host sends no block after this
    const int version = rig.proc.patternVersion.load();

    rig.agedMs = 1999.0;
    rig.proc.checkGrabTimeout();
    EXPECT_TRUE (rig.proc.grabPending.load());

    rig.agedMs = 2000.5;
    rig.proc.checkGrabTimeout();
    EXPECT_FALSE (rig.proc.grabPending.load());
    // Clearing the request matters as much as clearing the pending flag, or a block that came
    // later would still find it and serve it.
    EXPECT_EQ (rig.proc.trackCapture().requestBars.load(), 0);
    EXPECT_EQ (rig.proc.shownMessage, "QUILLMOX gets no sound from the DAW: play the song, then capture");
    EXPECT_TRUE (has ("CAPTURE gave up after 2.0 s: the DAW sent no audio"));
    EXPECT_EQ (rig.proc.patternVersion.load(), version + 1);
}

// Once blocks arrive, the two-second rule no longer applies, and the wait depends on the bars
// asked for. Eight bars of four beats at 120 BPM take 16000 ms, and 6000 ms on top give the limit
// of 22000.
TEST_F (Recording, AGrabThatDoesNotComeBackWhileTheSongPlaysIsGivenUp)
{
    RecordingRig rig (false);
    rig.stepsOff = true;
    rig.play (drums (4));
    rig.renderBars (1.5);
    rig.proc.captureNow (0, 8); // waits for 8 bars
    EXPECT_DOUBLE_EQ (rig.proc.grabGiveUpMs(), 8 * 4 * 60000.0 / 120.0 + 6000.0);
    const double askedAt = rig.proc.clockForTests();
    rig.render (0.5); // blocks come

    // The clock has moved since the request by the time spent rendering as well as by agedMs.
    // Taking that first part off puts the wait at exactly 21999 ms, and the 1.5 added below brings
    // it to 22000.5.
    rig.agedMs = 21999.0 - (rig.proc.clockForTests() - rig.agedMs - askedAt);
    rig.proc.checkGrabTimeout();
    EXPECT_TRUE (rig.proc.grabPending.load());

    rig.agedMs += 1.5;
    rig.proc.checkGrabTimeout();
    EXPECT_FALSE (rig.proc.grabPending.load());
    EXPECT_EQ (rig.proc.shownMessage, "The capture didn't finish: play the song, then capture");
    EXPECT_TRUE (has ("CAPTURE gave up after 22.0 s: no grab came back"));
}

// A stopped song cannot fill the bars asked for, so the wait must not count against the grab. The
// song stops before the blocks are rendered, so that they report it as stopped.
TEST_F (Recording, AGrabWaitingWhileTheSongIsStoppedIsNotGivenUp)
{
    RecordingRig rig (false);
    rig.stepsOff = true;
    rig.play (drums (4));
    rig.renderBars (1.5);
    rig.proc.captureNow (0, 8);
    rig.host->playHead().setPlaying (false);
    rig.render (0.5); // blocks come, the song is stopped
    // A minute is far past both limits, 2 s and 22 s, so only the stopped song can be what keeps
    // the grab pending.
    rig.agedMs = 60000.0;
    rig.proc.checkGrabTimeout();
    EXPECT_TRUE (rig.proc.grabPending.load());
    EXPECT_EQ (countStarting ("CAPTURE gave up"), 0);
}
