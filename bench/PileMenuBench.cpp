// The bone pile painting 24 bones, and building the loop menu over a folder of 2000
// sounds, on the software renderer.
#include "EditorSurroundings.h"
#include "dice/StepFx.h"
#include "editor/LoopMenu.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    // Fills the pile by hand rather than by rolling, so each run paints the same mix of bones; the
    // setup stays outside the timed loop.
    void pilePaint24Bones (benchmark::State& state)
    {
        const EditorSurroundings around;
        QuillmoxProcessor proc (false);
        proc.setLoop (StarterLoops::make (0), {});
        proc.timerCallback();
        // Read after setLoop, and used below as both the pattern length and the wrap-around
        // modulus; at 0 the inner loop never runs, so nothing is divided by zero.
        const int n = proc.shuffler.steps.load();
        for (int b = 0; b < QuillmoxProcessor::maxBones; ++b)
        {
            QuillmoxProcessor::PileEntry e;
            e.id = 1 + b;
            // Each bone is the loop's order rotated by its index: with 16 steps, bone 3 starts at
            // step 3 and its last entry is (15 + 3) % 16 = 2. Even bones have every step reversed.
            for (int i = 0; i < n; ++i)
                e.steps.push_back (StepFx::pack ((i + b) % n, b % 2 == 0 ? StepFx::reverse : 0));
            // Stars and fills overlap unevenly: bone 0 gets both, 2 only a fill, 3 only a star, 1
            // neither.
            e.starred = b % 3 == 0;
            if (b % 2 == 0)
                e.fills.push_back ({ 0.7f, 1.0f, 3 });
            proc.pile.push_back (e);
        }
        proc.setKeep (true);

        // Declared after the processor it refers to, so it is destroyed first.
        QuillmoxEditor editor (proc);
        auto& pile = editor.bonePile;
        // Allocated once at the pile's size; later iterations paint over the earlier pixels.
        juce::Image image (juce::Image::ARGB, pile.getWidth(), pile.getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            pile.paintEntireComponent (g, true);
        }
    }

    void loopMenuBuild2000Files (benchmark::State& state)
    {
        const EditorSurroundings around;
        const auto root = around.temp.getNonexistentChildFile ("quillmox-bench-menu", "");
        const auto sounds = root.getChildFile ("Loops");
        sounds.createDirectory();
        // Static, so set before the processor exists and cleared again at the end for whatever
        // runs next.
        QuillmoxProcessor::presetFolderForTests = root.getChildFile ("Presets");
        QuillmoxProcessor::captureFolderForTests = root.getChildFile ("Captures");

        QuillmoxProcessor proc (false);
        proc.setLoop (StarterLoops::make (0), {});
        proc.folder = sounds;
        // Only paths are listed, no sound is written to disk; i % 20 puts 50 files in each kit,
        // 1000 and 1020 both landing in Kit 0.
        for (int i = 0; i < 2000; ++i)
        {
            // Half in the folder itself, the rest in 20 sub-folders.
            const auto f = i < 1000 ? sounds.getChildFile ("loop " + juce::String (i) + ".wav")
                                    : sounds.getChildFile ("Kit " + juce::String (i % 20) + "/hit " + juce::String (i) + ".wav");
            proc.folderFiles.add (f);
        }

        QuillmoxEditor editor (proc);
        for (auto _ : state)
        {
            auto built = LoopMenu::build (editor);
            benchmark::DoNotOptimize (built.lists.folder.size());
        }

        QuillmoxProcessor::presetFolderForTests = juce::File();
        QuillmoxProcessor::captureFolderForTests = juce::File();
        root.deleteRecursively();
    }
}

BENCHMARK (pilePaint24Bones)->Unit (benchmark::kMicrosecond);
BENCHMARK (loopMenuBuild2000Files)->Unit (benchmark::kMillisecond);
