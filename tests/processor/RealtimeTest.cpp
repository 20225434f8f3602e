// Once prepared, the audio path allocates nothing. Every later feature runs under this test.
#include "harness/AllocationCounter.h"
#include "harness/EditionFixture.h"
#include "harness/BuiltBundles.h"
#include "host/OfflineHost.h"
#include "RampLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using Realtime = EditionFixture;

TEST_F (Realtime, TheCounterSeesAnAllocation)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator";
    AllocationCounter counter;
    std::vector<int> v (100);
    EXPECT_GE (counter.count(), 1u);
}

// Under the real-time sanitizer the counter is off, and the sanitizer itself stops the
// test at the first unsafe call inside processBlock. The song dices a short loop at high
// CHAOS with fills and Drive, so automatic rolls and fills run on the audio thread, while
// the message thread (the tick hook) swaps loops, re-cuts, holds the loop lock across
// blocks, brings fills back, asks for grabs, moves MIX, stops the song for a preview and
// turns THRU on and off.
TEST_F (Realtime, ProcessBlockNeverAllocatesOncePrepared)
{
    const bool counting = AllocationCounter::available();

    for (bool lite : { true, false })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        auto host = OfflineHost::inProcess (lite);
        auto& proc = RampLoop::processorOf (*host);
        host->setSampleRate (44100.0);
        // The largest block is what prepareToPlay is told; the others come at or below it.
        host->setBlockSizes ({ 512, 1, 0, 64, 511, 3, 512, 200 });

        juce::AudioBuffer<float> input (2, 44100 * 10);
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);
        host->setInput (input);

        auto& transport = host->playHead();
        transport.setTempo (200.0);
        transport.setLoop (4.0, 12.0);
        transport.addJump (44100, 30.0);

        juce::String error;
        for (const auto& [id, text] : { std::pair { "chaos", "90%" }, { "keep", "Off" }, { "fillevery", "1 bar" },
                                        { "filllength", "2 beats" }, { "drive", "On" }, { "pitch", "On" }, { "cut", "1/16" } })
            ASSERT_TRUE (host->setText (id, text, error)) << error;
        proc.liteThru = false;
        // Four beats: with CHAOS at 90 % the full edition rolls at every pass.
        proc.setLoop (RampLoop::make (4, 120.0, 44100.0), {});

        for (const auto& [at, id, text] : { std::tuple { 2000, "cut", "1/8" }, { 9000, "mix", "55%" },
                                            { 20000, "bypass", "On" }, { 40000, "bypass", "Off" },
                                            { 60000, "chaos", "95%" }, { 80000, "cut", "Hits" },
                                            { 150000, "mix", "100%" }, { 200000, "mix", "30%" } })
            ASSERT_TRUE (host->scheduleText (at, id, text, error)) << error;

        // The message thread's part, tick by tick.
        auto swapIn = RampLoop::make (3, 100.0, 44100.0);
        int tick = 0;
        bool lockHeld = false;
        host->setTickHook ([&]
        {
            if (! lockHeld) // the message thread holding the lock runs no tick meanwhile
                proc.timerCallback();
            while (proc.nextLoggedFill()) {}
            switch (++tick)
            {
                case 10:  proc.setLoop (RampLoop::make (2, 90.0, 44100.0), {}); break;
                case 20:  proc.rebuildSlices ({}); break; // CUT changed while the song plays
                case 30: // a loop published, then the lock held over it for a few ticks
                    proc.setLoop (swapIn, {});
                    proc.loopLock.enter();
                    lockHeld = true;
                    break;
                case 34:  proc.loopLock.exit(); lockHeld = false; break;
                case 40:  proc.rebuildSlices ({}); break;
                case 50:  proc.holdFills ({ { 0.7f, 3.0f, 5 }, { 0.8f, -4.0f, 6 }, { 0.9f, 7.0f, 7 } },
                                          proc.shuffler.rollCount.load()); break;
                case 60:  proc.mixWithPinned = true; proc.mixWithTrack = false; break; // MIX with the plain loop
                case 70:  proc.trackCapture().requestBars = 1; break;
                case 100: proc.mixWithTrack = true; break;
                case 110: proc.trackCapture().requestBars = 2; break;
                case 130: transport.setPlaying (false); break;
                case 131: proc.preview = true; break; // stopping the song turns a preview off
                case 150: proc.preview = false; transport.setPlaying (true); break;
                case 160: (lite ? proc.liteThru : proc.thru) = true; break;
                case 165: (lite ? proc.liteThru : proc.thru) = false; break;
                case 170: proc.setLoop (RampLoop::make (1, 120.0, 44100.0), {}); break;
                default:  break;
            }
        });

        // What the blocks did, so that the scenario cannot quietly skip a path.
        int rolledInBlock = 0, fillsPlanned = 0, handOffs = 0, previewBlocks = 0, lockedBlocks = 0, grabs = 0;
        int lastFillBar = -1, rollsBefore = 0;
        const void* lastLoop = nullptr;

        std::optional<AllocationCounter> counter;
        size_t allocations = 0;
        int blocks = 0;
        host->setBlockObserver ([&] (bool entering)
        {
            if (entering)
            {
                rollsBefore = proc.shuffler.rollCount.load();
                if (counting)
                    counter.emplace();
                return;
            }
            if (counting)
            {
                allocations += counter->count();
                counter.reset();
            }
            ++blocks;
            rolledInBlock += proc.shuffler.rollCount.load() != rollsBefore ? 1 : 0;
            fillsPlanned += proc.plannedFillBar() >= 0 && proc.plannedFillBar() != lastFillBar ? 1 : 0;
            lastFillBar = proc.plannedFillBar();
            handOffs += proc.playedLoop().get() != lastLoop ? 1 : 0;
            lastLoop = proc.playedLoop().get();
            previewBlocks += proc.previewing.load() && ! proc.playing.load() ? 1 : 0;
            lockedBlocks += lockHeld ? 1 : 0;
            grabs += proc.trackCapture().resultReady.load() ? 1 : 0;
            if (proc.trackCapture().resultReady.load())
                proc.trackCapture().takeResult(); // the timer's side, between blocks
        });

        ASSERT_TRUE (host->start (error)) << error;
        ASSERT_TRUE (host->render (44100 * 9, error)) << error;
        EXPECT_GT (blocks, 1000);
        EXPECT_EQ (allocations, 0u);

        EXPECT_GE (tick, 170);
        EXPECT_GE (fillsPlanned, 5);
        EXPECT_GE (handOffs, 4);
        EXPECT_GT (previewBlocks, 10);
        EXPECT_GT (lockedBlocks, 10);
        EXPECT_GE (grabs, 1);
        if (lite)
        {
            EXPECT_EQ (rolledInBlock, 0);
        }
        else
        {
            EXPECT_GE (rolledInBlock, 4);
        }
        EXPECT_FALSE (lockHeld);
    }
}

