// Pictures of the LITE editor for people to look at, in build/test-artifacts/lite/: at
// the smallest, the design and the largest size, in both themes, at rest, in the middle
// of a throw, recording with THRU's bar progress, and bypassed.
#include "LiteRig.h"
#include "harness/Artifacts.h"
#include "look/ThemeSetting.h"

namespace
{
    class LitePictures : public LiteRig {};
}

TEST_F (LitePictures, EverySizeThemeAndStateIsWritten)
{
    struct State
    {
        const char* name;
        std::function<void()> set;
    };
    const State states[] = {
        { "rest", [] {} },
        { "throw", [this]
          {
              editor->startThrow();
              clock += 0.3 * LiteEditor::throwMs;
          } },
        { "recording", [this]
          {
              proc->recStart (true);
              proc->playing = true;
              proc->recStartBeat = 1004.0;
              proc->recEndBeat = 1012.0;
              proc->beatClock = 1004.0 + 4.0 + 2.6; // 65 % into bar 2
          } },
        { "bypassed", [this] { proc->setPlain ("bypass", 1.0f); } },
    };

    for (const bool dark : { false, true })
        for (const auto& state : states)
            for (const int size : { 330, 440, 880 })
            {
                ThemeSetting::setDark (dark);
                proc = std::make_unique<QuillmoxProcessor> (true);
                loadLoop();
                open();
                state.set();
                editor->timerCallback();
                const auto image = shot (size);
                const auto name = juce::String (state.name) + "-" + (dark ? "dark" : "light") + "-" + juce::String (size) + ".png";
                EXPECT_TRUE (Artifacts::writePng (image, "lite", name)) << name;
                editor.reset();
            }
}
