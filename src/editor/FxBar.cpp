/*
 * Draws a strip of eight effect icons for the slice in owner.fxSlice and lets a click change how
 * each effect applies to it. An effect family is one bit in a mask, and stateOf combines the
 * loop's active families, the slice's always and never masks and the current pattern into the
 * state that both painting and tooltips use. A click changes the two masks through the processor.
 * While the strip is visible, a timer watches for changes in what the pattern gives this slice.
 */
#include "editor/FxBar.h"

#include "dice/FxMask.h"
#include "dice/StepFx.h"
#include "editor/LoopDisplay.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>

namespace
{
    constexpr int slotLeft = 30, slotWidth = 21, slotCount = 8;
    constexpr int slotRowEnd = slotLeft + slotWidth * slotCount;   // 198
    constexpr int slotTop = 1, slotBottom = 23;
    constexpr int tickMs = 100;
    // The highest index at() will read, and the clamp for pattern reads in onNowMask.
    constexpr int lastPosition = 255;

    constexpr float autoOffAlpha = 0.75f, neverAlpha = 0.45f, inertAlpha = 0.3f;

    juce::Colour faded (juce::Colour c, float factor)
    {
        // Scales the colour's existing alpha: 255 at 0.75 becomes 191. The cap keeps the value
        // within 8 bits.
        return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
    }

    int at (const std::atomic<std::int32_t>* values, int i)
    {
        // An index outside the array reads as 0, no families, which also covers a slice of -1.
        return i >= 0 && i <= lastPosition ? values[i].load() : 0;
    }

    // The families one step word carries.
    int familiesOf (int w)
    {
        int m = 0;
        const int pitch = StepFx::pitchOf (w);
        if ((w & StepFx::reverse) != 0)           m |= FxMask::reverse;
        if (pitch != 0)                           m |= FxMask::pitch;
        // Shifts of 5, 7 or 12 either way set the musical bit on top of the pitch bit.
        if (std::abs (pitch) == 5 || std::abs (pitch) == 7 || std::abs (pitch) == 12)
                                                  m |= FxMask::musical;
        if (StepFx::panOf (w) != 0)               m |= FxMask::pan;
        if (StepFx::filterTypeOf (w) != 0)        m |= FxMask::filter;
        if (StepFx::stutterOf (w) != 0)           m |= FxMask::stutter;
        // A dropped step counts as a volume effect, even when its volume field is 0.
        if (StepFx::volumeOf (w) != 0 || (w & StepFx::dropped) != 0)
                                                  m |= FxMask::volume;
        if ((w & StepFx::reverbSend) != 0)        m |= FxMask::reverb;
        if ((w & StepFx::delaySend) != 0)         m |= FxMask::delay;
        return m;
    }
}

// The order here is the order on screen. slotAt returns an index into this table, and painting,
// tooltips and clicks all use it, so the entry count must stay equal to slotCount.
const std::array<FxBar::Slot, 8> FxBar::slots { {
    { FxMask::pitch,   PwButton::Icon::pitch,   "Pitch" },
    { FxMask::reverse, PwButton::Icon::reverse, "Reverse" },
    { FxMask::pan,     PwButton::Icon::pan,     "Pan" },
    { FxMask::filter,  PwButton::Icon::filter,  "Filter" },
    { FxMask::stutter, PwButton::Icon::stutter, "Stutter" },
    { FxMask::volume,  PwButton::Icon::volume,  "Volume" },
    { FxMask::delay,   PwButton::Icon::delay,   "Delay" },
    { FxMask::reverb,  PwButton::Icon::reverb,  "Reverb" },
} };

FxBar::FxBar (LoopDisplay& o) : owner (o)
{
    setComponentID ("slicefx");
    setRepaintsOnMouseActivity (true);
}

QuillmoxProcessor& FxBar::processor() const
{
    return owner.editor->processor;
}

int FxBar::activeMask (const QuillmoxProcessor& p)
{
    return p.flavours().mask();
}

// A slice can play on several steps, so the result joins the families of all of them: reversed on
// one step and panned on another gives both bits.
int FxBar::onNowMask (const QuillmoxProcessor& p, int slice)
{
    const auto& s = p.shuffler;
    const int steps = s.steps.load();
    int m = 0;
    for (int i = 0; i < steps; ++i)
        if (s.pattern[0][std::min (i, lastPosition)].load() == slice)
            m |= familiesOf (at (s.stepFx, i));
    return m;
}

// The order of the tests sets the priority. A family that is off for the loop is inert whatever
// the slice says, then always wins over never, and only a slice with neither bit depends on the
// current pattern.
FxBar::State FxBar::stateOf (const QuillmoxProcessor& p, int slice, int mask)
{
    if ((activeMask (p) & mask) == 0)
        return State::inert;
    if ((at (p.shuffler.sliceAlways, slice) & mask) != 0)
        return State::always;
    if ((at (p.shuffler.sliceNever, slice) & mask) != 0)
        return State::never;
    return (onNowMask (p, slice) & mask) != 0 ? State::autoOn : State::autoOff;
}

int FxBar::slotAt (juce::Point<int> p)
{
    // Outside the icons the answer is -1. Inside, x = 72 gives (72 - 30) / 21 = 2, the third slot;
    // the last x that counts is 197.
    if (p.y < slotTop || p.y > slotBottom || p.x < slotLeft || p.x >= slotRowEnd)
        return -1;
    return (p.x - slotLeft) / slotWidth;
}

