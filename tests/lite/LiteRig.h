#pragma once

#include "harness/EditionFixture.h"
#include "harness/SettingsFolder.h"
#include "lite/LiteEditor.h"
#include "loops/StarterLoops.h"
#include "processor/PluginProcessor.h"

#include <memory>

// A LITE processor with its own log and settings file, and its editor on a clock of the
// test's own: the timers are called directly, with the clock moved in between.
class LiteRig : public EditionFixture
{
protected:
    void SetUp() override
    {
        EditionFixture::SetUp();
        settings = std::make_unique<SettingsFolder>();
        proc = std::make_unique<QuillmoxProcessor> (true);
    }

    void TearDown() override
    {
        editor.reset();
        proc.reset();
        settings.reset();
    }

    LiteEditor& open()
    {
        editor.reset();
        editor = std::make_unique<LiteEditor> (*proc);
        editor->clockForTests = [this] { return clock; };
        return *editor;
    }

    // A starter loop, with THRU off as after a finished recording, and its roll filed.
    void loadLoop (int starter = 0)
    {
        proc->setLoop (StarterLoops::make (starter), {});
        proc->liteThru = false;
        proc->timerCallback();
    }

    // The clock moved on by ms, then one tick.
    void tickAfter (double ms)
    {
        clock += ms;
        editor->timerCallback();
    }

    // The whole editor painted at a window size, as the host would show it.
    juce::Image shot (int size)
    {
        editor->setSize (size, size);
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // A child painted on its own, in design pixels.
    static juce::Image paintOf (juce::Component& c, float scale = 1.0f)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
    }

    std::unique_ptr<SettingsFolder> settings;
    std::unique_ptr<QuillmoxProcessor> proc;
    std::unique_ptr<LiteEditor> editor;
    double clock = 1.0e6;
};
