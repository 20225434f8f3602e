// The full editor's parameter controls: what the value boxes take when typed into, the
// double-click values, the CUT switch and the switches bound to their parameters.
#include "harness/FullEditorRig.h"
#include "harness/MessageLoop.h"
#include "harness/SyntheticMouse.h"
#include "processor/Params.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Gives the value in the parameter's own units, such as 80 for CHAOS at 80 %, not the host's 0
    // to 1.
    float valueOf (const QuillmoxProcessor& p, const char* id) { return p.raw (id)->load(); }

    // Types into the box as a user does: the field opens, takes the text, and Return
    // closes it.
    void type (ValueBox& box, const juce::String& text)
    {
        box.showEditor();
        auto* field = box.getCurrentTextEditor();
        // A failed ASSERT leaves only this helper, not the test that called it, but it does keep
        // the null field from being used.
        ASSERT_NE (field, nullptr);
        // The false sends no change message, so the box takes the text only when the field closes.
        field->setText (text, false);
        // The false means the typed text is kept. With true, JUCE's Label would throw it away and
        // no parameter would change.
        box.hideEditor (false);
    }

    // Only builds the event, at the centre of the component, with the press point at the same
    // place and no drag. The caller chooses which mouse method gets it, so a test can send a
    // double click directly.
    juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods, int clicks)
    {
        const juce::Point<float> centre ((float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f);
        return SyntheticMouse::event (c, { centre, centre, mods, clicks, false });
    }
}

class EditorControls : public testing::Test
{
protected:
    void SetUp() override
    {
        // Chosen before the editor opens, so it starts in the view that has SENS, SWING, PITCH and
        // TRIM.
        rig.processor.advanced = true;
        rig.open();
    }

    QuillmoxEditor& editor() { return *rig.editor; }

    FullEditorRig rig;
};

