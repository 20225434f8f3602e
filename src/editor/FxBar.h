#pragma once

#include "look/PwButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class LoopDisplay;
class QuillmoxProcessor;

// The CHAOS effects of one slice, in a small bar above it in the loop display: one icon
// per effect family, each Auto (CHAOS decides), Always or Never; a click moves it one
// state on and carries the slice's new masks into its steps at once.
class FxBar : public juce::Component,
              public juce::TooltipClient,
              public juce::Timer
{
public:
    explicit FxBar (LoopDisplay& owner);

    struct Slot
    {
        int mask;
        PwButton::Icon icon;
        const char* name;
    };
    // The icons in bar order.
    static const std::array<Slot, 8> slots;

    enum class State { inert, always, never, autoOn, autoOff };

    // The families switched on for the whole loop, in effect-mask form.
    static int activeMask (const QuillmoxProcessor&);
    // The families the steps that play slice s carry now.
    static int onNowMask (const QuillmoxProcessor&, int slice);
    // How the icon of one family shows for slice s.
    static State stateOf (const QuillmoxProcessor&, int slice, int mask);
    // The tooltip for a local point.
    juce::String tooltipAt (juce::Point<int> p) const;
    // The slot under a local point, -1 none.
    static int slotAt (juce::Point<int> p);

    static constexpr int barWidth = 222, barHeight = 24;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    void visibilityChanged() override;
    void timerCallback() override;

    LoopDisplay& owner;
    int lastOnMask = -1;

private:
    // The mouse position in local whole pixels, as the desktop reports it.
    juce::Point<int> mouseHere() const;
    QuillmoxProcessor& processor() const;
};
