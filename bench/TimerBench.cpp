// One tick of the processor's 33 ms housekeeping with nothing to do: a loop loaded, no
// parameter moving, nothing pending.
#include "loops/StarterLoops.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    void idleTick (benchmark::State& state)
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto logFile = temp.getNonexistentChildFile ("quillmox-bench", ".log");
        Log::fileForTests = logFile;
        // An empty starter folder: the synthesised loops, the same on every machine.
        const auto starters = temp.getNonexistentChildFile ("quillmox-bench-starters", "");
        starters.createDirectory();
        StarterLoops::folderForTests = starters;

        const bool lite = state.range (0) != 0;
        {
            QuillmoxProcessor proc (lite);
            proc.setLoop (StarterLoops::make (0), {});
            proc.timerCallback(); // takes every value over
            proc.timerCallback();
            for (auto _ : state)
                proc.timerCallback();
        }
        state.SetLabel (lite ? "LITE" : "full");

        StarterLoops::folderForTests = juce::File();
        Log::fileForTests = juce::File();
        starters.deleteRecursively();
        logFile.deleteFile();
    }
}

BENCHMARK (idleTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
