// The loop display's model: its top row, the mapping between pixels, samples and
// beats, and every gesture with what it asks of the processor.
#include "editor/LoopDisplay.h"

#include "editor/LoopMath.h"
#include "editor/PluginEditor.h"
#include "loops/LoopData.h"
#include "loops/SliceMap.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr float margin = 24.0f;            // the wave area's inset at both sides
    constexpr float lengthRight = 12.0f, lengthTop = 12.0f, lengthHeight = 26.0f;
    constexpr float captionSize = 11.0f, tracking = 1.54f;
    constexpr double fallbackTempo = 120.0;
    // The band whose click opens the effects bar ends at 116, above both pills, whose grown hit
    // areas begin at 135. Widening it downwards would make the two compete.
    constexpr float sliceTopY = 56.0f, sliceTopEnd = 116.0f;
    // The lower edge equals pillY + pillHeight + pillGrow (156 + 16 + 2 = 174). pillAt works from
    // the hovered slice, so a smaller value would cut off the lower rim of the pitch pill.
    constexpr float hoverTop = 56.0f, hoverBottom = 174.0f;
    constexpr int stepsTop = 184, stepsBottom = 226;
    constexpr float waveTop = 62.0f, waveBottom = 172.0f;
    constexpr float pillY = 156.0f, pillHeight = 16.0f, levelRise = 19.0f;
    constexpr float pillGrow = 2.0f, pillEnd = 13.0f, pillEndsFrom = 40.0f;
    constexpr int pillMove = 4;
    constexpr int sweepSlack = 3;
    constexpr int panFromY = 61;
    // View widths are fractions of the file. From 0.999 up the view counts as whole, so rounding
    // left over from zooming out doesn't enable panning; the closest zoom shows 1/32 of the file.
    constexpr double zoomed = 0.999, narrowest = 1.0 / 32.0;
    constexpr double wheelZoom = 3.0;
    constexpr int fxBarY = 39, fxEdge = 24;

    juce::String commandKey()
    {
       #if JUCE_MAC
        return "Cmd";
       #else
        return "Ctrl";
       #endif
    }

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

juce::String lengthText (const LoopData& loop)
{
    return LoopMath::lengthText (loop.beats, loop.foundBeats);
}

//==============================================================================
LoopDisplay::LoopDisplay (QuillmoxEditor* e)
    : previewButton ("Preview", PwButton::Icon::play, e),
      thruButton ("Thru", PwButton::Icon::none, e),
      captureButton ("Capture", PwButton::Icon::record, e),
      delayBox (e), editor (e), fxBar (*this)
{
    previewButton.setButtonText ("Preview");
    previewButton.setTooltip ("Hear the original loop, not shuffled: with the song while the DAW plays, on its own "
                              "when it is stopped. Press again for the shuffle");
    thruButton.setButtonText ("Thru");
    thruButton.setComponentID ("thru");
    thruButton.setTooltip ("THRU: hear the track as it comes in while its next bars are recorded (from a bar line; "
                           "AUTO: until the DAW's loop comes round, the track goes silent or you click again). Then it "
                           "turns off by itself and the new sound is diced. Click again to finish the bar");
    captureButton.setButtonText ("Capture");
    captureButton.label = "Capture";
    captureButton.setComponentID ("capture");
    captureButton.setTooltip ("CAPTURE: record the track's next bars while you keep hearing QUILLMOX; then the new "
                              "sound is diced. Click again to finish the bar. Shift-click: grab the bars that have "
                              "just played, at once (saved in Music / QUILLMOX Captures)");

    for (size_t i = 0; i < captureBarChoices.size(); ++i)
    {
        const int c = captureBarChoices[i];
        const juce::String text = c == 0 ? juce::String ("Auto") : juce::String (c);
        auto* b = barButtons.add (new PwButton (text, PwButton::Icon::none, e));
        b->setButtonText (text);
        b->setComponentID (c == 0 ? juce::String ("bars:auto") : "bars:" + text);
        b->segment = i == 0 ? 1 : i + 1 == captureBarChoices.size() ? 3 : 2;
        b->setTooltip (c == 0 ? juce::String ("AUTO: record until the DAW's loop comes round (the whole loop), the track "
                                              "goes silent for a bar, or you click again (up to 8 bars)")
                              : "Record the next " + text + (c == 1 ? " bar" : " bars"));
        // i is captured by value because the click comes long after the loop variable is gone.
        b->onClick = [this, i] { barClicked ((int) i); };
    }

    previewButton.onClick = [this] { previewClicked(); };
    thruButton.onClick = [this] { thruClicked(); };
    captureButton.onClick = [this] { captureClicked(); };

    // Added without being made visible; openFxBar shows it once a slice has been chosen.
    addChildComponent (fxBar);
    addAndMakeVisible (delayBox);
    addAndMakeVisible (previewButton);
    addAndMakeVisible (thruButton);
    addAndMakeVisible (captureButton);
    for (auto* b : barButtons)
        addAndMakeVisible (b);
    showRecording();
}

