// The loop display's painting: the slab, the waveform of the whole file, the slices
// and the step row, the region with its handles and the top row's texts.
#include "editor/LoopDisplay.h"

#include "dice/StepFx.h"
#include "editor/LoopMath.h"
#include "editor/PluginEditor.h"
#include "look/CentredCaps.h"
#include "loops/LoopData.h"
#include "loops/SliceMap.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    // The wave area's left and right inset. Fractions of the visible file map onto the width minus
    // twice this, here and in paintRegion, so bars and handles line up only while both use the
    // same value.
    constexpr float margin = 24.0f;
    // A fixed number of waveform bars whatever the width or zoom. Zooming in gives each bar a
    // shorter stretch of the file, not more bars.
    constexpr int columns = 192;
    // The middle is also the middle of the slice band, 56 + 120 / 2 = 116, and the half height
    // keeps the bars between y 64 and 168, inside that band.
    constexpr float waveMiddle = 116.0f, waveHalf = 52.0f;
    constexpr float sliceTop = 56.0f, sliceHeight = 120.0f;
    constexpr float captionSize = 11.0f, tracking = 1.54f;
    constexpr float slabCorner = 10.0f;
    constexpr float statusGap = 8.0f; // between the DELAY box (or "BARS") and a recording status
    // The last index the per-position reads below accept. Slices past it still get painted, with 0
    // or false for their settings.
    constexpr int lastPosition = 255;

    // Bounds-checked reads of the shuffler's atomics. Each call is a separate load, so two calls
    // for one index may see different values if another thread writes between them; a value that
    // must stay consistent is read once into a local. It holds a reference, so it is made afresh
    // within a paint method and not kept.
    struct Atomics
    {
        const Shuffler& s;
        int pattern (int i) const   { return i >= 0 && i <= lastPosition ? s.pattern[0][i].load() : 0; }
        bool locked (int i) const   { return i >= 0 && i <= lastPosition && s.locked[i].load() != 0; }
        bool muted (int i) const    { return i >= 0 && i <= lastPosition && s.muted[i].load() != 0; }
        int fx (int i) const        { return i >= 0 && i <= lastPosition ? s.stepFx[i].load() : 0; }
        int pitch (int i) const     { return i >= 0 && i <= lastPosition ? s.slicePitch[i].load() : 0; }
        int db (int i) const        { return i >= 0 && i <= lastPosition ? s.sliceDb[i].load() : 0; }
        int never (int i) const     { return i >= 0 && i <= lastPosition ? s.sliceNever[i].load() : 0; }
        int always (int i) const    { return i >= 0 && i <= lastPosition ? s.sliceAlways[i].load() : 0; }
    };

    // Scales the colour's own alpha instead of replacing it, so a translucent theme colour stays
    // proportionally fainter: alpha 255 at 0.6 becomes 153. The cap at 255 stops a factor above 1
    // from wrapping in the cast.
    juce::Colour scaledAlpha (juce::Colour c, float factor)
    {
        return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
    }

    // Slices store no end: one lasts until the next begins and the last until the loop ends. With
    // starts 0, 1, 2.5 and length 4, slice 1 ends at 2.5 and slice 2 at 4.
    double endBeatOf (const SliceMap& map, int i)
    {
        return i + 1 < (int) map.startBeats.size() ? map.startBeats[(size_t) i + 1] : map.lengthBeats;
    }

    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
}

