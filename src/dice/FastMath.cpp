/*
 * Computes the sine of blocks of doubles and the tanh of blocks of floats, in vector groups where
 * the processor has AVX2 and FMA and through the standard library otherwise. The public functions
 * test a flag set at load and hand the whole block to one of the two paths. The vector path runs
 * full groups first, then pads the remainder with zeros and puts it through the same kernel, so a
 * value gets the same result wherever it falls in a block. Nothing but the flag is kept between
 * calls.
 */
#include "dice/FastMath.h"

#include <cmath>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 // Defined as 1 or 0 on every platform, because the code below tests its value with #if, not its
 // existence.
 #define QUILLMOX_FASTMATH_X86 1
#else
 #define QUILLMOX_FASTMATH_X86 0
#endif

namespace
{
   #if QUILLMOX_FASTMATH_X86
    bool detectAvx2() noexcept
    {
        // Fills in the processor data that __builtin_cpu_supports reads; this function runs during
        // static initialisation, when that data may not be set up yet.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }

    // Chosen once at load, so the audio thread never meets a first-use guard.
    const bool haveAvx2 = detectAvx2();

    // pi/2 in four 26-bit pieces: k * piece is exact for |k| < 2^27.
    constexpr double halfPi1 = 0x1.921fb50000000p+0;
    constexpr double halfPi2 = 0x1.110b460000000p-26;
    constexpr double halfPi3 = 0x1.1a62630000000p-54;
    constexpr double halfPi4 = 0x1.8a2e03707344ap-81;
    constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double roundingMagic = 0x1.8p52;

    // Minimax kernels of sine and cosine on [-pi/4, pi/4] (the classic fdlibm sets).
    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                     c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                     c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;

    // The target attribute compiles this helper and the kernels below for AVX2 and FMA while the
    // rest of the file keeps the build's baseline, so they may run only after a check of haveAvx2.
    __attribute__ ((target ("avx2,fma"))) inline __m256d set (double v) noexcept { return _mm256_set1_pd (v); }

    // Takes the nearest multiple k of pi/2 off x, computes both sine and cosine of the remainder
    // r, and picks one by quadrant. For x = 2, k is 1 and r is 0.4292, and cos (0.4292) = 0.9093
    // is sin (2).
    __attribute__ ((target ("avx2,fma"))) inline __m256d sin4 (__m256d x) noexcept
    {
        // Adding 1.5 * 2^52 leaves no room for a fraction, so the sum rounds to a whole number and
        // its lowest bits hold k; subtracting the constant again gives k as a double.
        const __m256d kd = _mm256_fmadd_pd (x, set (twoOverPi), set (roundingMagic));
        const __m256d k = _mm256_sub_pd (kd, set (roundingMagic));
        __m256d r = _mm256_fnmadd_pd (k, set (halfPi1), x);
        r = _mm256_fnmadd_pd (k, set (halfPi2), r);
        r = _mm256_fnmadd_pd (k, set (halfPi3), r);
        r = _mm256_fnmadd_pd (k, set (halfPi4), r);

        const __m256d z = _mm256_mul_pd (r, r);

        __m256d ps = _mm256_fmadd_pd (z, set (s6), set (s5));
        ps = _mm256_fmadd_pd (z, ps, set (s4));
        ps = _mm256_fmadd_pd (z, ps, set (s3));
        ps = _mm256_fmadd_pd (z, ps, set (s2));
        ps = _mm256_fmadd_pd (z, ps, set (s1));
        const __m256d sine = _mm256_fmadd_pd (_mm256_mul_pd (z, r), ps, r);

        __m256d pc = _mm256_fmadd_pd (z, set (c6), set (c5));
        pc = _mm256_fmadd_pd (z, pc, set (c4));
        pc = _mm256_fmadd_pd (z, pc, set (c3));
        pc = _mm256_fmadd_pd (z, pc, set (c2));
        pc = _mm256_fmadd_pd (z, pc, set (c1));
        pc = _mm256_mul_pd (z, pc);
        const __m256d hz = _mm256_mul_pd (set (0.5), z);
        const __m256d w = _mm256_sub_pd (set (1.0), hz);
        // (1 - w) - hz recovers what rounding w lost; adding it with the higher terms keeps the
        // last bits of the cosine.
        const __m256d tail = _mm256_fmadd_pd (z, pc, _mm256_sub_pd (_mm256_sub_pd (set (1.0), w), hz));
        const __m256d cosine = _mm256_add_pd (w, tail);

        // Bit 0 of k selects the cosine, and bit 1, shifted up to the sign position, negates the
        // result. For x = 3, k is 2 and r is -0.1416, so the sine -0.1411 flips to 0.1411.
        const __m256i q = _mm256_castpd_si256 (kd);
        const __m256i one = _mm256_set1_epi64x (1);
        const __m256d useCos = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (q, one), one));
        const __m256d value = _mm256_blendv_pd (sine, cosine, useCos);
        const __m256i sign = _mm256_slli_epi64 (_mm256_and_si256 (q, _mm256_set1_epi64x (2)), 62);
        return _mm256_xor_pd (value, _mm256_castsi256_pd (sign));
    }

    __attribute__ ((target ("avx2,fma"))) void sinAvx2 (const double* in, double* out, int count) noexcept
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
            _mm256_storeu_pd (out + i, sin4 (_mm256_loadu_pd (in + i)));
        if (i < count)
        {
            // Loading four values here would read past the end of the input. With count = 6, two
            // values are copied, the other two lanes stay zero and their results are dropped.
            alignas (32) double a[4] {}, b[4];
            for (int j = i; j < count; ++j)
                a[j - i] = in[j];
            _mm256_store_pd (b, sin4 (_mm256_load_pd (a)));
            for (int j = i; j < count; ++j)
                out[j] = b[j - i];
        }
    }

    // tanh in double, then rounded to float: well inside the float function's error.
    __attribute__ ((target ("avx2,fma"))) inline __m256d tanh4 (__m256d x) noexcept
    {
        // At the bound of 20, 2 / (exp (40) + 1) is about 8.5e-18, too small to move 1 in double,
        // so larger arguments give exactly 1 and k below stays at 58 or less.
        const __m256d signBit = set (-0.0);
        // min with the bound first keeps a NaN a NaN.
        const __m256d a = _mm256_min_pd (set (20.0), _mm256_andnot_pd (signBit, x));

        // Small arguments: the odd series, free of the cancellation below.
        const __m256d z = _mm256_mul_pd (a, a);
        __m256d ps = _mm256_fmadd_pd (z, set (-1382.0 / 155925.0), set (62.0 / 2835.0));
        ps = _mm256_fmadd_pd (z, ps, set (-17.0 / 315.0));
        ps = _mm256_fmadd_pd (z, ps, set (2.0 / 15.0));
        ps = _mm256_fmadd_pd (z, ps, set (-1.0 / 3.0));
        const __m256d small = _mm256_fmadd_pd (_mm256_mul_pd (z, a), ps, a);

        // Otherwise 1 - 2 / (exp (2a) + 1).
        const __m256d y = _mm256_add_pd (a, a);
        // Splits exp (y) into 2^k * exp (r) with r within about 0.35 of zero, where a series of
        // degree 11 is enough. For a = 1, y is 2, k is 3 and r is -0.0794; 0.9236 * 8 = 7.389, and
        // 1 - 2 / 8.389 = 0.7616.
        const __m256d kd = _mm256_fmadd_pd (y, set (1.4426950408889634074), set (roundingMagic));
        const __m256d k = _mm256_sub_pd (kd, set (roundingMagic));
        __m256d r = _mm256_fnmadd_pd (k, set (6.93147180369123816490e-01), y);
        r = _mm256_fnmadd_pd (k, set (1.90821492927058770002e-10), r);
        __m256d pe = set (1.0 / 39916800.0);
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 3628800.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 362880.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 40320.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 5040.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 720.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 120.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 24.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0 / 6.0));
        pe = _mm256_fmadd_pd (pe, r, set (0.5));
        pe = _mm256_fmadd_pd (pe, r, set (1.0));
        pe = _mm256_fmadd_pd (pe, r, set (1.0));
        // Both bit patterns have the same exponent, so their integer difference is k; adding the
        // bias 1023 and shifting into the exponent field builds 2^k without a call.
        const __m256i kint = _mm256_sub_epi64 (_mm256_castpd_si256 (kd), _mm256_castpd_si256 (set (roundingMagic)));
        const __m256d twoK = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (kint, _mm256_set1_epi64x (1023)), 52));
        const __m256d e = _mm256_mul_pd (pe, twoK);
        const __m256d large = _mm256_sub_pd (set (1.0), _mm256_div_pd (set (2.0), _mm256_add_pd (e, set (1.0))));

        // Both forms are computed for every lane and chosen here. A NaN compares false and comes
        // through the large form; the sign of x goes back on last, so -0 stays -0.
        const __m256d useSmall = _mm256_cmp_pd (a, set (0.0625), _CMP_LT_OQ);
        const __m256d magnitude = _mm256_blendv_pd (large, small, useSmall);
        return _mm256_or_pd (magnitude, _mm256_and_pd (x, signBit));
    }

    __attribute__ ((target ("avx2,fma"))) inline __m256 tanh8 (__m256 x) noexcept
    {
        const __m128 lo = _mm_castpd_ps (_mm256_castpd256_pd128 (_mm256_castps_pd (x)));
        const __m128 hi = _mm256_extractf128_ps (x, 1);
        const __m128 tlo = _mm256_cvtpd_ps (tanh4 (_mm256_cvtps_pd (lo)));
        const __m128 thi = _mm256_cvtpd_ps (tanh4 (_mm256_cvtps_pd (hi)));
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (tlo), thi, 1);
    }

    __attribute__ ((target ("avx2,fma"))) void tanhAvx2 (const float* in, float* out, int count) noexcept
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
            _mm256_storeu_ps (out + i, tanh8 (_mm256_loadu_ps (in + i)));
        if (i < count)
        {
            alignas (32) float a[8] {}, b[8];
            for (int j = i; j < count; ++j)
                a[j - i] = in[j];
            _mm256_store_ps (b, tanh8 (_mm256_load_ps (a)));
            for (int j = i; j < count; ++j)
                out[j] = b[j - i];
        }
    }
   #endif
}

namespace FastMath
{
    bool vectorised() noexcept
    {
       #if QUILLMOX_FASTMATH_X86
        return detectAvx2(); // not the cached flag: callers may run before it is set
       #else
        return false;
       #endif
    }

    // A call made while globals are still being initialised can find haveAvx2 not yet set; it then
    // takes the library loop, whose last bits may differ.
    void sin (const double* in, double* out, int count) noexcept
    {
       #if QUILLMOX_FASTMATH_X86
        if (haveAvx2)
            return sinAvx2 (in, out, count);
       #endif
        for (int i = 0; i < count; ++i)
            out[i] = std::sin (in[i]);
    }

    void tanh (const float* in, float* out, int count) noexcept
    {
       #if QUILLMOX_FASTMATH_X86
        if (haveAvx2)
            return tanhAvx2 (in, out, count);
       #endif
        for (int i = 0; i < count; ++i)
            out[i] = std::tanh (in[i]);
    }
}
