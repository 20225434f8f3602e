// The audio path's frame as a host drives it: playhead, beat clock, song loops and
// jumps, track sound and the loop hand-off.
#include "harness/EditionFixture.h"
#include "harness/RampLoopData.h"
#include "host/OfflineHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
    QuillmoxProcessor& processorOf (OfflineHost& host) { return static_cast<QuillmoxProcessor&> (host.getProcessor()); }

    std::unique_ptr<OfflineHost> fullHost (double tempo = 120.0)
    {
        auto host = OfflineHost::inProcess (false);
        host->setSampleRate (48000.0);
        host->setBlockSizes ({ 512, 37, 1024 });
        host->playHead().setTempo (tempo);
        return host;
    }

    juce::AudioBuffer<float> constant (int samples, float value)
    {
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
        return b;
    }
}

using AudioPath = EditionFixture;

TEST_F (AudioPath, AHostLoopCountsEachReturnOnceAndIsNoJump)
{
    auto host = fullHost();
    host->playHead().setLoop (0.0, 16.0); // four bars of 4/4
    juce::String error;
    ASSERT_TRUE (host->renderBars (4 * 3 + 1, error)) << error;

    auto& proc = processorOf (*host);
    EXPECT_EQ (proc.transport().cycleCount.load(), 3);
    EXPECT_EQ (proc.transport().cycleBars.load(), 4);
    EXPECT_EQ (proc.transport().cycleOffset.load(), 0.0);
    EXPECT_EQ (proc.transport().jumpCount.load(), 0);
    // The clock never jumps: 13 bars of beats from its start.
    EXPECT_NEAR (proc.beatClock.load(), 1000.0 + 52.0, 0.05);
}

TEST_F (AudioPath, AJumpThatIsNotWholeBarsIsCountedWithWhereTheBarWouldHaveBeen)
{
    auto host = fullHost();
    const auto at = host->samplesForBars (2) + 100; // a little into bar 3
    host->playHead().addJump (at, 8.0 + 2.5 + 100.0 / 24000.0 + 10.0);
    juce::String error;
    ASSERT_TRUE (host->renderBars (4, error)) << error;

    auto& proc = processorOf (*host);
    EXPECT_EQ (proc.transport().jumpCount.load(), 1);
    EXPECT_EQ (proc.transport().cycleCount.load(), 0);
    EXPECT_NEAR (proc.transport().jumpFromInBar.load(), 0.0, 0.05); // the song was due near the start of bar 3
    EXPECT_NEAR (proc.transport().jumpBeat.load(), 1008.0, 0.05);
}

TEST_F (AudioPath, PlayheadFieldsAsTheHostGivesThem)
{
    struct Case { const char* what; int num, den; bool secondsOnly; double tempo; double bpb; double bpmSeen; };
    const Case cases[] {
        { "4/4 at 100", 4, 4, false, 100.0, 4.0, 100.0 },
        { "6/8", 6, 8, false, 120.0, 3.0, 120.0 },
        { "7/4", 7, 4, false, 90.0, 7.0, 90.0 },
        { "seconds only", 4, 4, true, 140.0, 4.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto host = fullHost (c.tempo);
        host->playHead().setTimeSignature (c.num, c.den);
        host->playHead().setSecondsOnly (c.secondsOnly);
        juce::String error;
        ASSERT_TRUE (host->render (48000, error)) << error;

        auto& proc = processorOf (*host);
        EXPECT_TRUE (proc.playing.load()) << c.what;
        EXPECT_EQ (proc.beatsPerBar.load(), c.bpb) << c.what;
        EXPECT_EQ (proc.transport().songBpm.load(), c.bpmSeen) << c.what;
        // A tempo-less host runs its clock (and its seconds) at 120 BPM.
        const double tempo = c.bpmSeen > 0.0 ? c.bpmSeen : 120.0;
        EXPECT_NEAR (proc.beatClock.load() - 1000.0, tempo / 60.0, 1.0e-6) << c.what;
        const double lastBlockStart = (48000.0 - 1024.0) / 48000.0 * tempo / 60.0;
        EXPECT_NEAR (proc.transport().songBeat.load(), lastBlockStart, 0.05) << c.what;
    }
}

TEST_F (AudioPath, AStoppedOrMissingPlayheadStandsTheClockStill)
{
    for (bool noPosition : { false, true })
    {
        auto host = fullHost();
        host->playHead().setPlaying (false);
        host->playHead().setNoPosition (noPosition);
        juce::String error;
        ASSERT_TRUE (host->render (20000, error)) << error;
        auto& proc = processorOf (*host);
        EXPECT_FALSE (proc.playing.load());
        EXPECT_EQ (proc.beatClock.load(), 1000.0);
        EXPECT_EQ (proc.beatsPerBar.load(), 4.0);
        EXPECT_GT (proc.transport().blockCount.load(), 0);
    }
}

TEST_F (AudioPath, TrackSoundMarksTheClockAndTurnsMixToTheTrack)
{
    auto host = fullHost();
    auto input = constant (48000, 0.0f);
    // 0.05 s of sound, silence, then another 0.06 s: the switch needs 0.1 s in all.
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::FloatVectorOperations::fill (input.getWritePointer (ch) + 4800, 0.5f, 2400);
        juce::FloatVectorOperations::fill (input.getWritePointer (ch) + 36000, 0.5f, 2880);
    }
    host->setInput (input);
    host->setBlockSize (480);
    auto& proc = processorOf (*host);
    ASSERT_FALSE (proc.mixWithTrack.load());

    juce::String error;
    ASSERT_TRUE (host->render (24000, error)) << error;
    EXPECT_FALSE (proc.mixWithTrack.load());
    EXPECT_NEAR (proc.transport().soundStartBeat.load(), 1000.0 + 4800.0 / 24000.0, 1.0e-6);
    EXPECT_NEAR (proc.transport().soundEndBeat.load(), 1000.0 + 7200.0 / 24000.0, 1.0e-6);

    ASSERT_TRUE (host->render (24000, error)) << error;
    EXPECT_TRUE (proc.mixWithTrack.load());
    EXPECT_NEAR (proc.transport().soundStartBeat.load(), 1000.0 + 1.5, 1.0e-6); // a new sound after more than a beat of silence
}

