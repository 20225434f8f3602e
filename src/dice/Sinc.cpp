/*
 * Reads a looped stereo signal at a fractional position with a windowed-sinc kernel, whose width
 * follows the playback rate. The constructor tabulates the kernel, and both readers interpolate
 * their tap weights from those tables. A read first reduces the position into the loop and places
 * the kernel in a Window, or answers at once with silence or a single sample. Otherwise it forms
 * the weights, sums both channels with wrapping at the loop ends, and divides by the weight sum.
 * The vector and portable readers follow the same plan, but differ in float and double steps, so
 * their results need not match bit for bit.
 */
#include "dice/Sinc.h"

#include "dice/FastMath.h"

#include <algorithm>
#include <cmath>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUILLMOX_SINC_X86 1
#else
 #define QUILLMOX_SINC_X86 0
#endif

namespace
{
    constexpr double pi = 3.14159265358979323846264338327950288;
    // Bounds the stack arrays that hold the weights. It holds because place() caps halfWidth at
    // maxHalfWidth, so widening the kernel there without this limit would overrun them.
    constexpr int maxTaps = 2 * Dsp::Sinc::maxHalfWidth;

    // Where the kernel sits for one read.
    struct Window
    {
        // When this is set only index is meaningful; the kernel fields below keep their defaults.
        bool direct = false; // a whole position at a rate up to 1: the sample itself
        int index = 0;       // the sample of a direct read
        int first = 0;       // first tap
        int halfWidth = 16;
        double frac = 0.0;   // position above the tap at index first + halfWidth - 1
        double scale = 1.0;  // kernel scale c
    };

    // Reduces the position into 0 .. length - 1 and places the kernel; false when
    // nothing can be read.
    __attribute__ ((always_inline)) inline bool place (int length, double position, double rate, Window& w) noexcept
    {
        if (length <= 0 || ! std::isfinite (position))
            return false;

        double r = position;
        // Subtracting whole loops handles both directions: with length 100, -0.25 gives
        // floor(-0.0025) = -1 and so 99.75, while 250.5 gives 50.5.
        if (r < 0.0 || r >= (double) length)
        {
            r -= std::floor (r / (double) length) * (double) length;
            // A tiny negative position can round up to exactly length in the step above: -1e-20
            // with length 100 becomes 100.0, which must turn into 0.
            if (r >= (double) length)
                r -= (double) length;
            // Written as a negation so that a NaN would also end at 0, since every comparison with
            // NaN is false.
            if (! (r >= 0.0 && r < (double) length))
                r = 0.0; // a position too far out to reduce exactly
        }

        const double speed = std::abs (rate);
        // Only speed matters, so reverse playback uses the same kernel as forward. Rates below 1
        // need no narrower band and count as 1, as does a rate that is not finite, which
        // std::clamp could not be trusted to order if it were NaN.
        const double rho = std::isfinite (speed) ? std::clamp (speed, 1.0, 4.0) : 1.0;
        const int base = std::min ((int) r, length - 1);
        w.frac = r - (double) base;

        // Above rate 1 a whole position still goes through the kernel, because the band limit has
        // to apply there too.
        if (rho == 1.0 && w.frac == 0.0)
        {
            w.direct = true;
            w.index = base;
            return true;
        }

        if (rho == 1.0)
        {
            w.halfWidth = 16;
            w.scale = 1.0;
        }
        else
        {
            // The kernel is stretched by 1 / scale, so it needs more taps. At rate 2 the half
            // width is ceil(32 / 0.9) = 36 and the scale 0.9 / 2 = 0.45; 36 * 0.45 = 16.2, which
            // covers the 16 units the kernel extends on each side.
            w.halfWidth = std::min (Dsp::Sinc::maxHalfWidth, (int) std::ceil (16.0 * rho / 0.9));
            // The factor slides from 1 to 0.9 as the rate goes from 1 to 1.05, so the scale joins
            // the 1.0 of the branch above without a jump. At 1.025 it is 0.95 / 1.025.
            w.scale = (1.0 - 0.1 * std::min (1.0, 20.0 * (rho - 1.0))) / rho;
        }
        // Puts tap halfWidth - 1 on the sample at or just below the position. This may be
        // negative, and the last tap may pass the end of the loop; the sums deal with both.
        w.first = base - w.halfWidth + 1;
        return true;
    }

