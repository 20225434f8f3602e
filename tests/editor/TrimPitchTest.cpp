// TRIM's and PITCH's own mouse handling: drags with and without Shift, and wheel steps
// from notched wheels and trackpads.
#include "editor/WheelSteps.h"
#include "harness/FullEditorRig.h"
#include "harness/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
    // The defaults make a vertical event from a notched wheel, and smooth makes it a trackpad's.
    // isInertial stays false, so no case here covers scrolling that coasts on by itself.
    juce::MouseWheelDetails wheel (float dy, bool smooth = false, float dx = 0.0f, bool reversed = false)
    {
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        w.isReversed = reversed;
        w.isSmooth = smooth;
        w.isInertial = false;
        return w;
    }

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys leftShift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    // One gesture: a press at (x, from), then each step with its own modifiers, then the
    // release at the last place.
    struct Move { float y; juce::ModifierKeys mods; };

    // Calls the slider's handlers directly, with no real pointer. When values is given, the
    // slider's value after each drag event is appended to it, so a caller that uses the vector
    // again has to clear it first. The release carries the last move's modifiers and counts as
    // dragged only if it ends away from the press.
    void gesture (juce::Slider& s, float x, float from, juce::ModifierKeys pressMods, std::initializer_list<Move> moves,
                  std::vector<double>* values = nullptr)
    {
        const juce::Point<float> down (x, from);
        s.mouseDown (SyntheticMouse::event (s, { down, down, pressMods, 1, false }));
        juce::Point<float> last = down;
        auto mods = pressMods;
        for (const auto& m : moves)
        {
            // A move may repeat the last y with other modifiers, which is how a case presses or
            // lets go of Shift while the mouse stands still.
            last = { x, m.y };
            mods = m.mods;
            s.mouseDrag (SyntheticMouse::event (s, { last, down, mods, 1, true }));
            if (values != nullptr)
                values->push_back (s.getValue());
        }
        s.mouseUp (SyntheticMouse::event (s, { last, down, mods, 1, last != down }));
    }

    void scroll (juce::Slider& s, const juce::MouseWheelDetails& w, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> at (5.0f, 5.0f);
        s.mouseWheelMove (SyntheticMouse::event (s, { at, at, mods, 1, false }), w);
    }
}

