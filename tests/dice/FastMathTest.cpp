/*
 * Checks FastMath's sine and tanh over arrays against the standard library. Accuracy is counted in
 * representable values: ordered turns a number's bits into an integer that rises with the value,
 * ulpsApart takes the distance between two of these, and each sweep keeps the largest distance and
 * the input that gave it. Separate tests cover NaN and infinity and check how far a call writes.
 */
#include "dice/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    // Distance in representable values, sign-aware.
    template <typename Float, typename Int>
    Int ordered (Float v)
    {
        Int i;
        std::memcpy (&i, &v, sizeof v);
        // The bits of negative numbers grow away from zero, so they are mirrored: -0.0 (the
        // minimum integer) becomes 0 and the smallest negative value, minimum + 1, becomes -1.
        // Distances across zero then come out right, and the two zeros count as equal.
        return i < 0 ? std::numeric_limits<Int>::min() - i : i;
    }

    std::uint64_t ulpsApart (double a, double b)
    {
        const auto x = ordered<double, std::int64_t> (a), y = ordered<double, std::int64_t> (b);
        return x > y ? (std::uint64_t) (x - y) : (std::uint64_t) (y - x);
    }

    std::uint32_t ulpsApart (float a, float b)
    {
        const auto x = ordered<float, std::int32_t> (a), y = ordered<float, std::int32_t> (b);
        // Widened before subtracting, because floats of opposite sign can lie further apart than a
        // signed 32-bit integer holds.
        return x > y ? (std::uint32_t) ((std::int64_t) x - y) : (std::uint32_t) ((std::int64_t) y - x);
    }
}

TEST (FastMath, SineStaysWithinTwoUlpOfTheLibrary)
{
    // The phases the send effects use (0 .. 2 pi plus offsets), long-running flutter
    // phases, negatives and tiny values.
    std::vector<double> in;
    for (int i = 0; i <= 400000; ++i)
        in.push_back (-1.0 + 10.0 * i / 400000.0);
    // Grows by a ratio, so about 122000 points are enough to reach 2 million.
    for (double x = 10.0; x < 2.0e6; x *= 1.0001)
        in.push_back (x);
    for (double x = 1e-300; x < 1e-3; x *= 1.5)
        in.push_back (x);
    in.push_back (0.0);
    in.push_back (-0.0);
    std::vector<double> out (in.size());
    FastMath::sin (in.data(), out.data(), (int) in.size());

    std::uint64_t worst = 0;
    double worstAt = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto d = ulpsApart (out[i], std::sin (in[i]));
        if (d > worst)
        {
            worst = d;
            worstAt = in[i];
        }
    }
    EXPECT_LE (worst, 2u) << "at " << worstAt << " (vectorised: " << FastMath::vectorised() << ")";
}

TEST (FastMath, TanhStaysWithinTwoUlpOfTheLibraryAcrossTheFloats)
{
    // Every 61st float between -12 and 12 (every exponent and many mantissas), with the
    // edges of the series and the saturation.
    std::vector<float> in;
    const auto limit = ordered<float, std::int32_t> (12.0f);
    for (std::int64_t i = -(std::int64_t) limit; i <= limit; i += 61)
    {
        // The inverse of ordered: -1 gives minimum + 1, the bits of the smallest negative float.
        const std::int32_t bits = i < 0 ? std::numeric_limits<std::int32_t>::min() - (std::int32_t) i : (std::int32_t) i;
        float f;
        std::memcpy (&f, &bits, sizeof f);
        in.push_back (f);
    }
    for (float f : { 0.0625f, std::nextafter (0.0625f, 0.0f), -0.0625f, 9.0f, 9.1f, 20.0f, 25.0f, 100.0f, -100.0f, 1e30f, -0.0f })
        in.push_back (f);
    std::vector<float> out (in.size());
    FastMath::tanh (in.data(), out.data(), (int) in.size());

    std::uint32_t worst = 0;
    float worstAt = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto d = ulpsApart (out[i], std::tanh (in[i]));
        if (d > worst)
        {
            worst = d;
            worstAt = in[i];
        }
    }
    EXPECT_LE (worst, 2u) << "at " << worstAt << " (vectorised: " << FastMath::vectorised() << ")";
}

TEST (FastMath, NonFiniteInputsStayNonFiniteOrSaturate)
{
    const float in[] { NAN, INFINITY, -INFINITY };
    float out[3];
    FastMath::tanh (in, out, 3);
    EXPECT_TRUE (std::isnan (out[0]));
    EXPECT_EQ (out[1], 1.0f);
    EXPECT_EQ (out[2], -1.0f);

    const double din[] { NAN, INFINITY };
    double dout[2];
    FastMath::sin (din, dout, 2);
    EXPECT_TRUE (std::isnan (dout[0]));
    EXPECT_TRUE (std::isnan (dout[1]));
}

TEST (FastMath, EveryLengthIsFilledWithoutTouchingBeyond)
{
    for (int n = 0; n <= 19; ++n)
    {
        // The output is longer than any n and prefilled with 7, which neither tanh nor sine can
        // return, so a missing result and a write past n both show up.
        std::vector<float> in (20, 0.5f), out (21, 7.0f);
        FastMath::tanh (in.data(), out.data(), n);
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ (out[(size_t) i], i < n ? std::tanh (0.5f) : 7.0f) << n << " " << i;

        std::vector<double> din (20, 0.5), dout (21, 7.0);
        FastMath::sin (din.data(), dout.data(), n);
        for (int i = 0; i < 21; ++i)
            EXPECT_NEAR (dout[(size_t) i], i < n ? std::sin (0.5) : 7.0, 1e-15) << n << " " << i;
    }
}