LoopDisplay::~LoopDisplay() = default;

//==============================================================================
LoopDisplay::Shown LoopDisplay::shown() const
{
    // Copies both pointers under one hold of the lock. The copies share ownership, so a caller can
    // go on reading them after the lock is released. A SpinLock is not re-entrant, so releasing it
    // on return is also what lets one helper call another that takes its own snapshot. Without an
    // editor both stay null.
    Shown s;
    if (editor == nullptr)
        return s;
    auto& p = editor->processor;
    const juce::SpinLock::ScopedLockType sl (p.loopLock);
    s.loop = p.loop;
    s.slices = p.slices;
    return s;
}

int LoopDisplay::fileLengthOf (const LoopData& loop)
{
    // When the loop is a part of a longer sample, full holds the whole of it; otherwise the loop's
    // own audio is the whole. Region bounds and view fractions are measured against this length.
    return loop.full != nullptr ? loop.full->getNumSamples() : loop.audio.getNumSamples();
}

bool LoopDisplay::advanced() const
{
    return editor != nullptr && editor->processor.advanced;
}

double LoopDisplay::beatSamples (const LoopData& loop) const
{
    // The tempo follows from the audio's length and its beat count, so a beat comes to length /
    // beats. For 8 beats in 176400 samples at 44100 Hz the tempo is 120 and a beat is 22050
    // samples. Empty audio takes the fallback tempo instead of dividing by zero.
    const int n = loop.audio.getNumSamples();
    const double tempo = n < 1 ? fallbackTempo : loop.beats * 60.0 * loop.sampleRate / n;
    return 60.0 * loop.sampleRate / tempo;
}

void LoopDisplay::resized()
{
    // Each position builds on the right edge of the control before it, so the order of these calls
    // matters.
    previewButton.setBounds (12, topRowY, topRowHeight, topRowHeight);
    thruButton.setBounds (previewButton.getRight() + 16, topRowY, thruButton.idealWidth() + 8, topRowHeight);
    captureButton.setBounds (thruButton.getRight() + 8, topRowY, 92, topRowHeight);
    int x = captureButton.getRight() + 8;
    for (auto* b : barButtons)
    {
        const int bw = b->getButtonText() == "Auto" ? 46 : 26;
        b->setBounds (x, topRowY, bw, topRowHeight);
        // Neighbours overlap by one pixel, so their borders fall on each other instead of doubling
        // up.
        x += bw - 1;
    }
    const auto font = QuillmoxEditor::font (captionSize, false);
    // Measured with the same font and tracking as drawBarsLabel uses, because the caption is
    // painted in the gap left here between the last bar button and the delay box.
    const int barsWidth = juce::roundToInt (QuillmoxEditor::spacedWidth (font, "BARS", tracking));
    delayBox.setBounds (barButtons.getLast()->getRight() - 1 + barsWidth + 28, topRowY, delayBoxWidth, topRowHeight);
}

void LoopDisplay::drawBarsLabel (juce::Graphics& g)
{
    const auto font = QuillmoxEditor::font (captionSize, false);
    g.setColour (QuillmoxEditor::themeFor (editor).inkSoft);
    // Centres the font's height on y = 25. With an ascent of 9 and a descent of 3 the baseline is
    // 28, and the text spans 19 to 31.
    const float baseline = 25.0f + (font.getAscent() - font.getDescent()) / 2.0f;
    QuillmoxEditor::drawSpaced (g, font, "BARS", (float) barButtons.getLast()->getRight() + 8.0f, baseline, tracking);
}

//==============================================================================
juce::Rectangle<float> LoopDisplay::lengthArea() const
{
    // Fits the area to the text, so the click target grows and shrinks with it. Without a loop the
    // rectangle is empty and contains no point, which switches off its hover and click.
    const auto s = shown();
    if (s.loop == nullptr)
        return {};
    const auto font = QuillmoxEditor::font (captionSize, false);
    const float t = QuillmoxEditor::spacedWidth (font, lengthText (*s.loop).toUpperCase(), tracking) + tracking;
    return { (float) getWidth() - lengthRight - t, lengthTop, t, lengthHeight };
}

double LoopDisplay::sampleAtX (float x) const
{
    const auto s = shown();
    if (s.loop == nullptr)
        return 0.0;
    // Maps a pixel to a fraction of the visible part, then to a sample of the whole file. With 800
    // pixels between the margins, viewStart 0.25 and viewWidth 0.5, the middle pixel gives 0.5 *
    // 0.5 + 0.25, half of the file. The result isn't clamped, so an x outside the margins can give
    // a sample outside the file; callers that need a valid one limit it themselves.
    const double span = std::max (1.0, (double) getWidth() - 2.0 * margin);
    return fileLengthOf (*s.loop) * ((x - margin) / span * viewWidth + viewStart);
}

