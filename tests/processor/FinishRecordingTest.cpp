// A grab becoming the loop: the line-up and the track delay, the saved WAV and its rate,
// the LITE edition's own finish, every failure's text and what the recording does next,
// and captures moved to the Trash.
#include "dice/WavWriter.h"
#include "harness/DrumTrack.h"
#include "harness/RecordingRig.h"
#include "host/TestSignals.h"
#include "loops/Loops.h"
#include "platform/ScopedEnv.h"

#include <gtest/gtest.h>

namespace
{
    // The sample counts in the tests follow from this rate: at 120 BPM a beat is 24000 samples, so
    // two bars of four beats are 192000, and 576 samples last 12 ms.
    constexpr double rate = 48000.0;

    // Reads the parameter in its own units, milliseconds for "trackdelay" and percent for "chaos".
    // The id must exist, as the pointer is used unchecked.
    float rawValue (QuillmoxProcessor& p, const char* id) { return p.raw (id)->load(); }

    // The file's samples, as the loader would read them.
    juce::AudioBuffer<float> readWav (const juce::File& file, double& fileRate)
    {
        auto reader = TestSignals::openWav (file);
        juce::AudioBuffer<float> audio;
        // An unreadable file gives an empty buffer and leaves fileRate as it was, so callers start
        // it at 0.0 to make a later rate check fail.
        if (reader == nullptr)
            return audio;
        fileRate = reader->sampleRate;
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }
}

using FinishRecording = RecordingLog;

// A 2-bar grab of a drum track at 120 BPM, 48 kHz: hits 12 ms late are saved 576 samples
// later with DELAY up by 12 ms; hits within 5 ms stay; hits early because DELAY is set
// too high are never moved a whole 1/16 later.
TEST_F (FinishRecording, TheTakeIsLinedUpWithTheGridAndTheDelayTakesTheShift)
{
    // late and shift count samples, delayBefore is in milliseconds. done is only the beginning of
    // the log line, because the level that follows it is not fixed.
    struct Case { const char* what; int late; float delayBefore; int shift; const char* done; };
    const Case cases[] {
        { "12 ms late", 576, 0.0f, 576, "CAPTURE done: 8 beats, lineup moved 12.0 ms, DELAY now 12.0 ms, level " },
        { "3 ms late", 144, 0.0f, 0, "CAPTURE done: 8 beats, lineup moved 0.0 ms, DELAY now 0.0 ms, level " },
        { "DELAY 12 ms too high", 0, 12.0f, 0, "CAPTURE done: 8 beats, lineup moved 0.0 ms, DELAY now 12.0 ms, level " },
    };
    for (const auto& c : cases)
    {
        // Each case logs to a file of its own, so a line from an earlier case can't satisfy the
        // search below. The names differ only by c.late; a new case needs a value not used yet.
        Log::fileForTests = logFile.getSiblingFile (juce::String ("finish ") + juce::String (c.late) + ".log");
        RecordingRig rig (false);
        const auto track = DrumTrack::make (rate, 120.0, 6, c.late);
        rig.play (track);
        rig.proc.setPlain ("trackdelay", c.delayBefore);
        // 2.3 bars are 220800 samples. The take shifted by 576 ends at sample 192576, so the audio
        // past its second bar has already come in when the grab is asked for.
        rig.renderBars (2.3);
        rig.proc.captureNow (0, 2);
        ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 2.0)) << c.what;

        // The shift is added to the DELAY already set: 0 + 576 * 1000 / 48000 = 12 ms in the first
        // case, 12 + 0 = 12 ms in the last.
        EXPECT_NEAR (rawValue (rig.proc, "trackdelay"), c.delayBefore + c.shift * 1000.0 / rate, 1.0e-4) << c.what;
        ASSERT_EQ (rig.captureFiles().size(), 1) << c.what;
        const auto file = rig.captureFiles()[0];
        const auto done = juce::StringArray::fromLines (Log::fileForTests.loadFileAsString());
        bool logged = false;
        // The first 21 characters of each line are skipped before comparing. The level between the
        // two matched ends is left unchecked, while the file name at the end ties the line to this
        // capture.
        for (const auto& line : done)
            if (line.substring (21).startsWith (c.done) && line.trimEnd().endsWith (" dB, saved " + file.getFileName()))
                logged = true;
        EXPECT_TRUE (logged) << c.what;

        // The saved audio is the track from the grabbed bar line on, delay and shift later.
        double fileRate = 0.0;
        const auto saved = readWav (file, fileRate);
        EXPECT_EQ (fileRate, rate) << c.what;
        ASSERT_EQ (saved.getNumSamples(), 192000) << c.what;
        // The first and last cases both read from sample 576, one through the shift and one
        // through DELAY. In the last the hits then sit 576 samples early in the file, and are left
        // there: the 1/16 before is another 5424 samples away.
        const int from = (int) std::lround (c.delayBefore * 0.001 * rate) + c.shift;
        EXPECT_LT (TestSignals::maxDifference (saved, 0, 0, track, 0, from, 192000), 1.0e-6f) << c.what;
        EXPECT_LT (TestSignals::maxDifference (saved, 1, 0, track, 1, from, 192000), 1.0e-6f) << c.what;

        const auto loop = rig.currentLoop();
        EXPECT_TRUE (Loops::sameFile (juce::File (loop->file), file)) << c.what;
        EXPECT_EQ (loop->beats, 8) << c.what;
        EXPECT_EQ (loop->foundBeats, 8) << c.what;
    }
}

