#pragma once

#include "dice/Shuffler.h"
#include "loops/SliceMap.h"

#include <array>
#include <span>

// A list of at most 256 step or slice indices in fixed storage, so that rolls and
// fills on the audio thread never allocate.
class StepList
{
public:
    void add (int v) noexcept
    {
        if (count < Shuffler::maxSteps)
            items[(size_t) count++] = v;
    }
    void clear() noexcept { count = 0; }

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    int& operator[] (size_t i) noexcept { return items[i]; }
    int operator[] (size_t i) const noexcept { return items[i]; }
    const int* begin() const noexcept { return items.data(); }
    const int* end() const noexcept { return items.data() + count; }
    std::span<const int> span() const noexcept { return { items.data(), (size_t) count }; }

    // The unskipped slices 0..n-1 at least 15 % as loud as the loudest of them.
    static StepList loudSlices (const SliceMap& map, const Shuffler& s, int n) noexcept
    {
        float loudest = 0.0f;
        for (int k = 0; k < n; ++k)
            if (s.muted[(size_t) k].load() == 0 && map.levels[(size_t) k] > loudest)
                loudest = map.levels[(size_t) k];

        StepList list;
        const float threshold = loudest * 0.15f;
        for (int k = 0; k < n; ++k)
            if (s.muted[(size_t) k].load() == 0 && map.levels[(size_t) k] >= threshold)
                list.add (k);
        return list;
    }

private:
    std::array<int, Shuffler::maxSteps> items {};
    int count = 0;
};
