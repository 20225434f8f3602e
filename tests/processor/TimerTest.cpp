// The processor's 33 ms housekeeping, ticked by hand with a clock the test moves.
#include "harness/EditionFixture.h"
#include "harness/RampLoopData.h"
#include "host/OfflineHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
    // A processor whose timer reads the test's clock; ticks only when the test says.
    struct Ticked
    {
        explicit Ticked (bool lite = false) : proc (lite)
        {
            proc.clockForTests = [this] { return now; };
            tick(); // the first tick takes every value over silently
        }

        void tick() { proc.timerCallback(); }
        void wait (double ms) { now += ms; }

        double now = 100000.0;
        QuillmoxProcessor proc;
    };

    // The log's lines after the first n, without their time stamps, one text.
    std::string linesAfter (const juce::StringArray& lines, int n)
    {
        juce::StringArray texts;
        for (int i = n; i < lines.size(); ++i)
            texts.add (lines[i].fromFirstOccurrenceOf ("  ", false, false));
        return texts.joinIntoString (" | ").toStdString();
    }

    std::string lines (std::initializer_list<const char*> texts)
    {
        juce::StringArray a;
        for (auto* t : texts)
            a.add (t);
        return a.joinIntoString (" | ").toStdString();
    }
}

using TimerTick = EditionFixture;

// A parameter is logged once it has rested more than 400 ms, from the value logged before
// to the value it rested on; a move there and back inside the rest logs nothing.
TEST_F (TimerTick, AParameterMoveIsLoggedOnceItHasRested)
{
    Ticked t;
    const int before = logLines().size();

    t.proc.setPlain ("chaos", 40.0f);
    t.tick();
    t.wait (400);
    t.tick(); // 400 ms: still resting
    EXPECT_EQ (logLines().size(), before);
    t.wait (1);
    t.tick();
    t.tick();
    EXPECT_EQ (linesAfter (logLines(), before), lines ({ "Move: Roll: a new pattern now", "Move: Chaos: 25% -> 40%" }));

    // Up and back inside the rest: nothing.
    const int after = logLines().size();
    t.proc.setPlain ("chaos", 70.0f);
    t.tick();
    t.wait (200);
    t.proc.setPlain ("chaos", 40.0f);
    t.tick();
    t.wait (1000);
    t.tick();
    EXPECT_EQ (linesAfter (logLines(), after), lines ({ "Move: Roll: a new pattern now" })) << "each move rolled";

    // A drag of many small steps logs its start and end values once.
    for (int v = 41; v <= 60; ++v)
    {
        t.proc.setPlain ("chaos", (float) v);
        t.tick();
        t.wait (33);
    }
    t.wait (500);
    t.tick();
    EXPECT_EQ (linesAfter (logLines(), after + 1), lines ({ "Move: Roll: a new pattern now", "Move: Chaos: 40% -> 60%" }));
}

// A state load changes many parameters and logs none of them, LITE's hidden ones neither.
TEST_F (TimerTick, AStateLoadIsTakenOverSilently)
{
    for (bool lite : { false, true })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        Ticked source (lite);
        for (const auto& [id, v] : { std::pair { "chaos", 80.0f }, { "mix", 10.0f }, { "swing", 60.0f }, { "cut", 0.0f } })
            source.proc.setPlain (id, v);
        juce::MemoryBlock state;
        source.proc.getStateInformation (state);

        Ticked t (lite);
        const int before = logLines().size();
        t.proc.setStateInformation (state.getData(), (int) state.getSize());
        t.tick();
        t.wait (1000);
        t.tick();
        EXPECT_EQ (linesAfter (logLines(), before), std::string()) << "mix " << t.proc.raw ("mix")->load();
        EXPECT_FLOAT_EQ (t.proc.raw ("chaos")->load(), 80.0f);
    }
}

