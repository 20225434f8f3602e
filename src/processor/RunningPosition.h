#pragma once

#include <juce_core/juce_core.h>

// The render position carried on from block to block while the song plays. Hosts round
// the song position they report (to ticks of a quarter note, for one), so placing every
// block at the reported position would leave a seam of a few samples at every block
// boundary. A reported position within that rounding of the running one is taken as
// the same place; anything further is a real move and the host's position holds.
class RunningPosition
{
public:
    // Wider than the coarsest tick a host is known to report in (1/960 of a quarter
    // rounds by up to 1/1920), and far below the 0.02 beat that counts as a jump.
    static constexpr double roundingBeats = 1.0 / 480.0;

    // The position this block starts at, given where the host places it and the beats
    // one sample lasts now. Counting samples from an anchor, rather than summing block
    // lengths, keeps the position independent of how the host cuts its blocks.
    double follow (double hostPosition, double beatsPerSample) noexcept;

    // The block just placed lasted this many samples.
    void advance (int samples) noexcept { counted += samples; }

    // The next block takes the host's position as it comes.
    void restart() noexcept { running = false; }

private:
    double anchor = 0.0;
    double perSample = 0.0;
    juce::int64 counted = 0;
    bool running = false;
};
