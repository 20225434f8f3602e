// The LITE controls: the CUT switch's segments, THRU's clicks and bar progress, MIX's
// knob and typed value, the drag-out box (threshold, one render per press, the bone it
// names, what it drags) and the name button.
#include "LiteRig.h"
#include "editor/PluginEditor.h"
#include "harness/SyntheticMouse.h"
#include "lite/CutSwitch.h"
#include "lite/DragWav.h"
#include "lite/NameButton.h"
#include "lite/Original.h"
#include "lite/Stage.h"
#include "look/SpacedTextProbe.h"
#include "look/ThemeSetting.h"
#include "platform/ExternalDrag.h"

namespace
{
    class LiteControls : public LiteRig
    {
    protected:
        // The parameter's current value in its own units, such as 2 for the CUT switch or 40 for
        // MIX, not scaled to 0..1.
        float raw (const char* id) const { return proc->raw (id)->load(); }

        // Only the end of a line is compared, so whatever a log line starts with does not matter.
        // Counting instead of just searching also catches a move logged twice.
        int linesEndingWith (const juce::String& text) const
        {
            int n = 0;
            for (const auto& line : logLines())
                n += line.endsWith (text) ? 1 : 0;
            return n;
        }

        // A component's own painting at a scale, on a transparent image.
        template <typename Draw>
        static juce::Image painted (juce::Component& c, Draw&& draw, float scale = 1.0f)
        {
            // The image starts out cleared, so an alpha of 0 means that nothing was painted there.
            // The software type keeps its pixels in memory, where the tests read them one by one.
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                               juce::roundToInt ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            // The scale is part of the drawing, so shapes and text are rendered at the larger size
            // rather than enlarged afterwards.
            g.addTransform (juce::AffineTransform::scale (scale));
            draw (g);
            return image;
        }
    };

    // The sum of the differences in red, green, blue and alpha, from 0 for equal colours to 1020.
    // Tests use it where blending or smooth edges rule out an exact match.
    int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
             + std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
    }

    // Takes the drag out of the window in place of the desktop.
    struct DragRecorder
    {
        struct Call { juce::StringArray files; bool canMove; juce::Component* source; };

        // The function stored here points at this object, so a recorder must stay where it was
        // made. The destructor takes the function out again before calls goes away.
        DragRecorder()
        {
            ExternalDrag::performForTests = [this] (const juce::StringArray& files, bool canMove, juce::Component* source)
            {
                calls.push_back ({ files, canMove, source });
                // Reports the drag as started.
                return true;
            };
        }
        ~DragRecorder() { ExternalDrag::performForTests = nullptr; }

        std::vector<Call> calls;
    };

    // A single-click event at p for a press that began at from. It counts as moved as soon as the
    // two differ, so the press itself is made by passing the same point twice.
    juce::MouseEvent at (juce::Component& c, juce::Point<float> p, juce::Point<float> from)
    {
        return SyntheticMouse::event (c, { p, from, {}, 1, p != from });
    }
}

TEST_F (LiteControls, CutIsSetBySegmentWhereTheReleaseIs)
{
    auto& e = open();
    auto& cut = *e.cutSwitch;
    EXPECT_FLOAT_EQ (cut.segmentWidth(), 38.0f);

    struct Case { const char* what; juce::Point<float> press, release; float cut; };
    // The segments start at x 36 and are 38 wide, so the four of them end at 188, and the caption
    // lies to the left. A release at 74 gives (74 - 36) / 38 = 1, and one at 160 gives 3.26, so
    // segment 3. 187 is still inside, 188 is not. A result of 2 means the switch was left alone,
    // because each row starts from 2.
    const Case cases[] = {
        { "the first segment's left edge", { 36, 12 }, { 36, 12 }, 0 },
        { "the last segment's right end", { 187, 12 }, { 187, 12 }, 3 },
        { "the caption", { 20, 12 }, { 20, 12 }, 2 },
        { "between segments 0 and 1", { 74, 12 }, { 74, 12 }, 1 },
        { "just left of that", { 73.6f, 12 }, { 73.6f, 12 }, 1 }, // the integer position rounds up
        { "pressed on 1, released on 3", { 80, 12 }, { 160, 12 }, 3 },
        { "pressed on 3, released on the caption", { 160, 12 }, { 10, 12 }, 2 },
        { "released below", { 100, 12 }, { 100, 24 }, 2 },
        { "released above", { 100, 12 }, { 100, -1 }, 2 },
        { "released right of it", { 100, 12 }, { 188, 12 }, 2 },
    };
    for (const auto& c : cases)
    {
        // Without this a release that should be ignored would find the value of the row before.
        proc->setPlain ("cut", 2.0f);
        SyntheticMouse::drag (cut, c.press, { c.release });
        EXPECT_FLOAT_EQ (raw ("cut"), c.cut) << c.what;
    }
}

