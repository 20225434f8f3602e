#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events made up for a component, so tests drive its handlers directly with no
// window or real pointer. Positions are in the component's own coordinates.
namespace SyntheticMouse
{
    struct Press
    {
        juce::Point<float> at;
        juce::Point<float> downAt;
        juce::ModifierKeys mods {};
        int clicks = 1;
        bool dragged = false;
    };

    inline juce::MouseEvent event (juce::Component& c, const Press& p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.at, p.mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p.downAt, now, p.clicks, p.dragged);
    }

    // A press and release on one spot: mouseDown, then mouseUp.
    inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        const Press p { at, at, mods, 1, false };
        c.mouseDown (event (c, p));
        c.mouseUp (event (c, p));
    }

    // A press at from, a drag to each point in turn and a release at the last.
    inline void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                      juce::ModifierKeys mods = {})
    {
        c.mouseDown (event (c, { from, from, mods, 1, false }));
        auto last = from;
        for (const auto p : path)
        {
            c.mouseDrag (event (c, { p, from, mods, 1, p != from }));
            last = p;
        }
        c.mouseUp (event (c, { last, from, mods, 1, last != from }));
    }
}
