// The track delay box: drags, clamps, the double click, its text and colour, and what
// a host sees of a drag.
#include "harness/DisplayRig.h"
#include "look/SpacedTextProbe.h"

#include <gtest/gtest.h>

namespace
{
    // Counts the change gestures the host is told of.
    struct Gestures : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
        // The value changes have no exact expected number, since each drag step may report its
        // own, but begun and ended must pair up around a press.
        int begun = 0, ended = 0, changes = 0;
    };

    // The colours the value text is drawn in: how many pixels of each.
    struct Inks { int accent = 0, soft = 0; };
    // Paints the box on the light theme's panel colour and counts the pixels close to each ink, so
    // a test can tell which colour the value text took without knowing its glyphs.
    Inks inksOf (DelayBox& box)
    {
        const auto image = Pixels::of (box, Theme::light().panel);
        Inks n;
        // Counting starts right of the caption: the width of DELAY as drawn, plus 7 pixels. The
        // caption's own ink would otherwise be counted with the value's.
        const int from = (int) QuillmoxEditor::spacedWidth (QuillmoxEditor::font (11.0f, false), "DELAY", 1.54f) + 7;
        for (int x = from; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
            {
                const auto c = image.getPixelAt (x, y);
                n.accent += Pixels::near (c, Theme::light().accent, 30) ? 1 : 0;
                n.soft += Pixels::near (c, Theme::light().inkSoft, 30) ? 1 : 0;
            }
        return n;
    }
}

class DelayBoxTest : public testing::Test
{
protected:
    DelayBox& box() { return r.display().delayBox; }

    // Sends a press, two drag steps and a release, with dy negative for upwards. Both steps carry
    // the same press point: for dy = -200 they lie 100 and 200 pixels above it, so a box that
    // added the two offsets up would move by 300 pixels and miss the expected value.
    void dragBy (float dy, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> a { 60.0f, 13.0f };
        box().mouseDown (SyntheticMouse::event (box(), { a, a, mods, 1, false }));
        box().mouseDrag (SyntheticMouse::event (box(), { a + juce::Point<float> (0.0f, dy / 2.0f), a, mods, 1, true }));
        box().mouseDrag (SyntheticMouse::event (box(), { a + juce::Point<float> (0.0f, dy), a, mods, 1, true }));
        box().mouseUp (SyntheticMouse::event (box(), { a + juce::Point<float> (0.0f, dy), a, mods, 1, true }));
    }

    DisplayRig r;
};

TEST_F (DelayBoxTest, DragsMoveHalfAMillisecondAPixelOrATenthWithShift)
{
    struct Row { float start, dy; bool fine; float expected; };
    // Up is positive, so -200 pixels at 0.5 ms give 100, and at 0.1 ms with Shift give 20. A drag
    // of -1000 lands exactly on the top, 500, and -5000 would give 2500 but stops there. 300
    // pixels down would give -150 and stops at -100. The last row starts off zero: 37.5 - 1.5 =
    // 36.
    const Row rows[] {
        { 0.0f, -200.0f, false, 100.0f },
        { 0.0f, -200.0f, true, 20.0f },
        { 0.0f, -1000.0f, false, 500.0f },
        { 0.0f, -5000.0f, false, 500.0f },
        { 0.0f, 300.0f, false, -100.0f },
        { 0.0f, 1.0f, true, -0.1f },
        { 37.5f, 3.0f, false, 36.0f },
    };
    for (const auto& row : rows)
    {
        // Each row sets its own start, because the row before left its result in the box.
        box().set (row.start);
        dragBy (row.dy, row.fine ? DisplayRig::shift : juce::ModifierKeys {});
        EXPECT_NEAR (box().value(), row.expected, 1e-4) << row.start << " by " << row.dy << (row.fine ? " fine" : "");
        EXPECT_NEAR (r.processor().trackDelayMs(), row.expected, 1e-4);
    }
}

TEST_F (DelayBoxTest, EachPressIsOneHostGesture)
{
    Gestures g;
    r.processor().addListener (&g);
    dragBy (-40.0f);
    EXPECT_EQ (g.begun, 1);
    EXPECT_EQ (g.ended, 1);
    // Both drag steps move the value, so the host hears of at least two changes inside the one
    // gesture.
    EXPECT_GE (g.changes, 2);
    // The listener lives on this test's stack, so it has to be taken off before it goes out of
    // scope.
    r.processor().removeListener (&g);
}

TEST_F (DelayBoxTest, TheTextShowsWholeMillisecondsInAccentWhenNotZero)
{
    struct Row { float ms; const char* text; bool accent; };
    // The colour follows the rounded number, not the raw one: 0.4 is not zero but reads 0 MS and
    // stays without accent, while 0.6 reads 1 MS and gets it. -0.4 must read 0 MS with no minus
    // sign.
    const Row rows[] { { 0.4f, "0 MS", false }, { 0.6f, "1 MS", true }, { -12.0f, "-12 MS", true }, { 499.9f, "500 MS", true }, { -0.4f, "0 MS", false } };
    for (const auto& row : rows)
    {
        box().set (row.ms);
        // The probe has to exist before inksOf paints, as it collects the texts drawn while it is
        // alive.
        SpacedTextProbe probe;
        const auto inks = inksOf (box());
        EXPECT_NE (probe.find (row.text), nullptr) << row.ms << ": " << probe.texts().joinIntoString (" | ");
        EXPECT_NE (probe.find ("DELAY"), nullptr);
        EXPECT_EQ (inks.accent > 0, row.accent) << row.ms;
    }
    EXPECT_EQ (DelayBox::textOf (2.5f), "2 MS");   // halfway goes to the even neighbour
    EXPECT_EQ (DelayBox::textOf (3.5f), "4 MS");
}

TEST_F (DelayBoxTest, ADoubleClickSetsZero)
{
    box().set (37.5f);
    const juce::Point<float> a { 60.0f, 13.0f };
    box().mouseDown (SyntheticMouse::event (box(), { a, a, {}, 2, false }));
    box().mouseDoubleClick (SyntheticMouse::event (box(), { a, a, {}, 2, false }));
    // The release follows the double click here, so the zero must also outlast the end of the
    // press.
    box().mouseUp (SyntheticMouse::event (box(), { a, a, {}, 2, false }));
    EXPECT_FLOAT_EQ (box().value(), 0.0f);
    SpacedTextProbe probe;
    Pixels::of (box());
    EXPECT_NE (probe.find ("0 MS"), nullptr);
}

TEST_F (DelayBoxTest, AValueSetElsewhereShowsWithinOneEditorTick)
{
    // This first tick brings lastShown level with the parameter, so the difference checked below
    // can only come from the new value.
    r.rig.editor->timerCallback();
    r.processor().setPlain ("trackdelay", 12.3f);   // as CAPTURE's line-up does
    // value() already gives the new delay, while lastShown keeps the old one until the editor's
    // next tick.
    EXPECT_NE (box().lastShown, box().value());
    r.rig.editor->timerCallback();
    EXPECT_NEAR (box().lastShown, 12.3f, 1e-4);
    SpacedTextProbe probe;
    Pixels::of (box());
    EXPECT_NE (probe.find ("12 MS"), nullptr);
    EXPECT_EQ (box().getComponentID(), "trackdelay");
    EXPECT_EQ (box().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}