TEST_F (LiteControls, CutShowsItsSegmentsWithTheChosenOneFilled)
{
    auto& e = open();
    proc->setPlain ("cut", 1.0f);
    // The probe has to exist before the painting whose text it is to record.
    SpacedTextProbe probe;
    const auto image = painted (*e.cutSwitch, [&] (juce::Graphics& g) { e.cutSwitch->paint (g); });
    const auto& t = Theme::light();

    EXPECT_EQ (probe.texts(), juce::StringArray ({ "CUT", "HITS", "1/16", "1/8", "1/4" }));
    // The chosen segment in demi-bold on its ink fill, the others medium.
    for (const char* s : { "HITS", "1/16", "1/8", "1/4" })
    {
        const auto* d = probe.find (s);
        ASSERT_NE (d, nullptr);
        // Comparing typeface pointers tells the two weights apart. Only "1/16" is asked for in
        // bold, since CUT is set to 1, the second segment.
        EXPECT_EQ (d->font.getTypefacePtr(), QuillmoxEditor::font (10, juce::String (s) == "1/16").getTypefacePtr()) << s;
        EXPECT_FLOAT_EQ (d->tracking, 0.6f);
    }
    // x is 36 + 38 + 6 = 80, six pixels into the second segment, and y 4 is high enough to miss
    // the letters.
    EXPECT_EQ (image.getPixelAt (36 + 38 + 6, 4), t.ink);      // segment 1's fill, above its text
    EXPECT_EQ (image.getPixelAt (36 + 2 * 38 + 6, 4).getAlpha(), 0); // segment 2: nothing
}

TEST_F (LiteControls, ThruStartsARecordingAndASecondClickFinishesIt)
{
    // Starts from the off state, so that the first full click turns THRU on.
    proc->liteThru = false;
    auto& e = open();
    // The press is on the button and the release at y 30 is below it, so it does not count as a
    // click.
    SyntheticMouse::drag (*e.thruButton, { 50, 12 }, { { 50, 30 } }); // released outside
    EXPECT_FALSE (proc->liteThru.load());

    SyntheticMouse::click (*e.thruButton, { 50, 12 });
    EXPECT_TRUE (proc->liteThru.load());
    EXPECT_EQ (linesEndingWith ("Move: THRU on: the track, recording from the next bar line"), 1);

    // Clicked again before its first bar line: the recording stops, nothing taken.
    SyntheticMouse::click (*e.thruButton, { 50, 12 });
    EXPECT_FALSE (proc->liteThru.load());
    EXPECT_EQ (linesEndingWith ("Move: THRU off (the dice)"), 1);
}

