#include "harness/AllocationCounter.h"
#include "harness/EditionFixture.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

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

TEST_F (Realtime, ProcessBlockNeverAllocatesOncePrepared)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator";

    for (bool lite : { true, false })
    {
        QuillmoxProcessor proc (lite);
        proc.setRateAndBufferSizeDetails (44100.0, 512);
        proc.prepareToPlay (44100.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int size : { 512, 0, 1, 64, 511, 512, 3 })
        {
            buffer.setSize (2, size, false, false, true);
            buffer.clear();
            AllocationCounter counter;
            proc.processBlock (buffer, midi);
            EXPECT_EQ (counter.count(), 0u) << "edition lite=" << lite << " block " << size;
        }
    }
}