// A grab counts its shift in samples, and the rate turns that into milliseconds. Changing the
// host's rate between the finished grab and finishGrab shows which rate is used: 576 samples are
// 12 ms at 48000 but about 13.06 ms at 44100.
TEST_F (FinishRecording, TheLineUpUsesTheRateOfTheGrabbedAudio)
{
    RecordingRig rig (false);
    // The test calls finishGrab itself, so the result has to stay waiting until the rate has been
    // changed.
    rig.stepsOff = true;
    rig.play (DrumTrack::make (rate, 120.0, 6, 576));
    rig.renderBars (2.3);
    rig.proc.captureNow (0, 2);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.proc.trackCapture().resultReady.load(); }, 2.0));

    // The host changes its rate before the timer gets to the result.
    rig.proc.prepareToPlay (44100.0, 512);
    rig.proc.finishGrab();

    ASSERT_TRUE (rig.loopLoaded());
    EXPECT_NEAR (rawValue (rig.proc, "trackdelay"), 12.0f, 1.0e-4);
    // The loop keeps the rate it was recorded at, although the host now runs at 44100.
    EXPECT_EQ (rig.currentLoop()->sampleRate, rate);
    EXPECT_TRUE (lineStarting ("CAPTURE done: ").startsWith ("CAPTURE done: 8 beats, lineup moved 12.0 ms, DELAY now 12.0 ms"));
}