TEST_F (LiteControls, ThruShowsHowFarTheBarBeingRecordedHasGone)
{
    auto& e = open();
    auto& thru = *e.thruButton;
    struct Case { const char* what; double start, clock, barBeats; double progress; };
    // Progress is the fractional part of (clock - start) / barBeats: 6 beats of 4 make 1.5 bars,
    // so 0.5, and 4.5 beats of 3 make 1.5 as well. A negative start or one still ahead gives 0. A
    // bar length of 0 is taken as 4 beats, so one beat in is 0.25 and nothing is divided by zero.
    const Case cases[] = {
        { "no start yet", -1, 1002, 4, 0 },
        { "the start line ahead", 1004, 1002, 4, 0 },
        { "on the start line", 1000, 1000, 4, 0 },
        { "a quarter in", 1000, 1001, 4, 0.25 },
        { "again in the next bar", 1000, 1006, 4, 0.5 },
        { "in 3/4", 1000, 1004.5, 3, 0.5 },
        { "a bar length never published", 1000, 1001, 0, 0.25 },
    };
    for (const auto& c : cases)
    {
        proc->recStartBeat = c.start;
        proc->beatClock = c.clock;
        proc->beatsPerBar = c.barBeats;
        EXPECT_DOUBLE_EQ (thru.barProgress(), c.progress) << c.what;
    }
    // The clock is a quarter into the bar here, so only the switch being off can bring the
    // progress to 0.
    proc->liteThru = false;
    proc->recStartBeat = 1000.0;
    proc->beatClock = 1001.0;
    EXPECT_EQ (thru.barProgress(), 0.0) << "not recording";

    // Half a bar: the pill's left half shaded, its right half plain accent, a white edge
    // between. Painted four times over, so a probe sees a design pixel's inside.
    const auto& t = Theme::light();
    constexpr float scale = 4.0f;
    auto px = [] (const juce::Image& image, float x, float y)
    {
        // Design pixel x covers image columns 4x to 4x + 3. Adding 1 picks a column inside it,
        // away from blended edges.
        return image.getPixelAt ((int) (x * scale) + 1, (int) (y * scale) + 1);
    };
    proc->liteThru = true;
    proc->beatsPerBar = 4.0;
    // Two of four beats since the start at 1000, so progress is 0.5.
    proc->beatClock = 1002.0;
    auto draw = [&] (bool hovered) { return painted (thru, [&] (juce::Graphics& g) { thru.draw (g, hovered); }, scale); };
    const auto half = draw (false);
    // The shade is ink at an alpha of 0x47, about 28 %, laid over the accent. The small tolerance
    // allows for rounding in the blend.
    EXPECT_LE (distance (px (half, 44, 4), t.accent.overlaidWith (t.ink.withAlpha ((juce::uint8) 0x47))), 6);
    EXPECT_EQ (px (half, 66, 4), t.accent);
    // The white edge is two design pixels wide, so both columns are checked.
    EXPECT_EQ (px (half, 58, 3), juce::Colours::white);
    EXPECT_EQ (px (half, 59, 3), juce::Colours::white);
    EXPECT_EQ (px (half, 10, 12), t.accent); // the arrow

    // The start is now one beat past the clock. Neither shade nor edge may show, and the pill is
    // plain accent although THRU is on.
    proc->recStartBeat = 1003.0; // ahead: no progress
    const auto none = draw (false);
    EXPECT_EQ (px (none, 44, 4), t.accent);
    EXPECT_EQ (px (none, 58, 3), t.accent);

    // Off: an outline only, filled on hover; the arrow in soft ink.
    proc->liteThru = false;
    const auto off = draw (false);
    const auto hover = draw (true);
    EXPECT_EQ (px (off, 44, 4).getAlpha(), 0);
    EXPECT_EQ (px (hover, 44, 4), t.panel);
    EXPECT_EQ (px (off, 10, 12), t.inkSoft);
}

