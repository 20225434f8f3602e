#pragma once

#include "processor/SavedFill.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// The fills the audio thread heard, queued for the timer to file with the pile. One
// writer (the audio thread) and one reader (the message thread), lock-free; a fill
// that finds the queue full is dropped rather than waited for.
class FillLog
{
public:
    static constexpr int size = 32;

    // Audio thread.
    void push (const LoggedFill& fill) noexcept;

    // Message thread: the oldest fill not yet taken, if any.
    std::optional<LoggedFill> pop();

private:
    std::array<LoggedFill, size> entries {};
    juce::AbstractFifo fifo { size };
};
