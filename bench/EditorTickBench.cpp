// The full editor's 33 ms poll while the song plays: each tick finds the play position
// moved and nothing else, so it repaints the loop display alone.
#include "editor/PluginEditor.h"
#include "loops/StarterLoops.h"
#include "processor/PluginProcessor.h"

#include "EditorSurroundings.h"

#include <benchmark/benchmark.h>

namespace
{
    void fullTickWhilePlaying (benchmark::State& state)
    {
        const EditorSurroundings around;
        QuillmoxProcessor proc (false);
        proc.setLoop (StarterLoops::make (0), {});
        proc.advanced = state.range (0) != 0;
        proc.timerCallback();
        QuillmoxEditor editor (proc);
        proc.previewing = true;
        editor.timerCallback();
        editor.timerCallback();

        // About 33 ms of a 120 BPM song a tick; a new step every fourth tick.
        double beat = 0.0;
        int tick = 0;
        for (auto _ : state)
        {
            beat += 0.066;
            proc.shuffler.playingBeat = beat;
            proc.shuffler.playingStep = (++tick / 4) % 16;
            editor.timerCallback();
            if (editor.lastTick != QuillmoxEditor::tickPlay)
                state.SkipWithError ("the tick refreshed more than the play position");
        }
        state.SetLabel (proc.advanced ? "play position moving, ADVANCED" : "play position moving, simple");
    }
}

BENCHMARK (fullTickWhilePlaying)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
