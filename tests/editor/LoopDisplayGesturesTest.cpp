// The loop display's gestures on a small synthesised loop, read back through the
// processor's state and its log.
#include "dice/FxMask.h"
#include "dice/StepFx.h"
#include "harness/DisplayRig.h"
#include "harness/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    // Heights in the display that decide which gesture a press starts: the row of steps, the tops
    // of the slices, and the strip with the region's handles. The x position then picks the slice
    // or the handle.
    constexpr float stepY = 200.0f, topY = 80.0f, flagY = 50.0f;
    constexpr int beat = 24000;   // samples per beat at 120 BPM, 48 kHz
    // 192000 samples, the length of the loop that DisplayRig builds by default.
    constexpr int file = 8 * beat;

    // Only the end of a line is compared, so whatever the log writes in front of the message does
    // not matter.
    bool anyEndsWith (const juce::StringArray& lines, const juce::String& end)
    {
        for (const auto& l : lines)
            if (l.endsWith (end))
                return true;
        return false;
    }
}

// The geometry the other tests build on: the display is 672 px wide with a 24 px margin at each
// side, which leaves 624 px for 8 beats, or 78 px per one-beat slice.
TEST (LoopDisplayGestures, TheSyntheticLoopShowsEightSlicesAcrossTheWaveArea)
{
    DisplayRig r;
    ASSERT_EQ (r.display().getWidth(), 672);
    ASSERT_EQ (r.slices()->size(), 8);
    EXPECT_FLOAT_EQ (r.display().beatX (0.0), 24.0f);
    EXPECT_FLOAT_EQ (r.display().beatX (8.0), 648.0f);
    struct Row { float x; int slot; };
    // A slice owns its left edge but not its right one: 102 = 24 + 78 already belongs to slice 1,
    // and 648, the end of the last slice, belongs to none.
    const Row rows[] { { 23.9f, -1 }, { 24.0f, 0 }, { 101.9f, 0 }, { 102.0f, 1 }, { 647.9f, 7 }, { 648.0f, -1 } };
    for (const auto& row : rows)
        EXPECT_EQ (r.display().slotAtX (row.x), row.slot) << row.x;
    EXPECT_NEAR (r.display().sampleAtX (336.0f), file / 2.0, 1e-6);
    // 30 px right of the middle lies 4.38 beats in: the beat before, or the sixteenth after.
    EXPECT_EQ (r.display().snapSample (336.0f + 30.0f, false), 4 * beat);
    EXPECT_EQ (r.display().snapSample (336.0f + 30.0f, true), 18 * beat / 4);
    // Positions outside the wave area are held at the file's first and last sample.
    EXPECT_EQ (r.display().snapSample (-50.0f, false), 0);
    EXPECT_EQ (r.display().snapSample (700.0f, true), file);
}

// The step pressed first decides the value and the button decides whether it is a lock or a skip.
// That one value is then written to each step the drag reaches, whatever the step held before.
TEST (LoopDisplayGestures, ALockDragPaintsOneValueAcrossLockedAndSkippedSteps)
{
    for (const bool skipDrag : { false, true })
    {
        DisplayRig r;
        auto& p = r.processor();
        // Step 3 starts locked and step 4 skipped, so the drag from the plain step 2 meets both.
        // If each step were toggled instead of painted, step 3 would come out unlocked.
        p.setStep (3, true, false);
        p.setStep (4, false, true);
        // The last point lies at y 150, above the step row: once begun, a step drag follows only
        // x.
        r.drag ({ r.sliceCentre (2), stepY }, { { r.sliceCentre (3), stepY + 10.0f }, { r.sliceCentre (4), 150.0f } },
                skipDrag ? DisplayRig::right : juce::ModifierKeys {});
        for (int i = 2; i <= 4; ++i)
        {
            // A step is never left both locked and skipped, so painting one of them has to clear
            // the other.
            EXPECT_EQ (r.shuffler().locked[i].load(), skipDrag ? 0 : 1) << i << (skipDrag ? " skip drag" : " lock drag");
            EXPECT_EQ (r.shuffler().muted[i].load(), skipDrag ? 1 : 0) << i << (skipDrag ? " skip drag" : " lock drag");
        }
        // The neighbours on both sides of the drag must stay untouched.
        EXPECT_EQ (r.shuffler().locked[1].load() + r.shuffler().muted[1].load()
                       + r.shuffler().locked[5].load() + r.shuffler().muted[5].load(), 0);
        EXPECT_EQ (r.display().stepDrag, 0);
    }
}

TEST (LoopDisplayGestures, AStepDragThatJumpsFillsEveryStepBetweenAndClicksToggle)
{
    DisplayRig r;
    // A press on a locked step unlocks; the drag jumps from 1 to 5 and then back to 3.
    r.processor().setStep (1, true, false);
    // The press finds step 1 locked, so the whole drag paints "unlocked". Turning back to 3 must
    // paint the same value again and not toggle anything.
    r.drag ({ r.sliceCentre (1), stepY }, { { r.sliceCentre (5), stepY }, { r.sliceCentre (3), stepY } });
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (r.shuffler().locked[i].load(), 0) << i;

    // Past either end of the wave area the drag holds at the edge slice.
    r.plainPattern();
    // x 700 lies right of the wave area, which ends at 648, so the drag counts as being over slice
    // 7.
    r.drag ({ r.sliceCentre (6), stepY }, { { 700.0f, stepY } });
    EXPECT_EQ (r.shuffler().locked[6].load(), 1);
    EXPECT_EQ (r.shuffler().locked[7].load(), 1);

    // A right click skips a skipped step back in.
    r.plainPattern();
    r.shuffler().muted[2] = 1;
    r.click ({ r.sliceCentre (2), stepY }, DisplayRig::right);
    EXPECT_EQ (r.shuffler().muted[2].load(), 0);
    EXPECT_EQ (r.shuffler().locked[2].load(), 0);
}

