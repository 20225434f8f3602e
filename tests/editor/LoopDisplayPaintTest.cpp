// What the loop display paints: waveform bars by region, skip, play and pitch, the
// handles, the step boxes by state, the texts, and pictures of it for people to see.
#include "dice/FxMask.h"
#include "dice/StepFx.h"
#include "harness/Artifacts.h"
#include "harness/DisplayRig.h"
#include "look/SpacedTextProbe.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int beat = 24000;
    constexpr int columnsPerSlice = 24;   // 192 columns over eight slices

    // Painted dark, where a waveform bar covers at least one whole pixel column.
    struct Painted
    {
        // The snapshot is taken once, here, so changes made to the rig afterwards don't show in
        // it. Tests that change state build a new Painted each time.
        explicit Painted (DisplayRig& r) : rig (r)
        {
            r.rig.editor->setDark (true);
            image = r.paint();
        }

        const Theme& theme() const { return Theme::dark(); }

        int columnX (int c) const
        {
            // The waveform is inset 24 px on each side, 48 in all. At the rig's width of 672 px
            // this gives 624 / 192 = 3.25 px per column.
            const float colW = ((float) rig.display().getWidth() - 48.0f) / 192.0f;
            // Rounding up picks the first pixel that starts at or after the bar's left edge.
            // Rounding down could land on a pixel the bar only partly covers, whose colour is a
            // blend.
            return (int) std::ceil (24.0f + (float) c * colW + theme().barStart * colW);
        }

        // Samples a single row, so it gives the bar's colour only where the bar is tall enough to
        // cross y 116.
        juce::Colour bar (int c) const { return image.getPixelAt (columnX (c), 116); }

        // How many pixels of a column's bar stand out from the slab.
        int barHeight (int c) const
        {
            // Counts every differing pixel among 71 rows, without asking that they join up. A bar
            // as quiet as the slab gives a number near 0.
            int n = 0;
            for (int y = 64; y <= 134; ++y)   // above the level pills
                n += Pixels::near (image.getPixelAt (columnX (c), y), theme().panel, 10) ? 0 : 1;
            return n;
        }

        juce::Colour at (float x, float y) const { return image.getPixelAt ((int) x, (int) y); }

        // Held by reference, so the DisplayRig must outlive this object.
        DisplayRig& rig;
        juce::Image image;
    };

    // The given alpha replaces the colour's own before blending: 0x22 is 34 of 255, so about 13 %
    // of c shows over 87 % of what lies under it.
    juce::Colour over (juce::Colour under, juce::Colour c, juce::uint8 alpha)
    {
        return under.overlaidWith (c.withAlpha (alpha));
    }

    // The default tolerance of 3 absorbs rounding in blends. Callers pass 40 or 60 for thin lines
    // and strokes, where antialiasing mixes the colour with its surroundings.
    void expectColour (juce::Colour actual, juce::Colour expected, const std::string& what, int tolerance = 3)
    {
        EXPECT_TRUE (Pixels::near (actual, expected, tolerance)) << what << ": " << Pixels::hex (actual) << " not " << Pixels::hex (expected);
    }
}

TEST (LoopDisplayPaint, OutsideTheRegionAndSkippedSlicesInLineTheRestInWave)
{
    DisplayRig r;
    r.processor().setRegion (2 * beat, 6 * beat);   // beats 2..6 of the file: four slices
    r.plainPattern();
    r.shuffler().muted[1] = 1;                        // file beats 3..4
    Painted p (r);
    const auto& t = p.theme();
    // At 24 columns a beat the region covers columns 48 to 143, so 10 and 34 lie in the two file
    // beats before it.
    for (int c : { 10, 34 })
        expectColour (p.bar (c), t.line, "before the region, column " + std::to_string (c));
    for (int c : { 58, 106, 130 })
        expectColour (p.bar (c), t.wave, "inside, column " + std::to_string (c));
    // Slices count from the region's start, not the file's: slice 1 begins at file beat 3 and
    // covers columns 72 to 95.
    expectColour (p.bar (82), t.line, "the skipped slice");
    expectColour (p.bar (140), t.wave, "the last slice");
    expectColour (p.bar (182), t.line, "after the region");
}

