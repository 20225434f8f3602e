// The LITE editor's costs on the software renderer: painting the whole editor at its
// largest size, one frame of the tumbling die, a poll that finds nothing changed, and
// opening the editor.
#include "lite/LiteEditor.h"
#include "lite/Stage.h"
#include "look/ThemeSetting.h"
#include "loops/StarterLoops.h"
#include "platform/Folders.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"

#include "EditorSurroundings.h"

#include <benchmark/benchmark.h>

namespace
{
    // A LITE instance with a loop, THRU off, as after a recording.
    std::unique_ptr<QuillmoxProcessor> liteWithLoop()
    {
        auto proc = std::make_unique<QuillmoxProcessor> (true);
        proc->setLoop (StarterLoops::make (0), {});
        proc->liteThru = false;
        proc->timerCallback();
        return proc;
    }

    void litePaintWholeEditor (benchmark::State& state)
    {
        const EditorSurroundings around;
        auto proc = liteWithLoop();
        LiteEditor editor (*proc);
        editor.setSize (LiteEditor::maxSize, LiteEditor::maxSize);
        editor.timerCallback();
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        state.SetLabel ("880 x 880");
    }

    // What one 16 ms frame of a throw costs: the tick, then the stage's repaint (the canvas
    // under it and the mark), at the largest size.
    void liteTumbleFrame (benchmark::State& state)
    {
        const EditorSurroundings around;
        auto proc = liteWithLoop();
        LiteEditor editor (*proc);
        double clock = 1.0e6;
        editor.clockForTests = [&clock] { return clock; };
        editor.setSize (LiteEditor::maxSize, LiteEditor::maxSize);
        editor.timerCallback();
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        const auto stageArea = editor.getLocalArea (editor.stage.get(), editor.stage->getLocalBounds());
        editor.startThrow();
        for (auto _ : state)
        {
            clock += LiteEditor::tumbleMs;
            if (clock - editor.rollStart > 0.9 * LiteEditor::throwMs)
                editor.rollStart = clock - LiteEditor::tumbleMs;
            editor.timerCallback();
            juce::Graphics g (image);
            g.reduceClipRegion (stageArea);
            editor.paintEntireComponent (g, true);
        }
        state.SetLabel ("tick and stage at 880 x 880");
    }

    void liteIdlePoll (benchmark::State& state)
    {
        const EditorSurroundings around;
        auto proc = liteWithLoop();
        LiteEditor editor (*proc);
        editor.timerCallback();
        editor.timerCallback();
        const auto key = editor.stateKey;
        for (auto _ : state)
            editor.timerCallback();
        state.SetLabel (editor.stateKey == key ? "nothing changed" : "the key changed?");
    }

    void liteOpenEditor (benchmark::State& state)
    {
        const EditorSurroundings around;
        auto proc = liteWithLoop();
        juce::Image image (juce::Image::RGB, LiteEditor::designSize, LiteEditor::designSize, true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            LiteEditor editor (*proc);
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        state.SetLabel ("construct, first paint, destroy");
    }
}

BENCHMARK (litePaintWholeEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (liteTumbleFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (liteIdlePoll)->Unit (benchmark::kMicrosecond);
BENCHMARK (liteOpenEditor)->Unit (benchmark::kMillisecond);
