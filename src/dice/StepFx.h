#pragma once

#include <cstdint>

// The effect word of one step: 22 bits, every field read with these exact masks.
struct StepFx
{
    static constexpr std::int32_t reverse        = 1 << 0;
    static constexpr std::int32_t pitch          = 0x1f << 1;  // signed semitones, -12..12
    static constexpr std::int32_t pan            = 0xf << 6;   // signed pan step, -7..7
    static constexpr std::int32_t filterType     = 0x3 << 10;  // 0 none, 1 low-pass, 2 high-pass
    static constexpr std::int32_t filterStrength = 0x3 << 12;  // 1..3, 0 read as 1
    static constexpr std::int32_t stutter        = 0x3 << 14;  // 0 none, 1 two pieces, 2 four
    static constexpr std::int32_t volume         = 0x3 << 16;  // 0..3 steps quieter
    static constexpr std::int32_t reverbSend     = 1 << 18;
    static constexpr std::int32_t delaySend      = 1 << 19;
    static constexpr std::int32_t dropped        = 1 << 20;    // silent step
    static constexpr std::int32_t hold           = 1 << 21;    // no new voice
    static constexpr std::int32_t allBits        = (1 << 22) - 1;

    // What a voice keeps of a word once started: everything but reverse, pitch, stutter.
    static constexpr std::int32_t voiceBits = allBits & ~(reverse | pitch | stutter);

    // Signed fields in two's complement of their width.
    static constexpr int pitchOf (std::int32_t w) noexcept          { return signExtend ((w >> 1) & 0x1f, 5); }
    static constexpr int panOf (std::int32_t w) noexcept            { return signExtend ((w >> 6) & 0xf, 4); }
    static constexpr int filterTypeOf (std::int32_t w) noexcept     { return (w >> 10) & 0x3; }
    static constexpr int filterStrengthOf (std::int32_t w) noexcept { const int s = (w >> 12) & 0x3; return s == 0 ? 1 : s; }
    static constexpr int stutterOf (std::int32_t w) noexcept        { return (w >> 14) & 0x3; }
    static constexpr int volumeOf (std::int32_t w) noexcept         { return (w >> 16) & 0x3; }

    static constexpr std::int32_t withPitch (std::int32_t w, int semis) noexcept   { return (w & ~pitch) | ((semis & 0x1f) << 1); }
    static constexpr std::int32_t withPan (std::int32_t w, int step) noexcept      { return (w & ~pan) | ((step & 0xf) << 6); }
    static constexpr std::int32_t withFilter (std::int32_t w, int type, int strength) noexcept
    {
        return (w & ~(filterType | filterStrength)) | ((type & 0x3) << 10) | ((strength & 0x3) << 12);
    }
    static constexpr std::int32_t withStutter (std::int32_t w, int pieces) noexcept { return (w & ~stutter) | ((pieces & 0x3) << 14); }
    static constexpr std::int32_t withVolume (std::int32_t w, int quieter) noexcept { return (w & ~volume) | ((quieter & 0x3) << 16); }

    // The form the pile and the drag-out render keep a step in: slice | word << 9.
    static constexpr std::int32_t pack (int slice, std::int32_t w) noexcept
    {
        return (std::int32_t) (((std::uint32_t) slice & 0x1ffu) | ((std::uint32_t) (w & allBits) << 9));
    }
    static constexpr int sliceOfPacked (std::int32_t v) noexcept        { return v & 0x1ff; }
    static constexpr std::int32_t wordOfPacked (std::int32_t v) noexcept { return (v >> 9) & allBits; }

private:
    static constexpr int signExtend (int value, int bits) noexcept
    {
        const int sign = 1 << (bits - 1);
        return (value ^ sign) - sign;
    }
};
