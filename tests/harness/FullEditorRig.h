#pragma once

#include "editor/PluginEditor.h"
#include "harness/Artifacts.h"
#include "harness/LaunchRecorder.h"
#include "harness/SettingsFolder.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "TestHome.h"

#include <memory>

// A full-edition processor with its log and settings file of its own, and its editor,
// opened and closed at will, painted into images headless.
struct FullEditorRig
{
    FullEditorRig()
    {
        logFile = TestHome::folder().getChildFile ("logs").getNonexistentChildFile ("editor", ".log");
        Log::fileForTests = logFile;
    }

    ~FullEditorRig()
    {
        editor.reset();
        Log::fileForTests = juce::File();
    }

    QuillmoxEditor& open()
    {
        editor = std::make_unique<QuillmoxEditor> (processor);
        return *editor;
    }

    juce::StringArray logLines() const
    {
        auto lines = juce::StringArray::fromLines (logFile.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    // The log lines written from now on.
    juce::StringArray linesSince (int count) const
    {
        auto lines = logLines();
        lines.removeRange (0, count);
        return lines;
    }

    // The whole window as the host would show it.
    juce::Image paint() const
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    // Where a point of the design canvas lands in the window.
    juce::Point<int> onWindow (juce::Point<float> design) const
    {
        return design.transformedBy (editor->canvasTransform).roundToInt();
    }

    // Programs the editor would start (web pages, folders) are recorded, never run.
    LaunchRecorder launches;
    SettingsFolder settings;
    juce::File logFile;
    QuillmoxProcessor processor { false };
    std::unique_ptr<QuillmoxEditor> editor;
};
