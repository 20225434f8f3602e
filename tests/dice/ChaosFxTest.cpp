/*
 * Feeds bursts, impulses, noise and silence through ChaosFx and checks the echoes, the plate's
 * tail, filter retuning, reset, block cutting, allocation and line sizes. Most tests take an
 * effect from prepared, fill a Sends, pass both to run and measure the Output with rms or energy.
 * The effect keeps its state between process calls, so tests that compare amounts or renders build
 * a new one for each. Expected values are worked out here from formulas and from the effect's own
 * fields.
 */
#include "dice/ChaosFx.h"

#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    // Four channels of equal length that start as zeros, so a test writes only the samples it
    // wants heard.
    struct Sends
    {
        explicit Sends (size_t n) : reverbL (n), reverbR (n), delayL (n), delayR (n) {}
        std::vector<float> reverbL, reverbR, delayL, delayR;
    };

    struct Output
    {
        std::vector<float> left, right;
    };

    // Runs the sends through in the Shuffler's 256-sample blocks.
    Output run (ChaosFx& fx, const Sends& s, double delaySamples, double decaySamples)
    {
        const size_t n = s.delayL.size();
        Output out { std::vector<float> (n), std::vector<float> (n) };
        for (size_t at = 0; at < n; at += 256)
        {
            // The last block may be shorter: 30000 samples make 117 blocks of 256 and one of 48.
            const int count = (int) std::min<size_t> (256, n - at);
            fx.process (s.reverbL.data() + at, s.reverbR.data() + at, s.delayL.data() + at, s.delayR.data() + at,
                        out.left.data() + at, out.right.data() + at, count, delaySamples, decaySamples);
        }
        return out;
    }

    // Covers from up to but not including to. The range must not be empty or pass the end, as it
    // divides by the length and does not clamp.
    double rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (to - from));
    }

    // A sum rather than a mean, with the window's end clamped to the signal.
    double energy (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < std::min (to, x.size()); ++i)
            sum += (double) x[i] * x[i];
        return sum;
    }

    // The filter's gain at one frequency: its transfer function evaluated on the unit circle,
    // where z1 stands for one sample of delay. The leading 1.0 in the denominator means the
    // coefficients are already divided by a0.
    double magnitude (const ChaosFx::Biquad& q, double hz)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / rate);
        const auto z2 = z1 * z1;
        return std::abs (((double) q.b0 + (double) q.b1 * z1 + (double) q.b2 * z2)
                         / (1.0 + (double) q.a1 * z1 + (double) q.a2 * z2));
    }

    // The amount is set after prepare and the filters follow it inside process, so their
    // coefficients are worth reading only after a run.
    ChaosFx prepared (float amount, bool reverbOn)
    {
        ChaosFx fx;
        fx.prepare (rate);
        fx.amount = amount;
        fx.reverbOn = reverbOn;
        return fx;
    }
}

struct EchoCase
{
    float amount;
    double delay, decay;
    // The expected loop gain. Its exponent scales with delay / decay: at amount 0, equal times
    // give 10^-0.9, and half the decay doubles the exponent to 10^-1.8. A decay of 1e9 would bring
    // it close to 1, where the 0.7 ceiling takes over.
    double feedback;

    friend void PrintTo (const EchoCase& c, std::ostream* os)
    {
        *os << "amount " << c.amount << ", delay " << c.delay << ", decay " << c.decay;
    }
};

class ChaosFxEchoes : public testing::TestWithParam<EchoCase> {};

