#pragma once

// What the editor benchmarks run in: the log, the settings file and the starter loops in
// folders of the benchmark's own, the settings aged as between switches.
#include "look/ThemeSetting.h"
#include "loops/StarterLoops.h"
#include "platform/Folders.h"
#include "processor/Log.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct EditorSurroundings
{
    EditorSurroundings()
    {
        Log::fileForTests = temp.getNonexistentChildFile ("quillmox-bench", ".log");
        starters.createDirectory();
        StarterLoops::folderForTests = starters;
        Folders::redirectForTests (Folders::Kind::makerSettings, settings);
        ThemeSetting::setDark (false);
        ThemeSetting::file()->getFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    }

    ~EditorSurroundings()
    {
        Folders::redirectForTests (Folders::Kind::makerSettings, {});
        StarterLoops::folderForTests = juce::File();
        Log::fileForTests.deleteFile();
        Log::fileForTests = juce::File();
        starters.deleteRecursively();
        settings.deleteRecursively();
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::File starters = temp.getNonexistentChildFile ("quillmox-bench-starters", "");
    const juce::File settings = temp.getNonexistentChildFile ("quillmox-bench-settings", "");
};