// Draws back to front: slab, slice lines and tint, waveform, slice layers, region, then the corner
// mask, border and drop frame. The order matters because later layers cover earlier ones, the mask
// above all.
void LoopDisplay::paint (juce::Graphics& g)
{
    checkLoop();
    const auto& t = QuillmoxEditor::themeFor (editor);
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& p = editor->processor;

    g.setColour (t.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, slabCorner);

    // One copy serves the whole paint, so the layers agree on loop and slices even if new ones are
    // published meanwhile, and the shared pointers keep both alive until the end. A positive
    // length is required because the waveform divides by it.
    const auto s = shown();
    const bool picture = s.loop != nullptr && s.slices != nullptr && s.slices->lengthBeats > 0.0
                      && ! s.slices->startBeats.empty();
    // A loop without usable slices leaves the slab bare: this block is skipped, and the
    // empty-state texts below appear only when there is no loop at all.
    if (picture)
    {
        const auto& loop = *s.loop;
        const auto& map = *s.slices;
        const int count = (int) map.startBeats.size();
        const bool playing = p.previewing.load();
        const int ps = p.shuffler.playingSlice.load();
        // The slice the audio thread names is checked against the map painted here: a
        // new cutting can land between two paints.
        const int playSlice = playing && ps >= 0 && ps < count ? ps : -1;

        // When zoomed in, slices reach past the wave area, so the layers are clipped to one pixel
        // outside the margins. The state is restored before paintRegion because a handle at the
        // margin is 2.5 wide and its line extends past x 23.
        g.saveState();
        g.reduceClipRegion (23, 0, getWidth() - 46, getHeight());

        g.setColour (t.line);
        // Starts at 1 because slice 0 begins at beat 0, which is the region's start and has a
        // handle there. Rounding puts the one-pixel line on whole pixels, so it is not smeared
        // over two.
        for (int i = 1; i < count; ++i)
        {
            const float x = std::round (beatXOf (loop, map, map.startBeats[(size_t) i]));
            if (x >= 23.0f && x <= w - 23.0f)
                g.fillRect (x, sliceTop, 1.0f, sliceHeight);
        }

        // The tint goes under the waveform, so the accent bars of the playing slice stay readable
        // on top of it.
        if (playSlice >= 0)
        {
            const float x0 = beatXOf (loop, map, map.startBeats[(size_t) playSlice]), x1 = beatXOf (loop, map, endBeatOf (map, playSlice));
            g.setColour (t.accent.withAlpha ((juce::uint8) 0x22));
            g.fillRect (x0, sliceTop, x1 - x0, sliceHeight);
        }

        paintWaveform (g, loop, map, playSlice);
        paintSliceLayers (g, loop, map, playing);
        g.restoreState();

        paintRegion (g, loop);

        // The position strip shows only when zoomed in; 0.999 rather than 1 absorbs rounding in
        // the zoom arithmetic. At width 648 the track is 600 wide, so a view starting at 0.5 and
        // 0.25 wide gives a thumb at x 324, 150 wide. The minimum of 4 keeps it visible on a small
        // panel.
        if (viewWidth < 0.999)
        {
            g.setColour (t.line);
            g.fillRoundedRectangle (margin, h - 9.0f, w - 2.0f * margin, 2.0f, 1.0f);
            g.setColour (t.inkSoft);
            g.fillRoundedRectangle (margin + (float) viewStart * (w - 2.0f * margin), h - 9.5f,
                                    std::max ((float) viewWidth * (w - 2.0f * margin), 4.0f), 3.0f, 1.5f);
        }

        drawBarsLabel (g);
        paintTopRightText (g, loop);
    }

    // The corners outside the slab stay the canvas's, whatever was drawn above.
    juce::Path mask;
    // Two nested shapes under the even-odd rule fill just what lies between them, that is, the
    // four corners and a rim outside the slab. With non-zero winding the inner area could be
    // filled too and hide the whole picture.
    mask.addRectangle (-2.0f, -2.0f, w + 4.0f, h + 4.0f);
    mask.addRoundedRectangle (0.0f, 0.0f, w, h, slabCorner);
    mask.setUsingNonZeroWinding (false);
    g.setColour (t.background);
    g.fillPath (mask);
    g.setColour (t.line);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), slabCorner, 1.0f);

    // paintTopRightText needs a loop, so without one the recording status takes the middle of the
    // panel in place of the drop hint. The bars label is drawn here as well because the picture
    // block did not run.
    if (s.loop == nullptr)
    {
        if (p.isRecording())
        {
            g.setColour (t.accent);
            drawCentredCaps (g, juce::String (p.thru.load() ? "THRU: " : "CAPTURE: ") + p.recStatus(), w / 2.0f, 140.0f, 16.0f);
        }
        else
        {
            g.setColour (t.ink);
            g.setFont (QuillmoxEditor::font (22.0f, false));
            g.drawText ("Drop a loop or folder here", juce::Rectangle<float> (margin, 110.0f, w - 2.0f * margin, 30.0f),
                        juce::Justification::centred);
            g.setColour (t.inkSoft);
            drawCentredCaps (g, "or capture what plays on this track", w / 2.0f, 146.0f, 16.0f);
        }
        drawBarsLabel (g);
    }

    // Drawn last so that the frame lies over picture and texts alike. createDashedStroke already
    // yields the outline of the dashes, which is why the result is filled and not stroked.
    if (dropHighlight)
    {
        juce::Path frame;
        frame.addRoundedRectangle (6.0f, 6.0f, std::max (0.0f, w - 12.0f), std::max (0.0f, h - 12.0f), 6.0f);
        juce::Path dashed;
        const float dashes[] { 3.0f, 3.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
        g.setColour (t.accent);
        g.fillPath (dashed);
    }
}

