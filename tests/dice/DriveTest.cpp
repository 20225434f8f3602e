#include "dice/Drive.h"

#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    juce::AudioBuffer<float> noise (int length, float level, unsigned seed = 1)
    {
        std::minstd_rand random (seed);
        std::uniform_real_distribution<float> uniform (-level, level);
        juce::AudioBuffer<float> b (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, uniform (random));
        return b;
    }

    juce::AudioBuffer<float> sine (int length, double hz, float level)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, level * (float) std::sin (2.0 * pi * hz * (1.0 + 0.5 * ch) * i / rate));
        return b;
    }

    // Runs a signal through in blocks of the given size; returns what came out.
    juce::AudioBuffer<float> run (Drive& drive, const juce::AudioBuffer<float>& in, int block, float amount)
    {
        juce::AudioBuffer<float> out (2, in.getNumSamples());
        juce::AudioBuffer<float> work (2, block);
        for (int at = 0; at < in.getNumSamples(); at += block)
        {
            const int n = std::min (block, in.getNumSamples() - at);
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, in, ch, at, n);
            drive.process (work, n, amount);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, at, work, ch, 0, n);
        }
        return out;
    }

    double rms (const juce::AudioBuffer<float>& b, int from, int to)
    {
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < to; ++i)
                sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
        return std::sqrt (sum / (2.0 * (to - from)));
    }

    std::unique_ptr<Drive> prepared (int blockSize = 512)
    {
        auto d = std::make_unique<Drive>();
        d->prepare (rate, blockSize);
        return d;
    }
}

TEST (Drive, AtAmountZeroTheOutputIsTheInputDelayedBitForBit)
{
    const auto in = noise (12000, 0.9f);
    for (int block : { 1, 64, 512, 513, 3000 })
    {
        auto drive = prepared (512);
        const int lag = drive->latency();
        ASSERT_GT (lag, 0);
        const auto out = run (*drive, in, block, 0.0f);
        int wrong = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                const float expected = i < lag ? 0.0f : in.getSample (ch, i - lag);
                wrong += out.getSample (ch, i) == expected ? 0 : 1;
            }
        EXPECT_EQ (wrong, 0) << "blocks of " << block << ", latency " << lag;
    }
}

TEST (Drive, SilenceInGivesSilenceOutAtAnyAmount)
{
    for (float amount : { 0.0f, 0.3f, 1.0f, 1.1f })
    {
        auto drive = prepared();
        juce::AudioBuffer<float> silent (2, 48000);
        silent.clear();
        const auto out = run (*drive, silent, 512, amount);
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f) << "amount " << amount;
        EXPECT_EQ (drive->levelGain, 1.0f);
    }
}

TEST (Drive, OutputStaysFiniteForInputsUpToAHundred)
{
    juce::AudioBuffer<float> loud = noise (24000, 100.0f);
    for (int i = 12000; i < 18000; ++i)
        loud.setSample (0, i, 100.0f); // and a stretch of full-on DC
    for (float amount : { 0.0f, 0.5f, 1.1f })
    {
        auto drive = prepared();
        const auto out = run (*drive, loud, 512, amount);
        int bad = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                bad += std::isfinite (out.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (bad, 0) << "amount " << amount;
        EXPECT_GE (drive->levelGain, 0.5f);
        EXPECT_LE (drive->levelGain, 3.0f);
    }
}

TEST (Drive, TheDrivenSoundComesBackAtTheInputsLoudness)
{
    auto drive = prepared();
    const auto in = sine (96000, 220.0, 0.7f);
    const auto out = run (*drive, in, 512, 1.0f);
    const double ratio = rms (out, 72000, 96000) / rms (in, 72000, 96000);
    EXPECT_NEAR (20.0 * std::log10 (ratio), 0.0, 0.3);
    EXPECT_NE (drive->levelGain, 1.0f); // it had something to correct
}

// While the input is silent the DC blocker's tail still rings; the ratio of that to
// nothing must not pull the gain down, or the next sound comes back too quiet.
TEST (Drive, ASoundAfterAPauseStartsAtTheLevelItHadBefore)
{
    auto drive = prepared();
    const int second = (int) rate;
    auto in = sine (5 * second, 220.0, 0.7f);
    for (int ch = 0; ch < 2; ++ch)
        in.clear (ch, 2 * second, 2 * second); // seconds 2 and 3 are silent

    juce::AudioBuffer<float> work (2, 500);
    float gainBefore = 0.0f, gainAtResume = 0.0f;
    juce::AudioBuffer<float> out (2, in.getNumSamples());
    for (int at = 0; at < in.getNumSamples(); at += 500)
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, in, ch, at, 500);
        drive->process (work, 500, 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, at, work, ch, 0, 500);
        if (at + 500 == 2 * second)
            gainBefore = drive->levelGain;
        if (at + 500 == 4 * second)
            gainAtResume = drive->levelGain;
    }
    ASSERT_GT (gainBefore, 1.05f); // the curve took some loudness that the gain gives back
    EXPECT_EQ (gainAtResume, gainBefore);

    const int lag = drive->latency();
    const double before = rms (out, 2 * second - 4800 + lag - 2400, 2 * second - 2400 + lag);
    const double after = rms (out, 4 * second + lag + 480, 4 * second + lag + 4800);
    EXPECT_NEAR (20.0 * std::log10 (after / before), 0.0, 0.25);
}