// A 1 kHz burst sent to the delay comes back at the delay time, passed once through
// the band filter; every further repeat is the one before times the feedback and the
// filter's gain.
TEST_P (ChaosFxEchoes, FallWhereTheDelayPutsThemWithTheFeedbackGiven)
{
    const auto c = GetParam();
    auto fx = prepared (c.amount, false);

    // The burst is shorter than the delay, so repeats do not overlap. skip trims 600 samples off
    // both ends of each measured window, which keeps out the filters' settling and the shift from
    // modulation.
    const size_t delay = (size_t) c.delay, burst = 4800, skip = 600;
    Sends s (4 * delay);
    for (size_t i = 0; i < burst; ++i)
        s.delayL[i] = s.delayR[i] = 0.5f * (float) std::sin (2.0 * pi * 1000.0 * (double) i / rate);

    const auto out = run (fx, s, c.delay, c.decay);

    // Modulation moves the echo by at most (1.3 wow + flutter) ms.
    const double p = c.amount;
    // The 48 turns milliseconds into samples. At amount 1 this is 2.876 ms, so 139 samples after
    // rounding up and 141 with the margin; at amount 0 it is 11.
    const size_t swing = (size_t) std::ceil (((1.9 * p * p + 0.12) * 1.3 + 0.23 * p + 0.02) * 48.0) + 2;
    size_t onset = 0;
    while (onset < out.left.size() && std::abs (out.left[onset]) < 1e-3f)
        ++onset;
    EXPECT_GE (onset + swing, delay);
    EXPECT_LE (onset, delay + swing + 8); // the burst starts at zero phase

    const double filterGain = magnitude (fx.hpL, 1000.0) * magnitude (fx.lpL, 1000.0);
    // From 12600 to 16200 with a delay of 12000: 3600 samples are 75 whole periods of 1 kHz, so
    // the rms does not depend on the phase.
    const double first = rms (out.left, delay + skip, delay + burst - skip);
    const double second = rms (out.left, 2 * delay + skip, 2 * delay + burst - skip);
    // A gain on the wet output that grows with the amount, 1.05 at amount 1. Both echoes carry it,
    // so it cancels in second / first and only the first check needs it.
    const double gd = 1.0 + 0.05 * p * p;
    EXPECT_NEAR (first, gd * filterGain * 0.5 / std::sqrt (2.0), 0.01 * first);
    EXPECT_NEAR (second / first, c.feedback * filterGain, 0.02 * c.feedback * filterGain);

    // Nothing comes back before the first echo.
    EXPECT_EQ (rms (out.left, 0, delay - swing), 0.0);
}

INSTANTIATE_TEST_SUITE_P (Amounts, ChaosFxEchoes, testing::Values (
    EchoCase { 0.0f, 12000.0, 12000.0, 0.12589254117941673 },  // 10^-0.9
    EchoCase { 1.0f, 12000.0, 12000.0, 0.35481338923357547 },  // 10^-0.45
    EchoCase { 0.0f, 12000.0, 6000.0, 0.015848931924611134 },  // a shorter decay lowers it: 10^-1.8
    EchoCase { 0.5f, 12000.0, 1.0e9, 0.7 }));                  // never above 0.7

TEST (ChaosFx, DelayTimesAreHeldInsideTheLine)
{
    auto fx = prepared (0.0f, false);
    // The line has 4 * rate + 16 samples and the delay is held 200 short of that: 192016 - 200 =
    // 191816. The run is 4000 samples longer, so the echo has room to appear.
    const size_t held = (size_t) (4.0 * rate) + 16 - 200; // just under four seconds
    Sends s (held + 4000);
    s.delayL[0] = 1.0f;
    const auto out = run (fx, s, 10.0 * rate, 10.0 * rate);
    size_t onset = 0;
    while (onset < out.left.size() && std::abs (out.left[onset]) < 1e-4f)
        ++onset;
    // The slack covers the modulation, about 8.4 samples at amount 0. If no echo came, onset would
    // stop at the end of the run, 4000 samples too late, and fail here.
    EXPECT_NEAR ((double) onset, (double) held, 12.0);
}

TEST (ChaosFx, ADelaySendFeedsThePlateOnlyWithReverbOn)
{
    // Only the left delay hears the impulse, so the right output is the plate alone.
    for (bool reverbOn : { false, true })
    {
        auto fx = prepared (0.5f, reverbOn);
        Sends s (30000);
        s.delayL[0] = 1.0f;
        const auto out = run (fx, s, 6000.0, 6000.0);
        const double plate = rms (out.right, 0, 30000);
        // The check for exact zero also shows that the delay itself does not leak from left to
        // right.
        if (reverbOn)
            EXPECT_GT (plate, 1e-4);
        else
            EXPECT_EQ (plate, 0.0);
    }
}

// A long decay asks for the 0.7 ceiling, which the resonant band of a high amount
// would lift above unity: the repeats must still die away.
TEST (ChaosFx, TheDelayLoopNeverGrows)
{
    for (float amount : { 0.5f, 0.8f, 1.0f })
    {
        auto fx = prepared (amount, false);
        const size_t delay = 4000;
        Sends s (delay * 40);
        s.delayL[0] = 1.0f;
        const auto out = run (fx, s, (double) delay, 1.0e12);
        // Each window is one delay long and centred on its echo: 2000 to 6000 for the first, 6000
        // to 10000 for the second. The fortieth delay in the send leaves room for the window of
        // echo 39.
        double previous = energy (out.left, delay / 2, delay + delay / 2);
        ASSERT_GT (previous, 0.0);
        for (size_t k = 2; k < 40; ++k)
        {
            const double e = energy (out.left, k * delay - delay / 2, k * delay + delay / 2);
            // Strictly less, so two silent windows in a row would fail as well as a growing echo.
            EXPECT_LT (e, previous) << "amount " << amount << " echo " << k;
            previous = e;
        }
    }
}

