/*
 * Holds HalfBandOversampler to the behaviour of JUCE's own oversampler. The first test feeds both
 * the same chunks, compares the doubled-rate samples, bends them with the same curve and compares
 * what comes back down; filter state carries over from chunk to chunk, so the order up, curve,
 * down matters. The second sends one impulse through and checks its delay and the allocations
 * made.
 */
#include "dice/HalfBandOversampler.h"

#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

// Chunk by chunk, up and down (with a curve between them), the output is the JUCE
// oversampler's own to the bit, and so is the latency.
TEST (HalfBandOversampler, MatchesJuceOversamplingToTheBit)
{
    constexpr int maxBlock = 512;
    // The factor is an exponent, so 1 means twice the rate. The last flag asks for a whole-sample
    // latency, so the cast to int below loses nothing.
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference.initProcessing (maxBlock);
    HalfBandOversampler ours;
    ours.prepare (maxBlock);
    EXPECT_EQ (ours.latency(), (int) reference.getLatencyInSamples());
    EXPECT_EQ (ours.latency(), 49);

    std::minstd_rand random (17);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> in (2, maxBlock), outReference (2, maxBlock), outOurs (2, maxBlock);

    int upWrong = 0, downWrong = 0, total = 0;
    for (int round = 0; round < 60; ++round)
    {
        // Uneven lengths in turn make the state cross chunk borders at many offsets; the 60 rounds
        // compare 18418 output samples over both channels.
        const int n = std::vector<int> { 1, 7, 8, 9, 64, 200, 511, 512 }[(size_t) round % 8];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                in.setSample (ch, i, round == 30 ? 0.0f : uniform (random));

        const juce::dsp::AudioBlock<const float> block (in.getArrayOfReadPointers(), 2, 0, (size_t) n);
        auto up = reference.processSamplesUp (block);
        ours.up (in.getArrayOfReadPointers(), n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2 * n; ++i)
            {
                float& a = up.getChannelPointer ((size_t) ch)[i];
                float& b = ours.upSampled (ch)[i];
                // The sign is compared too, since 0.0 == -0.0 would hide a difference.
                upWrong += a == b && std::signbit (a) == std::signbit (b) ? 0 : 1;
                // Both buffers get the value computed from b, so a mismatch on the way up is not
                // counted again on the way down. The references write into the buffers that the
                // down calls read.
                a = b = std::tanh (3.0f * b);
            }

        juce::dsp::AudioBlock<float> outBlock (outReference.getArrayOfWritePointers(), 2, 0, (size_t) n);
        reference.processSamplesDown (outBlock);
        ours.down (outOurs.getArrayOfWritePointers(), n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                downWrong += outReference.getSample (ch, i) == outOurs.getSample (ch, i) ? 0 : 1;
                ++total;
            }

        // From round 41 on, both must continue alike from a cleared state.
        if (round == 40)
        {
            reference.reset();
            ours.reset();
        }
    }
    EXPECT_EQ (upWrong, 0);
    EXPECT_EQ (downWrong, 0) << "of " << total;
}

TEST (HalfBandOversampler, DelaysAnImpulseByItsLatencyAndAllocatesNothing)
{
    HalfBandOversampler os;
    os.prepare (256);
    juce::AudioBuffer<float> in (2, 256), out (2, 256);
    in.clear();
    in.setSample (0, 0, 1.0f);
    in.setSample (1, 0, 1.0f);

    // Counting starts after prepare and the buffers, whose allocations are allowed; where the
    // counter is not available, the count is not checked.
    const bool counting = AllocationCounter::available();
    AllocationCounter counter;
    os.up (in.getArrayOfReadPointers(), 256);
    os.down (out.getArrayOfWritePointers(), 256);
    if (counting)
    {
        EXPECT_EQ (counter.count(), 0u);
    }

    int peak = 0;
    for (int i = 1; i < 256; ++i)
        if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, peak)))
            peak = i;
    EXPECT_EQ (peak, os.latency());
    EXPECT_NEAR (out.getSample (0, peak), 1.0f, 0.1f);
}