//==============================================================================
void LoopDisplay::paintWaveform (juce::Graphics& g, const LoopData& loop, const SliceMap& map, int playSlice)
{
    // Turns each of the fixed columns into one bar: the column's file fraction gives a beat, the
    // beat a slice, and that slice's pitch and level decide which peaks are read and how tall the
    // bar gets.
    const auto& t = QuillmoxEditor::themeFor (editor);
    const Atomics a { editor->processor.shuffler };
    // Whichever list is used is indexed as evenly spread over the whole file: fraction times n.
    // With no peaks the bars are left out and the other layers still draw.
    const auto& peaks = loop.fullPeaks.empty() ? loop.peaks : loop.fullPeaks;
    const int n = (int) peaks.size();
    if (n == 0)
        return;

    const int fileLength = fileLengthOf (loop);
    // At least 1, because both are divisors below. The beat scale comes from the loop's audio
    // length, not from the distance between the region's ends.
    const double file1 = std::max (1, fileLength), loop1 = std::max (1, loop.audio.getNumSamples());
    const double lengthBeats = map.lengthBeats;
    const float colW = ((float) getWidth() - 2.0f * margin) / (float) columns;
    // During a drag the dimming follows the dragged ends, while beats and slices still come from
    // the loop as published.
    const double shownStart = dragMode != 0 ? dragStart : loop.regionStart;
    const double shownEnd = dragMode != 0 ? dragEnd : loop.regionEnd;
    // With no playing slice both ends are -1, an empty range, so the colour test below matches no
    // column.
    const double playFrom = playSlice >= 0 ? map.startBeats[(size_t) playSlice] : -1.0;
    const double playTo = playSlice >= 0 ? endBeatOf (map, playSlice) : -1.0;

    // Inverse conversions between a file fraction and a beat of the loop. With a file of 400000
    // samples, a region from 100000 and a loop of 200000 samples and 8 beats, fraction 0.5 is
    // sample 200000 and so beat 4, and beat 4 leads back to 0.5.
    const auto beatOfFraction = [&] (double f) { return (f * file1 - loop.regionStart) / loop1 * lengthBeats; };
    const auto fractionOfBeat = [&] (double b) { return (b / lengthBeats * loop1 + loop.regionStart) / file1; };

    for (int c = 0; c < columns; ++c)
    {
        // The column covers f0 to f1 of the file, but its midpoint m alone decides which slice it
        // belongs to, whether it is inside the region and whether it is playing.
        const double f0 = viewStart + viewWidth * c / columns;
        const double f1 = viewStart + viewWidth * (c + 1) / columns;
        const double m = (f0 + f1) / 2.0 * file1;
        const double b = (m - loop.regionStart) / loop1 * lengthBeats;
        const bool inLoop = b >= 0.0 && b < lengthBeats;
        // Outside the loop there is no slice, so -1 leaves pitch, level and mute out of the
        // calculation and the plain peaks are shown.
        const int s = inLoop ? LoopMath::sliceAtBeat (map.startBeats, lengthBeats, b) : -1;

        double g0 = f0, g1 = f1, gain = 1.0;
        bool silent = false;
        if (s >= 0)
        {
            const int pitch = a.pitch (s);
            if (pitch != 0)
            {
                // Shows the slice as its pitch changes it: distances from the slice's start are
                // multiplied by the speed ratio. At +12 the ratio is 2, so a column one beat in
                // shows the audio two beats in; at -12 it is 0.5 and the first half is stretched
                // over the slice.
                const double r = std::pow (2.0, pitch / 12.0);
                const double start = map.startBeats[(size_t) s];
                g0 = fractionOfBeat ((beatOfFraction (f0) - start) * r + start);
                g1 = fractionOfBeat ((beatOfFraction (f1) - start) * r + start);
                // A raised slice runs out early: at +12 the second half of its columns has nothing
                // left to show and is marked silent. The end is also capped so that the last
                // sounding column does not pick up peaks of the next slice.
                const double e = fractionOfBeat (endBeatOf (map, s));
                if (g0 >= e)
                    silent = true;
                else
                    g1 = std::min (g1, e);
            }
            const int d = a.db (s);
            // Decibels to an amplitude factor: -6 gives about 0.5. Values under -99 count as fully
            // silent, not merely very quiet.
            gain = d == 0 ? 1.0 : d < -99 ? 0.0 : std::pow (10.0, d / 20.0);
        }

        float peak = 0.0f;
        if (! silent)
        {
            // With 1000 peaks, a column from 0.5 to 0.5052 takes peaks 500 to 505. If the range
            // comes out empty, for instance when pitching moves it before the file's start, the
            // clamped index still gives one peak, and i0 + 1 cannot pass n.
            const int i0 = juce::jlimit (0, n - 1, (int) (g0 * n));
            const int ceil1 = (int) std::ceil (g1 * n);
            int i1 = std::min (n, ceil1);
            if (i0 >= ceil1)
                i1 = i0 + 1;
            // The maximum, not the average, so a short hit stays visible when many peaks share one
            // column.
            for (int i = i0; i < i1; ++i)
                peak = std::max (peak, peaks[(size_t) i]);
        }

        // The power of 1.5 pushes quiet material down so that hits stand out: level 0.25 gives
        // 0.125 + 0.02, a half height of about 7.5. The 0.02 leaves a thin line where there is
        // silence, and the caps keep loud or boosted slices within waveHalf.
        const float level = (float) std::min (1.0, gain * peak);
        const float half = waveHalf * std::min (1.0f, std::pow (level, 1.5f) + 0.02f);
        const float hh = std::max (1.0f, half);

        // Tested before the playing colour, so a muted slice stays dim even while the play
        // position is in it. During a drag no column gets the accent.
        const bool outside = m < shownStart || m >= shownEnd || (s >= 0 && a.muted (s));
        if (outside)
            g.setColour (t.line);
        else if (b >= playFrom && b < playTo && dragMode == 0)
            g.setColour (t.accent);
        else
            g.setColour (t.wave);
        // The theme places the bar within its column as fractions of the column's width; at least
        // one pixel is drawn so that bars do not vanish on a narrow panel.
        g.fillRect ((float) c * colW + margin + t.barStart * colW, waveMiddle - hh, std::max (t.barWidth * colW, 1.0f), 2.0f * hh);
    }
}