int LoopDisplay::slotAtX (float x) const
{
    const auto s = shown();
    if (s.loop == nullptr || s.slices == nullptr || x < margin || x >= (float) getWidth() - margin)
        return -1;
    // Beats count from the region's start, not the file's. With a region starting at 100000,
    // 200000 samples long and 8 beats, sample 150000 is beat 2.
    const double beat = (sampleAtX (x) - s.loop->regionStart) / std::max (1, s.loop->audio.getNumSamples())
                        * s.slices->lengthBeats;
    return LoopMath::sliceAtBeat (s.slices->startBeats, s.slices->lengthBeats, beat);
}

float LoopDisplay::beatX (double beat) const
{
    const auto s = shown();
    if (s.loop == nullptr || s.slices == nullptr)
        return 0.0f;
    return beatXOf (*s.loop, *s.slices, beat);
}

float LoopDisplay::beatXOf (const LoopData& loop, const SliceMap& map, double beat) const
{
    // The reverse of the mapping in slotAtX: beat to sample to pixel. Beat 2 of 8 in a
    // 200000-sample region starting at 100000 is sample 150000. Beats scrolled out of view give an
    // x outside the margins, and a map without length gives 0 instead of a division by zero.
    if (map.lengthBeats <= 0.0)
        return 0.0f;
    const double sample = beat / map.lengthBeats * std::max (1, loop.audio.getNumSamples()) + loop.regionStart;
    const double span = (double) getWidth() - 2.0 * margin;
    return (float) (span * ((sample / std::max (1, fileLengthOf (loop)) - viewStart) / viewWidth) + margin);
}

juce::Rectangle<float> LoopDisplay::pitchPill (int slice) const
{
    const auto s = shown();
    if (s.loop == nullptr || s.slices == nullptr)
        return {};
    return pillOf (*s.loop, *s.slices, slice);
}

juce::Rectangle<float> LoopDisplay::pillOf (const LoopData& loop, const SliceMap& map, int slice) const
{
    // An empty rectangle means the slice has no pill, and callers test for that. It is returned
    // outside advanced mode, for an index the map doesn't hold, when the slice is too narrow and
    // when the pill would cross a margin.
    if (! advanced() || slice < 0 || slice >= (int) map.startBeats.size())
        return {};
    const auto& starts = map.startBeats;
    const float x0 = beatXOf (loop, map, starts[(size_t) slice]);
    // A slice ends where the next one starts; the last one ends with the loop.
    const float x1 = beatXOf (loop, map, slice + 1 < (int) starts.size() ? starts[(size_t) slice + 1] : map.lengthBeats);
    const float p = LoopMath::pillWidth (x1 - x0);
    if (p <= 0.0f)
        return {};
    // Sits 3 pixels inside the slice's right edge: with that edge at 180 and a width of 46 it
    // starts at 131.
    const float x = x1 - p - 3.0f;
    if (x < margin || x + p > (float) getWidth() - margin)
        return {};
    return { x, pillY, p, pillHeight };
}

int LoopDisplay::handleAt (juce::Point<float> p) const
{
    const auto s = shown();
    if (s.loop == nullptr)
        return 0;
    // The result doubles as dragMode: 1 moves the region's start, 2 its end, 3 the whole region,
    // and 0 means no handle was hit. A region that covers the whole file is passed on as not
    // partial.
    const int fileLength = fileLengthOf (*s.loop);
    const double span = (double) getWidth() - 2.0 * margin;
    const auto xOf = [&] (double sample)
    { return (float) (span * ((sample / std::max (1, fileLength) - viewStart) / viewWidth) + margin); };
    const bool partial = s.loop->regionStart != 0 || s.loop->regionEnd < fileLength;
    return LoopMath::handleAt (xOf (s.loop->regionStart), xOf (s.loop->regionEnd), partial, p);
}

int LoopDisplay::snapSample (float x, bool fine) const
{
    const auto s = shown();
    if (s.loop == nullptr)
        return 0;
    // The grid is one beat at the loop's current tempo, or a quarter of it when fine. With 22050
    // samples to a beat the fine step is 5512.5, kept fractional here.
    const double grid = beatSamples (*s.loop) * (fine ? 0.25 : 1.0);
    return LoopMath::snapToGrid (sampleAtX (x), grid, fileLengthOf (*s.loop));
}