TEST (WheelSteps, NotchesTrackpadsAndSidewaysSwipes)
{
    struct Case { const char* what; std::vector<juce::MouseWheelDetails> events; std::vector<int> steps; float rest; };
    const Case cases[] = {
        { "one notch", { wheel (0.05f) }, { 1 }, 0.0f },
        { "a notched event of 0.1 is two steps", { wheel (0.1f) }, { 2 }, 0.0f },
        { "down", { wheel (-0.05f) }, { -1 }, 0.0f },
        { "three trackpad events of 0.05", { wheel (0.05f, true), wheel (0.05f, true), wheel (0.05f, true) }, { 0, 0, 1 }, 0.03f },
        { "a trackpad step is 0.12", { wheel (0.12f, true), wheel (-0.3f, true) }, { 1, -2 }, -0.06f },
        { "less than a notch waits", { wheel (0.03f), wheel (0.03f) }, { 0, 1 }, 0.01f },
        { "reversed", { wheel (0.05f, false, 0.0f, true) }, { -1 }, 0.0f },
        { "sideways to the right counts as down", { wheel (0.01f, false, 0.1f) }, { -2 }, 0.0f },
        { "the larger delta wins", { wheel (0.1f, false, 0.05f) }, { 2 }, 0.0f },
        { "no number at all", { wheel (std::numeric_limits<float>::quiet_NaN()) }, { 0 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts at zero for each case but carries over between the events of one case, as it
        // would between events on a slider.
        float rest = 0.0f;
        std::vector<int> steps;
        for (const auto& e : c.events)
            steps.push_back (WheelSteps::take (rest, e));
        EXPECT_EQ (steps, c.steps);
        EXPECT_NEAR (rest, c.rest, 1e-5);
    }
}

class TrimPitch : public testing::Test
{
protected:
    void SetUp() override
    {
        rig.processor.advanced = true;
        rig.open();
    }

    TrimSlider& trim() { return rig.editor->trimSlider; }
    PitchKnob& pitch() { return rig.editor->pitchKnob; }
    // Read from the processor and not from the slider, so a check on it also shows that the change
    // reached the parameter.
    float trimValue() const { return rig.processor.raw ("trim")->load(); }
    float pitchValue() const { return rig.processor.raw ("transpose")->load(); }

    FullEditorRig rig;
};

// A press alone must not make the fader jump to the mouse, whichever height it lands on.
TEST_F (TrimPitch, AClickOnTheFaderLeavesTheLevel)
{
    rig.processor.setPlain ("trim", -6.0f);
    for (const float y : { 2.0f, 32.0f, 62.0f })
    {
        SyntheticMouse::click (trim(), { 12.0f, y });
        EXPECT_FLOAT_EQ (trimValue(), -6.0f) << y;
    }
}

// The range runs from -24.5 (OFF) to 12, so 36.5 dB over 220 px. In the Shift part-way case 22 px
// give 3.65, shown as 3.5; 22 px more with Shift add only 0.365, giving 3.9; letting go snaps that
// to 4.0 before the mouse moves again.
TEST_F (TrimPitch, DraggingTrimCoversItsRangeIn220PxAndTenTimesSlowerWithShift)
{
    // moves is only a view of the array behind its braces, which lives as long as cases does, so a
    // Case must not be kept beyond it.
    struct Case { const char* what; float start; std::initializer_list<Move> moves; std::vector<double> values; };
    const Case cases[] = {
        // 44 px is a fifth of the range (7.3 dB), on 0.5 dB steps.
        { "44 px up", 0.0f, { { 56.0f, left } }, { 7.5 } },
        { "44 px down", 0.0f, { { 144.0f, left } }, { -7.5 } },
        // Shift part-way: on from the value reached, 2200 px for the range, 0.1 dB steps;
        // letting go of Shift goes on from there at the normal speed, on 0.5 dB steps again.
        { "Shift part-way", 0.0f,
          { { 78.0f, left }, { 78.0f, leftShift }, { 56.0f, leftShift }, { 56.0f, left }, { 34.0f, left } },
          { 3.5, 3.5, 3.9, 4.0, 7.5 } },
        { "Shift from the start", -3.0f, { { 89.0f, leftShift } }, { -2.8 } },
        { "held at the top", 10.0f, { { -400.0f, left } }, { 12.0 } },
        { "held at OFF", -20.0f, { { 500.0f, left } }, { -24.5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.processor.setPlain ("trim", c.start);
        std::vector<double> values;
        // The press has Shift down only if the first move has it too, so a case without a switch
        // in its moves never changes speed on the way. This reads the first move, so moves can't
        // be empty.
        gesture (trim(), 12.0f, 100.0f, c.moves.begin()->mods == leftShift ? leftShift : left, c.moves, &values);
        ASSERT_EQ (values.size(), c.values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.values[i], 1e-4) << i;
        EXPECT_NEAR (trimValue(), c.values.back(), 1e-4) << "the parameter follows";
    }
}

// Without Shift the value first goes to the nearest 0.5 dB step and then moves: -3.3 becomes -3.5,
// and one notch up gives -3.0. An event too small for a step must leave -3.3 alone, not snap it.
TEST_F (TrimPitch, TheWheelStepsTrimFromTheNearestStep)
{
    struct Case { const char* what; float start; juce::MouseWheelDetails w; juce::ModifierKeys mods; float after; };
    const Case cases[] = {
        { "one notch up from -3.3", -3.3f, wheel (0.05f), {}, -3.0f },
        { "one notch up with Shift", -3.3f, wheel (0.05f), juce::ModifierKeys::shiftModifier, -3.2f },
        { "two notches down", 0.0f, wheel (-0.1f), {}, -1.0f },
        { "at the top", 12.0f, wheel (0.05f), {}, 12.0f },
        { "a trackpad nudge below a step", -3.3f, wheel (0.05f, true), {}, -3.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases share one slider, so a remainder left by one would count towards the next
        // one's steps.
        trim().wheelRest = 0.0f;
        rig.processor.setPlain ("trim", c.start);
        scroll (trim(), c.w, c.mods);
        EXPECT_NEAR (trimValue(), c.after, 1e-4);
    }
}

// The three parts share the values vector and each sets its own starting pitch. At 160 px for 24
// semitones a pixel is 0.15, so 3, 10, 17 and 40 px give 0.45, 1.5, 2.55 and 6 before rounding.
TEST_F (TrimPitch, DraggingPitchLandsOnSemitonesAndMovesByCentsWithShift)
{
    // Without Shift: 160 px for the whole range, every value a whole semitone.
    rig.processor.setPlain ("transpose", 0.0f);
    std::vector<double> values;
    gesture (pitch(), 20.0f, 100.0f, left, { { 97.0f, left }, { 90.0f, left }, { 83.0f, left }, { 60.0f, left } }, &values);
    for (const auto v : values)
        EXPECT_DOUBLE_EQ (v, std::round (v)) << v;
    EXPECT_DOUBLE_EQ (values.back(), 6.0);   // 40 px of 160: a quarter of 24 semitones

    // With Shift: 4000 px span the whole range and nothing is snapped.
    rig.processor.setPlain ("transpose", -12.0f);
    // Without this, values[0] would still be the first drag's.
    values.clear();
    gesture (pitch(), 20.0f, 100.0f, leftShift, { { 90.0f, leftShift }, { -1900.0f, leftShift }, { -3900.0f, leftShift } }, &values);
    EXPECT_NEAR (values[0], -11.94, 1e-6) << "10 px: 0.06 semitones";
    EXPECT_NEAR (values[1], 0.0, 1e-6);
    EXPECT_NEAR (values[2], 12.0, 1e-6);
    EXPECT_NEAR (pitchValue(), 12.0f, 1e-4);

    // Shift let go mid-drag: on from there at the semitone speed, with no jump.
    rig.processor.setPlain ("transpose", 0.0f);
    values.clear();
    // 50 px with Shift are 0.3 semitones, which round to 0 once Shift is up. The last 7 px add
    // 1.05, so the knob lands on 1.
    gesture (pitch(), 20.0f, 100.0f, leftShift, { { 50.0f, leftShift }, { 50.0f, left }, { 43.0f, left } }, &values);
    EXPECT_NEAR (values[0], 0.3, 1e-6);
    EXPECT_NEAR (values[1], 0.0, 1e-6) << "snapped where it stands";
    EXPECT_NEAR (values[2], 1.0, 1e-6);
}

// Plain steps start from the nearest semitone: 1.37 counts as 1 and goes up to 2, while 1.5 counts
// as 2 and goes down to 1. With Shift nothing is rounded first, so 1.37 becomes 1.38.
TEST_F (TrimPitch, TheWheelStepsPitchBySemitonesOrCents)
{
    struct Case { const char* what; float start; juce::MouseWheelDetails w; juce::ModifierKeys mods; float after; };
    const Case cases[] = {
        { "up from 1.37", 1.37f, wheel (0.05f), {}, 2.0f },
        { "up from 1.37 with Shift", 1.37f, wheel (0.05f), juce::ModifierKeys::shiftModifier, 1.38f },
        { "down from 1.5 (halves away from zero)", 1.5f, wheel (-0.05f), {}, 1.0f },
        { "a trackpad event of 0.15", 0.0f, wheel (0.15f, true), {}, 1.0f },
        { "at the top", 12.0f, wheel (0.05f), {}, 12.0f },
        { "at the bottom", -12.0f, wheel (-0.1f), {}, -12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The trackpad case leaves 0.03 of its 0.15 behind, which must not reach the case after
        // it.
        pitch().wheelRest = 0.0f;
        rig.processor.setPlain ("transpose", c.start);
        scroll (pitch(), c.w, c.mods);
        EXPECT_NEAR (pitchValue(), c.after, 1e-4);
    }
}