TEST (LoopDisplayPaint, ThePlayingSliceIsInAccentExceptDuringARegionDrag)
{
    DisplayRig r;
    r.processor().previewing = true;
    r.shuffler().playingSlice = 3;
    {
        Painted p (r);
        const auto& t = p.theme();
        expectColour (p.bar (3 * columnsPerSlice + 10), t.accent, "playing slice");
        expectColour (p.bar (2 * columnsPerSlice + 10), t.wave, "its neighbour");
        // Row 60 lies above the rows that barHeight scans, so the tint is compared against the
        // bare slab and not against a bar.
        expectColour (p.at (r.sliceCentre (3) + 1.5f, 60.0f), over (t.panel, t.accent, 0x22), "the band");
        expectColour (p.at (r.sliceCentre (2) + 1.5f, 60.0f), t.panel, "no band beside it");
    }
    // A slice the audio thread names beyond the map painted is no slice.
    r.shuffler().playingSlice = 40;
    {
        Painted p (r);
        expectColour (p.bar (3 * columnsPerSlice + 10), p.theme().wave, "out of range");
    }
    // Back to a valid slice, so that a plain wave colour below can only come from the drag and not
    // from the out of range number.
    r.shuffler().playingSlice = 3;
    r.down ({ r.sliceCentre (1), 100.0f });
    r.move ({ r.sliceCentre (5), 100.0f }, true);
    // Painted between move and up, while the sweep from slice 1 to slice 5 is still in progress
    // and passes over the playing slice.
    Painted p (r);
    expectColour (p.bar (3 * columnsPerSlice + 10), p.theme().wave, "during a sweep");
    r.up ({ r.sliceCentre (5), 100.0f }, true);
}

TEST (LoopDisplayPaint, APitchedSliceShowsItsSoundSqueezedAndALoweredOneFlat)
{
    DisplayRig r (true, 8, 3, 0.5f);   // loud all through
    // Twelve semitones up is double speed, so the slice's sound fills only the first 12 of its 24
    // columns and the rest is silent.
    r.shuffler().slicePitch[2] = 12;
    // A gain of -24 dB is a factor of about 0.063, which leaves at most 4 or 5 of the 71 scanned
    // rows.
    r.shuffler().sliceDb[4] = -24;
    Painted p (r);
    // Starts at 1 to keep off the slice's edge. Columns 11 and 12 of the pitched slice go
    // unchecked, because the squeezed sound ends there and a bar may show either side of it.
    for (int k = 1; k < columnsPerSlice; ++k)
    {
        const int c2 = 2 * columnsPerSlice + k, c3 = 3 * columnsPerSlice + k;
        EXPECT_GE (p.barHeight (c3), 20) << "plain slice, column " << k;
        if (k < 11)
        {
            EXPECT_GE (p.barHeight (c2), 20) << "first half of +12, column " << k;
        }
        if (k > 12)
        {
            EXPECT_LE (p.barHeight (c2), 3) << "second half of +12, column " << k;
        }
        EXPECT_LE (p.barHeight (4 * columnsPerSlice + k), 5) << "-24 dB slice, column " << k;
    }
}