// Painting and tooltip requests carry no mouse event, so the position is taken from the desktop
// and converted to local coordinates.
juce::Point<int> FxBar::mouseHere() const
{
    const auto desktop = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return getLocalPoint (nullptr, desktop).roundToInt();
}

void FxBar::paint (juce::Graphics& g)
{
    const auto& t = QuillmoxEditor::themeFor (owner.editor);
    const int s = owner.fxSlice;

    const auto box = juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);
    g.setColour (t.background);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (t.accent);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    g.setColour (t.ink);
    g.setFont (QuillmoxEditor::font (11.0f, true));
    // Slices count from 0 inside and from 1 on screen.
    g.drawText (juce::String (s + 1), juce::Rectangle<float> (2.0f, 0.0f, 26.0f, 24.0f), juce::Justification::centred);

    const int hovered = isMouseOver (true) ? slotAt (mouseHere()) : -1;
    const auto& p = processor();
    for (int i = 0; i < slotCount; ++i)
    {
        // Each 20 pixel button sits 1 pixel into its 21 pixel slot, which leaves a gap between
        // neighbours.
        const float x = (float) (slotLeft + slotWidth * i + 1);
        const auto state = stateOf (p, s, slots[(size_t) i].mask);
        const auto outline = [&] (juce::Colour c)
        {
            g.setColour (c);
            g.drawRoundedRectangle (x + 0.5f, 2.5f, 19.0f, 19.0f, 4.0f, 1.0f);
        };

        juce::Colour ink;
        switch (state)
        {
            case State::always:
                g.setColour (t.buttonOn);
                g.fillRoundedRectangle (x, 2.0f, 20.0f, 20.0f, 4.0f);
                ink = t.inkOn;
                break;
            case State::autoOn:
                outline (t.accent);
                ink = t.accent;
                g.setColour (t.accent);
                // The small dot marks an effect that CHAOS has switched on, setting it apart from
                // one the user fixed to Always.
                g.fillEllipse (x + 8.5f, 18.0f, 3.0f, 3.0f);
                break;
            case State::autoOff:
                outline (i == hovered ? t.inkSoft : t.line);
                ink = faded (t.inkSoft, autoOffAlpha);
                break;
            case State::never:
                if (i == hovered)
                    outline (t.line);
                ink = faded (t.inkSoft, neverAlpha);
                break;
            case State::inert:
                ink = faded (t.inkSoft, inertAlpha);
                break;
        }

        bool filled = false;
        // iconPath also sets filled, which decides whether the shape is filled or drawn as a line.
        auto path = iconPath (slots[(size_t) i].icon, filled);
        path.applyTransform (juce::AffineTransform::translation (x + 4.0f, 5.5f));
        g.setColour (ink);
        if (filled)
            g.fillPath (path);
        else
            g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Drawn after the icon so that the stroke lies on top of it.
        if (state == State::never)
        {
            g.setColour (t.accent);
            g.drawLine (x + 5.0f, 17.0f, x + 15.0f, 7.0f, 1.5f);
        }
    }
}

juce::String FxBar::getTooltip()
{
    return tooltipAt (mouseHere());
}

juce::String FxBar::tooltipAt (juce::Point<int> p) const
{
    const int i = slotAt (p);
    if (i < 0)
        return "This slice's CHAOS effects. Click an icon: Auto (CHAOS decides) > Always > Never";
    const juce::String name = slots[(size_t) i].name;
    switch (stateOf (processor(), owner.fxSlice, slots[(size_t) i].mask))
    {
        case State::inert:   return name + ": off for the whole loop (the icons left of CHAOS)";
        case State::always:  return name + ": Always in this slice (click: Never)";
        case State::never:   return name + ": Never in this slice (click: Auto)";
        case State::autoOn:  return name + ": Auto, CHAOS decides (on in this slice now) - click: Always";
        case State::autoOff: return name + ": Auto, CHAOS decides (not on now) - click: Always";
    }
    return {};
}

void FxBar::mouseUp (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    const int s = owner.fxSlice;
    const int i = slotAt (pos);
    // The release must land on an icon inside the strip with a slice chosen. Dragging off before
    // letting go cancels the click.
    if (i < 0 || ! getLocalBounds().contains (pos) || s < 0)
        return;

    auto& p = processor();
    const int m = slots[(size_t) i].mask;
    // An inert icon ignores clicks, so the slice's stored choice survives until the family is
    // switched on again.
    if ((activeMask (p) & m) == 0)
        return;

    int never = at (p.shuffler.sliceNever, s), always = at (p.shuffler.sliceAlways, s);
    // One click moves one step round: auto sets the always bit, always hands its bit to never, and
    // never clears it back to auto. Only bit m changes, so the slice's other effects keep their
    // settings.
    if ((always & m) != 0)
    {
        never |= m;
        always &= ~m;
    }
    else if ((never & m) != 0)
        never &= ~m;
    else
        always |= m;

    p.setSliceFx (s, never, always);
    repaint();
    // The owner is repainted along with the strip after the slice's masks change.
    owner.repaint();
}

void FxBar::visibilityChanged()
{
    // The timer runs only while the strip is shown, so a hidden strip costs no polling.
    if (isVisible())
        startTimer (tickMs);
    else
        stopTimer();
}

void FxBar::timerCallback()
{
    // Watches only what the pattern applies now; clicks repaint by themselves. With no slice
    // chosen the mask is 0.
    const int m = owner.fxSlice >= 0 ? onNowMask (processor(), owner.fxSlice) : 0;
    if (m != lastOnMask)
    {
        lastOnMask = m;
        repaint();
    }
}