//==============================================================================
void LoopDisplay::checkLoop()
{
    const auto s = shown();
    // Identity of the underlying sample, used just for comparison. Loops that share the same full
    // buffer have the same key, so choosing another part of one sample keeps the zoom and scroll,
    // while another sample resets them.
    const void* key = s.loop == nullptr ? nullptr
                    : s.loop->full != nullptr ? static_cast<const void*> (s.loop->full.get())
                                              : static_cast<const void*> (s.loop.get());
    // A new cutting of the same loop can leave the bar open for a slice that is gone.
    const bool staleBar = fxSlice >= 0 && (s.slices == nullptr || fxSlice >= (int) s.slices->startBeats.size());
    if (key != viewKey)
    {
        viewKey = key;
        viewStart = 0.0;
        viewWidth = 1.0;
    }
    else if (! staleBar)
        return;
    if (fxBar.isVisible())
    {
        // Not from inside paint: the bar is hidden by a message of its own.
        juce::WeakReference<LoopDisplay> self (this);
        juce::MessageManager::callAsync ([self]
        {
            // By the time the message runs the display may have been deleted, or a click may have
            // closed the bar already.
            if (auto* d = self.get())
                if (d->fxBar.isVisible() || d->fxSlice >= 0)
                    d->closeFxBar();
        });
    }
}

void LoopDisplay::closeFxBar()
{
    fxBar.setVisible (false);
    fxSlice = -1;
    repaint();
}

void LoopDisplay::openFxBar (int slice, const SliceMap& map)
{
    // The caller must pass an index that exists in map, since the starts are read without a check.
    fxSlice = slice;
    const auto& starts = map.startBeats;
    const float x0 = beatX (starts[(size_t) slice]);
    const float x1 = beatX (slice + 1 < (int) starts.size() ? starts[(size_t) slice + 1] : map.lengthBeats);
    // Centres the bar over the slice, then keeps it 24 pixels from both sides. At a width of 848 a
    // slice from 40 to 100 wants -41 and gets 24; one from 700 to 800 wants 639 and gets 602.
    const int c = juce::roundToInt ((x0 + x1) / 2.0f - (float) FxBar::barWidth / 2.0f);
    const int left = c < fxEdge ? fxEdge : std::min (c, getWidth() - fxEdge - FxBar::barWidth);
    fxBar.setBounds (left, fxBarY, FxBar::barWidth, FxBar::barHeight);
    fxBar.setVisible (true);
    fxBar.toFront (false);
    // The bar may be open already for another slice near the same side, with the same limited
    // bounds. Neither setBounds nor setVisible would redraw it then, and it would go on showing
    // the previous slice.
    fxBar.repaint();
    repaint();
}

bool LoopDisplay::onSliceTop (juce::Point<float> p) const
{
    return advanced() && p.y >= sliceTopY && p.y < sliceTopEnd && slotAtX (p.x) >= 0;
}

bool LoopDisplay::onSteps (juce::Point<int> p) const
{
    return p.y >= stepsTop && p.y <= stepsBottom && slotAtX ((float) p.x) >= 0;
}

bool LoopDisplay::pillAt (juce::Point<float> p, juce::Rectangle<float>& pill, bool& isDb) const
{
    // Looks at the hovered slice alone, so mouseMove has to have set hoverSlice first. pill and
    // isDb are written just when the result is true.
    if (hoverSlice < 0)
        return false;
    const auto r = pitchPill (hoverSlice);
    if (r.isEmpty())
        return false;
    // The grown hit areas of the two pills share y 154 to 155; testing this one first gives that
    // strip to pitch.
    if (r.expanded (pillGrow).contains (p))
    {
        pill = r;
        isDb = false;
        return true;
    }
    const auto level = r.translated (0.0f, -levelRise);
    if (level.expanded (pillGrow).contains (p))
    {
        pill = level;
        isDb = true;
        return true;
    }
    return false;
}

int LoopDisplay::regionPoint (const juce::MouseEvent& e) const
{
    if (e.mods.isAltDown())
    {
        // Alt bypasses the grid: the point is rounded to a sample and limited to the file, because
        // sampleAtX can overshoot at both ends.
        const auto s = shown();
        const int fileLength = s.loop != nullptr ? fileLengthOf (*s.loop) : 0;
        return (int) juce::jlimit (0.0, (double) fileLength, (double) std::llround (sampleAtX (e.position.x)));
    }
    return snapSample (e.position.x, e.mods.isShiftDown());
}

void LoopDisplay::repaintEditor()
{
    if (editor != nullptr)
        editor->repaint();
}

