/*
 * Predicts each block's start from counted samples and re-anchors where the host disagrees.
 */
#include "processor/RunningPosition.h"

#include <cmath>

double RunningPosition::follow (double hostPosition, double beatsPerSample) noexcept
{
    if (running)
    {
        const double expected = anchor + (double) counted * perSample;
        // With 5.0 expected, a host at 5.001 gets 5.0; one at 5.01 is followed.
        if (std::abs (hostPosition - expected) <= roundingBeats)
        {
            // A new tempo goes on from where the old one got to.
            if (beatsPerSample != perSample)
            {
                // Folded in first, the samples counted so far keep their old length.
                anchor = expected;
                perSample = beatsPerSample;
                counted = 0;
            }
            return expected;
        }
    }

    running = true;
    anchor = hostPosition;
    perSample = beatsPerSample;
    counted = 0;
    return hostPosition;
}