// What changed since the last tick is logged once: the view, a shown message (not when it
// empties), the NaN line for the processor's whole life, THRU.
TEST_F (TimerTick, StateChangesAreLoggedOnce)
{
    Ticked t;
    const int before = logLines().size();

    t.proc.advanced = true;
    t.tick();
    t.tick();
    t.proc.advanced = false;
    t.tick();

    t.proc.shownMessage = "Can't open x.wav";
    t.tick();
    t.tick();
    t.proc.shownMessage = {};
    t.tick();

    t.proc.thru = true;
    t.tick();
    t.proc.thru = false;
    t.tick();

    t.proc.preview = true;
    t.tick();
    t.proc.preview = false;
    t.tick();

    EXPECT_EQ (linesAfter (logLines(), before),
               lines ({ "Move: ADVANCED view", "Move: Simple view", "Shown: Can't open x.wav", "THRU on",
                                    "THRU off", "Play button on", "Play button off" }));
}

// The song's start and stop, the NaN line once, and MIX's side unless it is pinned: what the
// audio thread publishes, as a host run gives it.
TEST_F (TimerTick, WhatTheAudioThreadSawIsLoggedOnce)
{
    auto host = OfflineHost::inProcess (false);
    host->setSampleRate (48000.0);
    host->setBlockSize (480);
    host->playHead().setTempo (93.0);
    host->playHead().locate (8.0);
    auto& proc = static_cast<QuillmoxProcessor&> (host->getProcessor());
    juce::AudioBuffer<float> track (2, 48000);
    track.clear();
    for (int i = 0; i < 48000; ++i)
        track.setSample (0, i, 0.3f);
    track.setSample (1, 24000, std::numeric_limits<float>::quiet_NaN());
    track.setSample (1, 36000, std::numeric_limits<float>::infinity());
    ASSERT_TRUE (host->setInput (track));
    juce::String error;
    ASSERT_TRUE (host->setText ("mix", "50%", error)) << error; // the track is heard, its NaN too
    ASSERT_TRUE (host->start (error)) << error;
    const int before = logLines().size();
    ASSERT_TRUE (host->render (48000, error)) << error; // ticks every 33 ms as it goes
    host->playHead().setPlaying (false);
    ASSERT_TRUE (host->render (4800, error)) << error;

    EXPECT_EQ (linesAfter (logLines(), before),
               // The first tick comes 33 ms in: the block then began 1440 samples into the song.
               lines ({ "Song plays (beat 8.05, 93.00 BPM)", "Audio comes in on the track: MIX blends WITH TRACK",
                                    "Sound was not a number (NaN) - that block was made silent and the loop started clean",
                                    "Song stopped" }));

    // Pinned by the user: the switch is remembered, not logged.
    const int after = logLines().size();
    proc.mixWithPinned = true;
    proc.mixWithTrack = false;
    proc.timerCallback();
    EXPECT_EQ (logLines().size(), after);
}

// A replaced loop stays in the retire pool while the audio thread still holds it and is
// freed at the first tick after the audio thread let go.
TEST_F (TimerTick, ARetiredLoopIsFreedOnlyOnceNobodyHoldsIt)
{
    auto host = OfflineHost::inProcess (false);
    host->setSampleRate (48000.0);
    host->setBlockSize (512);
    host->setTickHook ({});
    auto& proc = static_cast<QuillmoxProcessor&> (host->getProcessor());
    juce::String error;

    proc.setLoop (RampLoop::make (4), {});
    ASSERT_TRUE (host->render (512, error)) << error;
    std::weak_ptr<const LoopData> first = proc.playedLoop();
    std::weak_ptr<const SliceMap> firstMap = proc.playedSlices();

    proc.setLoop (RampLoop::make (8), {});
    proc.timerCallback();
    EXPECT_FALSE (first.expired()) << "the audio thread still plays it";
    EXPECT_TRUE (proc.retirePool().holds (first.lock().get()));

    ASSERT_TRUE (host->render (512, error)) << error;
    EXPECT_FALSE (first.expired()) << "only the timer frees it";
    proc.timerCallback();
    EXPECT_TRUE (first.expired());
    EXPECT_TRUE (firstMap.expired());
    EXPECT_EQ (proc.retirePool().size(), 0u);
}