//==============================================================================
void LoopDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Has to be settled before pillAt below, which depends on hoverSlice. The targets are then
    // tried from the most specific to the least, and the first match sets cursor and tooltip.
    const int hover = dragMode == 0 && p.y >= hoverTop && p.y <= hoverBottom ? slotAtX (p.x) : -1;
    if (hover != hoverSlice)
    {
        hoverSlice = hover;
        repaint();
    }

    juce::Rectangle<float> pill;
    bool isDb = false;
    if (advanced() && pillAt (p, pill, isDb))
    {
        // Pills narrower than 40 pixels have no - and + ends and act as the number throughout. At
        // exactly 40 the ends take 13 pixels each and leave 14 for the number.
        const bool ends = pill.getWidth() >= pillEndsFrom;
        const bool onEnd = ends && (p.x < pill.getX() + pillEnd || p.x > pill.getRight() - pillEnd);
        setMouseCursor (onEnd ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        const juce::String n (hoverSlice + 1);
        setTooltip (isDb ? "Volume of slice " + n + ": click - / + (1 dB, -24..+12) " + utf8 ("·") + " double-click the number for 0 dB"
                         : "Pitch of slice " + n + ": click - / + " + utf8 ("·") + " double-click the number for 0");
        return;
    }

    const int h = handleAt (p);
    if (h != 0)
    {
        setMouseCursor (h == 3 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::LeftRightResizeCursor);
        setTooltip (utf8 ("Drag the handles to choose the part to dice (snaps to beats, Shift = 1/16, Alt = free) · "
                          "drag the bar between them to move the part · drag across the waveform to set both at once · "
                          "double-click a handle for the whole sample"));
        return;
    }

    const bool steps = onSteps (e.getPosition());
    const bool length = lengthArea().contains (p);
    const bool wave = p.y > waveTop && p.y <= waveBottom && p.x >= margin && p.x <= (float) getWidth() - margin;
    if (steps || length || onSliceTop (p))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (wave && viewWidth < zoomed && e.mods.isCommandDown())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (wave)
        setMouseCursor (juce::MouseCursor::IBeamCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);

    if (steps)
        setTooltip (utf8 ("Click a step to lock it (always plays its slice) · right-click to skip its slice (out of the "
                          "loop, the next slice plays instead) · hold and drag along the steps to do several at once"));
    else if (length)
        setTooltip ("How long the loop is taken to be, and so its tempo (the diced loop follows the song tempo). Click "
                    "to change: 1, 2, 4, 8 bars, the length it came with, twice that. Twice the length plays it at half "
                    "speed, half the length at double speed");
    else if (advanced())
        setTooltip (utf8 ("Click the top of a slice for its CHAOS effects · drag across the waveform to use part of the "
                          "sample · scroll up / down to zoom, ") + commandKey()
                    + utf8 ("-drag to move along · double-click to see it all"));
    else
        setTooltip ("Drag across the waveform (or drag the handles) to use part of the sample (ADVANCED: zoom, and "
                    "each slice's pitch, volume and effects)");
}

void LoopDisplay::mouseExit (const juce::MouseEvent&)
{
    // A pressed pill keeps its slice hovered when the pointer leaves, since pillAt has nothing to
    // look at without it.
    if (hoverSlice >= 0 && pillSlice < 0)
    {
        hoverSlice = -1;
        repaint();
    }
}

void LoopDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool popup = e.mods.isPopupMenu();

    // A press on a slice's top leaves the bar open, because the release moves it to that slice; a
    // press elsewhere dismisses it.
    if (! onSliceTop (p) && (fxBar.isVisible() || fxSlice >= 0))
        closeFxBar();

    dragMode = 0;
    stepDrag = 0;

    auto& proc = editor->processor;
    const auto ip = e.getPosition();
    if (onSteps (ip))
    {
        const int s = slotAtX ((float) ip.x);
        // The shuffler's arrays hold maxSteps entries, so a slice beyond them is read as neither
        // locked nor skipped.
        const bool skippedNow = s < Shuffler::maxSteps && proc.shuffler.muted[s].load() != 0;
        const bool lockedNow = s < Shuffler::maxSteps && proc.shuffler.locked[s].load() != 0;
        stepDrag = popup ? 2 : 1;
        // The first step decides what the whole drag writes, so sweeping over mixed steps makes
        // them alike instead of flipping each. A left press on a free step locks; on a locked or
        // skipped one it clears both. A right press skips, or clears when the step was skipped
        // already.
        stepDragValue = popup ? ! skippedNow : ! (lockedNow || skippedNow);
        stepDragLast = -1;
        proc.setStep (s, stepDrag == 1 && stepDragValue, stepDrag == 2 && stepDragValue);
        stepDragLast = s;
        repaint();
        panning = false;
        return;
    }

    pillSlice = -1;
    juce::Rectangle<float> pill;
    bool isDb = false;
    if (! popup && advanced() && pillAt (p, pill, isDb))
    {
        // The press just records which slice and which end were hit; the value changes on release,
        // so the user can still back out by moving away.
        pillSlice = hoverSlice;
        pillStep = 0;
        if (pill.getWidth() >= pillEndsFrom)
            pillStep = p.x < pill.getX() + pillEnd ? -1 : p.x > pill.getRight() - pillEnd ? 1 : 0;
        pillMoved = false;
        pillIsDb = isDb;
        panning = false;
        return;
    }

    const auto s = shown();
    const int h = handleAt (p);
    if (! popup && h != 0 && s.loop != nullptr)
    {
        // The drag works on its own copy of the region. The processor keeps the old one until
        // mouseUp commits the new bounds.
        dragStart = s.loop->regionStart;
        dragEnd = s.loop->regionEnd;
        dragMode = h;
        if (h == 3)
        {
            const int at = e.mods.isAltDown() ? (int) std::llround (sampleAtX (p.x)) : snapSample (p.x, e.mods.isShiftDown());
            // Remembers how far into the region it was grabbed, so it doesn't jump to the pointer.
            // Grabbed at 44100 with its start at 22050, the offset is 22050, and a pointer at
            // 66150 then puts the start at 44100.
            grabOffset = at - dragStart;
        }
        panning = false;
        return;
    }

    // Panning needs a zoomed view. A press above panFromY does not pan and goes on below like an
    // ordinary one.
    if (viewWidth < zoomed && e.mods.isCommandDown() && ! (ip.y >= stepsTop && ip.y <= stepsBottom) && ! popup)
    {
        panFrom = viewStart;
        panning = ip.y >= panFromY;
        if (panning)
            return;
    }

    panning = false;
    panFrom = viewStart;
    if (popup)
        return;
    const bool wave = p.y > waveTop && p.y <= waveBottom && p.x >= margin && p.x <= (float) getWidth() - margin;
    if (wave && s.loop != nullptr)
    {
        // This area overlaps the clickable slice tops, so it isn't known yet whether this is a
        // click or a sweep. mouseUp decides by the distance moved.
        sweepAnchor = regionPoint (e);
        dragStart = s.loop->regionStart;
        dragEnd = s.loop->regionEnd;
        dragMode = 4;
    }
}