    // Places the kernel, or answers the read at once: silence when nothing can be read,
    // the sample itself when the position falls on one at rate 1.
    __attribute__ ((always_inline)) inline bool answeredWithoutKernel (const float* left, const float* right, int length,
                                                                       double position, double rate, Window& w,
                                                                       float& outLeft, float& outRight) noexcept
    {
        // Both readers call this before touching any sample, so everything after it can rely on
        // length being above zero.
        if (! place (length, position, rate, w))
        {
            outLeft = outRight = 0.0f;
            return true;
        }
        if (w.direct)
        {
            outLeft = left[w.index];
            outRight = right[w.index];
            return true;
        }
        return false;
    }

    inline int wrapIndex (int t, int length) noexcept
    {
        // The remainder takes the sign of t, hence the correction: with length 10, -13 gives -3
        // and then 7. A loop shorter than the kernel works as well, its samples simply being used
        // more than once.
        t %= length;
        return t < 0 ? t + length : t;
    }

    // Weighted sums of both channels; taps outside the loop wrap around it.
    void dotPortable (const float* left, const float* right, int length, const Window& w,
                      const float* weights, int taps, float& outLeft, float& outRight) noexcept
    {
        float sumL = 0.0f, sumR = 0.0f;
        // When the whole kernel lies in the loop, the samples are contiguous and no index needs a
        // division.
        if (w.first >= 0 && w.first + taps <= length)
        {
            const float* l = left + w.first;
            const float* r = right + w.first;
            for (int j = 0; j < taps; ++j)
            {
                sumL += weights[j] * l[j];
                sumR += weights[j] * r[j];
            }
        }
        else
        {
            for (int j = 0; j < taps; ++j)
            {
                const int t = wrapIndex (w.first + j, length);
                sumL += weights[j] * left[t];
                sumR += weights[j] * right[t];
            }
        }
        outLeft = sumL;
        outRight = sumR;
    }

   #if QUILLMOX_SINC_X86
    // Must be true only where the processor has both AVX2 and FMA, as readAvx2 is compiled for
    // them. A read made during static initialisation, before this is set, sees false and takes the
    // portable path.
    const bool haveAvx2 = FastMath::vectorised();

    // The three lane sums at once: (left, right, weights).
    __attribute__ ((target ("avx2,fma"))) inline __m128 sumLanes (__m256 a, __m256 b, __m256 c) noexcept
    {
        const __m128 a4 = _mm_add_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1));
        const __m128 b4 = _mm_add_ps (_mm256_castps256_ps128 (b), _mm256_extractf128_ps (b, 1));
        const __m128 c4 = _mm_add_ps (_mm256_castps256_ps128 (c), _mm256_extractf128_ps (c, 1));
        // The first horizontal add leaves two partial sums per input and the second completes
        // them, giving (sum a, sum b, sum c, sum c).
        const __m128 ab = _mm_hadd_ps (a4, b4);
        const __m128 cc = _mm_hadd_ps (c4, c4);
        return _mm_hadd_ps (ab, cc);
    }
   #endif
}

namespace Dsp
{
    double Sinc::besselI0 (double x) noexcept
    {
        // The power series, summed to its 40th term.
        double sum = 0.0, term = 1.0;
        const double q = x * x / 4.0;
        for (int k = 0; k < 40; ++k)
        {
            // Each term comes from the one before, reaching q^k / (k!)^2 without computing a
            // factorial. For x = 2, q is 1 and the sum runs 1 + 1 + 1/4 + 1/36 and on towards
            // 2.2796. For the largest argument used here, 9, q is 20.25, so terms shrink from k =
            // 5 on and are negligible by the last.
            if (k > 0)
                term *= q / ((double) k * (double) k);
            sum += term;
        }
        return sum;
    }

