// Once prepared, the audio path allocates nothing. Every later feature runs under this test.
#include "harness/AllocationCounter.h"
#include "harness/EditionFixture.h"
#include "host/OfflineHost.h"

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
// test at the first unsafe call inside processBlock.
TEST_F (Realtime, ProcessBlockNeverAllocatesOncePrepared)
{
    const bool counting = AllocationCounter::available();

    for (bool lite : { true, false })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        auto host = OfflineHost::inProcess (lite);
        host->setSampleRate (44100.0);
        // The largest block is what prepareToPlay is told; the others come at or below it.
        host->setBlockSizes ({ 512, 1, 0, 64, 511, 3, 512, 200 });

        juce::AudioBuffer<float> input (2, 44100 * 4);
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);
        host->setInput (input);

        auto& transport = host->playHead();
        transport.setTempo (128.0);
        transport.setLoop (4.0, 12.0);
        transport.addJump (44100, 30.0);

        juce::String error;
        for (const auto& [at, id, text] : { std::tuple { 2000, "cut", "1/16" }, { 9000, "mix", "55%" },
                                            { 20000, "bypass", "On" }, { 40000, "bypass", "Off" },
                                            { 60000, "chaos", "90%" }, { 80000, "cut", "Hits" } })
            ASSERT_TRUE (host->scheduleText (at, id, text, error)) << error;

        std::optional<AllocationCounter> counter;
        size_t allocations = 0;
        int blocks = 0;
        host->setBlockObserver ([&] (bool entering)
        {
            if (! counting)
            {
                blocks += entering ? 0 : 1;
                return;
            }
            if (entering)
            {
                counter.emplace();
                return;
            }
            allocations += counter->count();
            counter.reset();
            ++blocks;
        });

        ASSERT_TRUE (host->start (error)) << error;
        ASSERT_TRUE (host->render (44100 * 3, error)) << error;
        EXPECT_GT (blocks, 500);
        EXPECT_EQ (allocations, 0u);
    }
}
