/*
 * Compares the interpolating read of a looped stereo buffer with a slow double-precision form of
 * the same formula and with known signals. Dsp::Sinc::get hands out one shared table; read and
 * readPortable take two channel pointers, a length, a position and a rate, and write one sample
 * per channel. Positions wrap around the loop, and the rate counts by its size, not its sign. The
 * reference uses the same table, so a separate test checks the table against the window formula.
 */
#include "dice/Sinc.h"

#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The read written out plainly, in double, as a yardstick for the fast paths.
    double reference (const std::vector<float>& x, double r, double rate)
    {
        const int n = (int) x.size();
        r -= std::floor (r / n) * n;
        const double rho = std::clamp (std::abs (rate), 1.0, 4.0);
        if (r == std::floor (r) && rho == 1.0)
            return x[(size_t) r];
        // Faster reads need a wider window: rate 4 gives ceil(64 / 0.9) = 72 samples on each side.
        const int h = rho == 1.0 ? 16 : std::min (80, (int) std::ceil (16.0 * rho / 0.9));
        // c stretches the kernel to lower its cutoff. It eases from 1 at rate 1 to 0.9 / rate from
        // rate 1.05 on, so there is no jump near real time. At rate 4 it is 0.225, and 72 * 0.225
        // = 16.2 still covers all 16 crossings.
        const double c = (1.0 - 0.1 * std::min (1.0, 20.0 * (rho - 1.0))) / rho;
        const auto& table = Dsp::Sinc::get().table;
        double sum = 0.0, weights = 0.0;
        for (int j = 0; j < 2 * h; ++j)
        {
            // For r = 10.3 and h = 16 the window runs from -5 to 26.
            const int t = (int) std::floor (r) - h + 1 + j;
            const double d = std::abs (t - r) * c;
            double w = 0.0;
            if (d < 16.0)
            {
                const int i = (int) (128.0 * d);
                w = table[(size_t) i] + (table[(size_t) i + 1] - (double) table[(size_t) i]) * (128.0 * d - i);
            }
            weights += w;
            // The % operator keeps the sign, so a position before the loop needs the length added:
            // -5 in a loop of 4000 becomes 3995.
            sum += w * x[(size_t) (((t % n) + n) % n)];
        }
        // Dividing by the sum of the weights keeps a constant signal at its own level wherever the
        // position falls between samples.
        return weights != 0.0 ? sum / weights : sum;
    }

    std::vector<float> noise (int n, unsigned seed)
    {
        std::minstd_rand random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> v ((size_t) n);
        for (auto& s : v)
            s = uniform (random);
        return v;
    }
}

TEST (Sinc, TheTableIsAKaiserWindowedSincOfSixteenCrossings)
{
    const auto& t = Dsp::Sinc::get().table;
    // The size is 16 crossings of 128 steps, the end point and one entry beyond it.
    ASSERT_EQ (t.size(), 2050u);
    EXPECT_NEAR (Dsp::Sinc::besselI0 (9.0), 1093.5883545113745, 1e-9);
    EXPECT_EQ (t[0], 1.0f);
    EXPECT_EQ (t[2049], 0.0f);
    for (int k = 1; k <= 16; ++k)
        EXPECT_NEAR (t[(size_t) (128 * k)], 0.0f, 1e-7f) << "crossing " << k;

    // A few points against the formula: sinc(x) I0(9 sqrt(1 - (x/16)^2)) / I0(9).
    for (int j : { 1, 64, 200, 640, 1500, 2047 })
    {
        const double x = j / 128.0;
        const double w = std::sin (pi * x) / (pi * x) * Dsp::Sinc::besselI0 (9.0 * std::sqrt (1.0 - x * x / 256.0))
                         / Dsp::Sinc::besselI0 (9.0);
        EXPECT_NEAR (t[(size_t) j], (float) w, 1e-7f) << j;
    }
    EXPECT_EQ (&Dsp::Sinc::get(), &Dsp::Sinc::get()); // one table for everyone
}

// Both the vector path chosen on this machine and the portable one must give the
// plain reading of the formula, wherever the window falls and at every rate.
TEST (Sinc, ReadsMatchThePlainFormula)
{
    const auto& sinc = Dsp::Sinc::get();
    std::mt19937 random (11);
    for (int n : { 4000, 37 }) // a loop shorter than the window wraps it more than once
    {
        const auto left = noise (n, 1), right = noise (n, 2);
        std::uniform_real_distribution<double> where (-0.5 * n, 1.5 * n);
        double worst = 0.0;
        for (double rate : { 0.5, 0.97, 1.0, 1.0001, 1.05, 1.5, 2.0, 3.3, 4.0, 8.0, -0.97, -2.5, -4.0 })
            for (int k = 0; k < 300; ++k)
            {
                double r = where (random);
                // k below 20 starts at sample 3 and moves up; k from 20 to 39 runs from about n -
                // 0.26 to n + 2.34. Both sides of the loop seam are therefore read at each rate.
                if (k < 40)
                    r = (k < 20 ? 3.0 : n - 3.0) + k * 0.137; // the window reaching over either end
                float l, rr, pl, pr;
                sinc.read (left.data(), right.data(), n, r, rate, l, rr);
                sinc.readPortable (left.data(), right.data(), n, r, rate, pl, pr);
                const double el = reference (left, r, rate), er = reference (right, r, rate);
                worst = std::max ({ worst, std::abs (l - el), std::abs (rr - er), std::abs (pl - el), std::abs (pr - er) });
            }
        EXPECT_LT (worst, 2e-6) << "loop of " << n;
    }
}

