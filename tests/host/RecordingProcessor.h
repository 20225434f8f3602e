/*
 * Serves as the plugin under the host in the tests: it lets the audio through and notes what came
 * with it. Each processBlock call appends one entry to every vector, so index i in positions,
 * sizes, gains and modes speaks of the same block. The host drives it through prepareToPlay and
 * processBlock, and a test reads the public fields afterwards. Nothing here clears the vectors, so
 * several renders run on in one list.
 */
#pragma once

#if defined (__has_feature)
 #if __has_feature (realtime_sanitizer)
  #include <sanitizer/rtsan_interface.h>
  #define QUILLMOX_TEST_RTSAN 1
 #endif
#endif

#include "harness/BareProcessor.h"

#include <vector>

// A pass-through processor that writes down what the host gave it on each block: the
// playhead's answer, the block size and two parameters' values.
class RecordingProcessor : public BareProcessor
{
public:
    explicit RecordingProcessor (bool stereoOnly = false)
        : BareProcessor ("Recorder", BusesProperties()
                                         .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                         .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
          onlyStereo (stereoOnly)
    {
        // The processor base takes ownership of both parameters, so gain and mode are borrowed
        // pointers that last as long as this object and must not be deleted.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 10.0f, 1.0f));
        addParameter (mode = new juce::AudioParameterChoice (juce::ParameterID { "mode", 1 }, "Mode",
                                                             juce::StringArray { "Soft", "Hard", "Wild" }, 0));
    }

    void prepareToPlay (double rate, int maxBlock) override
    {
        preparedRate = rate;
        preparedMaxBlock = maxBlock;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Recording what the host sent is the test's own bookkeeping, not the audio path
        // under test, so the real-time sanitizer leaves it alone.
       #if QUILLMOX_TEST_RTSAN
        const __rtsan::ScopedDisabler notTheCodeUnderTest;
       #endif
        auto* head = getPlayHead();
        hadPlayHead.push_back (head != nullptr);
        // A missing playhead and a playhead without an answer both store an empty Optional here.
        // Only hadPlayHead tells the two apart, and pushing in both cases keeps the indices in
        // step.
        positions.push_back (head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>());
        sizes.push_back (buffer.getNumSamples());
        gains.push_back (gain->get());
        modes.push_back (mode->getIndex());

        for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());
    }
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannelSet();
        const auto out = layout.getMainOutputChannelSet();
        if (onlyStereo)
            return in == juce::AudioChannelSet::stereo() && out == in;
        // The input must match the output or be switched off, so mono in with stereo out is
        // refused.
        return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
               && (in == out || in.isDisabled());
    }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterChoice* mode = nullptr;

    double preparedRate = 0.0;
    // -1 marks a processor that has not been prepared yet.
    int preparedMaxBlock = -1;
    std::vector<bool> hadPlayHead;
    std::vector<juce::Optional<juce::AudioPlayHead::PositionInfo>> positions;
    std::vector<int> sizes;
    std::vector<float> gains;
    std::vector<int> modes;

private:
    const bool onlyStereo;
};
