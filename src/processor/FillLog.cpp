/*
 * Passes fills through a fixed ring, the fifo choosing each slot.
 */
#include "processor/FillLog.h"

void FillLog::push (const LoggedFill& fill) noexcept
{
    if (fifo.getFreeSpace() <= 0)
        return;
    // The slot is published when scope ends, after the copy, so pop() never sees half a fill.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        entries[(size_t) scope.startIndex1] = fill;
    else if (scope.blockSize2 > 0)
        entries[(size_t) scope.startIndex2] = fill;
}

std::optional<LoggedFill> FillLog::pop()
{
    std::optional<LoggedFill> out;
    // Likewise frees the slot only after the copy into out.
    const auto scope = fifo.read (1);
    if (scope.blockSize1 > 0)
        out = entries[(size_t) scope.startIndex1];
    else if (scope.blockSize2 > 0)
        out = entries[(size_t) scope.startIndex2];
    return out;
}