//==============================================================================
void LoopDisplay::paintSliceLayers (juce::Graphics& g, const LoopData& loop, const SliceMap& map, bool playing)
{
    // Draws what lies over the waveform, slice by slice, and ends with the step row. Pills and hit
    // letters appear in both views; effect summaries need the advanced one.
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto& p = editor->processor;
    const Atomics a { p.shuffler };
    const float w = (float) getWidth();
    const int count = (int) map.startBeats.size();
    const bool adv = p.advanced;

    const auto span = [&] (int i, float& x0, float& x1)
    {
        x0 = beatXOf (loop, map, map.startBeats[(size_t) i]);
        x1 = beatXOf (loop, map, endBeatOf (map, i));
    };

    // Effect summaries and the open effects bar's slice.
    if (adv)
    {
        g.setFont (QuillmoxEditor::font (9.0f, true));
        for (int i = 0; i < count; ++i)
        {
            float x0, x1;
            span (i, x0, x1);
            if (x1 < margin || x0 > w - margin)
                continue;
            const float sw = x1 - x0;
            // Comes before the test for empty settings, so the slice with the open effects bar is
            // framed even while it has none. fxSlice is -1 when the bar is closed and then matches
            // nothing.
            if (i == fxSlice)
            {
                g.setColour (t.accent);
                g.drawRect (juce::Rectangle<float> (x0, sliceTop, sw, sliceHeight), 1.5f);
            }
            const int never = a.never (i), always = a.always (i);
            if (never == 0 && always == 0)
                continue;
            g.setColour (t.accent);
            // Two settings need more room than one, so the width limit rises from 34 to 50; below
            // it a dot tells that something is set.
            const bool both = never != 0 && always != 0;
            if (sw < (both ? 50.0f : 34.0f))
                g.fillEllipse (x0 + 3.0f, 59.0f, 4.0f, 4.0f);
            else
                g.drawText (LoopMath::fxSummary (never, always), juce::Rectangle<float> (x0 + 3.0f, 57.0f, sw - 6.0f, 10.0f),
                            juce::Justification::centredLeft, false);
        }
    }

    // Hit letters.
    g.setFont (QuillmoxEditor::font (9.5f, true));
    // The kinds list may be shorter than the slices, so the loop stops at the smaller size; slices
    // beyond it get no letter.
    for (int i = 0; i < std::min (count, (int) map.kinds.size()); ++i)
    {
        const auto kind = map.kinds[(size_t) i];
        if (kind != Bone::kick && kind != Bone::snare && kind != Bone::hat)
            continue;
        float x0, x1;
        span (i, x0, x1);
        const float sw = x1 - x0;
        if (x1 < margin || sw < 9.0f || x0 > w - margin)
            continue;
        g.setColour (kind == Bone::hat ? t.inkSoft.withAlpha ((juce::uint8) 0x99) : t.inkSoft);
        g.drawText (kind == Bone::kick ? "K" : kind == Bone::snare ? "S" : "H",
                    juce::Rectangle<float> (x0, 175.0f, std::min (sw, 16.0f), 12.0f), juce::Justification::centred, false);
    }

    // Pitch and level pills.
    g.setFont (QuillmoxEditor::font (10.5f, true));
    for (int i = 0; i < count; ++i)
    {
        const auto pitch = pillOf (loop, map, i);
        if (pitch.isEmpty())
            continue;
        for (const bool isDb : { false, true })
        {
            const int v = isDb ? a.db (i) : a.pitch (i);
            // The hovered slice shows both pills even at 0, and the others show just the values
            // that were changed. A running drag suppresses the hover look.
            const bool hovered = i == hoverSlice && dragMode == 0;
            if (! hovered && v == 0)
                continue;
            // The level pill sits 19 above the pitch pill and is otherwise the same rectangle;
            // pillOf supplies the pitch one.
            const auto r = isDb ? pitch.translated (0.0f, -19.0f) : pitch;
            const auto text = LoopMath::pillText (v, hovered, isDb, r.getWidth());
            if (hovered)
            {
                g.setColour (t.panel.withAlpha ((juce::uint8) 0xeb));
                g.fillRoundedRectangle (r, 4.0f);
                g.setColour (v != 0 ? t.accent : t.line);
                g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                                        std::max (0.0f, r.getHeight() - 1.0f), 4.0f, 1.0f);
                // The minus and plus signs at the ends are left out below 40 pixels, where they
                // would crowd the value between them.
                if (r.getWidth() >= 40.0f)
                {
                    const float cy = r.getY() + r.getHeight() / 2.0f;
                    g.setColour (t.inkSoft);
                    g.fillRect (r.getX() + 3.5f, cy - 0.75f, 6.0f, 1.5f);
                    g.fillRect (r.getRight() - 9.5f, cy - 0.75f, 6.0f, 1.5f);
                    g.fillRect (r.getRight() - 7.25f, cy - 3.0f, 1.5f, 6.0f);
                }
                g.setColour (v != 0 ? t.accent : t.ink);
                g.drawText (text, r.withY (r.getY() + 1.0f), juce::Justification::centred, false);
            }
            else
            {
                g.setColour (t.accent);
                g.drawText (text, juce::Rectangle<float> (r.getX(), r.getY() + 1.0f, std::max (0.0f, r.getWidth() - 2.0f), r.getHeight()),
                            juce::Justification::centredRight, false);
            }
        }
    }

    // The play position.
    g.setFont (QuillmoxEditor::font (11.0f, true));
    const double beat = p.shuffler.playingBeat.load();
    // A negative beat means there is no position to show. The line is 1.5 wide, hence the shift of
    // 0.75 to centre it on the beat.
    if (playing && beat >= 0.0)
    {
        g.setColour (t.accent);
        g.fillRect (beatXOf (loop, map, beat) - 0.75f, sliceTop, 1.5f, sliceHeight);
    }

    // Relies on the 11-point font set above: paintSteps draws its numbers with whatever font the
    // context holds.
    paintSteps (g, loop, map, playing);
}

