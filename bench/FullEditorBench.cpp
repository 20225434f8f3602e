// The full editor's costs on the software renderer: painting the whole window at scale
// 1.0 and 2.0 (both views), a poll that finds nothing changed, and opening the editor.
#include "editor/PluginEditor.h"
#include "look/ThemeSetting.h"
#include "loops/StarterLoops.h"
#include "platform/Folders.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    // The log, the settings file and the starter loops in folders of the benchmark's own;
    // the settings aged as between switches.
    struct Surroundings
    {
        // The redirect to the temporary settings folder has to come before setDark, so that the
        // theme is set there and not in the user's own settings. The file's time is put back only
        // after that, since a later write would make it new again.
        Surroundings()
        {
            Log::fileForTests = temp.getNonexistentChildFile ("quillmox-bench", ".log");
            starters.createDirectory();
            StarterLoops::folderForTests = starters;
            Folders::redirectForTests (Folders::Kind::makerSettings, settings);
            ThemeSetting::setDark (false);
            ThemeSetting::file()->getFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        }

        // The redirections are lifted before the folders they point to are deleted. The log is
        // deleted before its path is cleared, because the path is needed to find the file.
        ~Surroundings()
        {
            Folders::redirectForTests (Folders::Kind::makerSettings, {});
            StarterLoops::folderForTests = juce::File();
            Log::fileForTests.deleteFile();
            Log::fileForTests = juce::File();
            starters.deleteRecursively();
            settings.deleteRecursively();
        }

        // Members are built in this order and destroyed in reverse: JUCE is up before the rest and
        // goes down last, and temp must come before the two folders derived from it.
        const juce::ScopedJuceInitialiser_GUI gui;
        const juce::File temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        const juce::File starters = temp.getNonexistentChildFile ("quillmox-bench-starters", "");
        const juce::File settings = temp.getNonexistentChildFile ("quillmox-bench-settings", "");
    };

    // A full instance with a starter loop playing, its timer's first ticks done.
    std::unique_ptr<QuillmoxProcessor> fullWithLoop (bool advanced)
    {
        auto proc = std::make_unique<QuillmoxProcessor> (false);
        proc->setLoop (StarterLoops::make (0), {});
        proc->advanced = advanced;
        // Nothing here runs a message loop, so the timer callback is called by hand.
        proc->timerCallback();
        return proc;
    }

    void fullPaintWholeEditor (benchmark::State& state)
    {
        // Declared first so that it is destroyed last: the editor and processor are gone before
        // the folders are deleted and JUCE shuts down. The other benchmarks here keep the same
        // order.
        const Surroundings around;
        // The first argument is the scale in tenths, as benchmark arguments are integers: 20 gives
        // 2.0. The second picks the view.
        const double scale = (double) state.range (0) / 10.0;
        const bool advanced = state.range (1) != 0;
        auto proc = fullWithLoop (advanced);
        // The scale is set before the editor is built, and the image is sized from the editor
        // afterwards, so the picture covers the whole window.
        proc->uiScale = scale;
        QuillmoxEditor editor (*proc);
        editor.timerCallback();
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        const auto label = juce::String (editor.getWidth()) + " x " + juce::String (editor.getHeight())
                         + (advanced ? ", ADVANCED" : ", simple");
        state.SetLabel (label.toStdString());
    }

    void fullIdlePoll (benchmark::State& state)
    {
        const Surroundings around;
        auto proc = fullWithLoop (true);
        QuillmoxEditor editor (*proc);
        // These ticks take up the refresh work left from opening, so that the timed ones find
        // nothing to do.
        editor.timerCallback();
        editor.timerCallback();
        for (auto _ : state)
            editor.timerCallback();
        state.SetLabel ("nothing changed");
    }

    void fullOpenEditor (benchmark::State& state)
    {
        const Surroundings around;
        auto proc = fullWithLoop (true);
        for (auto _ : state)
        {
            // The editor is destroyed at the end of each iteration, so the figure holds both
            // construction and destruction. The processor is kept.
            auto editor = std::make_unique<QuillmoxEditor> (*proc);
            benchmark::DoNotOptimize (editor.get());
        }
        state.SetLabel ("construct and close, ADVANCED");
    }
}

BENCHMARK (fullPaintWholeEditor)->Args ({ 10, 0 })->Args ({ 10, 1 })->Args ({ 20, 0 })->Args ({ 20, 1 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (fullIdlePoll)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullOpenEditor)->Unit (benchmark::kMillisecond);