TEST (LoopDisplayPaint, HandlesAndTheRegionBarFollowTheRegion)
{
    DisplayRig r;
    {
        Painted p (r);
        expectColour (p.at (24.0f, 150.0f), p.theme().inkSoft, "start handle of the whole file");
        // The waveform ends at 24 + 624 = 648, so the end handle is sampled one pixel inside that.
        expectColour (p.at (647.0f, 150.0f), p.theme().inkSoft, "end handle of the whole file");
        expectColour (p.at (300.0f, 50.0f), p.theme().panel, "no region bar");
    }
    r.processor().setRegion (2 * beat, 6 * beat);
    {
        Painted p (r);
        // beatX counts from the region's start, so beat 0 is file beat 2. With 624 / 8 = 78 px a
        // beat, B is 24 + 2 * 78 = 180 and D is 180 + 4 * 78 = 492.
        const float B = r.display().beatX (0.0), D = r.display().beatX (4.0);
        ASSERT_FLOAT_EQ (B, 180.0f);
        expectColour (p.at (B, 150.0f), p.theme().accent, "start handle of a part");
        expectColour (p.at (D - 1.0f, 150.0f), p.theme().accent, "end handle of a part");
        expectColour (p.at (B + 8.0f, 44.0f), p.theme().accent, "start flag");
        // x 300 lies between the two handles at 180 and 492. The alpha 0x73 is about 45 % accent.
        expectColour (p.at (300.0f, 50.0f), over (p.theme().panel, p.theme().accent, 0x73), "region bar");
    }
    // Zoomed past the start, its handle is not drawn.
    r.display().viewStart = 0.5;
    // Start and width are fractions of the file, so the view now shows file beats 4 to 6, while
    // the region starts at beat 2.
    r.display().viewWidth = 0.25;
    {
        Painted p (r);
        expectColour (p.at (24.0f, 150.0f), p.theme().line, "no handle at the edge (a bar outside the region)", 60);
        // The tolerance of 60 above is wide, so this rules out the accent handle separately.
        EXPECT_FALSE (Pixels::near (p.at (24.0f, 150.0f), p.theme().accent, 20));
    }
}

TEST (LoopDisplayPaint, StepBoxesShowTheirState)
{
    DisplayRig r;
    auto& s = r.shuffler();
    s.pattern[0][1] = 5;   // plays another slice
    s.locked[2] = 1;
    s.muted[3] = 1;
    r.processor().previewing = true;
    s.playingStep = 4;
    // No slice is playing, so the accent found on box 4 comes from playingStep alone.
    s.playingSlice = -1;
    Painted p (r);
    const auto& t = p.theme();
    // Slices are one beat long here, so step i starts at beatX (i). The sample sits 5 px in, past
    // the outline.
    const auto box = [&] (int i) { return p.at (r.display().beatX (i) + 5.0f, 195.0f); };
    expectColour (box (0), t.panel, "plays its own slice: outline only");
    expectColour (p.at (r.display().beatX (0) + 1.0f, 195.0f), t.line, "its outline", 40);
    expectColour (box (1), t.wave, "plays another");
    expectColour (box (2), t.accentDeep, "locked");
    expectColour (box (3), over (t.panel, t.dim, 0x29), "skipped");
    expectColour (box (4), t.accent, "playing");
    expectColour (p.at (r.sliceCentre (2), 220.0f), t.accent, "lock bar");
    // Only asks for something other than the slab, since the exact colour of a slanted stroke's
    // pixel depends on its antialiasing.
    EXPECT_FALSE (Pixels::near (p.at (r.sliceCentre (3), 221.0f), t.panel, 10)) << "skip cross";
}

