#pragma once

#include "look/ValueBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class QuillmoxProcessor;
struct Theme;

// The LITE edition's whole interface: one square editor whose 440 x 440 design canvas
// is scaled uniformly to the window. It never writes audio state itself: it reads the
// processor's members and atomics and calls its operations, and a 33 ms poll (16 ms
// while the die tumbles) repaints only what changed. Message thread only.
class LiteEditor : public juce::AudioProcessorEditor,
                   public juce::Timer
{
public:
    // The children, each in its own file (src/lite/).
    class Content;
    class Stage;
    class NameButton;
    class DragWav;
    class Original;
    class CutSwitch;
    class About;
    class KnobLook;

    explicit LiteEditor (QuillmoxProcessor&);
    ~LiteEditor() override;

    void paint (juce::Graphics&) override {} // the canvas draws everything
    void resized() override;
    void timerCallback() override;

    // The value box's colours for the current theme; after a theme switch too.
    void colourValues();
    // The value box shows "mix" as "40%", unless it is being typed into.
    void refreshValues();
    // The tooltip delay from the settings' "tips": 600 ms, or in practice never.
    void applyTipsSetting();
    int tipsDelay() const { return tipDelay; }

    //==============================================================================
    static constexpr int designSize = 440;
    static constexpr int minSize = 330;
    static constexpr int maxSize = 880;
    static constexpr int idleMs = 33;
    static constexpr int tumbleMs = 16;
    static constexpr double throwMs = 950.0;
    static constexpr double tumblePart = 0.6; // the die shows random faces for this part of the throw
    static constexpr float dimmedAlpha = 0.42f;

    // The high-resolution millisecond counter, or the test clock when one is set.
    double now() const;
    // (now - rollStart) / 950, or -1 while no throw runs.
    double throwTime() const;
    // Whether the die is in its throw: 0 <= t < 1.
    bool rolling() const;
    // Starts the throw: from now, with the quick poll.
    void startThrow();

    // The bar a recording is in, 1-based; 0 before its first bar line or when none runs.
    int recordingBar() const;
    // The same from the values themselves. Bars of beatsPerBar beats (4 when that is not
    // a positive number), at most the bars between start and end, or 8 without an end.
    static int recordingBar (bool recording, double startBeat, double endBeat, double clock, double beatsPerBar);
    // Beats per bar as the processor publishes them, 4 when that is not a positive number.
    double barBeats() const;
    // Whether a loop is loaded (the pointer copied under the loop lock).
    bool loopLoaded() const;
    // Everything the canvas shows that the poll compares between ticks.
    juce::String currentStateKey() const;

    //==============================================================================
    // The product mark: two crossed bones behind a die, in a 200 x 200 unit square.
    struct Key
    {
        float t, dx, dy, angleDeg, scale;
    };

    // The mark's place on the design canvas.
    static const juce::Rectangle<float> markBox;
    // The throw's keyframes for the bones and the die.
    static const std::vector<Key> boneKeys;
    static const std::vector<Key> dieKeys;
    // The offset, angle and scale of keys at throw time t, eased between keys
    // (smoothstep); at rest for t < 0. The result's t is the t asked for.
    static Key sampleKeys (const std::vector<Key>& keys, float t);
    // Draws the mark scaled into box (its width sets the scale) at throw time t (below
    // 0: at rest) with the die showing face (held to 1..6). Not clipped to the box.
    static void drawMark (juce::Graphics& g, juce::Rectangle<float> box, const Theme& theme, float t, int face);

    //==============================================================================
    QuillmoxProcessor& processor;
    double rollStart = -1.0;
    int face = 5;
    int tumbleFace = 5;
    std::unique_ptr<KnobLook> knobLook;
    std::unique_ptr<Content> content;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<NameButton> nameButton;
    std::unique_ptr<DragWav> dragWav;
    std::unique_ptr<Original> thruButton;
    std::unique_ptr<CutSwitch> cutSwitch;
    std::unique_ptr<About> about;
    juce::Slider mixKnob;
    ValueBox mixBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    int lastAutoRolls = 0;
    juce::TooltipWindow tipWindow;
    juce::ComponentBoundsConstrainer constrainer;
    int lastRollCount = 0;
    juce::String stateKey;
    bool lastBypassed = false;

    // Tests: milliseconds in place of the high-resolution counter, when set.
    std::function<double()> clockForTests;

    static constexpr int tipsDelayMs = 600;
    static constexpr int noTipsDelayMs = 1000000;

private:
    int tipDelay = tipsDelayMs;

    void applyBypassDimming();
    void followAutoRolls();
    void followRolls();
    void stepThrow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteEditor)
};
