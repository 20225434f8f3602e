#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The song as the audio thread saw it, for the message thread's recording machine and
// its log lines. Written only by the audio thread, each value by exchange or increment;
// an event of several values (a host loop coming round, a jump) writes its values
// first and its counter last, so a reader that sees the counter move sees them too.
struct PublishedTransport
{
    std::atomic<juce::int64> blockCount { 0 };    // blocks with samples
    std::atomic<double> songBeat { 0.0 };         // host position at the block start
    std::atomic<double> songBpm { 0.0 };          // 0 when the host gives none
    std::atomic<double> songEndBeat { 0.0 };
    std::atomic<double> playBpm { 120.0 };        // the tempo the loop plays at
    std::atomic<double> playStartBeat { 0.0 };    // beat clock when the transport started

    // The last step back by whole bars (a host loop coming round).
    std::atomic<double> cycleBeat { 0.0 }, cycleOffset { 0.0 };
    std::atomic<int> cycleBars { 0 }, cycleCount { 0 };

    // The last move that is not whole bars.
    std::atomic<double> jumpBeat { 0.0 }, jumpFromInBar { 0.0 };
    std::atomic<int> jumpCount { 0 };

    // Beat clock values where track sound last began and where it was last present.
    std::atomic<double> soundStartBeat { -1.0e9 }, soundEndBeat { -1.0e9 };
};
