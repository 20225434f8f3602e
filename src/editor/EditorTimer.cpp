/*
 * Brings the editor into line with the processor on each timer tick. timerCallback goes through
 * the parts in turn; each compares a live value with the one last shown, stores the new one,
 * repaints and sets its own bit in lastTick. lastTick is cleared at the start, so after a tick it
 * tells which parts changed. refreshCapture does the same for the recording buttons and adds to
 * the same bits, while hiddenSettings only answers whether the advanced button needs its dot.
 */
#include "editor/PluginEditor.h"

#include "loops/SliceMap.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// Nothing in the engine pushes changes to the editor: every tick compares what each
// child shows with what the processor holds now and repaints only what moved. The
// thresholds keep the audio thread's jitter from causing repaints.
namespace
{
    constexpr float dimmedAlpha = 0.42f;
    constexpr float fillMoved = 0.001f;
    constexpr float progressMoved = 0.004f;
    constexpr double beatMoved = 0.005;
    constexpr double wholeTolerance = 1e-6;

    // An unknown parameter id reads as 0 rather than failing.
    float rawValue (const QuillmoxProcessor& p, const char* id)
    {
        const auto* v = p.raw (id);
        return v != nullptr ? v->load() : 0.0f;
    }

    // Choice parameters are stored as floats, so the index is rounded before it is compared.
    int rawChoice (const QuillmoxProcessor& p, const char* id)
    {
        return juce::roundToInt (rawValue (p, id));
    }

    bool isWhole (double x)
    {
        return std::abs (x - std::round (x)) < wholeTolerance;
    }

    // How long the pattern lasts before the processor rolls a new one by itself.
    juce::String patternNote (const QuillmoxProcessor& p)
    {
        if (p.keepOn())
            return "Held";

        std::shared_ptr<const SliceMap> map;
        {
            // Holds the lock only to copy the shared pointer; the slice map is then read without
            // it.
            const juce::SpinLock::ScopedLockType sl (p.loopLock);
            map = p.slices;
        }
        if (map == nullptr)
            return "New every bar";

        const double c = p.chaos01();
        // The target span in beats shrinks as chaos rises: 16 below 0.35, 8 below 0.7, otherwise
        // 4.
        const double span = c < 0.35 ? 16.0 : (c < 0.7 ? 8.0 : 4.0);
        const double length = map->lengthBeats;
        // Fits whole passes of the loop into the span, at least one. A 4 beat loop at chaos 0.2
        // gives 16 / 4 = 4 passes, so "New every 4 bars". A 16 beat loop at 0.9 gives 4 / 16,
        // which rounds to 0 and becomes 1 pass, also 4 bars. The 0.25 floor keeps the division
        // away from zero.
        long passes = std::lround (span / std::max (length, 0.25));
        if (passes < 2)
            passes = 1;
        const double beats = (double) passes * length;
        const double bars = beats / 4.0;

        // Bars are tried first, then beats: a 6 beat loop at chaos 0.5 makes one pass of 6 beats,
        // which is 1.5 bars, so the note says "New every 6 beats".
        if (isWhole (bars))
        {
            const auto n = std::lround (bars);
            return n == 1 ? juce::String ("New every bar") : "New every " + juce::String ((juce::int64) n) + " bars";
        }
        if (isWhole (beats))
        {
            const auto n = std::lround (beats);
            return n == 1 ? juce::String ("New every beat") : "New every " + juce::String ((juce::int64) n) + " beats";
        }
        return "New every pass";
    }

    // The range test comes before the array read, so a negative step means no fill.
    bool inFillAt (const QuillmoxProcessor& p, int step)
    {
        return step >= 0 && step < Shuffler::maxSteps && p.shuffler.inFill[step].load() != 0;
    }

    // Writes a button's recording progress when it moved enough to show.
    bool setProgress (PwButton& b, float e)
    {
        // A small move is not stored, so slow progress adds up against the last drawn value until
        // it passes the threshold. Going between -1, no recording, and 0 is always large enough to
        // show.
        if (std::abs (b.progress - e) <= progressMoved)
            return false;
        b.progress = e;
        b.repaint();
        return true;
    }
}

