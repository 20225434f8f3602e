#pragma once

#include <vector>

namespace Dsp
{
    // The shared resampling table: a Kaiser-windowed sinc (beta 9) of 16 zero
    // crossings each side, 128 points per crossing, entry 2049 a zero guard.
    class Sinc
    {
    public:
        static constexpr int zeroCrossings = 16;
        static constexpr int pointsPerCrossing = 128;
        static constexpr int size = zeroCrossings * pointsPerCrossing + 2;
        // Half-width cap of the kernel; rates up to 4 reach 72.
        static constexpr int maxHalfWidth = 80;

        // The one table, built on first use and kept until the program ends.
        static const Sinc& get();

        // Interpolates both channels (each `length` samples) at `position`, taken
        // modulo the length, for a voice reading at `rate`: faster than 1 widens the
        // kernel and lowers its cutoff. Allocates nothing.
        void read (const float* left, const float* right, int length, double position, double rate,
                   float& outLeft, float& outRight) const noexcept;

        // The same without vector instructions: what read() uses on processors
        // without AVX2.
        void readPortable (const float* left, const float* right, int length, double position, double rate,
                           float& outLeft, float& outRight) const noexcept;

        static double besselI0 (double x) noexcept;

        std::vector<float> table;

        // The table regrouped by phase for reads at rates up to 1: lo[phase][m] =
        // table[128 m + phase], hi the entry after, and both mirrored for the taps
        // before the read position.
        struct PhaseRows
        {
            float lo[16];
            float hi[16];
            float loMirrored[16];
            float hiMirrored[16];
            float sumLo, sumStep; // of lo, and of hi - lo: the weights' sum without adding them
        };
        std::vector<PhaseRows> phases;

        // Each entry with its step to the next, for reads at any distance; the
        // guard entry is zero with a zero step.
        std::vector<float> pairs;

    private:
        Sinc();
    };
}