// Nobody presses capture here: THRU is armed from the start and the host's loop coming round
// triggers the take. Two bars last 4 s, so the 8 s limit covers two passes. The finish then
// switches THRU off, rolls chaos and makes a new pattern.
TEST_F (FinishRecording, ALiteCaptureBecomesTheLoopAtItsOwnRateAndRolls)
{
    constexpr double liteRate = 44100.0;
    RecordingRig rig (true, liteRate);
    rig.host->playHead().setLoop (0.0, 8.0); // two bars
    rig.play (DrumTrack::make (liteRate, 120.0, 6));
    ASSERT_TRUE (rig.proc.liteThru.load()); // armed from the start
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 8.0));

    EXPECT_TRUE (has ("Move: THRU: the loop came round - taking 2 bars"));
    EXPECT_TRUE (has ("Move: THRU off: 2 bars recorded, a new pattern"));
    EXPECT_FALSE (rig.proc.liteThru.load());
    EXPECT_FALSE (rig.proc.isRecording());
    EXPECT_EQ (rig.proc.autoRolls.load(), 1);
    // Chaos is rolled at random, so only its range can be checked.
    EXPECT_GE (rawValue (rig.proc, "chaos"), 15.0f);
    EXPECT_LE (rawValue (rig.proc, "chaos"), 45.0f);
    EXPECT_FALSE (rig.proc.keepOn());
    EXPECT_EQ (rig.proc.shownMessage, "");
    EXPECT_GE (rig.proc.shuffler.rollCount.load(), 1); // a new pattern on the new loop
    EXPECT_NE (rig.proc.slices, nullptr);

    const auto loop = rig.currentLoop();
    EXPECT_EQ (loop->sampleRate, liteRate);
    EXPECT_EQ (loop->beats, 8);
    // 8 beats at 120 BPM are 4 s, and 4 * 44100 = 176400 samples.
    EXPECT_EQ (loop->audio.getNumSamples(), 176400);
    double fileRate = 0.0;
    ASSERT_EQ (rig.captureFiles().size(), 1);
    readWav (rig.captureFiles()[0], fileRate);
    EXPECT_EQ (fileRate, liteRate);
    EXPECT_TRUE (has ("Loaded capture: " + rig.captureFiles()[0].getFileNameWithoutExtension() + " (120.00 BPM, 8 beats, 4.00 s)"));
}

// A failed grab shows its message, logs it and the recording waits for its start bar again.
TEST_F (FinishRecording, AFailedGrabShowsItsMessageAndReArms)
{
    // playBars is how far the song plays before the grab, with 0.0 meaning the transport never
    // starts. stopFirst halts it before the grab, so no further bars can come in and turn the
    // failure into a take.
    struct Case { const char* message; bool sound; double playBars; bool stopFirst; };
    const Case cases[] {
        { "Play the song, then capture", true, 0.0, true },
        { "Play a whole bar, then capture", true, 0.5, true },
        { "Nothing came in to capture", false, 2.5, false },
    };
    for (const auto& c : cases)
    {
        RecordingRig rig (false);
        rig.play (c.sound ? DrumTrack::make (rate, 120.0, 4) : juce::AudioBuffer<float> (2, 0));
        rig.host->playHead().setPlaying (c.playBars > 0.0);
        // At least a tenth of a bar is rendered even for the case that never plays, so the
        // processor has run blocks with the transport standing still.
        rig.renderBars (std::max (c.playBars, 0.1));
        if (c.stopFirst)
        {
            rig.host->playHead().setPlaying (false);
            rig.render (0.05);
        }
        rig.proc.recStart (true);
        rig.proc.captureNow (0, 2);
        // Read after captureNow, so the rise checked below comes from the failure and not from the
        // press.
        const int version = rig.proc.patternVersion.load();
        ASSERT_TRUE (rig.renderUntil ([&] { return ! rig.proc.grabPending.load(); }, 2.0)) << c.message;

        EXPECT_EQ (rig.proc.shownMessage, c.message);
        EXPECT_TRUE (has (juce::String ("CAPTURE failed: ") + c.message)) << c.message;
        EXPECT_TRUE (lineStarting ("CAPTURE grab: ").startsWith ("CAPTURE grab: asked 2 bars; song ")) << c.message;
        EXPECT_GT (rig.proc.patternVersion.load(), version) << c.message;
        EXPECT_TRUE (rig.proc.isRecording()) << c.message;
        EXPECT_EQ (rig.proc.recEndBeat.load(), -1.0) << c.message;
        EXPECT_FALSE (rig.loopLoaded()) << c.message;
        EXPECT_TRUE (rig.captureFiles().isEmpty()) << c.message;
    }
}