TEST (LoopDisplayPaint, NarrowStepsDropTheirNumbers)
{
    // Counts pixels inside a step's box that differ from the slab, leaving out the outline. This
    // works only for a step that plays its own slice, as other states fill the box.
    const auto inked = [] (DisplayRig& r, int step)
    {
        Painted p (r);
        // For step 5 of 32, the box runs from 24 + 1.25 * 78 + 1 = 122.5 to 24 + 1.5 * 78 - 1 =
        // 140, so columns 124 to 138 are scanned.
        const float x0 = r.display().beatX (r.slices()->startBeats[(size_t) step]) + 1.0f;
        const float x1 = r.display().beatX (r.slices()->startBeats[(size_t) step + 1]) - 1.0f;
        int n = 0;
        for (int x = (int) x0 + 2; x < (int) x1 - 1; ++x)
            for (int y = 192; y <= 212; ++y)
                n += Pixels::near (p.image.getPixelAt (x, y), p.theme().panel, 12) ? 0 : 1;
        return n;
    };
    // With 1 as the third argument a step is a quarter of a beat: 8 beats give 32 steps of 19.5
    // px, and 16 beats give 64 steps of 9.75 px.
    DisplayRig wide (true, 8, 1);     // 32 steps, boxes 17.5 px
    ASSERT_EQ (wide.slices()->size(), 32);
    EXPECT_GT (inked (wide, 5), 0);
    DisplayRig narrow (true, 16, 1);  // 64 steps, boxes 7.75 px
    ASSERT_EQ (narrow.slices()->size(), 64);
    // With an effect set on the step, the count of zero also shows that no effect mark is squeezed
    // into the narrow box.
    narrow.shuffler().stepFx[5] = StepFx::withPan (0, 3);
    EXPECT_EQ (inked (narrow, 5), 0);
}

TEST (LoopDisplayPaint, TheTopRowTextsAndTheDragLabel)
{
    DisplayRig r (true, 16);
    // Collects the texts as they are drawn, so it has to exist before the paint it is asked about.
    SpacedTextProbe probe;
    r.paint();
    // The middle dot is not ASCII, so the literal has to be decoded as UTF-8 to match the drawn
    // text.
    const auto* length = probe.find (juce::String::fromUTF8 ("4 BARS · NORMAL SPEED"));
    ASSERT_NE (length, nullptr) << probe.texts().joinIntoString (" | ");
    EXPECT_FLOAT_EQ (length->x, r.display().lengthArea().getX());
    ASSERT_NE (probe.find ("BARS"), nullptr);
    EXPECT_FLOAT_EQ (probe.find ("BARS")->x, (float) r.display().barButtons[4]->getRight() + 8.0f);

    // Four beats make a bar: 1 to 13 is 12 beats or 3 bars, while 1 to 7 is 6 beats, no whole
    // number of bars, and stays in beats. The alt row ends on a half beat, and the last row drags
    // backwards.
    struct Row { double from, to; juce::ModifierKeys mods; const char* label; };
    const Row rows[] {
        { 1.0, 13.0, {}, "3 BARS" },
        { 1.0, 7.0, {}, "6 BEATS" },
        { 1.0, 3.5, DisplayRig::alt, "2.50 BEATS" },
        { 9.0, 5.0, {}, "1 BAR" },
    };
    for (const auto& row : rows)
    {
        r.down ({ r.display().beatX (row.from), 100.0f }, row.mods);
        r.move ({ r.display().beatX (row.to), 100.0f }, true, row.mods);
        // Cleared before each paint, so a label left from an earlier row can't satisfy the search.
        probe.clear();
        r.paint();
        EXPECT_NE (probe.find (row.label), nullptr) << row.label << ": " << probe.texts().joinIntoString (" | ");
        // A cut would move the region's start, from which beatX counts, and so shift the positions
        // of the following rows.
        r.display().dragMode = 0;   // let go without cutting
        r.up ({ r.display().beatX (row.to), 100.0f }, false, row.mods);
    }

    r.processor().recStart (true);
    probe.clear();
    r.paint();
    // What follows "THRU: " isn't fixed here, so the test looks for any text with that prefix
    // whose right end, letter spacing included, meets the right edge of the length area.
    bool status = false;
    for (const auto& d : probe.drawn())
        status = status || (d.text.startsWith ("THRU: ") && std::abs (d.x + QuillmoxEditor::spacedWidth (d.font, d.text, 1.54f)
                                                                      - r.display().lengthArea().getRight()) < 0.01f);
    EXPECT_TRUE (status) << probe.texts().joinIntoString (" | ");
}