void LoopDisplay::mouseDrag (const juce::MouseEvent& e)
{
    auto& proc = editor->processor;
    if (stepDrag != 0)
    {
        // Holds the pointer inside the wave area, so dragging past a side stays on the outermost
        // visible slice. The extra 1 is needed because slotAtX rejects the right margin itself.
        const int x = juce::jlimit ((int) margin, getWidth() - (int) margin - 1, e.getPosition().x);
        const int s = slotAtX ((float) x);
        if (s < 0 || s == stepDragLast)
            return;
        const int from = stepDragLast < 0 ? s : stepDragLast;
        // A fast drag can jump over slices between two events, so the whole stretch is written:
        // from slice 2 to slice 5 sets 2, 3, 4 and 5.
        for (int i = std::min (s, from); i <= std::max (s, from); ++i)
            proc.setStep (i, stepDrag == 1 && stepDragValue, stepDrag == 2 && stepDragValue);
        stepDragLast = s;
        repaint();
        return;
    }

    if (pillSlice >= 0)
    {
        // Four pixels up or down cancel the click for good, even if the pointer comes back;
        // sideways movement doesn't count.
        if (std::abs (juce::roundToInt (e.position.y - e.mouseDownPosition.y)) >= pillMove)
            pillMoved = true;
        repaint();
        return;
    }

    if (dragMode != 0)
    {
        const auto s = shown();
        if (s.loop == nullptr)
            return;
        const int fileLength = fileLengthOf (*s.loop);
        // The shortest region a handle or sweep normally leaves: one beat, or a quarter with
        // Shift. Alt frees the position but keeps this minimum.
        const int m = (int) std::llround (beatSamples (*s.loop) * (e.mods.isShiftDown() ? 0.25 : 1.0));
        const int p = regionPoint (e);
        switch (dragMode)
        {
            case 1:
                // The start stops one minimum before the end: with the end at 88200 and a minimum
                // of 22050, a pointer at 80000 gives 66150.
                dragStart = p < 0 ? 0 : std::min (p, std::max (0, dragEnd - m));
                break;
            case 2:
                // The end stops one minimum after the start, but the file's length wins, so close
                // to the file's end the region can come out shorter.
                dragEnd = std::min (fileLength, p >= std::min (dragStart + m, fileLength) ? p : dragStart + m);
                break;
            case 4:
            {
                if (! e.mouseWasDraggedSinceMouseDown()
                    || std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x)) <= sweepSlack)
                    return;
                int a = std::min (p, sweepAnchor), b = std::max (p, sweepAnchor);
                // Too short a sweep is stretched from the anchor towards the pointer's side. With
                // the anchor at 44100, the pointer at 40000 and a minimum of 22050 the region is
                // 22050 to 44100. At either end of the file the stretch is pushed back inwards,
                // past the anchor; the limits below cover files shorter than the minimum.
                if (b - a < m)
                {
                    if (p < sweepAnchor)
                    {
                        a = std::max (0, sweepAnchor - m);
                        b = a + m;
                    }
                    else
                    {
                        b = std::min (sweepAnchor + m, fileLength);
                        a = b - m;
                    }
                }
                dragStart = juce::jlimit (0, fileLength, a);
                dragEnd = juce::jlimit (0, fileLength, b);
                break;
            }
            case 3:
            {
                // Moving keeps the length, so both ends stop together when either one reaches the
                // file's edge.
                const int len = s.loop->regionEnd - s.loop->regionStart;
                const int n = p - grabOffset;
                dragStart = n < 0 ? 0 : std::min (n, fileLength - len);
                dragEnd = dragStart + len;
                break;
            }
            default:
                break;
        }
        repaint();
        return;
    }

    if (panning)
    {
        const double span = std::max (1.0, (double) getWidth() - 2.0 * margin);
        const double moved = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
        // Measured from the view at the press, not from the last event, so rounding doesn't add
        // up. Dragging right moves the view left and the wave follows the pointer: 200 of 800
        // pixels at viewWidth 0.25 lower viewStart by 0.0625.
        viewStart = juce::jlimit (0.0, 1.0 - viewWidth, panFrom - moved / span * viewWidth);
        repaint();
    }
}

