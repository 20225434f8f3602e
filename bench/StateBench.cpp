// Saving the state a host keeps for a project, and restoring one that names a minute-long
// loop file (read, analysed and cut again on every restore).
#include "loops/LoopFixtures.h"
#include "loops/StarterLoops.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double rate = 48000.0;

    // A temporary folder with the log, an empty starter folder and the loop files.
    struct Scratch
    {
        Scratch()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("quillmox-state-bench", "", false))
        {
            folder.getChildFile ("starters").createDirectory();
            Log::fileForTests = folder.getChildFile ("bench.log");
            StarterLoops::folderForTests = folder.getChildFile ("starters");
        }

        ~Scratch()
        {
            StarterLoops::folderForTests = juce::File();
            Log::fileForTests = juce::File();
            folder.deleteRecursively();
        }

        // A stereo 24-bit kit at 120 BPM, the given number of two-second bars.
        juce::File loop (int bars)
        {
            std::vector<LoopFixtures::PlacedVoice> voices;
            for (int bar = 0; bar < bars; ++bar)
                for (auto v : LoopFixtures::backBeat())
                    voices.push_back ({ v.voice, v.at + 2.0 * bar, v.gain });
            const auto file = folder.getChildFile ("Kit " + juce::String (bars * 2) + " s.wav");
            LoopFixtures::writeWav (file, LoopFixtures::drumLoop (voices, 2.0 * bars, rate), rate, 24);
            return file;
        }

        juce::File folder;
    };

    // The state of a project in use: a loop, an edited pattern, eight starred bones with
    // their fills.
    void prepare (QuillmoxProcessor& proc, const juce::File& loop)
    {
        proc.setPlain ("cut", 1.0f); // 1/16: a step for every sixteenth, up to 256
        proc.loadFile (loop);
        for (int i = 0; i < 8; ++i)
        {
            proc.toggleLock (i);
            proc.setSliceDb (i, -i);
            proc.setSlicePitch (i, i - 4);
            proc.rollNow();
            proc.timerCallback();
        }
        for (auto& bone : proc.pile)
        {
            bone.starred = true;
            bone.fills = { { 0.5f, 2.0f, 11 }, { 0.75f, -5.0f, 12 }, { 0.25f, 7.0f, 13 } };
        }
    }

    void saveState (benchmark::State& state)
    {
        Scratch scratch;
        const bool lite = state.range (0) != 0;
        {
            QuillmoxProcessor proc (lite);
            proc.clockForTests = [] { return 0.0; };
            prepare (proc, scratch.loop (8));
            juce::MemoryBlock blob;
            for (auto _ : state)
            {
                blob.reset();
                proc.getStateInformation (blob);
                benchmark::DoNotOptimize (blob.getData());
            }
            state.counters["bytes"] = (double) blob.getSize();
        }
        state.SetLabel (lite ? "LITE" : "full");
    }

    void restoreState (benchmark::State& state)
    {
        Scratch scratch;
        const bool lite = state.range (0) != 0;
        const auto minute = scratch.loop (30);
        juce::MemoryBlock blob;
        {
            QuillmoxProcessor source (lite);
            source.clockForTests = [] { return 0.0; };
            prepare (source, minute);
            source.getStateInformation (blob);
        }
        {
            QuillmoxProcessor proc (lite);
            proc.clockForTests = [] { return 0.0; };
            for (auto _ : state)
            {
                proc.setStateInformation (blob.getData(), (int) blob.getSize());
                proc.timerCallback(); // lets the replaced loop go
            }
            if (proc.shownMessage.isNotEmpty())
                state.SkipWithError (proc.shownMessage.toRawUTF8());
        }
        state.SetLabel (lite ? "LITE, 60 s loop" : "full, 60 s loop");
    }
}

BENCHMARK (saveState)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (restoreState)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
