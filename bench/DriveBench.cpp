// The Drive on a 512-sample stereo block at 48 kHz; at amount 0 it has settled there,
// where it skips only its curves.
#include "dice/Drive.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    void driveBlock (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        // The argument is in hundredths, so 110 asks for 1.1, beyond full scale.
        const float amount = (float) state.range (0) / 100.0f;

        Drive drive;
        drive.prepare (rate, block);
        juce::AudioBuffer<float> source (2, block), buffer (2, block);
        std::minstd_rand noise (5);
        std::uniform_real_distribution<float> uniform (-0.7f, 0.7f);
        // The noise is made once from a fixed seed, so runs at different amounts get the same
        // input.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                source.setSample (ch, i, uniform (noise));

        for (auto _ : state)
        {
            // The Drive works in place, so the buffer is filled afresh from the source. Without
            // this each iteration would drive the output of the one before. The copy is inside the
            // timed loop and counts in the figure.
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, 0, block);
            drive.process (buffer, block, amount);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        state.counters["realtime"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate);
    }
}

BENCHMARK (driveBlock)->Arg (0)->Arg (50)->Arg (110);