TEST (Drive, AmountRampsOverFiftyMillisecondsAndTheCrossfadeOverTen)
{
    auto drive = prepared (64);
    juce::AudioBuffer<float> block (2, 48);
    const auto feed = [&] (float amount, int samples) {
        for (int done = 0; done < samples; done += 48)
        {
            block.clear();
            block.setSample (0, 0, 0.1f);
            drive->process (block, 48, amount);
        }
    };

    feed (0.0f, 480);
    EXPECT_EQ (drive->wetMix, 0.0f);
    feed (1.0f, 240);
    EXPECT_NEAR (drive->wetMix, 0.5f, 1e-4f);          // 10 ms for the whole way
    EXPECT_NEAR (drive->amount.getCurrentValue(), 0.1f, 1e-4f); // 50 ms for the whole way
    feed (1.0f, 240);
    EXPECT_NEAR (drive->wetMix, 1.0f, 1e-6f);
    feed (1.0f, 2400);
    EXPECT_EQ (drive->amount.getCurrentValue(), 1.0f);

    // Back to 0: the crossfade holds until the ramp has all but arrived.
    feed (0.0f, 2352);
    EXPECT_EQ (drive->wetMix, 1.0f);
    feed (0.0f, 96);
    EXPECT_LT (drive->wetMix, 1.0f);
    feed (0.0f, 480);
    EXPECT_EQ (drive->wetMix, 0.0f);
}

TEST (Drive, DoesNothingUnpreparedOrWithOneChannel)
{
    Drive unprepared;
    EXPECT_EQ (unprepared.latency(), 0);
    auto in = noise (256, 0.5f);
    auto copy = in;
    unprepared.process (copy, 256, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (copy.getSample (ch, i), in.getSample (ch, i));

    auto drive = prepared();
    juce::AudioBuffer<float> mono (1, 256);
    mono.copyFrom (0, 0, in, 0, 0, 256);
    drive->process (mono, 256, 1.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), in.getSample (0, i));
}

TEST (Drive, ProcessAllocatesNothingAndShrugsOffBrokenAmounts)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator";

    auto drive = prepared (512);
    auto in = noise (4096, 0.5f);
    AllocationCounter counter;
    for (int block : { 1, 64, 512, 513, 3000, 4096 })
        for (float amount : { 0.0f, 1.1f, std::nanf (""), INFINITY, -3.0f, 7.0f })
            drive->process (in, block, amount);
    EXPECT_EQ (counter.count(), 0u);
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE (std::isfinite (in.getSample (0, i)) && std::isfinite (in.getSample (1, i)));
}

namespace
{
    // The same input through a drive as it runs and through one that never skips its
    // curves, block by block at the amount `amountAt` gives for each block's start. A block
    // inside [clearFrom, clearTo) comes as a buffer marked clear, as the processor may hand it.
    struct TwoRuns
    {
        juce::AudioBuffer<float> asRun, fullCurves;
        int latency = 0;
        float lastWetMix = 0.0f;
    };

    template <typename AmountAt>
    TwoRuns runBesideTheFullCurves (const juce::AudioBuffer<float>& in, double sampleRate, int preparedBlock, int block,
                                    AmountAt amountAt, int clearFrom = 0, int clearTo = 0)
    {
        Drive drive, full;
        for (Drive* d : { &drive, &full })
            d->prepare (sampleRate, preparedBlock);
        full.fullCurveForTests = true;

        const int length = in.getNumSamples();
        TwoRuns runs { juce::AudioBuffer<float> (2, length), juce::AudioBuffer<float> (2, length), full.latency() };
        juce::AudioBuffer<float> a (2, block), b (2, block);
        for (int start = 0; start < length; start += block)
        {
            const int n = std::min (block, length - start);
            for (auto* work : { &a, &b })
            {
                if (start >= clearFrom && start + n <= clearTo)
                    work->clear();
                else
                    for (int ch = 0; ch < 2; ++ch)
                        work->copyFrom (ch, 0, in, ch, start, n);
            }
            const float amount = amountAt (start);
            drive.process (a, n, amount);
            full.process (b, n, amount);
            for (int ch = 0; ch < 2; ++ch)
            {
                runs.asRun.copyFrom (ch, start, a, ch, 0, n);
                runs.fullCurves.copyFrom (ch, start, b, ch, 0, n);
            }
        }
        runs.lastWetMix = drive.wetMix;
        return runs;
    }

