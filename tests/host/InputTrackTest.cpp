#include "TestHome.h"
#include "TestSignals.h"

#include "host/InputTrack.h"

#include <gtest/gtest.h>

TEST (InputTrack, ReadsWholeAtTheRenderRate)
{
    const auto folder = TestHome::folder().getChildFile ("input-track");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("mono.wav");
    const auto source = TestSignals::noise (1, 4410);
    ASSERT_TRUE (TestSignals::writeWav (file, source, 44100.0, 24));

    juce::AudioBuffer<float> same;
    juce::String error;
    ASSERT_TRUE (InputTrack::read (file, 44100.0, same, error)) << error;
    ASSERT_EQ (same.getNumChannels(), 1);
    ASSERT_EQ (same.getNumSamples(), 4410);
    EXPECT_LT (TestSignals::maxDifference (same, 0, 0, source, 0, 0, 4410), 1.0e-6f); // 24-bit steps

    juce::AudioBuffer<float> resampled;
    ASSERT_TRUE (InputTrack::read (file, 48000.0, resampled, error)) << error;
    EXPECT_EQ (resampled.getNumSamples(), 4800);

    // Only the start a short render needs, sample for sample the start of the whole.
    for (const int keep : { 0, 1000, 4799, 10000 })
    {
        SCOPED_TRACE (keep);
        juce::AudioBuffer<float> head;
        ASSERT_TRUE (InputTrack::read (file, 48000.0, head, error, keep)) << error;
        const int expected = juce::jmin (keep, 4800);
        ASSERT_EQ (head.getNumSamples(), expected);
        EXPECT_EQ (TestSignals::maxDifference (head, 0, 0, resampled, 0, 0, expected), 0.0f);

        juce::AudioBuffer<float> sameRateHead;
        ASSERT_TRUE (InputTrack::read (file, 44100.0, sameRateHead, error, keep)) << error;
        EXPECT_EQ (sameRateHead.getNumSamples(), juce::jmin (keep, 4410));
    }
    folder.deleteRecursively();
}

TEST (InputTrack, MissingOrUnreadableIsAnError)
{
    const auto folder = TestHome::folder().getChildFile ("input-track-bad");
    ASSERT_TRUE (folder.createDirectory());
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("RIFF? no.");

    const std::pair<juce::File, const char*> cases[] {
        { folder.getChildFile ("absent.wav"), "no input file" },
        { folder, "no input file" },
        { text, "cannot read audio" },
    };
    for (const auto& [file, message] : cases)
    {
        juce::AudioBuffer<float> b;
        juce::String error;
        EXPECT_FALSE (InputTrack::read (file, 48000.0, b, error));
        EXPECT_TRUE (error.contains (message)) << error;
        EXPECT_TRUE (error.contains (file.getFullPathName())) << error;
    }
    folder.deleteRecursively();
}