void QuillmoxEditor::timerCallback()
{
    lastTick = 0;
    auto& p = processor;

    // The whole canvas dims while bypassed, apart from the About panel and any card.
    if (const bool bypassed = p.isBypassed(); bypassed != seenBypassed)
    {
        seenBypassed = bypassed;
        const float alpha = bypassed ? dimmedAlpha : 1.0f;
        // Cards are recognised by a component ID ending in "Card"; a child without that ending is
        // dimmed with the rest.
        for (auto* child : content.getChildren())
            if (child != &aboutPanel && ! child->getComponentID().endsWith ("Card"))
                child->setAlpha (alpha);
        repaint();
        lastTick |= tickBypass;
    }

    refreshTexts();

    // refreshUpdate returns nothing, so the change is found by comparing shownUpdate before and
    // after the call. The delay box below is handled the same way.
    if (const auto before = shownUpdate; (refreshUpdate(), shownUpdate != before))
        lastTick |= tickUpdate;

    refreshCapture();

    if (const float before = display.delayBox.lastShown; (display.delayBox.refresh(), display.delayBox.lastShown != before))
        lastTick |= tickDelay;

    // The version is loaded once and that same value is stored, so a change arriving in between is
    // caught on the next tick.
    if (const int v = p.patternVersion.load(); v != seenPatternVersion)
    {
        seenPatternVersion = v;
        repaint();
        display.repaint();
        lastTick |= tickPattern;
    }

    if (bonePile.refresh())
        lastTick |= tickPile;

    if (const bool dot = ! p.advanced && hiddenSettings(); dot != advancedButton.dot)
    {
        advancedButton.dot = dot;
        advancedButton.repaint();
        lastTick |= tickDot;
    }

    if (mixWithTag.refresh())
        lastTick |= tickMixWith;

    if (auto note = patternNote (p); note != patternText)
    {
        patternText = std::move (note);
        repaint();
        lastTick |= tickNote;
    }

    // The CHAOS and PITCH knobs mark the fill's own settings while a fill step plays.
    const int step = p.shuffler.playingStep.load();
    // -1 stands for no fill. Entering or leaving a fill therefore always exceeds the threshold,
    // even when the fill's chaos is 0.
    const float fill = inFillAt (p, step) ? p.fillChaos.load() : -1.0f;
    if (std::abs (fill - shownFill) > fillMoved)
    {
        shownFill = fill;
        chaosKnob.getProperties().set ("fill", fill);
        // The knob gets a position from 0 to 1 along its travel, not the transpose value itself;
        // -1 removes the mark.
        pitchKnob.getProperties().set ("fill", fill < 0.0f ? -1.0 : pitchKnob.valueToProportionOfLength (p.fillTranspose.load()));
        chaosKnob.repaint();
        pitchKnob.repaint();
        lastTick |= tickFill;
    }

    if (fillTag.refresh())
        lastTick |= tickFillTag;

    if (kindTag.refresh())
    {
        display.repaint();
        lastTick |= tickKind;
    }

    if (const bool preview = p.preview.load(); preview != seenPreview)
    {
        seenPreview = preview;
        auto& b = display.previewButton;
        // Set without notification, because this only mirrors the processor's state and must not
        // act like a click.
        b.setToggleState (preview, juce::dontSendNotification);
        b.icon = preview ? PwButton::Icon::stop : PwButton::Icon::play;
        b.repaint();
        lastTick |= tickPreview;
    }

    const bool previewing = p.previewing.load();
    const double beat = p.shuffler.playingBeat.load();
    // Step and beat matter only while previewing. Otherwise the display is repainted here just
    // once, when previewing stops.
    if (previewing != seenPreviewing
        || (previewing && (step != seenPlayingStep || std::abs (beat - seenPlayingBeat) > beatMoved)))
    {
        seenPreviewing = previewing;
        seenPlayingStep = step;
        seenPlayingBeat = beat;
        display.repaint();
        lastTick |= tickPlay;
    }
}