TEST (LoopDisplayGestures, TheEndHandleStopsABeatAfterTheStartOrAQuarterWithShift)
{
    // Each row gives the modifiers held, where the end handle is let go, and the region end
    // expected there in samples.
    struct Row { juce::ModifierKeys mods; float toX; int end; };
    // At x 30 the mouse is 6 px into the file, about 0.08 beats, so the least length decides: one
    // beat, or a quarter of one with Shift. At x 400 it is 376 / 624 * 8 = 4.82 beats in, which
    // snaps to 5 unless Alt is held.
    const Row rows[] {
        { {}, 30.0f, beat },
        { DisplayRig::shift, 30.0f, beat / 4 },
        { DisplayRig::alt, 30.0f, beat },
        // Alt follows the mouse to the sample: 376 of 624 px of the file.
        { DisplayRig::alt, 400.0f, (int) std::lround (file * 376.0 / 624.0) },
        // Without Alt the handle snaps to the beat.
        { {}, 400.0f, 5 * beat },
    };
    for (const auto& row : rows)
    {
        DisplayRig r;
        const auto before = r.loop();
        // handleAt answers 2 for the end handle, 3 for the bar between the handles and 0 for
        // neither.
        EXPECT_EQ (r.display().handleAt ({ 640.0f, flagY }), 2);
        // The stop at x 300 on the way must leave no trace; the region follows from where the drag
        // ends.
        r.drag ({ 640.0f, flagY }, { { 300.0f, flagY }, { row.toX, flagY } }, row.mods);
        const auto after = r.loop();
        // A new region puts a new loop object in place, so comparing the pointers tells whether
        // anything was cut again.
        ASSERT_NE (after, before) << row.toX;
        EXPECT_EQ (after->regionStart, 0);
        EXPECT_EQ (after->regionEnd, row.end) << row.toX << " shift " << row.mods.isShiftDown() << " alt " << row.mods.isAltDown();
        EXPECT_EQ (r.display().dragMode, 0);
    }
}

TEST (LoopDisplayGestures, TheStartHandleAndTheBarKeepTheRegionInsideTheFile)
{
    DisplayRig r;
    // The start handle dragged past the end stops a beat before it.
    r.drag ({ 30.0f, flagY }, { { 700.0f, flagY } });
    // The loop has to be fetched again after each drag, since the earlier pointer still refers to
    // the old region.
    auto l = r.loop();
    EXPECT_EQ (l->regionStart, file - beat);
    EXPECT_EQ (l->regionEnd, file);

    // The bar between the handles of a partial region moves it whole, up to the file's ends.
    r.processor().setRegion (2 * beat, 4 * beat);
    // beatX counts beats from the start of the region, not of the file, so the position is asked
    // for again after each change of region.
    const float mid = r.display().beatX (1.0);   // inside the new 2-beat loop
    ASSERT_EQ (r.display().handleAt ({ mid, flagY }), 3);
    // 400 px is more than five beats, but only four lie between the region and the file's end. The
    // region stops there and keeps its two beats instead of being cut shorter.
    r.drag ({ mid, flagY }, { { mid + 400.0f, flagY } });
    l = r.loop();
    EXPECT_EQ (l->regionEnd, file);
    EXPECT_EQ (l->regionEnd - l->regionStart, 2 * beat);
    const float mid2 = r.display().beatX (1.0);
    r.drag ({ mid2, flagY }, { { mid2 - 700.0f, flagY } });
    l = r.loop();
    EXPECT_EQ (l->regionStart, 0);
    EXPECT_EQ (l->regionEnd, 2 * beat);

    // A handle press without a drag changes nothing.
    const auto before = r.loop();
    // 8 px left of the region's end is still on the end handle. The unchanged pointer shows that
    // the press alone cuts nothing again.
    r.click ({ r.display().beatX (2.0) - 8.0f, flagY });
    EXPECT_EQ (r.loop(), before);
}

// Two things decide between click and sweep: the distance moved, and whether the framework itself
// reported a drag. A short move that was reported is neither, so it must not open the bar or set a
// region.
TEST (LoopDisplayGestures, ASweepOfThreePixelsOrLessIsAClick)
{
    struct Row { float dx; bool reported; bool opensBar; bool newRegion; };
    const Row rows[] {
        { 0.0f, false, true, false },
        { 3.0f, false, true, false },
        { -3.0f, false, true, false },
        { 3.0f, true, false, false },   // the framework saw a drag: neither click nor sweep
        { 4.0f, true, false, true },
    };
    for (const auto& row : rows)
    {
        DisplayRig r;
        const auto before = r.loop();
        const juce::Point<float> a { r.sliceCentre (2), topY };
        r.down (a);
        r.move (a + juce::Point<float> (row.dx, 0.0f), row.reported);
        r.up (a + juce::Point<float> (row.dx, 0.0f), row.reported);
        EXPECT_EQ (r.display().fxBar.isVisible(), row.opensBar) << row.dx << " " << row.reported;
        EXPECT_EQ (r.display().fxSlice, row.opensBar ? 2 : -1);
        // Even a sweep of 4 px makes a region, because it is widened to at least one beat.
        EXPECT_EQ (r.loop() != before, row.newRegion) << row.dx << " " << row.reported;
    }

    // A real sweep snaps both ends to beats, at least one beat long.
    DisplayRig r;
    // The sweep runs from 2.5 beats (x 219) to 4.82 beats (x 400). The halfway start goes up to 3
    // and the end to 5.
    r.drag ({ r.sliceCentre (2), topY }, { { 300.0f, topY }, { 400.0f, topY } });
    EXPECT_EQ (r.loop()->regionStart, 3 * beat);
    EXPECT_EQ (r.loop()->regionEnd, 5 * beat);
    EXPECT_FALSE (r.display().fxBar.isVisible());
}

