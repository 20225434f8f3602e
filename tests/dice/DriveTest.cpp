#include "dice/Drive.h"

#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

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

// Settled back at 0, only the dry line runs: the output is the delayed input again, and
// when the amount rises the drive starts from clean states, exactly as one that was
// never driven.
TEST (Drive, BackAtZeroItIsTheDelayedInputAndWakesAsIfNeverDriven)
{
    constexpr int block = 480;
    const auto in = noise (48000, 0.5f, 7);
    auto driven = prepared (block);
    auto neverDriven = prepared (block);
    const int lag = driven->latency();

    const auto amountAt = [] (bool wasDriven, int at) {
        if (at >= 38400)
            return 1.0f;              // both wake here
        return wasDriven && at < 9600 ? 1.0f : 0.0f;
    };

    juce::AudioBuffer<float> a (2, block), b (2, block);
    for (int at = 0; at < in.getNumSamples(); at += block)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            a.copyFrom (ch, 0, in, ch, at, block);
            b.copyFrom (ch, 0, in, ch, at, block);
        }
        driven->process (a, block, amountAt (true, at));
        neverDriven->process (b, block, amountAt (false, at));

        if (at >= 24000 && at < 38400)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (a.getSample (ch, i), in.getSample (ch, at + i - lag)) << at + i;
        if (at >= 38400)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << at + i;
    }
    EXPECT_GT (driven->wetMix, 0.99f);
}