void LoopDisplay::paintSteps (juce::Graphics& g, const LoopData& loop, const SliceMap& map, bool playing)
{
    // Draws one box per slice, y 188 to 216, under that slice's span. Hold steps finish early; the
    // rest get a fill by state, a number, effect marks inside and then reverse, pitch, lock and
    // skip signs beneath.
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto& p = editor->processor;
    const Atomics a { p.shuffler };
    const float w = (float) getWidth();
    const int count = (int) map.startBeats.size();
    // Loaded once so that every box is judged against the same step count and at most one is shown
    // as playing.
    const int steps = p.shuffler.steps.load();
    const int playingStep = p.shuffler.playingStep.load();

    for (int i = 0; i < count; ++i)
    {
        const float x0 = beatXOf (loop, map, map.startBeats[(size_t) i]), x1 = beatXOf (loop, map, endBeatOf (map, i));
        if (x1 < 22.0f || x0 > w - 22.0f)
            continue;
        // One pixel is left free on either side, so neighbouring boxes stand two apart. Slivers of
        // half a pixel or less are skipped.
        const float bw = x1 - x0 - 2.0f;
        if (bw <= 0.5f)
            continue;
        const float x = x0 + 1.0f, r = std::min (bw / 2.0f, 4.0f), half = bw / 2.0f;

        // The result is the slice this step plays: compared with i it tells whether the step is
        // changed, and plus 1 it is the number shown.
        const int plays = LoopMath::plays (a.pattern (i), steps, [&a] (int k) { return a.muted (k); });
        const bool locked = a.locked (i), skipped = a.muted (i);
        const int fx = a.fx (i);
        const bool isPlaying = playing && i == playingStep;

        // A hold step shows a short dash instead of a number and leaves out all marks. Lock and
        // skip take precedence, since their signs would otherwise be lost with the early exit.
        if ((fx & StepFx::hold) != 0 && ! skipped && ! locked)
        {
            const auto c = isPlaying ? t.accent : scaledAlpha (t.line, 0.6f);
            g.setColour (c);
            g.drawRoundedRectangle (x + 0.5f, 188.5f, std::max (0.0f, bw - 1.0f), 27.0f, r, isPlaying ? 1.5f : 1.0f);
            g.fillRoundedRectangle (x + half - std::min (bw / 4.0f, 4.0f), 202.0f, std::min (half, 8.0f), 1.5f, 0.75f);
            continue;
        }

        const auto outline = [&] (juce::Colour c)
        {
            g.setColour (c);
            g.drawRoundedRectangle (x + 0.5f, 188.5f, std::max (0.0f, bw - 1.0f), 27.0f, r, 1.0f);
        };
        // The first matching state wins: playing, skipped, locked, own slice, other slice. A step
        // playing its own slice is just an outline, a changed one is solid. Number and marks get
        // colours that go with the chosen fill.
        juce::Colour text, mark;
        if (isPlaying)
        {
            g.setColour (t.accent);
            g.fillRoundedRectangle (x, 188.0f, bw, 28.0f, r);
            text = t.inkOn;
            mark = t.inkOn;
        }
        else if (skipped)
        {
            g.setColour (t.dim.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (x, 188.0f, bw, 28.0f, r);
            outline (t.dim.withAlpha ((juce::uint8) 0x80));
            text = t.dim;
            mark = t.dim;
        }
        else if (locked)
        {
            g.setColour (t.accentDeep);
            g.fillRoundedRectangle (x, 188.0f, bw, 28.0f, r);
            text = t.accentDeepInk;
            mark = t.accentDeepInk;
        }
        else if (plays == i)
        {
            outline (t.line);
            text = t.wave;
            mark = t.accent;
        }
        else
        {
            g.setColour (t.wave);
            g.fillRoundedRectangle (x, 188.0f, bw, 28.0f, r);
            text = t.panel;
            mark = t.panel;
        }

        const juce::String number (plays + 1);
        if (bw > 12.0f)
        {
            const juce::Rectangle<float> numberBox (x, 189.0f, bw, 28.0f);
            // A volume step fades the number by 0.22 of its alpha each, so a value of 2 leaves
            // 0.56. A dropped step gets hollow digits in a dashed frame instead; drawText cannot
            // outline, so the glyphs are turned into a path and stroked.
            if ((fx & StepFx::dropped) == 0)
            {
                g.setColour (scaledAlpha (text, 1.0f - 0.22f * (float) StepFx::volumeOf (fx)));
                g.drawText (number, numberBox, juce::Justification::centred, false);
            }
            else
            {
                juce::Path frame, dashed;
                frame.addRoundedRectangle (x + 1.5f, 189.5f, std::max (0.0f, bw - 3.0f), 25.0f, std::max (0.0f, r - 1.0f));
                const float dashes[] { 2.5f, 2.0f };
                juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
                g.setColour (scaledAlpha (text, 0.7f));
                g.fillPath (dashed);

                juce::GlyphArrangement glyphs;
                glyphs.addFittedText (g.getCurrentFont(), number, numberBox.getX(), numberBox.getY(), numberBox.getWidth(),
                                      numberBox.getHeight(), juce::Justification::centred, 1);
                juce::Path outlineGlyphs;
                glyphs.createPath (outlineGlyphs);
                g.setColour (text);
                g.strokePath (outlineGlyphs, juce::PathStrokeType (0.8f));
            }
        }

        if (bw > 8.0f && fx != 0)
        {
            g.setColour (mark.withAlpha ((juce::uint8) 0xe6));
            // The dot lies 2.5 from the edge on the side the sound is panned to, positive meaning
            // right.
            const int pan = StepFx::panOf (fx);
            if (pan != 0)
                g.fillEllipse (pan > 0 ? x + bw - 5.5f : x + 2.5f, 200.5f, 3.0f, 3.0f);
            if (StepFx::filterTypeOf (fx) != 0)
            {
                // The line grows with the strength, 4 × 2 + 4 = 12 for strength 2, but stays 3
                // clear of both edges. Type 2 draws it at the top, other types at the bottom.
                const float L = std::min (4.0f * (float) StepFx::filterStrengthOf (fx) + 4.0f, bw - 6.0f);
                const float yf = StepFx::filterTypeOf (fx) == 2 ? 190.0f : 212.5f;
                g.fillRoundedRectangle (x + half - L / 2.0f, yf, L, 1.5f, 0.75f);
            }
            // Two ticks for value 1, four for any other non-zero value.
            if (const int stutter = StepFx::stutterOf (fx); stutter != 0)
                for (int k = 0; k < (stutter == 1 ? 2 : 4); ++k)
                    g.fillRect (x + 2.5f + 2.5f * (float) k, 190.5f, 1.2f, 3.5f);
            // Right edge for the next send mark. The reverb tail takes it first and moves it 8 to
            // the left; without reverb the delay dots use the corner themselves.
            float xr = x + bw - 3.0f;
            if (bw > 16.0f && (fx & StepFx::reverbSend) != 0)
            {
                juce::Path tail;
                tail.startNewSubPath (xr - 6.0f, 190.5f);
                tail.quadraticTo (xr - 4.5f, 194.5f, xr, 194.5f);
                g.strokePath (tail, roundStroke (1.2f));
                xr -= 8.0f;
            }
            if (bw > 20.0f && (fx & StepFx::delaySend) != 0)
            {
                g.fillEllipse (xr - 2.0f, 191.0f, 2.0f, 2.0f);
                g.fillEllipse (xr - 5.2f, 190.6f, 2.6f, 2.6f);
            }
        }

        // Reverse and pitch under the box.
        if ((fx & (StepFx::reverse | StepFx::pitch)) != 0)
        {
            // Moved down by 6 on locked or skipped steps, because the lock bar and the cross begin
            // at y 219.
            const float y0 = locked || skipped ? 225.0f : 219.0f;
            g.setColour (t.accent);
            const int st = StepFx::pitchOf (fx);
            const juce::String label = st != 0 ? juce::String (st > 0 ? "+" : "-") + juce::String (std::abs (st)) : juce::String();
            const auto font = QuillmoxEditor::font (9.5f, true);
            g.setFont (font);
            const float tw = label.isEmpty() ? 0.0f : juce::GlyphArrangement::getStringWidth (font, label);
            const bool reverse = (fx & StepFx::reverse) != 0;
            const float gap = reverse && label.isNotEmpty() ? 3.0f : 0.0f;
            // Arrow, gap and label are centred as one group: a label 11 wide with the arrow takes
            // 11 + 3 + 8 = 22. It may overhang the box by 2 on each side; beyond that a dot stands
            // in for it.
            const float total = tw + (reverse ? 8.0f : 0.0f) + gap;
            if (total > bw + 4.0f)
                g.fillEllipse (x + half - 1.5f, y0 + 3.5f, 3.0f, 3.0f);
            else
            {
                const float left = x + half - total / 2.0f;
                if (reverse)
                {
                    juce::Path arrow;
                    arrow.startNewSubPath (left + 8.0f, y0 + 5.0f);
                    arrow.lineTo (left + 1.0f, y0 + 5.0f);
                    arrow.startNewSubPath (left + 3.5f, y0 + 2.5f);
                    arrow.lineTo (left + 1.0f, y0 + 5.0f);
                    arrow.lineTo (left + 3.5f, y0 + 7.5f);
                    g.strokePath (arrow, roundStroke (1.4f));
                }
                if (label.isNotEmpty())
                    g.drawText (label, juce::Rectangle<float> (reverse ? left + 8.0f + gap : left, y0, tw + 2.0f, 10.0f),
                                juce::Justification::centredLeft, false);
            }
            // Puts back the number font, otherwise the next box's number would be drawn at 9.5.
            g.setFont (QuillmoxEditor::font (11.0f, true));
        }

        // Drawn for the playing box too, whose accent fill hides whether it is locked or skipped.
        // A step that is both gets both signs.
        if (locked)
        {
            g.setColour (t.accent);
            const float m = std::min (bw * 0.2f, 3.0f);
            g.fillRoundedRectangle (x + m, 219.0f, std::max (1.0f, bw - 2.0f * m), 3.0f, 1.5f);
        }
        if (skipped)
        {
            // 30 percent of the box within limits: a box 10 wide gives arms of 3.
            const float d = juce::jlimit (1.5f, 3.5f, bw * 0.3f);
            juce::Path cross;
            cross.startNewSubPath (x + half - d, 219.0f);
            cross.lineTo (x + half + d, 219.0f + 2.0f * d);
            cross.startNewSubPath (x + half + d, 219.0f);
            cross.lineTo (x + half - d, 219.0f + 2.0f * d);
            g.setColour (t.dim);
            g.strokePath (cross, roundStroke (1.5f));
        }
    }
}

//==============================================================================
void LoopDisplay::paintRegion (juce::Graphics& g, const LoopData& loop)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const float w = (float) getWidth();
    const int fileLength = fileLengthOf (loop);
    const double file1 = std::max (1, fileLength);
    // Sample to x through the visible part of the file. At width 648, with a file of 400000 and a
    // view from 0 and 0.5 wide, sample 100000 lands at 0.25 / 0.5 × 600 + 24 = 324. Samples out of
    // view give an x outside the margins, which the code below has to test.
    const auto xOf = [&] (double sample) { return (float) ((w - 2.0f * margin) * ((sample / file1 - viewStart) / viewWidth) + margin); };
    const int shownStart = dragMode != 0 ? dragStart : loop.regionStart;
    const int shownEnd = dragMode != 0 ? dragEnd : loop.regionEnd;
    const float B = xOf (shownStart), D = xOf (shownEnd);

    // A region covering the whole file is the neutral state: soft handles and no bar between them.
    // A drag counts as marked from its beginning.
    const bool marked = dragMode != 0 || loop.regionStart != 0 || loop.regionEnd < fileLength;
    const auto k = marked ? t.accent : t.inkSoft;
    if (marked)
    {
        // The flags reach 14.75 inwards, so 15 keeps the bar clear of them. If the ends are too
        // close, the range turns empty and nothing is drawn.
        const float from = std::max (B + 15.0f, margin), to = std::min (D - 15.0f, w - margin);
        if (to > from)
        {
            g.setColour (k.withAlpha ((juce::uint8) 0x73));
            g.fillRect (from, 50.0f, to - from, 2.0f);
        }
    }

    const auto handle = [&] (float line, float flagLeft)
    {
        g.setColour (k);
        g.fillRect (line - 1.25f, 42.0f, 2.5f, 134.0f);
        g.fillRoundedRectangle (flagLeft, 42.0f, 16.0f, 18.0f, 3.0f);
        g.setColour (t.panel.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (flagLeft + 5.5f, 47.0f, 1.0f, 8.0f);
        g.fillRect (flagLeft + 9.5f, 47.0f, 1.0f, 8.0f);
    };
    // No clip is active here, so these tests are what hides a handle scrolled out of view. Both
    // flags point into the region: the start's begins at its line, the end's finishes at its line.
    if (B >= 22.0f && B <= w - 22.0f)
        handle (B, B - 1.25f);
    if (D >= 22.0f && D <= w - 22.0f)
        handle (D, D - 14.75f);

    if (dragMode != 0)
    {
        // The label gives the dragged length in beats at the current loop's speed: 96000 samples
        // at 24000 per beat are 4 beats.
        const double beats = (shownEnd - shownStart) / beatSamples (loop);
        const auto text = LoopMath::dragLabel (beats);
        const auto font = QuillmoxEditor::font (captionSize, false);
        const float tw = QuillmoxEditor::spacedWidth (font, text, tracking);
        // Centred over the visible part of the region, then pushed inside the margins. The filled
        // patch behind it covers the region bar and any flag it meets.
        float lx = (std::max (B, margin) + std::min (D, w - margin) - tw) / 2.0f;
        lx = lx < margin ? margin : std::min (lx, w - margin - tw);
        g.setColour (t.panel);
        g.fillRect (lx - 6.0f, 42.0f, tw + 12.0f, 18.0f);
        g.setColour (t.accent);
        QuillmoxEditor::drawSpaced (g, font, text, lx, 51.0f + (font.getAscent() - font.getDescent()) / 2.0f, tracking);
    }
}

void LoopDisplay::paintTopRightText (juce::Graphics& g, const LoopData& loop)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto& p = editor->processor;
    const auto area = lengthArea();
    const auto font = QuillmoxEditor::font (captionSize, false);
    // Half of ascent minus descent below the centre puts the text optically in the middle of the
    // row: ascent 9 and descent 3 give 3.
    const float baseline = area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f;
    if (p.isRecording())
    {
        const auto text = juce::String (p.thru.load() ? "THRU: " : "CAPTURE: ") + p.recStatus();
        g.setColour (t.accent);

        // A long status would run over the DELAY box (or "BARS"): it is narrowed to the
        // room left of the row's right end instead.
        const float barsEnd = (float) barButtons.getLast()->getRight() + 8.0f + QuillmoxEditor::spacedWidth (font, "BARS", tracking);
        const float left = (delayBox.isVisible() ? (float) delayBox.getRight() : barsEnd) + statusGap;
        const float room = area.getRight() - left;
        const float wide = QuillmoxEditor::spacedWidth (font, text, tracking);
        const float glyphs = QuillmoxEditor::spacedWidth (font, text, 0.0f);
        // Only the glyphs can shrink, the letter spacing stays. With 200 wanted, 160 of it glyphs,
        // and room for 120, the factor is (120 - 40) / 160 = 0.5. If the room would not even hold
        // the spacing, the factor stays 1, as it would otherwise be zero or negative.
        const float squeeze = (wide > room && room > wide - glyphs) ? (room - (wide - glyphs)) / glyphs : 1.0f;
        const auto fitted = font.withHorizontalScale (font.getHorizontalScale() * squeeze);
        // Measured again with the narrowed font so that the text still ends at the row's right
        // edge.
        QuillmoxEditor::drawSpaced (g, fitted, text, area.getRight() - QuillmoxEditor::spacedWidth (fitted, text, tracking),
                                    baseline, tracking);
    }
    else
    {
        g.setColour (t.inkSoft);
        QuillmoxEditor::drawSpaced (g, font, lengthText (loop).toUpperCase(), area.getX(), baseline, tracking);
    }
}
