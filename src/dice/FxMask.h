#pragma once

#include <cstdint>

// A per-slice set of effect families, bit k for switch k of ShufflerFlavours.
struct FxMask
{
    static constexpr std::int32_t reverse = 0x1;
    static constexpr std::int32_t pitch   = 0x2;
    static constexpr std::int32_t musical = 0x4;   // pitch moves only by 5, 7 or 12 semitones
    static constexpr std::int32_t pan     = 0x8;
    static constexpr std::int32_t filter  = 0x10;
    static constexpr std::int32_t stutter = 0x20;
    static constexpr std::int32_t volume  = 0x40;  // a dropped step counts as volume
    static constexpr std::int32_t reverb  = 0x80;
    static constexpr std::int32_t delay   = 0x100;
    static constexpr std::int32_t all     = 0x1ff;
};