TEST (LoopDisplayGestures, TheFxBarOpensOverItsSliceClampedTwentyFourPixelsIn)
{
    DisplayRig r;
    struct Row { int slice; int left; };
    // The bar is 222 px wide and centred on its slice where it fits. Slice 3 has its centre at
    // 297, so the bar starts at 297 - 111 = 186. For slice 0 that would be -48, held at 24, and
    // for slice 7 it would be 498, held at 426.
    const Row rows[] { { 0, 24 }, { 3, juce::roundToInt (24.0f + 78.0f * 3.5f - 111.0f) }, { 7, 672 - 24 - 222 } };
    for (const auto& row : rows)
    {
        r.click ({ r.sliceCentre (row.slice), topY });
        EXPECT_TRUE (r.display().fxBar.isVisible());
        EXPECT_EQ (r.display().fxSlice, row.slice);
        EXPECT_EQ (r.display().fxBar.getBounds(), juce::Rectangle<int> (row.left, 39, 222, 24)) << row.slice;
    }
    // A press anywhere but a slice top closes it; so does a double click.
    r.click ({ 300.0f, 140.0f });
    EXPECT_FALSE (r.display().fxBar.isVisible());
    EXPECT_EQ (r.display().fxSlice, -1);

    // In the simple view a slice top is only waveform: no bar.
    DisplayRig simple (false);
    // The simple view has a wider display, so positions from the advanced view do not carry over;
    // sliceCentre is asked again.
    ASSERT_EQ (simple.display().getWidth(), 768);
    simple.click ({ simple.sliceCentre (3), topY });
    EXPECT_FALSE (simple.display().fxBar.isVisible());
}

TEST (LoopDisplayGestures, TheWheelZoomStopsAtOneThirtySecondAndPansStopAtBothEnds)
{
    DisplayRig r;
    auto& d = r.display();
    // The vertical delta zooms and the horizontal one pans.
    const auto wheel = [&] (float x, float dx, float dy)
    {
        juce::MouseWheelDetails w { dx, dy, false, false, false };
        d.mouseWheelMove (SyntheticMouse::event (d, r.at ({ x, 100.0f })), w);
    };

    wheel (336.0f, 0.0f, 0.2f);
    // The width shrinks by exp (-3 * delta), here to about 0.549 of the file. The delta is a float
    // in the event, so the expected value goes through 0.2f as well to match within 1e-12.
    EXPECT_NEAR (d.viewWidth, std::exp (-3.0 * (double) 0.2f), 1e-12);
    EXPECT_NEAR (d.viewStart + 0.5 * d.viewWidth, 0.5, 1e-9) << "the point under the mouse stays put";
    // Each step multiplies the width by exp (-1.5), about 0.22. From 0.549 the second step would
    // already give 0.027, below 1/32, so the remaining steps all press against the limit.
    for (int i = 0; i < 30; ++i)
        wheel (500.0f, 0.0f, 0.5f);
    EXPECT_DOUBLE_EQ (d.viewWidth, 1.0 / 32.0);

    for (int i = 0; i < 200; ++i)
        wheel (336.0f, 1.0f, 0.0f);
    EXPECT_DOUBLE_EQ (d.viewStart, 0.0);
    for (int i = 0; i < 200; ++i)
        wheel (336.0f, -1.0f, 0.0f);
    // The view's start can go no further than 1 minus its width, where its right edge meets the
    // end of the file.
    EXPECT_DOUBLE_EQ (d.viewStart, 1.0 - 1.0 / 32.0);

    // Ctrl-drag pans while zoomed in, within the file.
    r.drag ({ 300.0f, 100.0f }, { { 900.0f, 100.0f } }, DisplayRig::command);
    // The file follows the mouse: 600 px to the right is 600 / 624 of the view's width, and the
    // view's start moves back by that share of 1/32.
    EXPECT_NEAR (d.viewStart, 1.0 - 1.0 / 32.0 - 600.0 / 624.0 / 32.0, 1e-9);
    r.drag ({ 300.0f, 100.0f }, { { -9000.0f, 100.0f } }, DisplayRig::command);
    EXPECT_DOUBLE_EQ (d.viewStart, 1.0 - 1.0 / 32.0);
    EXPECT_EQ (r.loop()->regionEnd, file) << "a pan is no sweep";

    for (int i = 0; i < 30; ++i)
        wheel (100.0f, 0.0f, -0.5f);
    EXPECT_DOUBLE_EQ (d.viewWidth, 1.0);
    // Zooming out also pulls the start back to 0, since a view as wide as the file has nowhere
    // else to be.
    EXPECT_DOUBLE_EQ (d.viewStart, 0.0);

    // The simple view does not zoom.
    DisplayRig simple (false);
    juce::MouseWheelDetails w { 0.0f, 0.5f, false, false, false };
    simple.display().mouseWheelMove (SyntheticMouse::event (simple.display(), simple.at ({ 300.0f, 100.0f })), w);
    EXPECT_DOUBLE_EQ (simple.display().viewWidth, 1.0);
}

// Where the double click lands decides what is reset: the region on a handle, the zoom on the
// waveform, nothing on the steps.
TEST (LoopDisplayGestures, DoubleClicksResetTheZoomOrTheRegionAndNothingElse)
{
    DisplayRig r;
    auto& d = r.display();

    // On a handle of the whole file: nothing (no new cutting).
    const auto whole = r.loop();
    r.doubleClick ({ 30.0f, flagY });
    // The same pointer means the region was not set again, which would have cut the slices anew
    // for no change.
    EXPECT_EQ (r.loop(), whole);

    // On a handle of a part: the whole file again.
    r.processor().setRegion (beat, 3 * beat);
    // 4 px right of the region's first beat is on the start handle.
    r.doubleClick ({ r.display().beatX (0.0) + 4.0f, flagY });
    EXPECT_EQ (r.loop()->regionStart, 0);
    EXPECT_EQ (r.loop()->regionEnd, file);

    // On the waveform: the zoom goes; on the steps it stays.
    d.viewStart = 0.25;
    d.viewWidth = 0.5;
    r.doubleClick ({ 300.0f, 205.0f });
    EXPECT_DOUBLE_EQ (d.viewWidth, 0.5);
    r.doubleClick ({ 300.0f, 120.0f });
    EXPECT_DOUBLE_EQ (d.viewWidth, 1.0);
    EXPECT_DOUBLE_EQ (d.viewStart, 0.0);
}