TEST (LoopDisplayPaint, PicturesOfTheDisplay)
{
    SpacedTextProbe probe;
    // A picture passes when it could be written; what it shows is left to the eye.
    const auto write = [] (DisplayRig& r, const char* name)
    {
        EXPECT_TRUE (Artifacts::writePng (r.paint(), "full", name)) << name;
    };

    {
        DisplayRig r;
        auto& s = r.shuffler();
        s.pattern[0][1] = 5;
        s.locked[2] = 1;
        s.muted[6] = 1;
        s.stepFx[3] = StepFx::reverse | StepFx::withPitch (0, 7) | StepFx::withPan (0, 2) | StepFx::reverbSend | StepFx::delaySend;
        s.stepFx[5] = StepFx::dropped;
        s.stepFx[7] = StepFx::withFilter (StepFx::withStutter (0, 2), 2, 3);
        s.slicePitch[4] = 12;
        s.sliceDb[5] = -6;
        s.sliceAlways[1] = 0x3;
        s.sliceNever[1] = 0x10;
        r.processor().previewing = true;
        s.playingStep = 0;
        s.playingSlice = 0;
        s.playingBeat = 0.4;
        write (r, "loop-display-whole.png");
        r.rig.editor->setDark (true);
        write (r, "loop-display-whole-dark.png");
        r.rig.editor->setDark (false);
        r.hover ({ r.sliceCentre (3), 140.0f });
        // The click opens the effects bar for slice 1, which has both Always and Never effects set
        // above.
        r.click ({ r.sliceCentre (1), 80.0f });
        write (r, "loop-display-fxbar.png");
    }
    {
        DisplayRig r (true, 16);
        r.processor().setRegion (4 * beat, 12 * beat);
        r.plainPattern();
        write (r, "loop-display-partial.png");
        // Shows file beats 3.2 to 7.2 of 16, which brings the region's start at beat 4 into view.
        r.display().viewStart = 0.2;
        r.display().viewWidth = 0.25;
        write (r, "loop-display-zoomed.png");
        // Back to the whole file, or the recording picture would keep the zoom.
        r.display().viewStart = 0.0;
        r.display().viewWidth = 1.0;
        r.processor().recStart (false);
        write (r, "loop-display-recording.png");
    }
    {
        // An editor opened with no loop loaded, so the display paints its invitation text.
        FullEditorRig rig;
        rig.open();
        auto& d = rig.editor->display;
        EXPECT_TRUE (Artifacts::writePng (Pixels::of (d, Theme::light().background), "full", "loop-display-empty.png"));
        EXPECT_NE (probe.find ("OR CAPTURE WHAT PLAYS ON THIS TRACK"), nullptr);
        d.dropHighlight = true;
        const auto image = Pixels::of (d, Theme::light().background);
        EXPECT_TRUE (Artifacts::writePng (image, "full", "loop-display-drop.png"));
        // Each of the 300 pixels along the top edge lands in one of the two counts. Needing more
        // than 100 dashes and more than 50 gaps rejects both a missing frame and a solid one.
        int dashes = 0, empty = 0;
        for (int x = 100; x < 400; ++x)
            (Pixels::near (image.getPixelAt (x, 6), Theme::light().panel, 10) ? empty : dashes) += 1;
        EXPECT_GT (dashes, 100) << "the dashed frame";
        EXPECT_GT (empty, 50) << "with gaps";
    }
}