// The capture cannot be written: the take ends with the message and waits for its start
// bar again, rather than asking for the same bars on every tick.
TEST_F (FinishRecording, ACaptureThatCannotBeSavedEndsTheTakeAndReArms)
{
    RecordingRig rig (false);
    // A plain file stands where a parent folder is needed, so the capture folder can't be created
    // whatever rights the tests run with.
    const auto blocker = rig.captures.getChildFile ("not a folder");
    ASSERT_TRUE (rig.captures.createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    QuillmoxProcessor::captureFolderForTests = blocker.getChildFile ("Captures");

    rig.play (DrumTrack::make (rate, 120.0, 8));
    // With a length of one bar the take ends by itself; this test never calls captureNow.
    rig.proc.captureBars = 1;
    rig.proc.recStart (true);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.proc.shownMessage.isNotEmpty(); }, 4.0));
    EXPECT_EQ (rig.proc.shownMessage, "Can't save the capture");
    // This failure is shown to the user but writes neither of the two CAPTURE result lines.
    EXPECT_EQ (countStarting ("CAPTURE failed"), 0);
    EXPECT_EQ (countStarting ("CAPTURE done"), 0);
    EXPECT_TRUE (rig.proc.isRecording());
    EXPECT_FALSE (rig.loopLoaded());
    EXPECT_GT (rig.proc.recStartBeat.load(), rig.proc.beatClock.load()); // from the next bar line

    // Half a bar is too short for the re-armed one-bar take to finish, so a second "CAPTURE
    // pressed" here would mean the old bars were asked for again.
    rig.renderBars (0.5);
    EXPECT_EQ (countStarting ("CAPTURE pressed: "), 1);
    EXPECT_FALSE (rig.proc.grabPending.load());
}

// The capture is written but the loader refuses it. The file stays in the folder, the loader's own
// text is shown, and the recording is armed again without a loop.
TEST_F (FinishRecording, ACaptureThatCannotBeLoadedShowsTheLoadersMessage)
{
    // One beat at 1000 BPM in 1/16 time: 60 ms of audio, too short to be a loop.
    RecordingRig rig (false, rate, 1000.0);
    rig.stepsOff = true;
    rig.host->playHead().setTimeSignature (1, 16);
    rig.play (TestSignals::noise (2, 48000));
    rig.render (0.2);
    rig.proc.recStart (true);
    rig.proc.captureNow (0, 1);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.proc.trackCapture().resultReady.load(); }, 1.0));
    // The grab is already finished at this point, so only finishGrab can raise the version.
    const int version = rig.proc.patternVersion.load();
    rig.proc.finishGrab();

    ASSERT_EQ (rig.captureFiles().size(), 1);
    EXPECT_EQ (rig.proc.shownMessage, rig.captureFiles()[0].getFileName() + " is too short");
    EXPECT_GT (rig.proc.patternVersion.load(), version);
    EXPECT_FALSE (rig.loopLoaded());
    EXPECT_TRUE (rig.proc.isRecording());
    // Nothing runs between finishGrab and this check, so the start beat is still unset at -1.0.
    EXPECT_EQ (rig.proc.recStartBeat.load(), -1.0);
    EXPECT_EQ (countStarting ("CAPTURE done"), 0);
}

// A bar of 1/16 time is a quarter of a beat: the grab takes as many bars as make a beat,
// never a loop of 0 beats.
TEST_F (FinishRecording, ABarShorterThanABeatIsTakenAsAWholeBeat)
{
    RecordingRig rig (false);
    rig.host->playHead().setTimeSignature (1, 16);
    rig.play (DrumTrack::make (rate, 120.0, 4));
    rig.render (1.2);
    // One bar is asked for, but at 1/16 it is 0.25 beat, so four bars are taken: 4 * 6000 = 24000
    // samples.
    rig.proc.captureNow (0, 1);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 2.0));
    const auto loop = rig.currentLoop();
    EXPECT_EQ (loop->beats, 1);
    EXPECT_EQ (loop->audio.getNumSamples(), 24000);
    EXPECT_TRUE (lineStarting ("CAPTURE done: ").startsWith ("CAPTURE done: 1 beats"));

    // Fewer bars than make a beat: no loop at all.
    RecordingRig early (false);
    early.host->playHead().setTimeSignature (1, 16);
    early.play (DrumTrack::make (rate, 120.0, 4));
    early.render (0.3); // 2.4 bars
    // Stopped so that waiting for the result doesn't supply the missing bars: 2.4 have played and
    // a beat needs four.
    early.host->playHead().setPlaying (false);
    early.render (0.05);
    early.proc.captureNow (0, 1);
    ASSERT_TRUE (early.renderUntil ([&] { return ! early.proc.grabPending.load(); }, 1.0));
    EXPECT_EQ (early.proc.shownMessage, "Play a whole bar, then capture");
    EXPECT_FALSE (early.loopLoaded());
}