TEST (LoopDisplayGestures, PillEndsStepByOneAndTheMiddleDoubleClicksToZero)
{
    DisplayRig r;
    auto& s = r.shuffler();
    const auto pill = r.display().pitchPill (2);
    // The pill ends 3 px before its slice does: slice 2 ends at x 258, so a pill of 56 px covers
    // 199 to 255.
    ASSERT_EQ (pill, juce::Rectangle<float> (r.display().beatX (3.0) - 56.0f - 3.0f, 156.0f, 56.0f, 16.0f));
    const float cy = pill.getCentreY();

    // The pointer is moved over the pill first, as a user's would be; the hovered slice is what
    // the tooltip speaks about.
    r.hover ({ pill.getX() + 4.0f, cy });
    ASSERT_EQ (r.display().hoverSlice, 2);
    EXPECT_EQ (r.display().getTooltip(), juce::String::fromUTF8 ("Pitch of slice 3: click - / + · double-click the number for 0"));
    r.click ({ pill.getX() + 4.0f, cy });
    EXPECT_EQ (s.slicePitch[2].load(), -1);
    // Two clicks on the right end take the pitch from -1 through 0 to 1.
    r.click ({ pill.getRight() - 4.0f, cy });
    r.click ({ pill.getRight() - 4.0f, cy });
    EXPECT_EQ (s.slicePitch[2].load(), 1);

    // The level pill sits 19 px higher; a double click on an end steps twice.
    r.hover ({ pill.getRight() - 4.0f, cy - 19.0f });
    EXPECT_TRUE (r.display().getTooltip().startsWith ("Volume of slice 3: "));
    // Both presses of a double click count on an end, and the double click itself resets nothing
    // there, so 0 becomes 2. In the middle it is the other way round.
    r.doubleClick ({ pill.getRight() - 4.0f, cy - 19.0f });
    EXPECT_EQ (s.sliceDb[2].load(), 2);
    r.doubleClick ({ pill.getCentreX(), cy - 19.0f });
    EXPECT_EQ (s.sliceDb[2].load(), 0);

    // A press that moves 4 px is no click.
    r.drag ({ pill.getX() + 4.0f, cy }, { { pill.getX() + 4.0f, cy + 4.0f } });
    EXPECT_EQ (s.slicePitch[2].load(), 1);
}

TEST (LoopDisplayGestures, ANarrowPillHasNoEndsButDoubleClicksToZero)
{
    DisplayRig r (true, 16);   // sixteen slices of 39 px
    auto& s = r.shuffler();
    const auto pill = r.display().pitchPill (5);
    // A slice of 39 px has no room for the usual 56 px, so the pill shrinks to 28 and gives up its
    // minus and plus ends.
    ASSERT_FLOAT_EQ (pill.getWidth(), 28.0f);
    r.processor().setSlicePitch (5, 4);
    r.hover (pill.getCentre());
    // Where a wide pill has its ends, single clicks must leave the 4 as it is; a double click on
    // the same spot resets it.
    r.click ({ pill.getX() + 2.0f, pill.getCentreY() });
    r.click ({ pill.getRight() - 2.0f, pill.getCentreY() });
    EXPECT_EQ (s.slicePitch[5].load(), 4);
    r.doubleClick ({ pill.getX() + 2.0f, pill.getCentreY() });
    EXPECT_EQ (s.slicePitch[5].load(), 0);
}

TEST (LoopDisplayGestures, TheLengthTextCyclesTheLoopLength)
{
    DisplayRig r;
    const auto area = r.display().lengthArea();
    ASSERT_FALSE (area.isEmpty());
    // The text is set against the right side, 12 px in from the display's edge.
    EXPECT_FLOAT_EQ (area.getRight(), 672.0f - 12.0f);
    const int before = r.loop()->beats;
    r.click (area.getCentre());
    // Only a change is asked for, not a certain length, so the order of the lengths can be altered
    // without touching this test.
    EXPECT_NE (r.loop()->beats, before);
    r.hover (area.getCentre());
    EXPECT_TRUE (r.display().getTooltip().startsWith ("How long the loop is taken to be"));
}