    Sinc::Sinc()
    {
        table.assign ((size_t) size, 0.0f);
        const double norm = besselI0 (9.0);
        for (int j = 0; j <= zeroCrossings * pointsPerCrossing; ++j)
        {
            const double x = (double) j / pointsPerCrossing;
            const double sinc = j == 0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double edge = x / zeroCrossings;
            // A Kaiser window with beta 9: 1 at the centre, falling to 1 / norm at the edge. The
            // max keeps the square root away from a negative argument.
            const double window = besselI0 (9.0 * std::sqrt (std::max (0.0, 1.0 - edge * edge))) / norm;
            table[(size_t) j] = (float) (sinc * window);
        }
        // The last entry is the zero guard that the vector reader selects for lanes that must
        // weigh nothing.
        table[(size_t) size - 1] = 0.0f;

        pairs.assign ((size_t) size * 2, 0.0f);
        // Stops one short of the end, so the last pair stays (0, 0). That zero step matters: a
        // lane sent there gets weight 0 whatever its interpolation fraction is.
        for (int i = 0; i + 1 < size; ++i)
        {
            pairs[(size_t) (2 * i)] = table[(size_t) i];
            pairs[(size_t) (2 * i + 1)] = table[(size_t) i + 1] - table[(size_t) i];
        }

        // Regroups the table by phase for reads at rate 1, where neighbouring taps are exactly one
        // crossing apart. Row p holds the entries at p, p + pointsPerCrossing and so on, with hi
        // one entry further for interpolation.
        phases.resize (pointsPerCrossing);
        for (int p = 0; p < pointsPerCrossing; ++p)
            for (int m = 0; m < 16; ++m)
            {
                auto& row = phases[(size_t) p];
                row.lo[m] = table[(size_t) (pointsPerCrossing * m + p)];
                row.hi[m] = table[(size_t) (pointsPerCrossing * m + p + 1)];
                // Before the position, distance shrinks as the tap index grows, so those taps need
                // the row in reverse to be loaded straight into a vector.
                row.loMirrored[15 - m] = row.lo[m];
                row.hiMirrored[15 - m] = row.hi[m];
            }
        for (auto& row : phases)
        {
            row.sumLo = row.sumStep = 0.0f;
            for (int m = 0; m < 16; ++m)
            {
                // The interpolated weights are linear in the fraction f, so their total is sumLo +
                // f * sumStep. This spares the fast path from adding up the weights themselves.
                row.sumLo += row.lo[m];
                row.sumStep += row.hi[m] - row.lo[m];
            }
        }
    }

    const Sinc& Sinc::get()
    {
        // Built on the first call, with initialisation that C++ makes thread safe. That call pays
        // for the allocations and the table; later ones only return the reference.
        static const Sinc sinc;
        return sinc;
    }

    void Sinc::readPortable (const float* left, const float* right, int length, double position, double rate,
                             float& outLeft, float& outRight) const noexcept
    {
        Window w;
        if (answeredWithoutKernel (left, right, length, position, rate, w, outLeft, outRight))
            return;

        const int taps = 2 * w.halfWidth;
        float weights[maxTaps] {};
        float sum = 0.0f;
        for (int j = 0; j < taps; ++j)
        {
            // Distance from tap to position in kernel units. With halfWidth 16 and frac 0.25, tap
            // 15 is 0.25 away, tap 16 is 0.75 away and tap 0 is 15.25 away.
            const double d = std::abs ((double) (j - w.halfWidth + 1) - w.frac) * w.scale;
            float weight = 0.0f;
            // Taps beyond the kernel keep weight 0, which also keeps the table index in bounds.
            if (d < (double) zeroCrossings)
            {
                const double x = d * pointsPerCrossing;
                const int i = (int) x;
                weight = table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (float) (x - (double) i);
            }
            weights[j] = weight;
            sum += weight;
        }

        dotPortable (left, right, length, w, weights, taps, outLeft, outRight);
        // Dividing by the weight sum makes a constant signal come out at its own level at every
        // position and rate. The test avoids a division by zero.
        if (sum != 0.0f)
        {
            outLeft /= sum;
            outRight /= sum;
        }
    }