TEST (ChaosFx, NoSendGivesNoWetSound)
{
    for (float amount : { 0.0f, 1.0f })
    {
        auto fx = prepared (amount, true);
        const auto out = run (fx, Sends (48000), 9000.0, 9000.0);
        // Neither rms can be negative, so the sum is zero only when every sample of both channels
        // is.
        EXPECT_EQ (rms (out.left, 0, 48000) + rms (out.right, 0, 48000), 0.0);
    }
}

// The plate loses the decay factor g twice on every pass through a tank half (at the
// half's input and before its allpass), so the formula's g, which asks for 0.76 s at
// amount 0 and 3.6 s at amount 1, makes the tail fall 60 dB in about half that time.
TEST (ChaosFx, ThePlateTailFallsSixtyDecibelsInAboutHalfTheStatedTime)
{
    for (float amount : { 0.0f, 0.5f, 1.0f })
    {
        auto fx = prepared (amount, true);
        // Gives 0.76 s at amount 0, 2.075 s at 0.5 and 3.6 s at 1. The 8 second run outlasts the
        // longest, so cutting the tail off hardly changes the energy summed below.
        const double stated = 2.0 * (1.5 * amount + 0.5) * (0.14 * amount + 0.76);

        const size_t length = (size_t) (rate * 8.0);
        Sends s (length);
        s.reverbL[0] = s.reverbR[0] = 1.0f;
        const auto out = run (fx, s, 9000.0, 9000.0);

        // Backward-integrated energy, its fall from -5 to -35 dB extended to 60 dB.
        std::vector<double> remaining (length + 1, 0.0);
        // Runs from the end, so remaining[i] holds the energy from sample i onwards and can only
        // fall as i rises. The test comes before the decrement, which lets the unsigned index stop
        // at 0 without wrapping.
        for (size_t i = length; i-- > 0;)
            remaining[i] = remaining[i + 1] + (double) out.left[i] * out.left[i] + (double) out.right[i] * out.right[i];
        // The time at which the energy still to come has dropped to db below the total. It is a
        // ratio of energies, hence 10 and not 20 times the logarithm.
        const auto secondsTo = [&] (double db) {
            size_t i = 0;
            while (i < length && 10.0 * std::log10 (remaining[i] / remaining[0]) > db)
                ++i;
            return (double) i / rate;
        };
        // The fall from -5 to -35 dB spans 30 dB, so doubling its time gives 60. At amount 1 about
        // 1.8 s is expected, and 1.44 to 2.16 s passes.
        const double rt60 = 2.0 * (secondsTo (-35.0) - secondsTo (-5.0));
        EXPECT_NEAR (rt60, stated / 2.0, 0.2 * stated / 2.0) << "amount " << amount;
        EXPECT_LT (rt60, 0.65 * stated) << "amount " << amount;
    }
}

TEST (ChaosFx, BandFiltersRetuneOnlyWhenTheAmountMovesMoreThanATiny)
{
    auto fx = prepared (0.5f, true);
    Sends s (256);
    std::vector<float> l (256), r (256);
    const auto step = [&] {
        fx.process (s.reverbL.data(), s.reverbR.data(), s.delayL.data(), s.delayR.data(), l.data(), r.data(), 256, 1000.0, 1000.0);
    };
    step();
    const float tuned = fx.hpL.b0;
    // A move of 0.002 leaves the filters alone. tunedAmount then stays at 0.5, so the next move is
    // measured from the last tuning and not from the last block: 0.5021 is only 0.0001 further on,
    // yet it retunes. Slow drifts therefore add up instead of being missed.
    fx.amount = 0.502f;
    step();
    EXPECT_EQ (fx.hpL.b0, tuned);
    EXPECT_EQ (fx.tunedAmount, 0.5f);
    fx.amount = 0.5021f;
    step();
    EXPECT_NE (fx.hpL.b0, tuned);
    EXPECT_EQ (fx.tunedAmount, 0.5021f);
}

