// One playback voice over a 512-sample stereo block at 48 kHz.
#include "dice/Shuffler.h"
#include "loops/LoopData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
    void voiceBlock (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        const double speed = (double) state.range (0) / 100.0;

        LoopData loop;
        const int length = 10 * (int) rate;
        loop.audio.setSize (2, length);
        std::minstd_rand noise (3);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                loop.audio.setSample (ch, i, uniform (noise));

        auto shuffler = std::make_unique<Shuffler>();
        shuffler->prepare (rate);
        shuffler->loopSamples = length;
        shuffler->steps.exchange (16);
        const double start = 1000.37;
        shuffler->startVoice (start, length, 1e12, speed, 0, shuffler->shortFade, 0, 0);
        auto& voice = shuffler->voices[0];

        float sink = 0.0f;
        for (auto _ : state)
        {
            if (voice.pos > length / 2)
                voice.pos = start;
            for (int i = 0; i < block; ++i)
            {
                const auto sums = shuffler->renderVoices (loop, 16);
                sink += sums.dryL + sums.dryR;
            }
            benchmark::DoNotOptimize (sink);
        }
        state.counters["realtime"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate);
    }
}

// Rate 0.97 interpolates with the narrow kernel; rate 4 uses the widest one.
BENCHMARK (voiceBlock)->Arg (97)->Arg (400);
