#pragma once

#include "loops/LoopData.h"

#include <cmath>
#include <memory>

// A small loop for the loop display: a burst of noise on every beat (kick, hat, snare,
// hat, ...), quiet in between, kept as its own whole file, with its peaks.
namespace DisplayLoop
{
    // quiet: the level between the bursts.
    inline std::shared_ptr<LoopData> make (int beats = 8, float quiet = 0.04f, double bpm = 120.0, double rate = 48000.0)
    {
        auto loop = std::make_shared<LoopData>();
        const int perBeat = (int) std::lround (60.0 / bpm * rate);
        const int n = beats * perBeat;
        loop->audio.setSize (2, n);
        juce::Random random (7);
        for (int i = 0; i < n; ++i)
        {
            const int into = i % perBeat;
            const float level = into < perBeat / 8 ? 0.9f * (1.0f - (float) into / (float) (perBeat / 8)) : quiet;
            const float v = (random.nextFloat() * 2.0f - 1.0f) * level;
            loop->audio.setSample (0, i, v);
            loop->audio.setSample (1, i, v);
        }
        loop->sampleRate = rate;
        loop->beats = beats;
        loop->foundBeats = beats;
        loop->name = "display";
        for (int b = 0; b < beats; ++b)
        {
            loop->hits.push_back (b * perBeat);
            loop->hitKinds.push_back (b % 2 == 1 ? Bone::hat : b % 4 == 0 ? Bone::kick : Bone::snare);
        }
        loop->computePeaks (8192);
        loop->keepAsFull();
        return loop;
    }
}
