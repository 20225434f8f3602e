// The cost of one audio block through the processor: bare, per edition and block size;
// then with a loop and a playing song, per set of settings, at 512 samples and 48 kHz.
#include "host/ScriptedPlayHead.h"
#include "loops/StarterLoops.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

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

    //==============================================================================
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr double songTempo = 120.0;
    constexpr double blockSeconds = block / rate;
    constexpr int barsOfWarmUp = 2;

    struct Setting
    {
        const char* id;
        float value;
    };

    struct Row
    {
        bool lite = false;
        std::vector<Setting> settings;
        bool dryIsPlainLoop = false;   // MIX blends with the loop as it came, not the track
    };

    Row typical()
    {
        return { false, { { "chaos", 50.0f }, { "mix", 100.0f }, { "drive", 0.0f } }, false };
    }

    Row worstCase()
    {
        return { false,
                 { { "chaos", 100.0f }, { "rev", 1.0f }, { "pitch", 1.0f }, { "pan", 1.0f }, { "filter", 1.0f },
                   { "stutter", 1.0f }, { "volume", 1.0f }, { "reverb", 1.0f }, { "delay", 1.0f },
                   { "drive", 1.0f }, { "transpose", 12.0f }, { "mix", 50.0f } },
                 true };
    }

    // LITE as it starts, but with THRU off as the offline host plays it, so the loop is heard.
    Row liteDefaults() { return { true, {}, false }; }

    // The seconds this thread has run; the wall clock would count the VM's other guests.
    double threadSeconds()
    {
       #if defined (CLOCK_THREAD_CPUTIME_ID)
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
       #else
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
       #endif
    }

    double wallSeconds()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // A processor with a starter loop, fed a track and a song at 120 BPM in 4/4, one
    // 512-sample block at a time as a host would.
    class Song
    {
    public:
        explicit Song (const Row& row)
        {
            logFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillmox-bench", ".log");
            Log::fileForTests = logFile;
            // An empty starter folder: the synthesised loops, the same on every machine.
            starterFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillmox-bench-starters", "");
            starterFolder.createDirectory();
            StarterLoops::folderForTests = starterFolder;

            proc = std::make_unique<QuillmoxProcessor> (row.lite);
            for (const auto& s : row.settings)
                proc->setPlain (s.id, s.value);
            if (row.lite)
                proc->liteThru = false;
            if (row.dryIsPlainLoop)
            {
                proc->mixWithPinned = true;
                proc->mixWithTrack = false;
            }

            head.setSampleRate (rate);
            head.setTempo (songTempo);
            proc->setPlayHead (&head);
            proc->setRateAndBufferSizeDetails (rate, block);
            proc->prepareToPlay (rate, block);
            proc->setLoop (StarterLoops::make (0), {});

            // Four seconds of quiet noise as the track, so the track's side of the path runs.
            track.setSize (2, 4 * (int) rate);
            juce::Random random (7);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < track.getNumSamples(); ++i)
                    track.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.1f);
            buffer.setSize (2, block);

            // Past the first block's resynchronisation and the first bars' rolls.
            for (int i = 0; i < blocksFor (barsOfWarmUp); ++i)
                play();
        }

        ~Song()
        {
            proc->setPlayHead (nullptr);
            proc.reset();
            StarterLoops::folderForTests = juce::File();
            starterFolder.deleteRecursively();
            logFile.deleteFile();
            Log::fileForTests = juce::File();
            Log::name = "QUILLMOX";
            QuillmoxProcessor::liteFolders = false;
        }

        static int blocksFor (int bars) { return (int) (bars * 4.0 * 60.0 / songTempo / blockSeconds); }

        // One block: the transport and the track's samples go in outside processBlock's
        // cost but inside the timing (about 0.1 % of it).
        void play()
        {
            head.beginBlock();
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, track, ch, trackAt, block);
            trackAt = trackAt + 2 * block > track.getNumSamples() ? 0 : trackAt + block;

            proc->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            head.advance (block);
        }

        // The blocks that count, kept out of line so a profile can count them alone:
        // valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredBlock*'
        [[gnu::noinline]] void measuredBlock() { play(); }

        std::unique_ptr<QuillmoxProcessor> proc;

    private:
        juce::File logFile, starterFolder;
        ScriptedPlayHead head;
        juce::AudioBuffer<float> track, buffer;
        juce::MidiBuffer midi;
        int trackAt = 0;
    };

    void setRealtime (benchmark::State& state, juce::int64 blocks)
    {
        state.counters["realtime"] = benchmark::Counter (blockSeconds * (double) blocks, benchmark::Counter::kIsRate);
    }

    // One block per iteration, the song going on from one iteration to the next.
    void songBlock (benchmark::State& state, Row (*row)())
    {
        Song song (row());
        for (auto _ : state)
            song.measuredBlock();
        setRealtime (state, state.iterations());
    }

    // 64 bars in one go, each block timed by itself: the slowest block must leave the host
    // three quarters of its period. slowest* are fractions of the block period, the CPU
    // time this thread spent and the wall time around it; slowestBar is where it fell and
    // slowestRolled / slowestFill tell whether a roll or a fill's start came in it.
    void songRun (benchmark::State& state, Row (*row)())
    {
        constexpr int bars = 64;
        Song song (row());
        const int blocks = Song::blocksFor (bars);

        double slowest = 0.0, slowestWall = 0.0, total = 0.0;
        int slowestAt = 0, overQuarter = 0;
        bool slowestRolled = false, slowestFill = false;
        std::vector<double> times ((size_t) blocks);

        for (auto _ : state)
        {
            for (int i = 0; i < blocks; ++i)
            {
                const auto rolls = song.proc->shuffler.rollCount.load();
                const int fillBar = song.proc->plannedFillBar();
                const double w0 = wallSeconds();
                const double t0 = threadSeconds();
                song.measuredBlock();
                const double t = threadSeconds() - t0;
                const double w = wallSeconds() - w0;

                times[(size_t) i] = t;
                total += t;
                slowestWall = std::max (slowestWall, w);
                if (t > blockSeconds * 0.25)
                    ++overQuarter;
                if (t > slowest)
                {
                    slowest = t;
                    slowestAt = i;
                    slowestRolled = song.proc->shuffler.rollCount.load() != rolls;
                    slowestFill = song.proc->plannedFillBar() != fillBar && song.proc->plannedFillBar() >= 0;
                }
            }
        }

        std::sort (times.begin(), times.end());
        setRealtime (state, (juce::int64) blocks * state.iterations());
        state.counters["slowest"] = slowest / blockSeconds;
        state.counters["slowestWall"] = slowestWall / blockSeconds;
        state.counters["p99"] = times[(size_t) (blocks * 99 / 100)] / blockSeconds;
        state.counters["mean"] = total / ((double) blocks * (double) state.iterations()) / blockSeconds;
        state.counters["overQuarter"] = overQuarter;
        state.counters["slowestBar"] = barsOfWarmUp + 1 + slowestAt / (double) Song::blocksFor (1);
        state.counters["slowestRolled"] = slowestRolled ? 1.0 : 0.0;
        state.counters["slowestFill"] = slowestFill ? 1.0 : 0.0;
    }
}

BENCHMARK (processBlock)->ArgsProduct ({ { 1, 0 }, { 64, 512, 4096 } });

BENCHMARK_CAPTURE (songBlock, typical, typical);
BENCHMARK_CAPTURE (songBlock, worstCase, worstCase);
BENCHMARK_CAPTURE (songBlock, liteDefaults, liteDefaults);

BENCHMARK_CAPTURE (songRun, typical, typical)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (songRun, worstCase, worstCase)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (songRun, liteDefaults, liteDefaults)->Iterations (1)->Unit (benchmark::kMillisecond);
