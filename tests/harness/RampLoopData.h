#pragma once

#include "loops/LoopData.h"

#include <cmath>
#include <memory>
#include <vector>

// A loop whose every sample says where it lies: sample i of a loop of N samples holds
// i / N on the left and -i / N on the right, so the output shows, sample by sample,
// which loop position plays. Interpolation between neighbours keeps that true away
// from the loop's wrap.
namespace RampLoop
{
    inline std::shared_ptr<LoopData> make (int beats = 4, double bpm = 120.0, double rate = 48000.0)
    {
        auto loop = std::make_shared<LoopData>();
        const int n = (int) std::lround (beats * 60.0 / bpm * rate);
        loop->audio.setSize (2, n);
        for (int i = 0; i < n; ++i)
        {
            loop->audio.setSample (0, i, (float) i / (float) n);
            loop->audio.setSample (1, i, -(float) i / (float) n);
        }
        loop->sampleRate = rate;
        loop->beats = beats;
        loop->foundBeats = beats;
        loop->name = "ramp";
        return loop;
    }

    // The loop position (in loop samples) heard at every output sample of a channel.
    inline std::vector<double> positions (const juce::AudioBuffer<float>& out, int loopSamples, int channel = 0)
    {
        std::vector<double> p ((size_t) out.getNumSamples());
        const float sign = channel == 0 ? 1.0f : -1.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
            p[(size_t) i] = sign * out.getSample (channel, i) * loopSamples;
        return p;
    }
}
