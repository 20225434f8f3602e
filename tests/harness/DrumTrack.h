#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

// A host track of drums with known hits: in every bar of 4 beats kicks on beats 1 and 3,
// snares on 2 and 4, hats on the off-beats. Every hit opens with a full-scale sample, so
// its onset is exact to the sample, and lies `late` samples after its grid position
// (negative: early). Bars [fromBar, toBar) sound, the rest is silence.
namespace DrumTrack
{
    enum class Voice { kick, snare, hat };

    struct Hit
    {
        juce::int64 at;
        Voice voice;
    };

    inline std::vector<Hit> backBeat (double rate, double bpm, int fromBar, int toBar, int late)
    {
        std::vector<Hit> hits;
        const double samplesPerBeat = rate * 60.0 / bpm;
        for (int bar = fromBar; bar < toBar; ++bar)
            for (int eighth = 0; eighth < 8; ++eighth)
            {
                const Voice voice = eighth % 2 == 1 ? Voice::hat : eighth % 4 == 0 ? Voice::kick : Voice::snare;
                const auto at = (juce::int64) std::llround ((bar * 4 + eighth * 0.5) * samplesPerBeat) + late;
                if (at >= 0)
                    hits.push_back ({ at, voice });
            }
        return hits;
    }

    inline void addHit (juce::AudioBuffer<float>& audio, const Hit& hit, double rate, std::uint32_t seed)
    {
        constexpr double twoPi = 6.283185307179586;
        std::uint32_t x = seed != 0 ? seed : 1u;
        const auto noise = [&x]
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return (float) (x & 0xFFFFFFu) / 16777216.0f; // 0..1
        };

        const double seconds = hit.voice == Voice::kick ? 0.3 : hit.voice == Voice::snare ? 0.2 : 0.05;
        const float gain = hit.voice == Voice::kick ? 0.9f : hit.voice == Voice::snare ? 0.8f : 0.6f;
        const int length = (int) (seconds * rate);
        double phase = 0.0;
        for (int j = 0; j < length && hit.at + j < audio.getNumSamples(); ++j)
        {
            const double t = j / rate;
            double v = 0.0;
            switch (hit.voice)
            {
                case Voice::kick: // a falling low sine
                    v = std::cos (phase) * std::exp (-t / 0.07);
                    phase += twoPi * (50.0 + 90.0 * std::exp (-t / 0.02)) / rate;
                    break;
                case Voice::snare: // a body and noise
                    v = 0.4 * std::cos (phase) * std::exp (-t / 0.04) + 0.6 * (2.0 * noise() - 1.0) * std::exp (-t / 0.05);
                    phase += twoPi * 200.0 / rate;
                    break;
                case Voice::hat: // noise near the top of the band
                    v = (j % 2 == 0 ? 1.0 : -1.0) * (0.5 + 0.5 * noise()) * std::exp (-t / 0.015);
                    break;
            }
            if (j == 0)
                v = 1.0;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                audio.addSample (c, (int) (hit.at + j), (float) v * gain);
        }
    }

    inline juce::AudioBuffer<float> make (double rate, double bpm, int lengthBars, int late = 0,
                                          int fromBar = 0, int toBar = -1)
    {
        const auto samples = (int) std::ceil (lengthBars * 4 * rate * 60.0 / bpm);
        juce::AudioBuffer<float> audio (2, samples);
        audio.clear();
        std::uint32_t seed = 11;
        for (const auto& hit : backBeat (rate, bpm, fromBar, toBar < 0 ? lengthBars : toBar, late))
            addHit (audio, hit, rate, seed++);
        return audio;
    }
}