TEST_F (EditorControls, TypedTextSetsItsParameterOrLeavesItAndShowsTheValueAgain)
{
    // Written as its three UTF-8 bytes, so the test does not depend on the encoding the compiler
    // assumes for the source.
    const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");   // U+2212
    struct Case
    {
        const char* what;
        // A pointer to member, so the table names a box without needing an editor. It is joined to
        // the open editor in the loop below.
        ValueBox QuillmoxEditor::* box;
        const char* id;
        float before;
        juce::String typed;
        float after;
    };
    // Numbers outside the range stop at its end: 150 becomes 100, and 20 for SWING becomes 50. The
    // words for silence, in either case, set TRIM to its lowest value, -24.5. PITCH rounds 2.346
    // to 2.35. Text that is no number leaves the parameter alone, so those rows have the same
    // value before and after.
    const Case cases[] = {
        { "CHAOS past its top", &QuillmoxEditor::chaosBox, "chaos", 25.0f, "150", 100.0f },
        { "CHAOS with a percent sign", &QuillmoxEditor::chaosBox, "chaos", 25.0f, "40 %", 40.0f },
        { "MIX", &QuillmoxEditor::mixBox, "mix", 100.0f, "35", 35.0f },
        { "SWING below its range", &QuillmoxEditor::swingBox, "swing", 60.0f, "20", 50.0f },
        { "SWING", &QuillmoxEditor::swingBox, "swing", 50.0f, "66", 66.0f },
        { "TRIM off", &QuillmoxEditor::trimBox, "trim", 0.0f, "off", -24.5f },
        { "TRIM MUTE", &QuillmoxEditor::trimBox, "trim", 0.0f, "MUTE", -24.5f },
        { "TRIM -inf", &QuillmoxEditor::trimBox, "trim", 0.0f, "-inf", -24.5f },
        { "TRIM in dB", &QuillmoxEditor::trimBox, "trim", 0.0f, "-3.3 dB", -3.3f },
        { "PITCH with the minus sign", &QuillmoxEditor::pitchBox, "transpose", 0.0f, minus + "3", -3.0f },
        { "PITCH to two decimals", &QuillmoxEditor::pitchBox, "transpose", 0.0f, "2.346", 2.35f },
        { "PITCH with a decimal comma", &QuillmoxEditor::pitchBox, "transpose", 0.0f, "1,5", 1.5f },
        { "CHAOS unreadable", &QuillmoxEditor::chaosBox, "chaos", 30.0f, "abc", 30.0f },
        { "TRIM unreadable", &QuillmoxEditor::trimBox, "trim", -6.0f, "abc", -6.0f },
        { "PITCH unreadable", &QuillmoxEditor::pitchBox, "transpose", 4.0f, "abc", 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.processor.setPlain (c.id, c.before);
        // Brings the box up to date without waiting for the editor's timer, so shownBefore is the
        // text of this row's starting value.
        editor().refreshTexts();
        auto& box = editor().*c.box;
        const auto shownBefore = box.getText();

        type (box, c.typed);
        EXPECT_NEAR (valueOf (rig.processor, c.id), c.after, 1e-4);
        EXPECT_FALSE (box.isBeingEdited());
        // The exact comparison of floats is sound here, as the unreadable rows use the same
        // literal twice.
        if (c.after == c.before)
            EXPECT_EQ (box.getText(), shownBefore) << "the old text again";
        else
            EXPECT_NE (box.getText(), c.typed) << "the parameter's own text";
    }
}

TEST_F (EditorControls, DoubleClickOrAltClickReturnsEachSliderToItsValue)
{
    struct Case { const char* what; juce::Slider QuillmoxEditor::* slider; const char* id; float away, home, lo, hi; };
    const Case cases[] = {
        { "CHAOS", &QuillmoxEditor::chaosKnob, "chaos", 80.0f, 25.0f, 0.0f, 100.0f },
        { "SWING", &QuillmoxEditor::swingKnob, "swing", 70.0f, 50.0f, 50.0f, 75.0f },
        { "MIX", &QuillmoxEditor::mixKnob, "mix", 20.0f, 100.0f, 0.0f, 100.0f },
        { "SENS", &QuillmoxEditor::sensSlider, "sens", 90.0f, 50.0f, 0.0f, 100.0f },
    };
    // A pointer to member has to match the member's declared type, while a plain pointer to a
    // class derived from Slider converts to Slider*. Plain pointers therefore let all six controls
    // share one loop.
    struct Special { const char* what; juce::Slider* slider; const char* id; float away, home, lo, hi; };
    std::vector<Special> all;
    for (const auto& c : cases)
        all.push_back ({ c.what, &(editor().*c.slider), c.id, c.away, c.home, c.lo, c.hi });
    all.push_back ({ "PITCH", &editor().pitchKnob, "transpose", -7.0f, 0.0f, -12.0f, 12.0f });
    all.push_back ({ "TRIM", &editor().trimSlider, "trim", -12.0f, 0.0f, -24.5f, 12.0f });

    // SENS takes clicks only while CUT is "Hits".
    rig.processor.setPlain ("cut", 0.0f);
    // Lets the editor take in the new CUT value now, without waiting for its next tick.
    editor().refreshTexts();

    for (const auto& c : all)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.slider->getComponentID(), c.id);
        EXPECT_DOUBLE_EQ (c.slider->getMinimum(), c.lo);
        EXPECT_DOUBLE_EQ (c.slider->getMaximum(), c.hi);

        rig.processor.setPlain (c.id, c.away);
        EXPECT_NEAR (c.slider->getValue(), c.away, 1e-4) << "the attachment follows the parameter";
        c.slider->mouseDoubleClick (pressOn (*c.slider, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_NEAR (valueOf (rig.processor, c.id), c.home, 1e-4);

        // Moved away once more, because the double click already brought it home and the Alt-click
        // would otherwise have nothing to prove.
        rig.processor.setPlain (c.id, c.away);
        const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
        c.slider->mouseDown (pressOn (*c.slider, alt, 1));
        c.slider->mouseUp (pressOn (*c.slider, alt, 1));
        EXPECT_NEAR (valueOf (rig.processor, c.id), c.home, 1e-4) << "Alt-click";
    }
}

TEST_F (EditorControls, ACutClickSetsItsChoiceAndLightsOnlyItsButton)
{
    auto& cut = editor().cutButtons;
    // The position in these lists is also the value of the cut parameter: 0 for Hits, 1 for 1/16,
    // 2 for 1/8 and 3 for 1/4.
    const char* const names[] = { "Hits", "1/16", "1/8", "1/4" };
    const char* const tips[] = { "Cut at every hit", "Cut every 1/16 note", "Cut every 1/8 note", "Cut every 1/4 note" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (cut[i]->getName(), names[i]);
        EXPECT_EQ (cut[i]->getTooltip(), tips[i]);
        // The buttons must not toggle themselves. If they did, a click on the lit one would put it
        // out, though the choice is still the same.
        EXPECT_FALSE (cut[i]->getClickingTogglesState());
    }

    // Each choice differs from the one before, so every click has to change something. The last is
    // 2, which the repeated click after the loop relies on.
    for (const int choice : { 3, 0, 1, 2 })
    {
        SCOPED_TRACE (choice);
        SyntheticMouse::click (*cut[choice], { 10, 10 });
        EXPECT_EQ (juce::roundToInt (valueOf (rig.processor, "cut")), choice);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (cut[i]->getToggleState(), i == choice) << i;
        EXPECT_EQ (editor().sensSlider.isEnabled(), choice == 0) << "SENS works only on hits";
    }

    // The lit button again: nothing changes, and it stays lit.
    SyntheticMouse::click (*cut[2], { 10, 10 });
    EXPECT_EQ (juce::roundToInt (valueOf (rig.processor, "cut")), 2);
    EXPECT_TRUE (cut[2]->getToggleState());
}

TEST_F (EditorControls, EachSwitchFlipsItsOwnParameterAndNoOther)
{
    struct Case { PwButton QuillmoxEditor::* button; const char* id; PwButton::Icon icon; juce::String tipStart; };
    const Case cases[] = {
        { &QuillmoxEditor::grooveButton, "groove", PwButton::Icon::groove, "Keep the groove: kick spots" },
        { &QuillmoxEditor::revButton, "rev", PwButton::Icon::reverse, "REVERSE: " },
        { &QuillmoxEditor::pitchButton, "pitch", PwButton::Icon::pitch, "PITCH: CHAOS may pitch" },
        { &QuillmoxEditor::panButton, "pan", PwButton::Icon::pan, "PAN: " },
        { &QuillmoxEditor::filterButton, "filter", PwButton::Icon::filter, "FILTER: " },
        { &QuillmoxEditor::stutterButton, "stutter", PwButton::Icon::stutter, "STUTTER: " },
        { &QuillmoxEditor::volumeButton, "volume", PwButton::Icon::volume, "VOLUME: " },
        { &QuillmoxEditor::reverbButton, "reverb", PwButton::Icon::reverb, "REVERB: " },
        { &QuillmoxEditor::delayButton, "delay", PwButton::Icon::delay, "DELAY: " },
        { &QuillmoxEditor::driveButton, "drive", PwButton::Icon::drive, "DRIVE: " },
    };
    // Reads every switch's parameter anew at each call, so two calls show what a click changed
    // across all of them.
    const auto states = [&]
    {
        std::vector<bool> on;
        for (const auto& c : cases)
            on.push_back (valueOf (rig.processor, c.id) > 0.5f);
        return on;
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        auto& b = editor().*c.button;
        SCOPED_TRACE (c.id);
        EXPECT_EQ (b.getComponentID(), c.id);
        EXPECT_EQ (b.icon, c.icon);
        EXPECT_TRUE (b.getTooltip().startsWith (c.tipStart)) << b.getTooltip();
        EXPECT_TRUE (b.getToggleState()) << "on by default";

        // Starts from the live states and flips just this one. Comparing the whole list also
        // catches a button that is bound to a second parameter by mistake.
        auto expected = states();
        expected[i] = ! expected[i];
        SyntheticMouse::click (b, { 10, 10 });
        EXPECT_EQ (states(), expected);
        EXPECT_FALSE (b.getToggleState());
        // The second click turns the switch on again, so the next one also starts with all of them
        // on.
        SyntheticMouse::click (b, { 10, 10 });
        EXPECT_TRUE (valueOf (rig.processor, c.id) > 0.5f);
    }
    EXPECT_EQ (editor().grooveButton.label, "Groove");
    EXPECT_EQ (editor().grooveButton.fontSize, 13.0f);
}

TEST_F (EditorControls, HostAutomationFlipsASwitchWithNoClick)
{
    auto* rev = rig.processor.parameters.getParameter ("rev");
    ASSERT_NE (rev, nullptr);
    ASSERT_TRUE (editor().revButton.getToggleState());

    // From the message thread the switch follows at once.
    rev->setValueNotifyingHost (0.0f);
    // No messages are run before this check: a change made on the message thread must reach the
    // button inside the call itself.
    EXPECT_FALSE (editor().revButton.getToggleState());

    // From the host's own thread it follows once the message is delivered.
    std::thread host ([rev] { rev->setValueNotifyingHost (1.0f); });
    // Joined before the messages run, so the change has surely been made and its update posted by
    // then. Running them earlier could find nothing to deliver.
    host.join();
    MessageLoop::runPending();
    EXPECT_TRUE (editor().revButton.getToggleState());

    // A knob follows the same way.
    rig.processor.parameters.getParameter ("chaos")->setValueNotifyingHost (0.8f);
    // The host speaks in 0 to 1, so 0.8 of the range 0 to 100 puts the knob at 80.
    EXPECT_NEAR (editor().chaosKnob.getValue(), 80.0, 1e-3);
    // The knob follows its attachment, but the text beside it is renewed by the editor's timer, so
    // it needs one tick.
    editor().timerCallback();
    EXPECT_EQ (editor().chaosBox.getText(), Params::formatPercent (80.0f));
}
