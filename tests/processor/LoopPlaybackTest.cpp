// The diced loop as a host hears it, read through a ramp loop that shows which loop
// position plays at every output sample.
#include "RampLoop.h"
#include "harness/EditionFixture.h"

#include <gtest/gtest.h>

using LoopPlayback = EditionFixture;

namespace
{
    // Distance between two loop positions, around the loop.
    double around (double a, double b, int n)
    {
        const double d = std::abs (a - b);
        return std::min (d, std::abs (d - n));
    }
}

// CHAOS 0 with fills off plays the loop in order: after the first fade-in every output
// sample is the loop sample under the song position, over the loop's end too.
TEST_F (LoopPlayback, PlainLoopHasNoSeam)
{
    auto loop = RampLoop::make();
    const int n = loop->audio.getNumSamples();
    auto host = RampLoop::host (loop, { { "chaos", "0" }, { "fillevery", "Off" }, { "drive", "Off" } });
    juce::String error;
    ASSERT_TRUE (host->render (n * 3, error)) << error;

    const auto p = RampLoop::positions (host->getOutput(), n);
    const int fadeIn = 64;
    for (int i = fadeIn; i < n * 3; ++i)
        ASSERT_LT (around (p[(size_t) i], i % n, n), 0.01) << "sample " << i;
}