TEST (Sinc, DcGainIsOne)
{
    const std::vector<float> dc (1000, 0.25f);
    const auto& sinc = Dsp::Sinc::get();
    for (double rate : { 0.25, 0.97, 1.0, 1.2, 2.0, 4.0, 6.0, -1.7 })
        for (double r : { 500.0, 500.3, 0.01, 999.9, 1234.5 })
        {
            float l, rr;
            sinc.read (dc.data(), dc.data(), 1000, r, rate, l, rr);
            EXPECT_NEAR (l, 0.25f, 2e-7f) << rate << " at " << r;
            EXPECT_EQ (l, rr);
        }
}

TEST (Sinc, ASineBetweenItsSamplesIsTheSine)
{
    // 1 kHz at 48 kHz read just off real time, and 2 kHz read at twice the speed.
    const int n = 48000;
    for (double hz : { 1000.0, 2000.0 })
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) std::sin (2.0 * pi * hz * i / n);
        for (double rate : { 0.97, 2.0 })
        {
            double worst = 0.0;
            // The step of 7.31 lands on many different fractions between samples. Both tones lie
            // well below the cutoff even at rate 2, so the read should return them almost
            // unchanged.
            for (double r = 1000.25; r < 2000.0; r += 7.31)
            {
                float l, rr;
                Dsp::Sinc::get().read (x.data(), x.data(), n, r, rate, l, rr);
                worst = std::max (worst, std::abs (l - std::sin (2.0 * pi * hz * r / n)));
            }
            EXPECT_LT (worst, 2e-4) << hz << " Hz at rate " << rate;
        }
    }
}

TEST (Sinc, WholePositionsUpToRateOneAreTheSamplesAndRatesAboveFourReadAsFour)
{
    const auto x = noise (500, 3);
    const auto& sinc = Dsp::Sinc::get();
    for (double rate : { 0.3, 1.0, -1.0 })
    {
        float l, r;
        sinc.read (x.data(), x.data(), 500, 123.0, rate, l, r);
        EXPECT_EQ (l, x[123]);
        sinc.read (x.data(), x.data(), 500, 623.0, rate, l, r); // taken modulo the length
        EXPECT_EQ (l, x[123]);
    }
    float l, r, l4, r4;
    sinc.read (x.data(), x.data(), 500, 123.0, 1.5, l, r);
    EXPECT_NE (l, x[123]); // faster reads filter even a whole position

    for (double pos : { 200.0, 200.4, 3.7 })
    {
        sinc.read (x.data(), x.data(), 500, pos, 8.0, l, r);
        sinc.read (x.data(), x.data(), 500, pos, 4.0, l4, r4);
        EXPECT_EQ (l, l4);
    }
}

TEST (Sinc, NothingToReadGivesSilenceAndNothingIsAllocated)
{
    const auto x = noise (100, 4);
    const auto& sinc = Dsp::Sinc::get();
    // Starting from 1 shows that read writes the silence itself and does not just leave the
    // outputs alone.
    float l = 1.0f, r = 1.0f;
    sinc.read (x.data(), x.data(), 0, 5.0, 1.0, l, r);
    EXPECT_EQ (l, 0.0f);
    sinc.read (x.data(), x.data(), 100, std::nan (""), 1.0, l, r);
    EXPECT_EQ (l, 0.0f);
    sinc.read (x.data(), x.data(), 100, 5.5, std::nan (""), l, r);
    EXPECT_TRUE (std::isfinite (l));
    for (double far : { 1e300, -1e300, 3e9 })
    {
        sinc.read (x.data(), x.data(), 100, far, 2.0, l, r);
        // The limit is above 1 because the kernel has negative lobes, so a read can overshoot
        // samples that stay within -1 and 1.
        EXPECT_TRUE (std::isfinite (l) && std::abs (l) <= 1.5f) << far;
    }

    if (AllocationCounter::available())
    {
        // The table was fetched at the top of the test, so building it falls outside the count.
        AllocationCounter counter;
        for (double rate : { 0.9, 1.0, 2.0, 4.0 })
            sinc.read (x.data(), x.data(), 100, 50.5, rate, l, r);
        EXPECT_EQ (counter.count(), 0u);
    }
}