TEST (ChaosFx, LoudNoiseForAMinuteStaysFiniteAndFreeOfDenormals)
{
    for (float amount : { 0.0f, 1.0f })
    {
        auto fx = prepared (amount, true);
        std::minstd_rand noise (3);
        std::uniform_real_distribution<float> uniform (-4.0f, 4.0f);
        // The half minute of silence lets the tails decay towards zero, where denormals would turn
        // up.
        const size_t loud = (size_t) (60 * rate), quiet = (size_t) (30 * rate);
        Sends s (loud + quiet);
        for (size_t i = 0; i < loud; ++i)
        {
            s.reverbL[i] = uniform (noise);
            s.reverbR[i] = uniform (noise);
            s.delayL[i] = uniform (noise);
            s.delayR[i] = uniform (noise);
        }
        const auto out = run (fx, s, 3000.0, 1.0e9); // feedback at its 0.7 ceiling

        // Counted and checked once per channel pair, as there are over eight million output
        // samples for each amount.
        size_t bad = 0, tiny = 0;
        for (const auto* channel : { &out.left, &out.right })
            for (float v : *channel)
            {
                bad += std::isfinite (v) ? 0 : 1;
                tiny += std::fpclassify (v) == FP_SUBNORMAL ? 1 : 0;
            }
        EXPECT_EQ (bad, 0u) << "amount " << amount;
        EXPECT_EQ (tiny, 0u) << "amount " << amount;
        // The recursive states are looked at too, since a denormal can sit in one without showing
        // in the output. Zero is allowed.
        for (float state : { fx.tankOut[0], fx.tankOut[1], fx.damp[0], fx.damp[1], fx.inLow, fx.inSlow, fx.hpL.s1, fx.lpR.s2 })
            EXPECT_NE (std::fpclassify (state), FP_SUBNORMAL);
    }
}