void LoopDisplay::mouseUp (const juce::MouseEvent& e)
{
    panning = false;
    auto& proc = editor->processor;
    const bool dragged = e.mouseWasDraggedSinceMouseDown();

    // The press and the drag have written the steps already. Returning here keeps the click code
    // below from toggling the last one again.
    if (stepDrag != 0)
    {
        stepDrag = 0;
        stepDragLast = -1;
        return;
    }

    if (pillSlice >= 0)
    {
        const int s = pillSlice;
        // A release changes the value by one step just when an end was pressed and the pointer
        // didn't wander off; a press on the number waits for a double-click.
        if (! pillMoved && pillStep != 0 && s < Shuffler::maxSteps)
        {
            if (pillIsDb)
                proc.setSliceDb (s, proc.shuffler.sliceDb[s].load() + pillStep);
            else
                proc.setSlicePitch (s, proc.shuffler.slicePitch[s].load() + pillStep);
        }
        pillSlice = -1;
        repaint();
        return;
    }

    if (dragMode != 0)
    {
        // Judged by where the pointer ends up, so sweeping out and back to the anchor also counts
        // as a click and leaves the region alone.
        const bool sweepClick = dragMode == 4
            && (! dragged || std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x)) <= sweepSlack);
        if (sweepClick)
        {
            dragMode = 0;
            repaint();
            // A press without any drag falls through to the click code, which is how a click on a
            // slice's top within the wave area reaches its effects bar.
            if (dragged)
                return;
        }
        else
        {
            dragMode = 0;
            // A handle pressed without a drag commits nothing, so the two clicks of a double-click
            // on it don't set the region first.
            if (dragged)
            {
                proc.setRegion (dragStart, dragEnd);
                repaintEditor();
            }
            repaint();
            return;
        }
    }
    else if (dragged)
        return;

    // A click: press and release without a drag.
    const auto p = e.position;
    const bool popup = e.mods.isPopupMenu();
    if (! popup && lengthArea().contains (p))
    {
        proc.cycleLength();
        repaint();
        return;
    }
    if (advanced() && p.y >= sliceTopY && p.y < sliceTopEnd)
    {
        const auto s = shown();
        const int slice = slotAtX (p.x);
        if (slice >= 0)
        {
            // slotAtX took a snapshot of its own, so the index is checked against this one before
            // openFxBar reads the starts with it.
            if (s.slices != nullptr && slice < (int) s.slices->startBeats.size())
                openFxBar (slice, *s.slices);
            else
                closeFxBar();
            return;
        }
    }
    if (onSteps (e.getPosition()))
    {
        const int s = slotAtX ((float) e.getPosition().x);
        if (popup)
            proc.toggleMute (s);
        else
            proc.toggleLock (s);
        repaint();
    }
}

void LoopDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE calls this after mouseUp, so clicks on a slice's top have already opened the bar.
    if (fxBar.isVisible() || fxSlice >= 0)
        closeFxBar();

    auto& proc = editor->processor;
    const auto p = e.position;
    juce::Rectangle<float> pill;
    bool isDb = false;
    if (advanced() && pillAt (p, pill, isDb))
    {
        const bool ends = pill.getWidth() >= pillEndsFrom;
        const bool onEnd = ends && (p.x < pill.getX() + pillEnd || p.x > pill.getRight() - pillEnd);
        // On the ends the two clicks have already made two steps; resetting here would undo fast
        // clicking on - or +.
        if (! onEnd)
        {
            if (isDb)
                proc.setSliceDb (hoverSlice, 0);
            else
                proc.setSlicePitch (hoverSlice, 0);
            repaint();
        }
        return;
    }

    if (handleAt (p) != 0)
    {
        const auto s = shown();
        if (s.loop != nullptr)
        {
            const int fileLength = fileLengthOf (*s.loop);
            // Nothing is asked of the processor when the region covers the whole file already.
            if (s.loop->regionStart != 0 || s.loop->regionEnd < fileLength)
            {
                proc.setRegion (0, fileLength);
                repaintEditor();
            }
        }
        return;
    }

    // The step row and the length text take quick clicks one by one, so they must not reset the
    // zoom as well.
    const int iy = e.getPosition().y;
    if ((iy >= stepsTop && iy <= stepsBottom) || lengthArea().contains (p))
        return;

    viewStart = 0.0;
    viewWidth = 1.0;
    repaint();
}

void LoopDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! advanced())
        return;
    const double sign = wheel.isReversed ? -1.0 : 1.0;
    const double dx = sign * wheel.deltaX, dy = sign * wheel.deltaY;
    // The stronger axis wins, so a slightly slanted scroll doesn't pan and zoom together. Panning
    // scales with viewWidth, so it feels the same at each zoom.
    if (std::abs (dx) > std::abs (dy))
        viewStart = juce::jlimit (0.0, 1.0 - viewWidth, viewStart - dx * viewWidth);
    else if (dy == 0.0)
        return;
    else
    {
        const double span = std::max (1.0, (double) getWidth() - 2.0 * margin);
        // Exponential, so equal scrolls up and down cancel out away from the limits: 0.1 gives
        // e^0.3 and -0.1 gives e^-0.3.
        const double f = std::exp (wheelZoom * dy);
        const double t = juce::jlimit (0.0, 1.0, (e.position.x - margin) / span);
        // Keeps the point under the pointer in place. From the full view with the pointer in the
        // middle, a factor of 2 gives width 0.5 and start 0.25, and the middle still shows 0.5.
        // The width has to change first, because the new start and its limit are worked out from
        // it.
        const double anchor = viewStart + t * viewWidth;
        viewWidth = juce::jlimit (narrowest, 1.0, viewWidth / f);
        viewStart = juce::jlimit (0.0, 1.0 - viewWidth, anchor - t * viewWidth);
    }
    repaint();
}

//==============================================================================
// The top row's buttons.
void LoopDisplay::previewClicked()
{
    auto& p = editor->processor;
    const bool a = p.preview.load();
    // Switching the preview on cancels a running Thru; switching it off leaves the recording state
    // alone.
    if (! a && p.thru.load())
        p.recCancel();
    p.preview = ! a;
    showRecording();
}

void LoopDisplay::thruClicked()
{
    auto& p = editor->processor;
    // The flag passed to recStart is what tells Thru from Capture. While a recording is running, a
    // click on either button asks for the same stopThru.
    if (! p.isRecording())
        p.recStart (true);
    else
    {
        QuillmoxProcessor::move ("THRU clicked: finish the bar");
        p.stopThru();
    }
    showRecording();
    repaint();
}

void LoopDisplay::captureClicked()
{
    auto& p = editor->processor;
    // onClick brings no mouse event, so Shift is read from the current modifier state.
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
    {
        if (p.isRecording())
            p.recCancel();
        QuillmoxProcessor::move ("CAPTURE (Shift): the bars that have just played");
        // Auto is stored as 0 and names no length to reach back for, so 4 bars are taken instead.
        p.captureNow (0, p.captureBars < 1 ? 4 : p.captureBars);
    }
    else if (! p.isRecording())
        p.recStart (false);
    else
    {
        QuillmoxProcessor::move ("CAPTURE clicked: finish the bar");
        p.stopThru();
    }
    showRecording();
    repaint();
}

void LoopDisplay::barClicked (int index)
{
    editor->processor.captureBars = juce::jlimit (0, 8, captureBarChoices[(size_t) index]);
    showRecording();
}

// What the top row's toggles show of the processor; the editor's timer keeps them
// current between clicks.
void LoopDisplay::showRecording()
{
    if (editor == nullptr)
        return;
    auto& p = editor->processor;
    const bool previewOn = p.preview.load();
    // dontSendNotification matters: the toggles mirror the processor, and a notification would run
    // the click handlers as if the user had pressed them.
    previewButton.setToggleState (previewOn, juce::dontSendNotification);
    previewButton.icon = previewOn ? PwButton::Icon::stop : PwButton::Icon::play;
    thruButton.setToggleState (p.thru.load(), juce::dontSendNotification);
    captureButton.setToggleState (p.capturing.load(), juce::dontSendNotification);
    for (int i = 0; i < barButtons.size(); ++i)
        barButtons[i]->setToggleState (captureBarChoices[(size_t) i] == p.captureBars, juce::dontSendNotification);
    // The icon is a plain field and assigning it triggers no redraw, hence the explicit repaint.
    for (auto* b : { &previewButton, &thruButton, &captureButton })
        b->repaint();
    for (auto* b : barButtons)
        b->repaint();
}
