// The send effects on a 512-sample stereo block at 48 kHz, fed in the Shuffler's 256-sample blocks.
#include "dice/ChaosFx.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    // Each iteration is one 512-sample host block. The effects are prepared once and keep their
    // state from iteration to iteration, so setup stays out of the timing.
    void chaosFxBlock (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        ChaosFx fx;
        fx.prepare (rate);
        // The argument is a percentage: 100 gives an amount of 1.0.
        fx.amount = (float) state.range (0) / 100.0f;

        std::minstd_rand noise (7);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        std::vector<float> sends[4], out[2];
        for (auto& s : sends)
        {
            s.resize (block);
            for (auto& v : s)
                v = uniform (noise);
        }
        for (auto& o : out)
            o.assign (block, 0.0f);

        const double delay = 12000.0; // an eighth note at 120 BPM
        for (auto _ : state)
        {
            // Two calls cover the block, at offsets 0 and 256. The block must stay a multiple of
            // 256, or the last call would run past the ends of the vectors.
            for (int at = 0; at < block; at += 256)
                fx.process (sends[0].data() + at, sends[1].data() + at, sends[2].data() + at, sends[3].data() + at,
                            out[0].data() + at, out[1].data() + at, 256, delay, delay);
            benchmark::DoNotOptimize (out[0].data());
        }
        // Seconds of audio handled per second of measured time: a block lasts 10.67 ms, so 0.1 ms
        // an iteration reads as about 107.
        state.counters["realtime"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate);
    }
}

BENCHMARK (chaosFxBlock)->Arg (0)->Arg (100);