// Reset clears every line and state and restarts the drift from its seed: a used and
// reset effect sounds exactly like a fresh one.
TEST (ChaosFx, AfterResetItSoundsLikeANewOne)
{
    auto used = prepared (0.8f, true);
    std::minstd_rand noise (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    Sends busy (100000);
    for (auto* v : { &busy.reverbL, &busy.reverbR, &busy.delayL, &busy.delayR })
        for (auto& x : *v)
            x = uniform (noise);
    // The output is dropped; this run only fills the lines, filters and modulation with something
    // for reset to clear.
    run (used, busy, 5000.0, 5000.0);
    used.reset();

    auto fresh = prepared (0.8f, true);
    Sends s (96000);
    for (size_t i = 0; i < 2000; ++i)
    {
        s.reverbL[i] = s.delayR[i] = (float) std::sin ((double) i * 0.05);
        s.reverbR[i] = s.delayL[i] = (float) std::cos ((double) i * 0.031);
    }
    const auto a = run (used, s, 7000.0, 7000.0);
    const auto b = run (fresh, s, 7000.0, 7000.0);
    // Compared exactly, with no tolerance, so a leftover in any state that reaches the output
    // shows. The input ends after 2000 samples and the rest of the run is tail.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

struct CutCase
{
    double rate;
    double delaySeconds;

    friend void PrintTo (const CutCase& c, std::ostream* os)
    {
        *os << c.rate << " Hz, echo after " << c.delaySeconds << " s";
    }
};

class ChaosFxCuts : public testing::TestWithParam<CutCase> {};

// The lines are worked in runs that end wherever a line wraps or a call ends: cutting
// the same sends into calls of 1, 17, 333 or 4096 samples sounds the same as the
// Shuffler's 256 (up to the last bits of the modulation), at low and high rates and
// with echoes both far and only a few samples back.
TEST_P (ChaosFxCuts, TheSoundDoesNotDependOnHowCallsAreCut)
{
    const auto c = GetParam();
    const auto length = (size_t) (1.5 * c.rate);
    std::minstd_rand noise (11);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    Sends s (length);
    for (size_t i = 0; i < length; ++i)
    {
        // Slots of 50 ms: one in three feeds the reverb and the other two the delay. At 8000 Hz
        // samples 0 to 399 go to the reverb and 400 to 1199 to the delay, so both keep starting
        // and stopping at places unrelated to the call sizes.
        const bool on = (i / (size_t) (0.05 * c.rate)) % 3 == 0;
        s.reverbL[i] = on ? uniform (noise) : 0.0f;
        s.reverbR[i] = on ? 0.5f * uniform (noise) : 0.0f;
        s.delayL[i] = on ? 0.0f : uniform (noise);
        s.delayR[i] = on ? 0.0f : 0.7f * uniform (noise);
    }
    const double delay = c.delaySeconds * c.rate;

    // Builds a new effect for each call size, so every render starts from the same state.
    // prepared() does not fit here, as it is tied to 48000 Hz.
    const auto render = [&] (int callSize)
    {
        ChaosFx fx;
        fx.prepare (c.rate);
        fx.amount = 0.6f;
        Output out { std::vector<float> (length), std::vector<float> (length) };
        for (size_t at = 0; at < length; at += (size_t) callSize)
        {
            const int count = (int) std::min<size_t> ((size_t) callSize, length - at);
            fx.process (s.reverbL.data() + at, s.reverbR.data() + at, s.delayL.data() + at, s.delayR.data() + at,
                        out.left.data() + at, out.right.data() + at, count, delay, delay);
        }
        return out;
    };

    const auto reference = render (256);
    float peak = 0.0f;
    for (float v : reference.left)
        peak = std::max (peak, std::abs (v));
    // Two silent renders would agree perfectly, so the reference must be audible. Its peak also
    // sets the scale of the tolerance below, 80 dB under it.
    ASSERT_GT (peak, 0.01f);

    for (int callSize : { 1, 17, 333, 4096 })
    {
        const auto out = render (callSize);
        float worst = 0.0f;
        for (size_t i = 0; i < length; ++i)
            worst = std::max ({ worst, std::abs (out.left[i] - reference.left[i]), std::abs (out.right[i] - reference.right[i]) });
        EXPECT_LE (worst, 1.0e-4f * peak) << "calls of " << callSize;
    }
}

// The second case asks for 0.0002 * 44100 = 8.82 samples of delay, shorter than most of the call
// sizes, so an echo can fall inside the call that holds its source.
INSTANTIATE_TEST_SUITE_P (RatesAndDelays, ChaosFxCuts, testing::Values (
    CutCase { 8000.0, 0.25 }, CutCase { 44100.0, 0.0002 }, CutCase { 48000.0, 0.3 }, CutCase { 192000.0, 0.1 }));

TEST (ChaosFx, ProcessAllocatesNothingAndSurvivesBrokenArguments)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator";

    auto fx = prepared (1.0f, true);
    Sends s (256);
    s.delayL[0] = s.reverbR[0] = 1.0f;
    std::vector<float> l (256), r (256);
    // Started only once the effect and all buffers exist, so that their allocations are not
    // counted.
    AllocationCounter counter;
    // One effect takes all the values in turn, each as both delay and decay, so a broken one must
    // not spoil the calls after it.
    for (double delay : { 9000.0, std::nan (""), (double) INFINITY, -5.0, 1e300 })
        fx.process (s.reverbL.data(), s.reverbR.data(), s.delayL.data(), s.delayR.data(), l.data(), r.data(), 256, delay, delay);
    fx.amount = std::nanf ("");
    fx.process (s.reverbL.data(), s.reverbR.data(), s.delayL.data(), s.delayR.data(), l.data(), r.data(), 256, 500.0, std::nan (""));
    fx.process (s.reverbL.data(), s.reverbR.data(), s.delayL.data(), s.delayR.data(), l.data(), r.data(), 0, 500.0, 500.0);
    EXPECT_EQ (counter.count(), 0u);
    // The calls share l and r, so this looks at what is left after all the broken values, not at
    // each call's output.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
}

TEST (ChaosFx, LinesAreSizedForTheRate)
{
    ChaosFx fx;
    fx.prepare (44100.0);
    EXPECT_EQ (fx.delayL.samples.size(), (size_t) (4 * 44100 + 16));
    EXPECT_FLOAT_EQ (fx.scale, (float) (44100.0 / 29761.0 * 0.6));
    EXPECT_EQ (fx.tankLength1[0], (int) std::lround ((double) fx.scale * 4453));
    EXPECT_EQ (fx.tankDelay1[0].samples.size(), (size_t) fx.tankLength1[0] + 4);
    EXPECT_EQ (fx.taps[13], (int) std::lround ((double) fx.scale * 121));
    EXPECT_EQ (fx.predelayLength, (int) std::lround (0.008 * 44100));
    EXPECT_EQ (fx.tankMod[1].line.samples.size(), (size_t) (int) (908.0f * fx.scale + 16.0f * fx.scale) + 8);
}
