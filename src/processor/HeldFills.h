#pragma once

#include "processor/SavedFill.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// The fills of a bone brought back, replayed in turn at the next fill bars while the
// pattern is still that roll's. The message thread writes a set, the audio thread reads
// one entry per fill bar; a version counter (odd while a set is written) around every
// read lets the reader skip a set it saw half-written instead of waiting for it.
struct HeldFills
{
    static constexpr int capacity = 8;

    HeldFills() { for (auto& s : seed) s.store (1); }

    // Message thread: a new set for the roll `rollCount` (at most capacity fills).
    void write (const std::vector<SavedFill>& fills, int rollCount);

    // Audio thread: the next fill of the set when it belongs to the roll playing, taken
    // in turn. Nothing when there is none, or when the set was being written.
    std::optional<SavedFill> next (int rollCount);

    std::atomic<float> chaos[capacity] {};
    std::atomic<float> transpose[capacity] {};
    std::atomic<std::int32_t> seed[capacity] {};
    std::atomic<int> count { 0 };
    std::atomic<int> roll { 0 };
    std::atomic<bool> armed { false };
    std::atomic<std::uint32_t> version { 0 };   // odd while being written
    int turn = 0;                               // audio thread
};