TEST_F (AudioPath, APinnedChoiceIsNeverSwitched)
{
    auto host = fullHost();
    host->setInput (constant (48000, 0.5f));
    auto& proc = processorOf (*host);
    proc.mixWithPinned = true;
    juce::String error;
    ASSERT_TRUE (host->render (48000, error)) << error;
    EXPECT_FALSE (proc.mixWithTrack.load());
}

TEST_F (AudioPath, ALoopSwapWhileTheLockIsHeldWaitsForALaterBlock)
{
    auto host = fullHost();
    auto& proc = processorOf (*host);
    juce::String error;
    ASSERT_TRUE (host->start (error)) << error;

    std::shared_ptr<const LoopData> loop = RampLoop::make();
    proc.setLoop (loop, {});
    // The message thread is busy holding the lock: no timer tick runs meanwhile.
    host->setTickHook ({});
    {
        const juce::SpinLock::ScopedLockType held (proc.loopLock);
        ASSERT_TRUE (host->render (4096, error)) << error; // never waits on the lock
        EXPECT_EQ (proc.playedLoop(), nullptr);
        EXPECT_EQ (proc.playedSlices(), nullptr);
    }
    host->setTickHook ([&proc] { proc.timerCallback(); });
    ASSERT_TRUE (host->render (512, error)) << error;
    EXPECT_EQ (proc.playedLoop(), loop);
    EXPECT_EQ (proc.playedSlices(), proc.slices);
}

// Loops changed from another thread while blocks play: every block plays a loop with
// the map that was cut from it, never the new audio with the old slice positions. The
// two loops differ in length, so a map shows whose it is.
TEST_F (AudioPath, ALoopChangedFromAnotherThreadAlwaysPlaysWithItsOwnMap)
{
    auto host = fullHost();
    auto& proc = processorOf (*host);
    juce::String error;
    ASSERT_TRUE (host->setText ("cut", "1/16", error)) << error;
    const std::shared_ptr<const LoopData> loops[] { RampLoop::make (4), RampLoop::make (8) };
    proc.setLoop (loops[0], {});

    int mismatched = 0;
    std::atomic<int> blocks { 0 };
    host->setBlockObserver ([&] (bool entering)
    {
        if (entering)
            return;
        const auto& loop = proc.playedLoop();
        const auto& map = proc.playedSlices();
        if (loop == nullptr || map == nullptr || map->lengthBeats != loop->beats || map->size() != 4 * loop->beats)
            ++mismatched;
        blocks.fetch_add (1);
    });
    ASSERT_TRUE (host->start (error)) << error;

    // The other thread is the message thread: it alone changes loops and runs the timer,
    // so the render thread ticks nothing meanwhile (two message threads would race on
    // the pile and the pattern, which no host does).
    host->setTickHook ({});

    // Each change waits for a block to have been played since the one before, so the
    // changes are spread over the playback rather than made before it starts.
    constexpr int changes = 300;
    std::atomic<bool> done { false };
    std::thread messageThread ([&]
    {
        for (int i = 1; i <= changes; ++i)
        {
            const int seen = blocks.load();
            while (blocks.load() == seen)
                std::this_thread::yield();
            proc.setLoop (loops[i % 2], {});
            proc.timerCallback();
        }
        done = true;
    });
    bool rendered = true;
    while (rendered && ! done.load())
        rendered = host->render (256, error);
    messageThread.join();
    ASSERT_TRUE (rendered && host->render (256, error)) << error;

    EXPECT_EQ (mismatched, 0) << "of " << blocks.load() << " blocks";
    EXPECT_EQ (proc.playedLoop(), loops[0]);
    EXPECT_EQ (proc.playedSlices(), proc.slices);
}