//==============================================================================
class TrashCaptures : public RecordingLog
{
protected:
    // Leaves three one-bar captures in the folder, days 1 to 3, with day 3 loaded as the loop.
    // They are written in the order of their names, so the newest is the same by name or by time
    // of writing.
    void SetUp() override
    {
        RecordingLog::SetUp();
        ASSERT_TRUE (rig.captures.createDirectory());
        const auto audio = DrumTrack::make (rate, 120.0, 1);
        for (const char* name : { "Capture 2024-05-01 10.00.00 120 BPM.wav", "Capture 2024-05-02 10.00.00 120 BPM.wav",
                                  "Capture 2024-05-03 10.00.00 120 BPM.wav" })
            ASSERT_TRUE (writeWav (rig.captures.getChildFile (name), audio, rate));
        ASSERT_TRUE (rig.proc.loadFile (newest()));
    }

    // Builds the path only. The day must be a single digit because the zero before it is fixed,
    // and after SetUp files exist for 1 to 3.
    juce::File capture (int day) const
    {
        return rig.captures.getChildFile ("Capture 2024-05-0" + juce::String (day) + " 10.00.00 120 BPM.wav");
    }
    juce::File newest() const { return capture (3); }
    // Without a loop this is an empty File, which equals no capture, so a comparison fails instead
    // of reading through a null loop.
    juce::File loopFile() const { return rig.loopLoaded() ? juce::File (rig.currentLoop()->file) : juce::File(); }
    juce::File trashed (const juce::File& f) const { return trashHome.getChildFile ("Trash/files").getChildFile (f.getFileName()); }

    // A data folder of the test's own, its Trash not made yet.
    juce::File trashHome = TestHome::folder().getChildFile ("data").getNonexistentChildFile ("trash", "", false);
    // Members are built in the order declared: trashHome first because this line uses it, and the
    // rig last so that the variable is set for its whole life.
    ScopedEnv dataHome { "XDG_DATA_HOME", trashHome.getFullPathName().toStdString() };
    RecordingRig rig { false };
};

// Trashing the loop's own file loads another capture in its place: with day 3 gone, days 1 and 2
// are left and day 2 is taken.
TEST_F (TrashCaptures, TheLoopTrashedGivesWayToTheNewestCaptureLeft)
{
    rig.proc.trashCaptures ({ newest() });
    EXPECT_TRUE (has ("Move: Captures to the Trash: 1"));
    EXPECT_FALSE (newest().exists());
    EXPECT_TRUE (trashed (newest()).existsAsFile()); // the Trash's folders were made for it
    EXPECT_EQ (loopFile(), capture (2));
}

// Two ways to end without a loop: every capture trashed at once, or the only one left failing to
// load. In the second the unreadable file is not removed.
TEST_F (TrashCaptures, TheLoopIsClearedWhenNoCaptureIsLeftOrNoneLoads)
{
    rig.proc.trashCaptures ({ capture (1), capture (2), newest() });
    EXPECT_TRUE (has ("Move: Captures to the Trash: 3"));
    EXPECT_FALSE (rig.loopLoaded());
    EXPECT_TRUE (has ("Move: Loop cleared"));
    EXPECT_TRUE (rig.captureFiles().isEmpty());

    // Again with one left that does not load.
    ASSERT_TRUE (writeWav (capture (2), DrumTrack::make (rate, 120.0, 1), rate));
    ASSERT_TRUE (capture (1).replaceWithText ("not audio"));
    ASSERT_TRUE (rig.proc.loadFile (capture (2)));
    rig.proc.trashCaptures ({ capture (2) });
    EXPECT_FALSE (rig.loopLoaded());
    EXPECT_TRUE (capture (1).existsAsFile());
}

