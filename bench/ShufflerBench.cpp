// One playback voice over a 512-sample stereo block at 48 kHz, and the whole slice
// playback (Shuffler::render) of a 512-sample span on a starter loop.
#include "dice/Shuffler.h"
#include "loops/LoopData.h"
#include "loops/SliceMap.h"
#include "loops/StarterLoops.h"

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

namespace
{
    // Shuffler::render of one 512-sample span at 48 kHz, as the audio thread plays it:
    // the first synthesised starter loop (one bar at 96 BPM) cut at its hits, a pattern
    // rolled with GROOVE and every effect switch on at CHAOS range(0) percent, swing
    // range(1) percent, the song at the loop's own tempo, the send effects awake.
    void renderSpan (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;

        StarterLoops::folderForTests = juce::File ("/nonexistent/quillmox bench starter loops");
        const auto loop = StarterLoops::make (0);
        StarterLoops::folderForTests = juce::File();
        const auto map = SliceMap::build (*loop, 0, 50.0f, 1);

        auto shuffler = std::make_unique<Shuffler>();
        shuffler->prepare (rate);
        shuffler->chaosFx.amount = 0.5f;
        const int steps = map->size();
        shuffler->steps.store (steps);
        for (int k = 0; k < steps; ++k)
            shuffler->pattern[0][k].store (k);
        shuffler->roll ((float) state.range (0) / 100.0f, 0x5eed1234u, map.get(), true, ShufflerFlavours {});
        shuffler->swing = (double) state.range (1) / 100.0;
        shuffler->swingUnit = 0.25;

        juce::AudioBuffer<float> out (2, block);
        const double beatsPerSample = loop->ownTempo() / 60.0 / rate;
        double beat = 0.0;
        for (auto _ : state)
        {
            out.clear();
            shuffler->render (out, 0, block, beat, beatsPerSample, *loop, *map);
            beat += block * beatsPerSample;
            if (beat >= map->lengthBeats)
                beat -= map->lengthBeats;
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }
        state.counters["realtime"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate);
        state.counters["steps"] = steps;
    }
}

// CHAOS 30 % (the start value) straight, and CHAOS 80 % with swing.
BENCHMARK (renderSpan)->Args ({ 30, 50 })->Args ({ 80, 62 });