   #if QUILLMOX_SINC_X86
    // Declared ahead of read() because the definition follows below. The first argument is the
    // interleaved pairs array, not the plain table.
    __attribute__ ((target ("avx2,fma"))) static void readAvx2 (const float* tableData, const Sinc::PhaseRows* rows,
                                                                const float* left, const float* right, int length,
                                                                double position, double rate, float& outLeft, float& outRight) noexcept;
   #endif

    void Sinc::read (const float* left, const float* right, int length, double position, double rate,
                     float& outLeft, float& outRight) const noexcept
    {
       #if QUILLMOX_SINC_X86
        if (haveAvx2)
            return readAvx2 (pairs.data(), phases.data(), left, right, length, position, rate, outLeft, outRight);
       #endif
        readPortable (left, right, length, position, rate, outLeft, outRight);
    }
}

#if QUILLMOX_SINC_X86
namespace Dsp
{
    __attribute__ ((target ("avx2,fma"))) static inline __m256 lerpRow (const float* lo, const float* hi, __m256 f) noexcept
    {
        const __m256 a = _mm256_loadu_ps (lo);
        return _mm256_fmadd_ps (_mm256_sub_ps (_mm256_loadu_ps (hi), a), f, a);
    }

    __attribute__ ((target ("avx2,fma"), always_inline)) static inline void useWeights (
        int b, __m256 k, bool inside, const float* l, const float* r, float* weights, __m256& sumW, __m256& accL, __m256& accR) noexcept
    {
        sumW = _mm256_add_ps (sumW, k);
        // Inside the loop, weights are used and dropped; otherwise they are stored for
        // dotPortable. The aligned store relies on the 32-byte alignment of the caller's array.
        if (inside)
        {
            accL = _mm256_fmadd_ps (k, _mm256_loadu_ps (l + 8 * b), accL);
            accR = _mm256_fmadd_ps (k, _mm256_loadu_ps (r + 8 * b), accR);
        }
        else
            _mm256_store_ps (weights + 8 * b, k);
    }

