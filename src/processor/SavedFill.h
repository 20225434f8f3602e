#pragma once

#include <cstdint>

// One fill heard with a roll, as the pile keeps it with its bone.
struct SavedFill
{
    float chaos = 0.0f;
    float transpose = 0.0f;
    std::int32_t seed = 1;
};

// One fill the audio thread heard, for the timer to file with the roll it belongs to.
struct LoggedFill
{
    SavedFill fill;
    std::int32_t roll = 0;
};