void QuillmoxEditor::refreshCapture()
{
    auto& p = processor;
    const bool thru = p.thru.load(), capturing = p.capturing.load();

    // A toggle repaints itself only when its state differs.
    const auto setToggle = [this] (PwButton& b, bool on)
    {
        if (b.getToggleState() == on)
            return;
        b.setToggleState (on, juce::dontSendNotification);
        lastTick |= tickCapture;
    };
    setToggle (display.thruButton, thru);
    // The capture button also lights while a grab is pending, unless thru is on.
    setToggle (display.captureButton, capturing || (p.grabPending.load() && ! thru));
    // Buttons and captureBarChoices share one order, so the index links each button to its number
    // of bars.
    for (int i = 0; i < display.barButtons.size(); ++i)
        setToggle (*display.barButtons[i], LoopDisplay::captureBarChoices[(size_t) i] == p.captureBars);

    // The part of the current bar already recorded; 0 while armed for the bar line.
    float e = -1.0f;
    if (p.isRecording())
    {
        const double start = p.recStartBeat.load(), clock = p.beatClock.load(), bar = p.beatsPerBar.load();
        // With a start at beat 8, the clock at 11 and 4 beats per bar, fmod (3, 4) / 4 gives 0.75;
        // at beat 12 it starts again from 0. A negative start, or one later than the clock, gives
        // 0, and the bar test avoids dividing by zero.
        e = start >= 0.0 && start <= clock && bar > 0.0
                ? (float) juce::jlimit (0.0, 1.0, std::fmod (clock - start, bar) / bar)
                : 0.0f;
    }
    // Stored first so that both buttons are updated; joined in a single || expression, a change in
    // one would skip the other.
    const bool moved = setProgress (display.thruButton, thru ? e : -1.0f);
    if (setProgress (display.captureButton, capturing ? e : -1.0f) || moved)
        lastTick |= tickCapture;

    if (auto status = p.recStatus(); thru != seenThru || status != seenStatus)
    {
        seenThru = thru;
        seenStatus = std::move (status);
        display.repaint();
        lastTick |= tickStatus;
    }
}

// True as soon as one setting differs from the resting value written here. Those values are
// repeated by hand, so changing a parameter's default means changing its test as well.
bool QuillmoxEditor::hiddenSettings() const
{
    const auto& p = processor;
    if (std::abs (rawValue (p, "trim")) > 0.01f)
        return true;
    if (std::abs (rawValue (p, "transpose")) > 0.001f)
        return true;
    if (rawChoice (p, "cut") != 2)
        return true;
    if (std::abs (rawValue (p, "swing") - 50.0f) > 0.5f)
        return true;
    if (rawChoice (p, "fillevery") != 2)
        return true;
    if (rawChoice (p, "filllength") != 0)
        return true;
    // These switches rest in the on position, so any one that is off counts as a change.
    for (const char* id : { "rev", "pitch", "pan", "filter", "stutter", "volume", "reverb", "delay", "drive" })
        if (rawValue (p, id) <= 0.5f)
            return true;
    // Groove is expected off for percussion and on for every other kind. The two flags being equal
    // means it is set against that: on with percussion, or off without it.
    const bool grooveOn = rawValue (p, "groove") > 0.5f;
    if (grooveOn == (p.loopKind.load() == LoopKind::percussion))
        return true;

    const auto& s = p.shuffler;
    // The step count is clamped before it bounds the array reads. Slice edits beyond the current
    // steps do not light the dot.
    const int n = juce::jlimit (0, Shuffler::maxSteps, (int) s.steps.load());
    for (int i = 0; i < n; ++i)
        if (s.slicePitch[i].load() != 0 || s.sliceDb[i].load() != 0 || s.sliceNever[i].load() != 0
            || s.sliceAlways[i].load() != 0)
            return true;
    return false;
}