    // Where the two runs first differ in any bit (NaNs included), or -1.
    int firstDifference (const TwoRuns& runs)
    {
        for (int i = 0; i < runs.asRun.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (std::bit_cast<std::uint32_t> (runs.asRun.getSample (ch, i))
                    != std::bit_cast<std::uint32_t> (runs.fullCurves.getSample (ch, i)))
                    return i;
        return -1;
    }
}

// Settled at 0 the output is the delayed input, and when the amount rises again the
// drive carries on from the states the whole way through the curves would have left.
struct WakeCase
{
    double rate;
    int preparedBlock, block;
};

void PrintTo (const WakeCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, prepared for " << c.preparedBlock << ", blocks of " << c.block;
}

class DriveWake : public testing::TestWithParam<WakeCase> {};

TEST_P (DriveWake, AfterSettlingAtZeroItPlaysExactlyAsTheFullCurves)
{
    const auto [sampleRate, preparedBlock, block] = GetParam();
    const auto at = [&] (double seconds) { return (int) (seconds * sampleRate); };
    const int length = at (2.0);

    // Noise over a low sine, so the band split and the DC blocker carry a state worth
    // keeping; a stretch of silence and one of loud sound while settled.
    auto in = noise (length, 0.4f, 11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            in.addSample (ch, i, 0.5f * (float) std::sin (2.0 * pi * 55.0 * i / sampleRate));
    for (int ch = 0; ch < 2; ++ch)
    {
        in.clear (ch, at (0.55), at (0.1));
        for (int i = at (0.8); i < at (0.9); ++i)
            in.setSample (ch, i, in.getSample (ch, i) * 100.0f);
    }

    // Driven, down to 0 and settled, woken, down before the ramp arrives, settled again,
    // woken at full strength.
    const auto amountAt = [&] (int sample) {
        if (sample < at (0.3)) return 1.0f;
        if (sample < at (1.0)) return 0.0f;
        if (sample < at (1.02)) return 0.6f;
        if (sample < at (1.4)) return 0.0f;
        return 1.1f;
    };

    const auto runs = runBesideTheFullCurves (in, sampleRate, preparedBlock, block, amountAt, at (0.55), at (0.65));
    const int differs = firstDifference (runs);
    EXPECT_EQ (differs, -1) << "sample " << differs << ": " << runs.asRun.getSample (0, std::max (0, differs))
                            << " against " << runs.fullCurves.getSample (0, std::max (0, differs));

    int notDelayed = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = at (0.5); i < at (1.0); ++i)
            notDelayed += runs.asRun.getSample (ch, i) == in.getSample (ch, i - runs.latency) ? 0 : 1;
    EXPECT_EQ (notDelayed, 0);

    EXPECT_GT (runs.lastWetMix, 0.99f); // the last wake was heard
}

INSTANTIATE_TEST_SUITE_P (Rates, DriveWake,
                          testing::Values (WakeCase { 48000.0, 512, 64 }, WakeCase { 48000.0, 512, 512 },
                                           WakeCase { 48000.0, 512, 3000 }, WakeCase { 48000.0, 64, 64 },
                                           WakeCase { 48000.0, 3000, 3000 }, WakeCase { 44100.0, 512, 64 },
                                           WakeCase { 44100.0, 512, 3000 }, WakeCase { 96000.0, 512, 512 },
                                           WakeCase { 96000.0, 1024, 3000 }, WakeCase { 44100.0, 480, 441 }),
                          [] (const testing::TestParamInfo<WakeCase>& param) {
                              return std::to_string ((int) param.param.rate) + "Hz_prepared"
                                     + std::to_string (param.param.preparedBlock) + "_blocksOf" + std::to_string (param.param.block);
                          });

// Sound at the edge of float's range overflows inside the curves, and from then on the
// output is NaN (until the processor resets the drive); settled at 0 it must be so too,
// not the sound passed through.
TEST (Drive, SettledAtZeroItMatchesTheFullCurvesEvenAtFloatsLimit)
{
    auto in = noise (24000, 0.5f, 3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 12000; i < 12100; ++i)
            in.setSample (ch, i, (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e38f);
    const auto runs = runBesideTheFullCurves (in, rate, 512, 512, [] (int) { return 0.0f; });
    EXPECT_EQ (firstDifference (runs), -1);
    EXPECT_TRUE (std::isnan (runs.fullCurves.getSample (0, 12100 + runs.latency))); // the curves did overflow
}