// Only paths inside the captures folder may be moved. A neighbour whose path merely begins with
// the same text and a file one level up must both survive, while a file in a subfolder is taken.
TEST_F (TrashCaptures, FilesOutsideTheFolderAreLeftAlone)
{
    const auto beside = rig.captures.getSiblingFile (rig.captures.getFileName() + " 2"); // its name starts like the folder's
    const auto outside = beside.getChildFile ("Capture 2024-05-04 10.00.00 120 BPM.wav");
    ASSERT_TRUE (beside.createDirectory());
    ASSERT_TRUE (outside.replaceWithText ("x"));
    const auto above = rig.captures.getParentDirectory().getChildFile ("above.wav");
    ASSERT_TRUE (above.replaceWithText ("x"));

    const int version = rig.proc.patternVersion.load();
    rig.proc.trashCaptures ({ outside, above });
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (above.existsAsFile());
    EXPECT_EQ (loopFile(), newest());
    // The version goes up once even when nothing was moved.
    EXPECT_EQ (rig.proc.patternVersion.load(), version + 1);
    beside.deleteRecursively();
    above.deleteFile();

    // Inside at any depth counts.
    const auto deeper = rig.captures.getChildFile ("old/Capture 2023-01-01 10.00.00 120 BPM.wav");
    ASSERT_TRUE (deeper.getParentDirectory().createDirectory());
    ASSERT_TRUE (deeper.replaceWithText ("x"));
    rig.proc.trashCaptures ({ deeper });
    EXPECT_FALSE (deeper.exists());
}

// The loop's file must be matched with case respected. If case were ignored, trashing the
// upper-case file would count as trashing the loop and replace it. Left out on macOS, whose file
// system by default treats both names as one file.
TEST_F (TrashCaptures, TheLoopIsFoundByTheFileSystemsOwnNames)
{
   #if ! JUCE_MAC
    // Another file whose name differs only in case: trashing it leaves the loop alone.
    const auto other = rig.captures.getChildFile (newest().getFileName().toUpperCase());
    ASSERT_TRUE (other.replaceWithText ("x"));
    const int version = rig.proc.patternVersion.load();
    rig.proc.trashCaptures ({ other });
    EXPECT_FALSE (other.exists());
    EXPECT_TRUE (newest().existsAsFile());
    EXPECT_EQ (loopFile(), newest());
    EXPECT_EQ (rig.proc.patternVersion.load(), version + 1);
    EXPECT_FALSE (has ("Move: Loop cleared"));
   #endif
}

// When no Trash can be made, the capture is deleted outright and does not stay in the folder. The
// loop is another file, so it remains loaded.
TEST_F (TrashCaptures, ACaptureIsDeletedWhenTheTrashCannotTakeIt)
{
    const auto blocker = trashHome.getSiblingFile (trashHome.getFileName() + " file");
    // trashHome has not been created yet, so its parent may not exist either.
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Replaces the fixture's data folder with a path beneath a plain file, where the Trash's
    // folders can't be created.
    const ScopedEnv unwritable ("XDG_DATA_HOME", blocker.getChildFile ("data").getFullPathName().toStdString());

    rig.proc.trashCaptures ({ capture (1) });
    EXPECT_FALSE (capture (1).exists());
    EXPECT_EQ (loopFile(), newest());
    blocker.deleteFile();
}

// An empty list is still logged, with a count of 0, and raises the pattern version by one; the
// loop and the three files stay.
TEST_F (TrashCaptures, AnEmptyListOnlyRepaints)
{
    const int version = rig.proc.patternVersion.load();
    rig.proc.trashCaptures ({});
    EXPECT_TRUE (has ("Move: Captures to the Trash: 0"));
    EXPECT_EQ (rig.proc.patternVersion.load(), version + 1);
    EXPECT_EQ (loopFile(), newest());
    EXPECT_EQ (rig.captureFiles().size(), 3);
}
