#include "editor/WheelSteps.h"

#include <cmath>

namespace
{
    constexpr float maxSteps = 1000.0f;
}

int WheelSteps::take (float& rest, const juce::MouseWheelDetails& wheel)
{
    // A sideways swipe counts when it is the larger movement, to the right as down.
    float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;

    const float step = wheel.isSmooth ? smoothStep : notchedStep;
    if (! std::isfinite (delta))
        return 0;
    // No real wheel moves this far in one event; a wild value never spins the loop.
    rest = juce::jlimit (-maxSteps * step, maxSteps * step, rest + delta);
    int n = 0;
    while (rest >= step)
    {
        rest -= step;
        ++n;
    }
    while (rest <= -step)
    {
        rest += step;
        --n;
    }
    return n;
}