    __attribute__ ((target ("avx2,fma"))) static void readAvx2 (const float* pairs, const Sinc::PhaseRows* rows,
                                                                const float* left, const float* right, int length,
                                                                double position, double rate, float& outLeft, float& outRight) noexcept
    {
        Window w;
        if (answeredWithoutKernel (left, right, length, position, rate, w, outLeft, outRight))
            return;

        const int taps = 2 * w.halfWidth;
        // Rounds up to whole vectors: a half width of 18 gives 36 taps, 5 blocks and 40 lanes. The
        // test for being inside therefore counts all 40 samples, since the loads read them even
        // where the weight is zero.
        const int blocks = (taps + 7) / 8;
        // Inside the loop the weights meet the samples at once; near its ends they
        // are kept for the wrapping sum.
        const bool inside = w.first >= 0 && w.first + 8 * blocks <= length;
        // The max avoids forming a pointer before the start of the buffer. These pointers are read
        // through only when the kernel is inside the loop.
        const float* l = left + std::max (0, w.first);
        const float* r = right + std::max (0, w.first);
        // The 8 spare floats leave room for the unused lanes of a last, partly filled block.
        alignas (32) float weights[maxTaps + 8];
        __m256 sumW = _mm256_setzero_ps(), accL = _mm256_setzero_ps(), accR = _mm256_setzero_ps();
        __m256 sumW2 = _mm256_setzero_ps(), accL2 = _mm256_setzero_ps(), accR2 = _mm256_setzero_ps();


        if (w.halfWidth == 16 && w.scale == 1.0)
        {
            // Rates up to 1: the taps before the position share one table phase, the
            // taps after it another, so the weights are four rows of 16.
            const double before = w.frac * Sinc::pointsPerCrossing;
            const int p0 = std::min ((int) before, Sinc::pointsPerCrossing - 1);
            const double after = (1.0 - w.frac) * Sinc::pointsPerCrossing;
            int p1 = (int) after;
            float f1 = (float) (after - (double) p1);
            // A very small frac can make 1 - frac round to 1, giving a phase one past the last
            // row. The last row with fraction 1 yields the same table entry through hi.
            if (p1 >= Sinc::pointsPerCrossing)
            {
                p1 = Sinc::pointsPerCrossing - 1;
                f1 = 1.0f;
            }
            const float f0 = (float) (before - (double) p0);
            const __m256 f0v = _mm256_set1_ps (f0);
            const __m256 f1v = _mm256_set1_ps (f1);
            const auto& r0 = rows[p0];
            const auto& r1 = rows[p1];
            if (inside)
            {
                const __m256 w0 = lerpRow (r0.loMirrored, r0.hiMirrored, f0v);
                const __m256 w1 = lerpRow (r0.loMirrored + 8, r0.hiMirrored + 8, f0v);
                const __m256 w2 = lerpRow (r1.lo, r1.hi, f1v);
                const __m256 w3 = lerpRow (r1.lo + 8, r1.hi + 8, f1v);
                // Two chains per channel, so the sums do not wait on each other.
                const __m256 la = _mm256_fmadd_ps (w2, _mm256_loadu_ps (l + 16), _mm256_mul_ps (w0, _mm256_loadu_ps (l)));
                const __m256 lb = _mm256_fmadd_ps (w3, _mm256_loadu_ps (l + 24), _mm256_mul_ps (w1, _mm256_loadu_ps (l + 8)));
                const __m256 ra = _mm256_fmadd_ps (w2, _mm256_loadu_ps (r + 16), _mm256_mul_ps (w0, _mm256_loadu_ps (r)));
                const __m256 rb = _mm256_fmadd_ps (w3, _mm256_loadu_ps (r + 24), _mm256_mul_ps (w1, _mm256_loadu_ps (r + 8)));
                // The fraction must be the same one used for the rows above, or this total would
                // no longer match the weights applied.
                const float sum = (r0.sumLo + f0 * r0.sumStep) + (r1.sumLo + f1 * r1.sumStep);
                alignas (16) float s[4];
                _mm_store_ps (s, sumLanes (_mm256_add_ps (la, lb), _mm256_add_ps (ra, rb), _mm256_setzero_ps()));
                const float inverse = sum != 0.0f ? 1.0f / sum : 1.0f;
                outLeft = s[0] * inverse;
                outRight = s[1] * inverse;
                return;
            }
            useWeights (0, lerpRow (r0.loMirrored, r0.hiMirrored, f0v), inside, l, r, weights, sumW, accL, accR);
            useWeights (1, lerpRow (r0.loMirrored + 8, r0.hiMirrored + 8, f0v), inside, l, r, weights, sumW, accL, accR);
            useWeights (2, lerpRow (r1.lo, r1.hi, f1v), inside, l, r, weights, sumW, accL, accR);
            useWeights (3, lerpRow (r1.lo + 8, r1.hi + 8, f1v), inside, l, r, weights, sumW, accL, accR);
        }
        else
        {
            // Faster reads: every tap has its own distance into the table. Each
            // entry and its step sit side by side, so one 64-bit gather fetches both.
            const auto* entries = reinterpret_cast<const double*> (pairs);
            const __m256 scale = _mm256_set1_ps ((float) w.scale);
            const __m256 limit = _mm256_set1_ps ((float) Sinc::zeroCrossings);
            const __m256 points = _mm256_set1_ps ((float) Sinc::pointsPerCrossing);
            const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
            const __m256i zeroEntry = _mm256_set1_epi32 (Sinc::size - 1);
            const __m256 fracV = _mm256_set1_ps ((float) w.frac);
            const __m256 eight = _mm256_set1_ps (8.0f);
            const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
            const __m256 lane = _mm256_set_ps (7, 6, 5, 4, 3, 2, 1, 0);
            const __m256 lastTap = _mm256_set1_ps ((float) taps);
            __m256 offset = _mm256_add_ps (lane, _mm256_set1_ps ((float) (1 - w.halfWidth)));
            // Counts taps as floats next to offset, so that lanes past the last tap can be masked
            // by a comparison.
            __m256 tap = lane;
            for (int b = 0; b < blocks; ++b)
            {
                const __m256 d = _mm256_mul_ps (_mm256_and_ps (_mm256_sub_ps (offset, fracV), absMask), scale);
                // Beyond the kernel, or past the last tap: the table's zero guard,
                // whose step is zero too.
                const __m256 outside = _mm256_or_ps (_mm256_cmp_ps (d, limit, _CMP_GE_OQ), _mm256_cmp_ps (tap, lastTap, _CMP_GE_OQ));
                // Limiting d before the conversion keeps the index within the table even for lanes
                // that are about to be replaced.
                const __m256 x = _mm256_mul_ps (_mm256_min_ps (d, limit), points);
                __m256i i = _mm256_cvttps_epi32 (x);
                const __m256 f = _mm256_sub_ps (x, _mm256_cvtepi32_ps (i));
                // Must come after f is taken from the original index. The fraction left in a
                // replaced lane is harmless because the guard's step is zero.
                i = _mm256_blendv_epi8 (i, zeroEntry, _mm256_castps_si256 (outside));
                // Taps 0, 1, 4, 5 in one gather and 2, 3, 6, 7 in the other leave the
                // entries and steps in tap order after one shuffle each.
                i = _mm256_permute4x64_epi64 (i, 0xd8);
                const __m256 g0 = _mm256_castpd_ps (_mm256_mask_i32gather_pd (_mm256_setzero_pd(), entries, _mm256_castsi256_si128 (i), all, 8));
                const __m256 g1 = _mm256_castpd_ps (_mm256_mask_i32gather_pd (_mm256_setzero_pd(), entries, _mm256_extracti128_si256 (i, 1), all, 8));
                // Within each 128-bit half this picks the even floats, the entries, and the next
                // line picks the odd ones, the steps. The halves become 0 1 2 3 and 4 5 6 7, so
                // tap order is restored.
                const __m256 v = _mm256_shuffle_ps (g0, g1, 0x88);
                const __m256 st = _mm256_shuffle_ps (g0, g1, 0xdd);
                // Odd and even blocks sum on separate chains.
                if ((b & 1) == 0)
                    useWeights (b, _mm256_fmadd_ps (st, f, v), inside, l, r, weights, sumW, accL, accR);
                else
                    useWeights (b, _mm256_fmadd_ps (st, f, v), inside, l, r, weights, sumW2, accL2, accR2);
                offset = _mm256_add_ps (offset, eight);
                tap = _mm256_add_ps (tap, eight);
            }
        }

        // The second chain is still zero after the rate 1 branch, so merging it is right for both
        // branches.
        sumW = _mm256_add_ps (sumW, sumW2);
        alignas (16) float s[4];
        if (inside)
        {
            _mm_store_ps (s, sumLanes (_mm256_add_ps (accL, accL2), _mm256_add_ps (accR, accR2), sumW));
        }
        else
        {
            // Only s[2], the weight sum, is kept from this; the next call overwrites s[0] and s[1]
            // with the wrapped channel sums.
            _mm_store_ps (s, sumLanes (sumW, sumW, sumW));
            dotPortable (left, right, length, w, weights, taps, s[0], s[1]);
        }
        const float inverse = s[2] != 0.0f ? 1.0f / s[2] : 1.0f;
        outLeft = s[0] * inverse;
        outRight = s[1] * inverse;
    }
}
#endif