TEST (LoopDisplayPaint, TheEffectsBarDrawsEachIconByItsState)
{
    DisplayRig r;
    auto& s = r.shuffler();
    // Makes the reverb icon inert, the state that slot 7 is checked for below.
    r.processor().setPlain ("reverb", 0.0f);
    s.sliceAlways[2] = FxMask::pitch;
    s.sliceNever[2] = FxMask::pan;
    s.stepFx[2] = StepFx::reverse;
    r.click ({ r.sliceCentre (2), 80.0f });
    // Stops here if the click didn't open the bar, since every later check reads its pixels.
    ASSERT_TRUE (r.display().fxBar.isVisible());
    const auto& t = Theme::light();
    const auto image = Pixels::of (r.display().fxBar, t.background);
    // Slots are 21 px apart: slot 3 starts at 30 + 63 + 1 = 94, in the bar's own coordinates.
    const auto x = [] (int slot) { return 30 + 21 * slot + 1; };
    // The strongest ink of a slot's icon area, as distance from the bar's fill.
    const auto ink = [&] (int slot)
    {
        int most = 0;
        for (int px = x (slot) + 4; px < x (slot) + 16; ++px)
            for (int py = 6; py < 17; ++py)
            {
                const auto c = image.getPixelAt (px, py);
                most = std::max (most, std::abs ((int) c.getRed() - (int) t.background.getRed())
                                           + std::abs ((int) c.getGreen() - (int) t.background.getGreen())
                                           + std::abs ((int) c.getBlue() - (int) t.background.getBlue()));
            }
        return most;
    };

    // Two pixels in and at row 4, outside the icon area that ink scans, so only the box's fill is
    // read.
    expectColour (image.getPixelAt (x (0) + 2, 4), t.buttonOn, "Always: a filled box");
    expectColour (image.getPixelAt (x (1), 12), t.accent, "Auto on: an accent outline", 40);
    expectColour (image.getPixelAt (x (1) + 10, 19), t.accent, "Auto on: the dot", 40);
    expectColour (image.getPixelAt (x (2), 12), t.background, "Never: no box", 6);
    expectColour (image.getPixelAt (x (2) + 10, 12), t.accent, "Never: the stroke", 60);
    expectColour (image.getPixelAt (x (3), 12), t.line, "Auto off: a line outline", 40);
    expectColour (image.getPixelAt (x (7), 12), t.background, "inert: no box", 6);
    EXPECT_LT (ink (7), ink (3)) << "the inert icon is fainter than an Auto one";
    // Faint, but still drawn.
    EXPECT_GT (ink (7), 0);
    expectColour (image.getPixelAt (0, 12), t.accent, "the frame", 60);
}

TEST (LoopDisplayPaint, EffectSummariesShowOnWideSliceTopsAsTextOrADot)
{
    DisplayRig wide;
    wide.shuffler().sliceAlways[1] = FxMask::pitch;
    // Counts accent pixels in the given rows of one slice, 3 px in from each side so that marks at
    // the slice's borders or in its neighbours don't count.
    const auto inked = [] (DisplayRig& r, int slice, float y0, float y1)
    {
        const auto image = Pixels::of (r.display(), Theme::light().background);
        const auto& starts = r.slices()->startBeats;
        const float x0 = r.display().beatX (starts[(size_t) slice]) + 3.0f, x1 = r.display().beatX (starts[(size_t) slice + 1]) - 3.0f;
        int n = 0;
        for (int x = (int) x0; x < (int) x1; ++x)
            for (int y = (int) y0; y < (int) y1; ++y)
                n += Pixels::near (image.getPixelAt (x, y), Theme::light().accent, 40) ? 1 : 0;
        return n;
    };
    EXPECT_GT (inked (wide, 1, 57.0f, 67.0f), 6) << "+1 FX";
    EXPECT_EQ (inked (wide, 2, 57.0f, 67.0f), 0);

    DisplayRig narrow (true, 8, 1);   // 19.5 px slices: a dot
    // A Never effect counts for the summary just as an Always one does.
    narrow.shuffler().sliceNever[5] = FxMask::pan;
    const int dot = inked (narrow, 5, 57.0f, 67.0f);
    EXPECT_GT (dot, 0);
    // The upper bound tells a dot of about 4 by 4 pixels from a text.
    EXPECT_LE (dot, 16);

    DisplayRig simple (false);
    simple.shuffler().sliceAlways[1] = FxMask::pitch;
    EXPECT_EQ (inked (simple, 1, 57.0f, 67.0f), 0) << "none in the simple view";
}
