// The track history: feeding one 512-sample stereo block, and copying a 43 s grab
// aside, in one block and spread over blocks, at 48 and 192 kHz.
#include "processor/Capture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    constexpr int block = 512;
    // Eight 4/4 bars fill 43 s exactly.
    constexpr double tempo = 8.0 * 4.0 * 60.0 / 43.0;

    struct Track
    {
        explicit Track (double sampleRate) : rate (sampleRate), input (2, block)
        {
            juce::Random random (3);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    input.setSample (ch, i, random.nextFloat() - 0.5f);
            capture.prepare (rate);
        }

        void feed (bool playing)
        {
            capture.feed (input, block, 2, playing, beat, tempo, 4.0, 0.0, rate);
            if (playing)
                beat += block * tempo / 60.0 / rate;
        }

        // Plays from two beats before bar 0 until bar 8 and its margin are in the ring.
        void playFortyThreeSeconds()
        {
            beat = -2.0;
            while (beat < 32.0 + 0.3 * tempo / 60.0)
                feed (true);
        }

        double rate;
        double beat = 0.0;
        juce::AudioBuffer<float> input;
        Capture capture;
    };

    void captureFeed (benchmark::State& state)
    {
        Track track ((double) state.range (0));
        for (auto _ : state)
        {
            track.feed (true);
            benchmark::ClobberMemory();
        }
        state.counters["realtime"] = benchmark::Counter ((double) block / track.rate * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate);
    }

    // The whole window copied in the block that fixes it (the song is stopped, so the
    // ring stays put from one iteration to the next).
    void captureGrabOneBlock (benchmark::State& state)
    {
        Track track ((double) state.range (0));
        track.capture.setCopyPace (0);
        track.playFortyThreeSeconds();

        for (auto _ : state)
        {
            track.capture.requestBars = 8;
            track.feed (false);
            state.PauseTiming();
            const auto result = track.capture.takeResult();
            if (! result.has_value() || result->length != (int) std::llround (43.0 * track.rate))
                state.SkipWithError ("no 43 s window");
            state.ResumeTiming();
        }
        state.counters["MB"] = (double) (43.5 * track.rate * 2 * sizeof (float)) / 1.0e6;
    }

    // The same window at the default pace: one iteration is the whole grab, block by block.
    void captureGrabSpread (benchmark::State& state)
    {
        Track track ((double) state.range (0));
        track.playFortyThreeSeconds();

        double worst = 0.0;
        int blocks = 0;
        for (auto _ : state)
        {
            track.capture.requestBars = 8;
            blocks = 0;
            while (! track.capture.resultReady.load())
            {
                const auto start = std::chrono::steady_clock::now();
                track.feed (false);
                worst = std::max (worst, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
                ++blocks;
            }
            state.PauseTiming();
            const auto result = track.capture.takeResult();
            if (! result.has_value() || result->length != (int) std::llround (43.0 * track.rate))
                state.SkipWithError ("no 43 s window");
            state.ResumeTiming();
        }
        state.counters["blocks"] = blocks;
        state.counters["worstBlock_us"] = worst;
        state.counters["blockPeriod_us"] = block / track.rate * 1.0e6;
    }
}

BENCHMARK (captureFeed)->Arg (48000)->Arg (192000);
BENCHMARK (captureGrabOneBlock)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (captureGrabSpread)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();
