#pragma once

#include "loops/LoopData.h"

#include <cstdint>
#include <memory>
#include <vector>

// One cutting of one loop into the slices the dice engine plays its steps from, with
// what rolling needs to know of each slice. Built whole, then shared as
// std::shared_ptr<const SliceMap> and never changed; a new cutting replaces it.
class SliceMap
{
public:
    static constexpr int maxSlices = 256;

    std::vector<double> startBeats;
    std::vector<std::int32_t> starts;
    std::vector<std::int32_t> lengths;
    std::vector<Bone> kinds;
    std::vector<float> levels;
    std::vector<float> lowShares;
    std::vector<float> highShares;
    std::vector<double> subHitBeats;
    std::vector<std::int32_t> subHits;
    std::vector<std::int32_t> firstSubHit;
    double lengthBeats = 0.0;
    std::int32_t id = 0;

    int size() const noexcept { return (int) starts.size(); }

    // Kind of slice k; none outside the map.
    Bone kindOf (int k) const noexcept
    {
        return k >= 0 && k < (int) kinds.size() ? kinds[(size_t) k] : Bone::none;
    }

    // Cuts a loop at its hits (cut 0) or on the grid of cut 1..3, hits found at sens.
    // Message thread: allocates and may run hit detection.
    static std::shared_ptr<SliceMap> build (const LoopData& loop, int cut, float sens, int id);
};
