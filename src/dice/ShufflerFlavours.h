#pragma once

#include <cstdint>

// The nine CHAOS effect families a roll or a fill may use, in their fixed order.
struct ShufflerFlavours
{
    bool reverse = true;
    bool pitch = true;
    bool musical = false;
    bool pan = true;
    bool filter = true;
    bool stutter = true;
    bool volume = true;
    bool reverb = true;
    bool delay = true;

    // Switch k becomes bit k, the order of the per-slice effect masks.
    std::int32_t mask() const noexcept
    {
        const bool bits[] { reverse, pitch, musical, pan, filter, stutter, volume, reverb, delay };
        std::int32_t m = 0;
        for (int k = 0; k < 9; ++k)
            if (bits[k])
                m |= 1 << k;
        return m;
    }
};