TEST_F (LiteControls, TypedMixValuesAreParsedAndClamped)
{
    auto& e = open();
    // The default of MIX, shown before anything is typed.
    EXPECT_EQ (e.mixBox.getText(), "40%");
    EXPECT_FLOAT_EQ (e.mixBox.getFont().getHeightInPoints(), 18.0f);

    struct Case { const char* typed; float mix; const char* shown; };
    // The rows build on each other: "abc" expects 55 only because the row before set it, so they
    // cannot be put in another order.
    const Case cases[] = {
        { "55", 55, "55%" },
        { "abc", 55, "55%" },   // unreadable: the value stays and is shown again
        { "150", 100, "100%" }, // clamped
        { " 12,5 % ", 12.5f, "12%" }, // a decimal comma; shown rounded half to even
        { "-3", 0, "0%" },
    };
    for (const auto& c : cases)
    {
        e.mixBox.showEditor();
        // A label has a text editor only while it is being edited, so this must come after
        // showEditor.
        auto* field = e.mixBox.getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText (c.typed);
        // False means the typed text is kept and taken as the new value; true would throw it away.
        e.mixBox.hideEditor (false);
        EXPECT_FLOAT_EQ (raw ("mix"), c.mix) << c.typed;
        EXPECT_EQ (e.mixBox.getText(), c.shown) << c.typed;
        // Box, knob and parameter have to agree, whichever of them the change came from.
        EXPECT_FLOAT_EQ ((float) e.mixKnob.getValue(), c.mix) << c.typed;
    }

    // The host moves MIX: the box follows, but not while it is being typed into.
    proc->setPlain ("mix", 70.0f);
    EXPECT_EQ (e.mixBox.getText(), "70%");
    e.mixBox.showEditor();
    proc->setPlain ("mix", 80.0f);
    // While the box is open, getText still gives the label's own text and not what is in the
    // editor, so this shows that the label was not overwritten.
    EXPECT_EQ (e.mixBox.getText(), "70%");
    // Closes the editor without applying its text, so the 80 set by the host is not replaced.
    e.mixBox.hideEditor (true);
}