TEST (LoopDisplayGestures, TooltipsNameTheCommandKeyAsThisSystemDoes)
{
    DisplayRig r;
    r.hover ({ 300.0f, 100.0f });
    // One tooltip for each zone the pointer can be in: the waveform, the steps and the handles,
    // each recognised by its opening words or a phrase in it.
    EXPECT_TRUE (r.display().getTooltip().contains ("Ctrl-drag to move along")) << r.display().getTooltip();
    r.hover ({ r.sliceCentre (1), stepY });
    EXPECT_TRUE (r.display().getTooltip().startsWith ("Click a step to lock it"));
    r.hover ({ 30.0f, flagY });
    EXPECT_TRUE (r.display().getTooltip().startsWith ("Drag the handles to choose the part to dice"));
    EXPECT_EQ (r.display().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    DisplayRig simple (false);
    simple.hover ({ 300.0f, 140.0f });
    EXPECT_TRUE (simple.display().getTooltip().startsWith ("Drag across the waveform (or drag the handles)"));
}

//==============================================================================
class TopRow : public testing::Test
{
protected:
    void press (PwButton& b, juce::ModifierKeys mods = {})
    {
        // A button's click handler gets no mouse event, so the modifiers are also put into JUCE's
        // global state for the time of the click. They are cleared afterwards, or the next press
        // would count as a Shift press too.
        juce::ModifierKeys::currentModifiers = mods;
        SyntheticMouse::click (b, { 5.0f, 5.0f }, mods);
        juce::ModifierKeys::currentModifiers = {};
    }

    DisplayRig r;
};

TEST_F (TopRow, ThruStartsAndFinishesARecording)
{
    auto& p = r.processor();
    auto& d = r.display();
    const int lines = r.rig.logLines().size();
    press (d.thruButton);
    EXPECT_TRUE (p.thru.load());
    EXPECT_FALSE (p.capturing.load());
    EXPECT_TRUE (d.thruButton.getToggleState());
    // The second press does not simply switch THRU off: it asks to finish the bar that is being
    // recorded.
    press (d.thruButton);
    const auto logged = r.rig.linesSince (lines);
    EXPECT_TRUE (anyEndsWith (logged, "Move: THRU clicked: finish the bar")) << logged.joinIntoString ("\n");
    // With no bar line known yet the finishing click takes nothing.
    EXPECT_FALSE (p.isRecording());
}

// While one button records, a press on the other finishes that recording instead of starting a
// second one.
TEST_F (TopRow, ThruWhileCaptureRecordsFinishesTheCapture)
{
    auto& p = r.processor();
    auto& d = r.display();
    press (d.captureButton);
    EXPECT_TRUE (p.capturing.load());
    EXPECT_FALSE (p.thru.load());
    const int lines = r.rig.logLines().size();
    press (d.thruButton);
    EXPECT_FALSE (p.thru.load()) << "it does not switch to THRU";
    EXPECT_TRUE (anyEndsWith (r.rig.linesSince (lines), "Move: THRU clicked: finish the bar"));

    // After THRU has ended the first capture, this starts a new one, so that the press below can
    // finish it with its own button.
    press (d.captureButton);
    const int again = r.rig.logLines().size();
    press (d.captureButton);
    EXPECT_TRUE (anyEndsWith (r.rig.linesSince (again), "Move: CAPTURE clicked: finish the bar"));
}

TEST_F (TopRow, ShiftCaptureCancelsThruAndGrabsTheBarsJustPlayed)
{
    auto& p = r.processor();
    auto& d = r.display();
    press (d.thruButton);
    ASSERT_TRUE (p.thru.load());
    // Pairs of button index and bars asked for. Auto, index 0, has no length of its own, and a
    // grab of what has just played then takes 4 bars; index 4 is the button for 8.
    for (const auto& [choice, bars] : { std::pair<int, int> { 0, 4 }, { 4, 8 } })
    {
        press (*d.barButtons[choice]);
        const int lines = r.rig.logLines().size();
        press (d.captureButton, DisplayRig::shift);
        const auto logged = r.rig.linesSince (lines);
        EXPECT_FALSE (p.thru.load());
        EXPECT_TRUE (anyEndsWith (logged, "Move: CAPTURE (Shift): the bars that have just played"));
        bool asked = false;
        for (const auto& l : logged)
            asked = asked || l.contains ("CAPTURE pressed: " + juce::String (bars) + " bars");
        EXPECT_TRUE (asked) << logged.joinIntoString ("\n");
        // The grab is only asked for here and stays pending; no audio is processed in this test
        // that could fulfil it.
        EXPECT_TRUE (p.grabPending.load());
    }
}

TEST_F (TopRow, PreviewOnCancelsThruAndOffLeavesRecordingAlone)
{
    auto& p = r.processor();
    auto& d = r.display();
    // One tick before anything changes, so that the later tick has only the changes made here to
    // report.
    p.timerCallback();
    press (d.thruButton);
    const int lines = r.rig.logLines().size();
    press (d.previewButton);
    EXPECT_TRUE (p.preview.load());
    EXPECT_FALSE (p.thru.load());
    EXPECT_EQ (d.previewButton.icon, PwButton::Icon::stop);
    // THRU is cancelled, not finished: the log says that nothing was taken.
    EXPECT_TRUE (anyEndsWith (r.rig.linesSince (lines), "Recording stopped (nothing taken)"));
    p.timerCallback();   // the processor's timer names the change
    EXPECT_TRUE (anyEndsWith (r.rig.linesSince (lines), "Play button on")) << r.rig.linesSince (lines).joinIntoString ("\n");

    press (d.captureButton);
    ASSERT_TRUE (p.capturing.load());
    // Play is on at this point, so the press turns it off, and that must not touch the capture
    // started meanwhile.
    press (d.previewButton);
    EXPECT_FALSE (p.preview.load());
    EXPECT_TRUE (p.capturing.load());
    EXPECT_EQ (d.previewButton.icon, PwButton::Icon::play);
}

TEST_F (TopRow, BarChoicesSetTheCaptureLengthAndTheRowIsLaidOutInOrder)
{
    auto& d = r.display();
    // The value stored for each button from left to right; 0 stands for Auto.
    const int expected[] { 0, 1, 2, 4, 8 };
    // Going from right to left makes each press choose another button than the one before, ending
    // on Auto.
    for (int i = 4; i >= 0; --i)
    {
        press (*d.barButtons[i]);
        EXPECT_EQ (r.processor().captureBars, expected[i]);
        EXPECT_TRUE (d.barButtons[i]->getToggleState());
    }
    EXPECT_EQ (d.barButtons[0]->getComponentID(), "bars:auto");
    EXPECT_EQ (d.barButtons[4]->getComponentID(), "bars:8");
    EXPECT_EQ (d.barButtons[1]->getTooltip(), "Record the next 1 bar");
    EXPECT_EQ (d.barButtons[3]->getTooltip(), "Record the next 4 bars");
    EXPECT_EQ (d.previewButton.getBounds(), juce::Rectangle<int> (12, 12, 26, 26));
    EXPECT_EQ (d.thruButton.getX(), 54);
    EXPECT_EQ (d.captureButton.getX(), d.thruButton.getRight() + 8);
    EXPECT_EQ (d.captureButton.getWidth(), 92);
    EXPECT_EQ (d.barButtons[0]->getX(), d.captureButton.getRight() + 8);
    EXPECT_EQ (d.barButtons[0]->getWidth(), 46);
    for (int i = 1; i < 5; ++i)
    {
        // Neighbouring choices overlap by one pixel, so each pair shares one border line.
        EXPECT_EQ (d.barButtons[i]->getX(), d.barButtons[i - 1]->getRight() - 1);
        EXPECT_EQ (d.barButtons[i]->getWidth(), 26);
    }
    EXPECT_EQ (d.delayBox.getWidth(), 104);
    EXPECT_GT (d.delayBox.getX(), d.barButtons[4]->getRight() + 28);
}

//==============================================================================
class SliceFx : public testing::Test
{
protected:
    void SetUp() override
    {
        r.click ({ r.sliceCentre (2), topY });
        // The clicks in each test rely on the open bar, so the test stops here if it did not open.
        ASSERT_EQ (r.display().fxSlice, 2);
    }
    // The icons start at x 30 and are 21 px wide each; adding 10 aims at an icon's middle, and y
    // 12 is half the bar's height.
    void clickSlot (int slot) { SyntheticMouse::click (r.display().fxBar, { 30.0f + 21.0f * (float) slot + 10.0f, 12.0f }); }
    FxBar::State state (int slot) { return FxBar::stateOf (r.processor(), 2, FxBar::slots[(size_t) slot].mask); }
    // A step packs all its effects into one word, from which only the pitch is taken.
    int pitchOfStep (int i) { return StepFx::pitchOf (r.shuffler().stepFx[i].load()); }

    DisplayRig r;
};

TEST_F (SliceFx, PitchCyclesAutoAlwaysNeverAuto)
{
    auto& s = r.shuffler();
    // In the plain pattern step 2 plays slice 2; now step 5 does too, and a setting made for the
    // slice has to reach both.
    s.pattern[0][5] = 2;   // two steps play slice 2
    EXPECT_EQ (state (0), FxBar::State::autoOff);

    int lines = r.rig.logLines().size();
    clickSlot (0);
    EXPECT_EQ (state (0), FxBar::State::always);
    EXPECT_EQ (s.sliceAlways[2].load(), FxMask::pitch);
    // Always does not wait for the next roll: the steps that play the slice get a pitch at once.
    EXPECT_NE (pitchOfStep (2), 0);
    EXPECT_NE (pitchOfStep (5), 0);
    EXPECT_EQ (pitchOfStep (3), 0) << "other slices' steps stay";
    EXPECT_TRUE (anyEndsWith (r.rig.linesSince (lines), "Move: Slice 3 effects: never none, always pitch"));

    lines = r.rig.logLines().size();
    clickSlot (0);
    EXPECT_EQ (state (0), FxBar::State::never);
    // Never takes the pitch away from those steps at once as well.
    EXPECT_EQ (pitchOfStep (2), 0);
    EXPECT_EQ (pitchOfStep (5), 0);
    EXPECT_TRUE (anyEndsWith (r.rig.linesSince (lines), "Move: Slice 3 effects: never pitch, always none"));

    s.stepFx[2] = StepFx::withPitch (0, 3);   // a roll gave it a pitch again
    clickSlot (0);
    // The state is autoOn and not autoOff because a step of the slice carries the effect right
    // now.
    EXPECT_EQ (state (0), FxBar::State::autoOn);
    EXPECT_EQ (pitchOfStep (2), 3) << "Auto leaves the steps until the next roll";
    EXPECT_EQ (s.sliceNever[2].load() | s.sliceAlways[2].load(), 0);

    // Two masks at once, and the summary on the slice top.
    clickSlot (0);
    // One click on pitch makes it Always and two on pan make it Never. Each effect goes into its
    // own mask without disturbing the other.
    clickSlot (2);
    clickSlot (2);
    EXPECT_EQ (s.sliceAlways[2].load(), FxMask::pitch);
    EXPECT_EQ (s.sliceNever[2].load(), FxMask::pan);
}

TEST_F (SliceFx, ASwitchedOffEffectIsInertAndTheDeadStripDoesNothing)
{
    auto& s = r.shuffler();
    // With the effect switched off for the whole loop, its icon is inert and a click must not
    // start the cycle.
    r.processor().setPlain ("reverb", 0.0f);
    EXPECT_EQ (state (7), FxBar::State::inert);
    const int lines = r.rig.logLines().size();
    clickSlot (7);
    // x 205 is right of the last icon, and y 0 in the next click is on the bar's top edge, above
    // the icons.
    SyntheticMouse::click (r.display().fxBar, { 205.0f, 12.0f });
    SyntheticMouse::click (r.display().fxBar, { 40.0f, 0.0f });
    EXPECT_EQ (s.sliceNever[2].load() | s.sliceAlways[2].load(), 0);
    EXPECT_EQ (r.rig.linesSince (lines).size(), 0);
    // Icon 7 covers 30 + 21 * 7 = 177 up to, but not including, 198.
    EXPECT_EQ (FxBar::slotAt ({ 197, 12 }), 7);
    EXPECT_EQ (FxBar::slotAt ({ 198, 12 }), -1);
    EXPECT_EQ (FxBar::slotAt ({ 221, 12 }), -1);
}

TEST_F (SliceFx, NeverVolumeClearsADroppedStep)
{
    auto& s = r.shuffler();
    // A dropped step counts as the volume effect, so the bar marks volume as on although no level
    // is set.
    s.stepFx[2] = StepFx::dropped | StepFx::withPan (0, 3);
    EXPECT_EQ (FxBar::onNowMask (r.processor(), 2), FxMask::volume | FxMask::pan);
    clickSlot (5);   // Auto > Always
    clickSlot (5);   // Always > Never
    // The whole word is 0 in the end: the drop is gone, and the step sounds again.
    EXPECT_EQ (s.stepFx[2].load(), 0);
}

TEST (LoopDisplayGestures, ANewFileResetsTheViewAndClosesTheBarANewRegionKeepsThem)
{
    DisplayRig r;
    auto& d = r.display();
    r.paint();   // the first paint meets the loop
    d.viewStart = 0.25;
    d.viewWidth = 0.5;
    // A new region gives a new loop object too, but the zoom belongs to the file, so the next
    // paint must leave it alone.
    r.processor().setRegion (2 * beat, 6 * beat);   // the same whole file
    r.paint();
    EXPECT_DOUBLE_EQ (d.viewWidth, 0.5);
    EXPECT_DOUBLE_EQ (d.viewStart, 0.25);

    r.click ({ d.beatX (1.5), topY });
    ASSERT_EQ (d.fxSlice, 1);
    // This is another file, which the next paint has to recognise and answer by going back to the
    // full view.
    r.processor().setLoop (DisplayLoop::make (4), {});
    r.paint();
    EXPECT_DOUBLE_EQ (d.viewWidth, 1.0);
    EXPECT_DOUBLE_EQ (d.viewStart, 0.0);
    EXPECT_TRUE (d.fxBar.isVisible()) << "not hidden from inside the paint";
    // The paint only posts the closing of the bar as a message, because changing a child's
    // visibility while painting would ask for another repaint from inside it. The message has to
    // be run before the result can be seen.
    MessageLoop::runPending();
    EXPECT_FALSE (d.fxBar.isVisible());
    EXPECT_EQ (d.fxSlice, -1);
}

TEST (LoopDisplayGestures, WithoutALoopNothingAnswers)
{
    // The full rig is used directly because DisplayRig puts a loop in place. Each query must then
    // give its neutral answer: 0, -1 or an empty area.
    FullEditorRig rig;
    rig.processor.advanced = true;
    rig.open();
    auto& d = rig.editor->display;
    EXPECT_TRUE (d.lengthArea().isEmpty());
    EXPECT_EQ (d.slotAtX (300.0f), -1);
    EXPECT_EQ (d.beatX (2.0), 0.0f);
    EXPECT_EQ (d.sampleAtX (300.0f), 0.0);
    EXPECT_EQ (d.snapSample (300.0f, false), 0);
    EXPECT_EQ (d.handleAt ({ 24.0f, 50.0f }), 0);
    EXPECT_TRUE (d.pitchPill (0).isEmpty());
    const int lines = rig.logLines().size();
    // A sweep, a click on the steps and a click on a slice top, at places that would each do
    // something if there were a loop.
    SyntheticMouse::drag (d, { 100.0f, 100.0f }, { { 400.0f, 100.0f } });
    SyntheticMouse::click (d, { 200.0f, 200.0f });
    SyntheticMouse::click (d, { 200.0f, 80.0f });
    EXPECT_EQ (d.dragMode, 0);
    EXPECT_FALSE (d.fxBar.isVisible());
    EXPECT_EQ (rig.linesSince (lines).size(), 0);
}

TEST_F (SliceFx, AlwaysForcesTheEffectAtTheStrengthChaosGivesNeverBelowAHalf)
{
    struct Row { float chaos; double strength; };
    // CHAOS at 0 still forces the effect at half strength, and at 100 it gives full strength.
    const Row rows[] { { 0.0f, 0.5 }, { 100.0f, 1.0 } };
    constexpr juce::int64 seed = 4242;
    for (const auto& row : rows)
    {
        r.plainPattern();
        // Step 6 plays slice 2 as well, so the click has two words to roll and the order of the
        // draws matters.
        r.shuffler().pattern[0][6] = 2;
        // Both masks are cleared, so that the click below goes from Auto to Always in the second
        // round too.
        r.shuffler().sliceAlways[2] = 0;
        r.shuffler().sliceNever[2] = 0;
        r.processor().setPlain ("chaos", row.chaos);

        // The fixed seed is set for this one click only and put back to 0 after it, so that it
        // does not leak into other tests.
        QuillmoxProcessor::sliceFxSeedForTests = seed;
        clickSlot (3);   // Filter: Auto > Always
        QuillmoxProcessor::sliceFxSeedForTests = 0;

        // The same draws, in step order, give the same words.
        juce::Random random (seed);
        const std::function<double()> draw = [&random] { return (double) random.nextFloat(); };
        // An effect switched off for the whole loop would not be forced, so the expected mask is
        // limited in the same way.
        const int forced = FxMask::filter & FxBar::activeMask (r.processor());
        // Step 2 has to be worked out before step 6: both take their numbers from the same
        // sequence, and swapping them would give other words.
        const int two = Shuffler::withFx (0, forced, row.strength, false, false, draw);
        const int six = Shuffler::withFx (0, forced, row.strength, false, false, draw);
        EXPECT_EQ (r.shuffler().stepFx[2].load(), two & StepFx::allBits) << "chaos " << row.chaos;
        EXPECT_EQ (r.shuffler().stepFx[6].load(), six & StepFx::allBits) << "chaos " << row.chaos;
        // Makes sure that a filter was really chosen, so the comparison above is not between two
        // empty words.
        EXPECT_NE (StepFx::filterTypeOf (r.shuffler().stepFx[2].load()), 0);
    }
}

TEST_F (SliceFx, TooltipsNameEachIconsStateAndWhatAClickDoes)
{
    auto& bar = r.display().fxBar;
    const auto slot = [] (int i) { return juce::Point<int> (30 + 21 * i + 10, 12); };
    r.processor().setPlain ("reverb", 0.0f);
    // Sets up one icon for each kind of text: pan is on by roll, stutter is forced, delay is
    // forbidden, reverb is off for the loop, and pitch is on Auto without being on.
    r.shuffler().stepFx[2] = StepFx::withPan (0, -2);
    r.shuffler().sliceAlways[2] = FxMask::stutter;
    r.shuffler().sliceNever[2] = FxMask::delay;
    struct Row { juce::Point<int> at; const char* tip; };
    const Row rows[] {
        { slot (0), "Pitch: Auto, CHAOS decides (not on now) - click: Always" },
        { slot (2), "Pan: Auto, CHAOS decides (on in this slice now) - click: Always" },
        { slot (4), "Stutter: Always in this slice (click: Never)" },
        { slot (6), "Delay: Never in this slice (click: Auto)" },
        { slot (7), "Reverb: off for the whole loop (the icons left of CHAOS)" },
        { { 205, 12 }, "This slice's CHAOS effects. Click an icon: Auto (CHAOS decides) > Always > Never" },
        { { 12, 12 }, "This slice's CHAOS effects. Click an icon: Auto (CHAOS decides) > Always > Never" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (bar.tooltipAt (row.at), row.tip);

    // The bar follows rolls while it is open: its timer repaints on a change of the marks.
    bar.timerCallback();
    const int seen = bar.lastOnMask;
    EXPECT_EQ (seen, FxMask::pan);
    r.shuffler().stepFx[2] = StepFx::reverse;
    bar.timerCallback();
    EXPECT_EQ (bar.lastOnMask, FxMask::reverse);
    EXPECT_TRUE (bar.isTimerRunning());
    r.click ({ 300.0f, 140.0f });
    // Closing the bar has to stop its timer as well, or it would go on polling a slice that is no
    // longer chosen.
    EXPECT_FALSE (bar.isTimerRunning());
}

TEST (LoopDisplayGestures, ANewCuttingWithoutTheOpenSliceClosesTheBar)
{
    DisplayRig r (true, 16, 2);   // 32 half-beat slices
    auto& d = r.display();
    r.paint();
    // With two slices per beat, beat 10.25 lies in slice 20.
    r.click ({ d.beatX (10.25), topY });
    ASSERT_EQ (d.fxSlice, 20);
    d.viewWidth = 0.5;

    r.processor().setPlain ("cut", 3.0f);
    // Setting the parameter alone cuts nothing here, so the slices are rebuilt by hand. Sixteen
    // are left, numbered 0 to 15, and slice 20 is gone.
    r.processor().rebuildSlices ({});
    ASSERT_EQ (r.slices()->size(), 16);
    r.paint();
    MessageLoop::runPending();
    EXPECT_FALSE (d.fxBar.isVisible());
    EXPECT_EQ (d.fxSlice, -1);
    EXPECT_DOUBLE_EQ (d.viewWidth, 0.5) << "the same file keeps its view";

    // A cutting that keeps the slice keeps the bar.
    r.click ({ d.beatX (3.5) , topY });
    ASSERT_EQ (d.fxSlice, 3);
    r.processor().setPlain ("cut", 2.0f);
    r.processor().rebuildSlices ({});
    r.paint();
    MessageLoop::runPending();
    EXPECT_TRUE (d.fxBar.isVisible());
}

TEST (LoopDisplayGestures, TheCursorTellsWhatAPressWouldDo)
{
    using C = juce::MouseCursor::StandardCursorType;
    DisplayRig r;
    auto& d = r.display();
    const auto pill = d.pitchPill (1);
    struct Row { juce::Point<float> at; juce::ModifierKeys mods; C cursor; const char* what; };
    // The rows follow the zones from the steps up to the top row. Ctrl is tried without zoom
    // first: there is nothing to pan then, so the cursor stays that of a sweep.
    const Row rows[] {
        { { r.sliceCentre (1), stepY }, {}, C::PointingHandCursor, "steps" },
        { d.lengthArea().getCentre(), {}, C::PointingHandCursor, "length text" },
        { { r.sliceCentre (1), topY }, {}, C::PointingHandCursor, "slice top" },
        { { r.sliceCentre (1), 130.0f }, {}, C::IBeamCursor, "waveform" },
        { { r.sliceCentre (1), 130.0f }, DisplayRig::command, C::IBeamCursor, "Ctrl, not zoomed" },
        { { 30.0f, flagY }, {}, C::LeftRightResizeCursor, "start handle" },
        { { pill.getX() + 3.0f, pill.getCentreY() }, {}, C::PointingHandCursor, "pill end" },
        { pill.getCentre(), {}, C::NormalCursor, "pill middle" },
        { { 300.0f, 20.0f }, {}, C::NormalCursor, "top row" },
    };
    for (const auto& row : rows)
    {
        r.hover (row.at, row.mods);
        EXPECT_EQ (d.getMouseCursor(), juce::MouseCursor (row.cursor)) << row.what;
    }

    // Only with part of the file in view does Ctrl promise a pan.
    d.viewWidth = 0.5;
    r.hover ({ r.sliceCentre (1), 130.0f }, DisplayRig::command);
    EXPECT_EQ (d.getMouseCursor(), juce::MouseCursor (C::DraggingHandCursor)) << "Ctrl while zoomed";
    d.viewWidth = 1.0;
    // With the region covering the whole file there is nothing to move; cut down to beats 2 to 6,
    // the bar between its handles can be dragged.
    r.processor().setRegion (2 * beat, 6 * beat);
    r.hover ({ 300.0f, flagY });
    EXPECT_EQ (d.getMouseCursor(), juce::MouseCursor (C::DraggingHandCursor)) << "region bar";

    // Leaving the display drops the hover.
    r.hover ({ 300.0f, 100.0f });
    EXPECT_GE (d.hoverSlice, 0);
    // The exit is sent with a position still inside the display, so it is the event itself that
    // must clear the hover.
    d.mouseExit (SyntheticMouse::event (d, r.at ({ 300.0f, 300.0f })));
    EXPECT_EQ (d.hoverSlice, -1);
}
