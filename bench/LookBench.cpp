// The shared look's per-paint costs: a letter-spaced caption, and asking the settings
// file for "dark" when nothing changed (what every LITE paint and tick does).
#include "editor/PluginEditor.h"
#include "look/ThemeSetting.h"
#include "platform/Folders.h"

#include <benchmark/benchmark.h>

namespace
{
    void drawSpacedCaption (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::Image image (juce::Image::ARGB, 440, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        // The LITE status line: 10.5 pt demi-bold, tracking 2.1.
        const auto font = QuillmoxEditor::font (10.5f, true);
        const auto text = juce::String::fromUTF8 ("CLICK THE DICE TO ROLL  \xc2\xb7  CHAOS 30 %");
        for (auto _ : state)
        {
            const float w = QuillmoxEditor::spacedWidth (font, text, 2.1f);
            QuillmoxEditor::drawSpaced (g, font, text, 220.0f - w / 2.0f, 30.0f, 2.1f);
        }
        state.SetLabel ("measure and draw, 37 characters");
    }

    void readUnchangedSettings (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("quillmox-bench-settings", "");
        Folders::redirectForTests (Folders::Kind::makerSettings, folder);
        ThemeSetting::setDark (true);
        // Aged, as a settings file is between switches.
        ThemeSetting::file()->getFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        bool dark = false;
        for (auto _ : state)
        {
            dark = ThemeSetting::dark();
            benchmark::DoNotOptimize (dark);
        }
        state.SetLabel (dark ? "dark" : "light?");
        Folders::redirectForTests (Folders::Kind::makerSettings, {});
        folder.deleteRecursively();
    }

    void parseSettings (benchmark::State& state)
    {
        // For comparison: what every read cost before, opening and parsing the file.
        const juce::ScopedJuceInitialiser_GUI gui;
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("quillmox-bench-settings", "");
        Folders::redirectForTests (Folders::Kind::makerSettings, folder);
        ThemeSetting::setDark (true);
        for (auto _ : state)
            benchmark::DoNotOptimize (ThemeSetting::file()->getBoolValue ("dark", false));
        Folders::redirectForTests (Folders::Kind::makerSettings, {});
        folder.deleteRecursively();
    }
}

BENCHMARK (drawSpacedCaption)->Unit (benchmark::kMicrosecond);
BENCHMARK (readUnchangedSettings)->Unit (benchmark::kMicrosecond);
BENCHMARK (parseSettings)->Unit (benchmark::kMicrosecond);