TEST_F (LiteControls, ADoubleClickOrAnAltClickOnTheKnobSetsForty)
{
    auto& e = open();
    for (const bool alt : { false, true })
    {
        // Starts well away from 40, so a gesture that does nothing cannot pass.
        proc->setPlain ("mix", 85.0f);
        ASSERT_FLOAT_EQ ((float) e.mixKnob.getValue(), 85.0f);
        const juce::Point<float> p (38, 38);
        if (alt)
            SyntheticMouse::click (e.mixKnob, p, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
        else
            e.mixKnob.mouseDoubleClick (SyntheticMouse::event (e.mixKnob, { p, p, {}, 2, false }));
        EXPECT_FLOAT_EQ (raw ("mix"), 40.0f) << (alt ? "alt-click" : "double-click");
        EXPECT_EQ (e.mixBox.getText(), "40%");
    }
    EXPECT_EQ (e.mixKnob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The slider has no text box of its own, since mixBox shows the value.
    EXPECT_EQ (e.mixKnob.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST_F (LiteControls, TheKnobDrawsItsValueArcOnlyAboveTheMinimum)
{
    auto& e = open();
    const auto& t = Theme::light();
    auto& knob = e.mixKnob;
    // A point on the arc's path a quarter of the way round (straight left of the centre),
    // and the body's middle.
    // Painted four times over, so a probe sees a design point's inside.
    const float s = 76.0f / 100.0f;
    // The image is four times the size of the knob, so a point in the knob's coordinates is
    // multiplied by 4 to find its pixel.
    auto px = [] (const juce::Image& image, juce::Point<float> p) { return image.getPixelAt ((int) (p.x * 4), (int) (p.y * 4)); };
    // The knob is 76 wide and drawn from a design of 100 units, hence the factor s. The arc's
    // radius of 46.9 units becomes about 35.6, which puts this point near x 2.4. Straight left is
    // 1.5 pi from twelve o'clock. A sweep that starts at 1.25 pi and spans 1.5 pi gets there at
    // about 17 %, so a value of 60 % covers it.
    const juce::Point<float> onArc (38.0f - 46.9f * s, 38.0f);

    proc->setPlain ("mix", 0.0f);
    const auto none = paintOf (knob, 4.0f);
    // At the minimum the arc is left out and nothing else is painted in its place, so the pixel
    // stays transparent.
    EXPECT_EQ (px (none, onArc).getAlpha(), 0);
    EXPECT_EQ (px (none, { 50, 50 }), t.knob);

    proc->setPlain ("mix", 60.0f);
    const auto some = paintOf (knob, 4.0f);
    EXPECT_EQ (px (some, onArc), t.ink);
    // The pointer at 60 %: 1.25 pi + 0.6 * 1.5 pi from twelve o'clock, clockwise.
    const float angle = juce::MathConstants<float>::pi * (1.25f + 0.6f * 1.5f);
    // 1.25 pi + 0.9 pi is 2.15 pi, one full turn and 27 degrees, so the pointer leans a little to
    // the right of twelve. The probe sits 25 design units out from the centre, near 46.6, 21.1.
    EXPECT_EQ (px (some, { 38.0f + 25.0f * s * std::sin (angle), 38.0f - 25.0f * s * std::cos (angle) }), t.ink);
}

TEST_F (LiteControls, DragWavRendersOncePerPressAfterFivePixelsAndDragsTheOneFile)
{
    loadLoop();
    auto& e = open();
    auto& box = *e.dragWav;
    DragRecorder drags;
    const juce::Point<float> from (50, 12);

    // The distance counts from the press and not from the last event, so small moves add up only
    // if they lead away from it. From 50, 12 the point 53, 15 is 4.24 away, and 53, 16 is exactly
    // 5, which is enough.
    box.mouseDown (at (box, from, from));
    box.mouseDrag (at (box, { 54, 12 }, from));  // 4 pixels
    box.mouseDrag (at (box, { 53, 15 }, from));  // 4.24: 4
    EXPECT_TRUE (drags.calls.empty());
    EXPECT_FALSE (box.armed);
    // Below the threshold there is no log line either, so a plain click on the box leaves no
    // trace.
    EXPECT_EQ (linesEndingWith ("Move: DRAG WAV: bone 1"), 0);

    box.mouseDrag (at (box, { 53, 16 }, from));  // 5
    ASSERT_EQ (drags.calls.size(), 1u);
    EXPECT_EQ (drags.calls[0].files.size(), 1);
    EXPECT_TRUE (juce::File (drags.calls[0].files[0]).existsAsFile());
    EXPECT_TRUE (juce::File (drags.calls[0].files[0]).isAChildOf (QuillmoxProcessor::renderFolder()));
    // The target may only copy the file, so the render stays in its folder.
    EXPECT_FALSE (drags.calls[0].canMove);
    EXPECT_EQ (drags.calls[0].source, &box);
    EXPECT_EQ (linesEndingWith ("Move: DRAG WAV: bone 1"), 1);

    // On within the same press: nothing more.
    box.mouseDrag (at (box, { 90, 20 }, from));
    box.mouseDrag (at (box, { 120, 40 }, from));
    EXPECT_EQ (drags.calls.size(), 1u);
    // Ends the press. Until then the box takes further movement as part of the drag it has already
    // made.
    box.mouseUp (at (box, { 120, 40 }, from));

    // A new press renders again, naming the bone now playing.
    SyntheticMouse::click (*e.stage, { 220, 100 });
    proc->timerCallback(); // files the roll as bone 2
    box.mouseDown (at (box, from, from));
    // This drag goes left, which counts as much as one to the right.
    box.mouseDrag (at (box, { 40, 12 }, from));
    EXPECT_EQ (drags.calls.size(), 2u);
    EXPECT_EQ (linesEndingWith ("Move: DRAG WAV: bone 2"), 1);
    // The second render gets a file of its own, so the one dragged out first is not overwritten.
    EXPECT_NE (drags.calls[1].files[0], drags.calls[0].files[0]);
}

TEST_F (LiteControls, DragWavNamesNoBoneForAPatternThatIsInNoPileEntry)
{
    loadLoop();
    auto& e = open();
    auto& box = *e.dragWav;
    DragRecorder drags;
    EXPECT_EQ (box.currentBone(), 1);

    // An edit the pile does not hold.
    const int steps = proc->shuffler.steps.load();
    // With a single step the edit below would give the same value back and change nothing.
    ASSERT_GT (steps, 1);
    // One step further, wrapped by the remainder so that it stays in 0..steps - 1: with 16 steps,
    // 15 becomes 0. The result always differs from the old value.
    proc->shuffler.pattern[0][0] = (proc->shuffler.pattern[0][0].load() + 1) % steps;
    // 0 stands for no match, as the bones in the pile count from 1.
    EXPECT_EQ (box.currentBone(), 0);
    SyntheticMouse::drag (box, { 50, 12 }, { { 60, 12 } });
    // A pattern without a bone number is still rendered and dragged; only the number in the log
    // line is 0.
    EXPECT_EQ (drags.calls.size(), 1u);
    EXPECT_EQ (linesEndingWith ("Move: DRAG WAV: bone 0"), 1);
}

TEST_F (LiteControls, DragWavWithoutALoopStartsNothingUntilOneIsLoaded)
{
    proc->liteThru = false;
    auto& e = open();
    auto& box = *e.dragWav;
    DragRecorder drags;
    const juce::Point<float> from (50, 12);
    box.mouseDown (at (box, from, from));
    // 20 pixels is well past the threshold, so only the missing loop can hold the drag back.
    box.mouseDrag (at (box, { 70, 12 }, from));
    EXPECT_TRUE (drags.calls.empty());
    EXPECT_FALSE (box.armed);
    EXPECT_EQ (linesEndingWith ("DRAG WAV: bone 0"), 0);

    // The same press drags once a loop is there.
    loadLoop();
    // The attempt without a loop did not use up the press. This differs from a render that fails,
    // after which the same press does not try again.
    box.mouseDrag (at (box, { 80, 12 }, from));
    EXPECT_EQ (drags.calls.size(), 1u);
}

TEST_F (LiteControls, AFailedRenderDragsNothingAndIsNotTriedAgainInThePress)
{
    loadLoop();
    auto& e = open();
    auto& box = *e.dragWav;
    DragRecorder drags;
    // A file where the renders folder should be: nothing can be written.
    const auto folder = QuillmoxProcessor::renderFolder();
    // The order matters: the folder has to go before a file can take its name, and the parent has
    // to exist for that file to be written.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    const juce::Point<float> from (50, 12);
    box.mouseDown (at (box, from, from));
    box.mouseDrag (at (box, { 60, 12 }, from));
    box.mouseDrag (at (box, { 70, 12 }, from));
    EXPECT_TRUE (drags.calls.empty());
    // The line appears although the render failed, and only once after two moves, which shows that
    // the second move made no new attempt.
    EXPECT_EQ (linesEndingWith ("Move: DRAG WAV: bone 1"), 1);
    // Removes the blocking file, so that renders after this test can create their folder again.
    folder.deleteFile();
}

TEST_F (LiteControls, DragWavShowsWhetherThereIsAnythingToDrag)
{
    proc->liteThru = false;
    auto& e = open();
    auto& box = *e.dragWav;
    const auto& t = Theme::light();
    // The text's colour: its most opaque pixel, away from the outline.
    auto darkest = [] (const juce::Image& image)
    {
        juce::Colour d = juce::Colours::transparentBlack;
        for (int y = 6; y < image.getHeight() - 6; ++y)
            for (int x = 20; x < image.getWidth() - 20; ++x)
                if (image.getPixelAt (x, y).getAlpha() > d.getAlpha())
                    d = image.getPixelAt (x, y);
        return d;
    };

    SpacedTextProbe probe;
    const auto empty = painted (box, [&] (juce::Graphics& g) { box.draw (g, true); }, 2.0f);
    // At twice the size this is the design point 4, 12, inside the left edge and clear of the
    // text.
    EXPECT_EQ (empty.getPixelAt (8, 24).getAlpha(), 0) << "no hover fill without a loop";
    // Without a loop the text is soft ink at about half opacity. The tolerance is wider here
    // because thin strokes may never reach full coverage.
    EXPECT_LE (distance (darkest (empty), t.inkSoft.withAlpha ((juce::uint8) 0x80)), 24) << darkest (empty).toString();
    EXPECT_EQ (probe.texts(), juce::StringArray (juce::String::fromUTF8 ("\xe2\xa4\x93 DRAG WAV")));

    loadLoop();
    const auto hovered = painted (box, [&] (juce::Graphics& g) { box.draw (g, true); }, 2.0f);
    const auto plain = painted (box, [&] (juce::Graphics& g) { box.draw (g, false); }, 2.0f);
    // The same hover flag now fills the box, so the loop alone made the difference.
    EXPECT_EQ (hovered.getPixelAt (8, 24), t.panel);
    EXPECT_EQ (plain.getPixelAt (8, 24).getAlpha(), 0);
    EXPECT_LE (distance (darkest (plain), t.ink), 24) << darkest (plain).toString();
}

TEST_F (LiteControls, TheNameButtonSetsTitleBadgeAndCreditInARow)
{
    auto& e = open();
    auto& name = *e.nameButton;
    SpacedTextProbe probe;
    const auto plain = painted (name, [&] (juce::Graphics& g) { name.draw (g, false); });
    EXPECT_EQ (probe.texts(), juce::StringArray ({ "QUILLMOX", "LITE", "by pelderwin" }));

    const auto* title = probe.find ("QUILLMOX");
    const auto* badge = probe.find ("LITE");
    const auto* credit = probe.find ("by pelderwin");
    ASSERT_TRUE (title != nullptr && badge != nullptr && credit != nullptr);
    const float w = QuillmoxEditor::spacedWidth (title->font, "QUILLMOX", 4.5f);
    // The badge is as wide as its text plus 6 on each side. Its box starts at w + 13, which puts
    // the text at w + 19, and the credit follows 7 after the box.
    const float badgeWidth = QuillmoxEditor::spacedWidth (badge->font, "LITE", 1.9f) + 12.0f;
    EXPECT_FLOAT_EQ (title->x, 6.0f);
    // The baseline is set so that the space from ascent to descent is centred on y 14. A font with
    // other metrics moves the baseline but keeps the title in the middle.
    EXPECT_FLOAT_EQ (title->y, 14.0f + (title->font.getAscent() - title->font.getDescent()) / 2.0f);
    EXPECT_FLOAT_EQ (badge->x, w + 19.0f);
    EXPECT_FLOAT_EQ (credit->x, w + 13.0f + badgeWidth + 7.0f);
    EXPECT_FLOAT_EQ (credit->y, title->y);

    // Hovered: the title is underlined 3 pixels under its baseline.
    const float baseline = title->y; // the probe's records move as it records more
    const auto hovered = painted (name, [&] (juce::Graphics& g) { name.draw (g, true); }, 4.0f);
    const auto still = painted (name, [&] (juce::Graphics& g) { name.draw (g, false); }, 4.0f);
    // The row of the underline in the enlarged image, with 2 added to land inside the line and not
    // on its edge. Column 80 is design x 20, under the title, which starts at 6.
    const int underline = (int) std::floor ((baseline + 3.0f) * 4.0f) + 2;
    EXPECT_EQ (hovered.getPixelAt (80, underline), Theme::light().ink);
    EXPECT_EQ (still.getPixelAt (80, underline).getAlpha(), 0);
    EXPECT_TRUE (plain.isValid());
}

TEST_F (LiteControls, TheValueBoxTakesTheThemeItIsColouredFor)
{
    // Set before the editor opens, so the box has to get the dark colours while it is being built.
    ThemeSetting::setDark (true);
    auto& e = open();
    EXPECT_EQ (e.mixBox.findColour (juce::Label::textColourId), Theme::dark().ink);
    // The box uses the same look object as the editor's knobLook, compared by address. The editor
    // owns that object.
    EXPECT_EQ (&e.mixBox.getLookAndFeel(), (juce::LookAndFeel*) e.knobLook.get());
    ThemeSetting::setDark (false);
    // Applies the colours of the current theme to the value box, so it has to run after the theme
    // has changed.
    e.colourValues();
    EXPECT_EQ (e.mixBox.findColour (juce::Label::textColourId), Theme::light().ink);
}