// The same through the real wrappers, which call into the processor (for its bypass
// parameter, say) on every block: each built bundle, loaded as a DAW loads it, plays a
// song with noise on the track while the host moves its parameters, and once warmed up
// its process call allocates nothing for many blocks. Under the real-time sanitizer the
// host's call into the loaded instance is checked instead.
TEST_F (Realtime, LoadedBundlesNeverAllocateOncePrepared)
{
    const auto bundles = BuiltBundles::all();
    if (bundles.empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";
    const bool counting = AllocationCounter::available();

    for (const auto& b : bundles)
    {
        SCOPED_TRACE (b.label);
        auto host = BuiltBundles::load (b);
        ASSERT_NE (host, nullptr);
        host->setSampleRate (44100.0);
        BuiltBundles::setBlockSizes (*host, b, { 512, 1, 64, 511, 3, 512, 200 });

        juce::AudioBuffer<float> input (2, 44100 * 12);
        juce::Random random (11);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);
        host->setInput (input);

        auto& transport = host->playHead();
        transport.setTempo (140.0);
        transport.setLoop (4.0, 20.0);

        // Parameter changes reach the plug-in through the wrapper's own queue within the
        // counted blocks; the full edition shows the host its other parameters too.
        juce::String error;
        for (const auto& [at, id, text] : { std::tuple { 50000, "mix", "55%" }, { 90000, "cut", "1/16" },
                                            { 120000, "bypass", "On" }, { 160000, "bypass", "Off" },
                                            { 200000, "cut", "Hits" }, { 300000, "mix", "100%" } })
            ASSERT_TRUE (host->scheduleText (at, id, text, error)) << error;
        if (! b.lite)
            for (const auto& [at, id, text] : { std::tuple { 60000, "Chaos", "90%" }, { 100000, "Drive", "On" },
                                                { 140000, "Fill every", "1 bar" }, { 250000, "Pitch", "On" } })
                ASSERT_TRUE (host->scheduleText (at, id, text, error)) << error;

        std::optional<AllocationCounter> counter;
        bool warm = false;
        size_t allocations = 0;
        int countedBlocks = 0;
        juce::int64 callsBefore = 0, pluginCalls = 0;
        host->setBlockObserver ([&] (bool entering)
        {
            if (! warm)
                return;
            if (entering)
            {
                callsBefore = OfflineHost::pluginCallsOnThisThread();
                if (counting)
                    counter.emplace (true);
                return;
            }
            if (counting)
            {
                allocations += counter->count();
                counter.reset();
            }
            pluginCalls += OfflineHost::pluginCallsOnThisThread() - callsBefore;
            ++countedBlocks;
        });

        // Warm-up: the first blocks may set up what a wrapper makes once. Whole 512-sample
        // blocks, so the LV2s never get a shorter one.
        ASSERT_TRUE (host->render (512 * 86, error)) << error;
        warm = true;
        ASSERT_TRUE (host->render (512 * 861, error)) << error;
        EXPECT_GE (countedBlocks, 861);
        // Each block made exactly one call into the plug-in, marked as its own.
        EXPECT_EQ (pluginCalls, countedBlocks);
        EXPECT_EQ (allocations, 0u);
        // The song played through: the plug-in's output is not silence.
        EXPECT_GT (host->getOutput().getMagnitude (0, 512 * 86, 512 * 861), 0.01f);
    }
}
