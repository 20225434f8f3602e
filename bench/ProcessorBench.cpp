// The cost of one audio block through the processor, per edition and block size.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    void processBlock (benchmark::State& state)
    {
        const bool lite = state.range (0) != 0;
        const int blockSize = (int) state.range (1);
        const double rate = 48000.0;

        // The benchmark must not write the user's log.
        Log::fileForTests = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quillmox-bench.log");

        QuillmoxProcessor proc (lite);
        proc.setRateAndBufferSizeDetails (rate, blockSize);
        proc.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        for (auto _ : state)
        {
            proc.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Real-time factor: seconds of audio per second of processing.
        state.counters["realtime"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate);
        Log::fileForTests.deleteFile();
        Log::fileForTests = juce::File();
    }
}

BENCHMARK (processBlock)->ArgsProduct ({ { 1, 0 }, { 64, 512, 4096 } });