// CUT always re-slices; SENS only when it moved more than a quarter of a percent.
TEST_F (TimerTick, CutAndSensReSliceTheLoop)
{
    Ticked t;
    t.proc.setLoop (RampLoop::make (4), {});
    const auto mapId = [&] { return t.proc.slices->id; };
    const int first = mapId();

    struct Step { const char* id; float value; bool reSlices; };
    const Step steps[] { { "sens", 50.2f, false }, { "sens", 50.3f, true }, { "sens", 50.3f, false },
                         { "sens", 50.1f, false }, { "cut", 1.0f, true }, { "cut", 1.0f, false }, { "cut", 3.0f, true } };
    int last = first;
    for (const auto& s : steps)
    {
        t.proc.setPlain (s.id, s.value);
        t.tick();
        EXPECT_EQ (mapId() != last, s.reSlices) << s.id << " " << s.value;
        last = mapId();
    }
    EXPECT_EQ (t.proc.cutSlicedAt(), 3);
    EXPECT_FLOAT_EQ (t.proc.sensSlicedAt(), 50.1f);
}

// Debounced moves: an entry moved on every 30 ms is never written while it moves, and
// once it has rested past 400 ms; entries due in the same tick go in key order.
TEST_F (TimerTick, ADraggedMoveIsWrittenOnceItRestsAndDueMovesGoInKeyOrder)
{
    Ticked t;
    t.proc.setLoop (RampLoop::make (4), {});
    t.wait (1000);
    t.tick();
    const int before = logLines().size();

    for (int i = 0; i < 20; ++i)
    {
        t.proc.setSliceDb (2, -i);
        t.proc.setSlicePitch (1, i % 3);
        t.wait (30);
        t.tick();
    }
    EXPECT_EQ (logLines().size(), before) << "still moving";
    t.wait (371); // 401 ms after the last change
    t.tick();
    EXPECT_EQ (linesAfter (logLines(), before), lines ({ "Move: Slice 3 volume -19 dB", "Move: Slice 2 pitch +1 st" }))
        << "\"slicedb2\" comes before \"slicepitch1\"";
}

// KEEP switched off rolls once, on does not; under KEEP nothing that shapes a roll
// changes the pattern. The first sight of the effect switches rolls nothing.
TEST_F (TimerTick, RollsFollowThePatternsSettingsButNeverUnderKeep)
{
    {
        QuillmoxProcessor fresh (false);
        fresh.setLoop (RampLoop::make (4), {});
        const int rolled = fresh.shuffler.rollCount.load();
        fresh.timerCallback();
        EXPECT_EQ (fresh.shuffler.rollCount.load(), rolled) << "the first tick only remembers the switches";
    }

    Ticked t;
    t.proc.setLoop (RampLoop::make (4), {});
    t.tick();
    const auto rolls = [&] { return t.proc.shuffler.rollCount.load(); };
    int last = rolls();

    struct Step { const char* id; float value; int rollsMore; };
    const Step steps[] {
        { "keep", 1.0f, 0 },      // on: no roll
        { "chaos", 80.0f, 0 },    // under KEEP nothing rolls
        { "groove", 0.0f, 0 },
        { "stutter", 0.0f, 0 },
        { "keep", 0.0f, 1 },      // off: one roll
        { "chaos", 80.04f, 0 },   // moved less than 0.0005 of the whole range
        { "chaos", 80.1f, 1 },
        { "groove", 1.0f, 1 },
        { "rev", 0.0f, 1 },
        { "drive", 0.0f, 0 },     // not a switch of the roll
        { "sens", 70.0f, 1 },     // re-sliced and rolled afresh
    };
    for (const auto& s : steps)
    {
        t.proc.setPlain (s.id, s.value);
        t.tick();
        t.tick();
        EXPECT_EQ (rolls() - last, s.rollsMore) << s.id << " " << s.value;
        last = rolls();
    }
}
