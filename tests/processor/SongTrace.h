#pragma once

#include "RampLoop.h"
#include "dice/Drive.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

// Where the song stood at every output sample, as the processor was told block by
// block, so a ramp loop's output can be held against the song position it should play.
class SongTrace
{
public:
    explicit SongTrace (OfflineHost& h) : host (h), proc (RampLoop::processorOf (h))
    {
        host.setBlockObserver ([this] (bool entering)
        {
            if (! entering)
                beats.push_back (proc.transport().songBeat.load());
        });
    }

    double beatsPerSample() const { return host.playHead().getTempo() / 60.0 / host.getSampleRate(); }

    // The song position at output sample t (within the block, the song runs on at tempo).
    double beatAt (juce::int64 t) const
    {
        index();
        auto it = std::upper_bound (starts.begin(), starts.end(), t);
        const auto k = (size_t) std::max<std::ptrdiff_t> (0, (it - starts.begin()) - 1);
        return beats[k] + (double) (t - starts[k]) * beatsPerSample();
    }

    // Block starts where the song did not go on from the block before: a jump, a host
    // loop coming round, the first block.
    std::vector<juce::int64> restarts() const
    {
        index();
        std::vector<juce::int64> r;
        const auto& sizes = host.getBlockSizesUsed();
        size_t last = 0;
        for (size_t k = 0; k < beats.size(); ++k)
        {
            if (sizes[k] == 0)
                continue;
            if (r.empty() || std::abs (beats[k] - (beats[last] + sizes[last] * beatsPerSample())) > 0.02)
                r.push_back (starts[k]);
            last = k;
        }
        return r;
    }

private:
    void index() const
    {
        const auto& sizes = host.getBlockSizesUsed();
        starts.resize (sizes.size());
        juce::int64 t = 0;
        for (size_t k = 0; k < sizes.size(); ++k)
        {
            starts[k] = t;
            t += sizes[k];
        }
    }

    OfflineHost& host;
    QuillmoxProcessor& proc;
    std::vector<double> beats;
    mutable std::vector<juce::int64> starts;
};

namespace SongCheck
{
    // Distance between two loop positions, around the loop.
    inline double around (double a, double b, double n)
    {
        const double d = std::abs (a - b);
        return std::min (d, std::abs (d - n));
    }

    struct Expect
    {
        int loopSamples = 0;
        double loopBeats = 4.0;   // song beats the heard loop takes to come round
        double laterBeats = 0.0;  // the loop plays this much behind the song
        float gain = 1.0f;        // level the loop is heard at
        double tolerance = 0.01;  // in loop samples
        int settle = 64;          // fade-in after a start or a restart
    };

    // The first output sample of [from, to) whose heard loop position (left channel) is
    // not the song's, skipping each restart's fade-in; -1 when every one is.
    inline juce::int64 firstOffSong (const juce::AudioBuffer<float>& out, const SongTrace& song, const Expect& e,
                                     juce::int64 from = 0, juce::int64 to = -1)
    {
        if (to < 0)
            to = out.getNumSamples();
        const auto restarts = song.restarts();
        for (juce::int64 t = from; t < to; ++t)
        {
            bool settling = false;
            for (auto r : restarts)
                settling = settling || (t >= r && t < r + e.settle);
            if (settling)
                continue;

            const double beat = song.beatAt (t) - e.laterBeats;
            const double inLoop = beat - std::floor (beat / e.loopBeats) * e.loopBeats;
            const double want = inLoop / e.loopBeats * e.loopSamples;
            const double heard = out.getSample (0, (int) t) / e.gain * e.loopSamples;
            if (around (heard, want, e.loopSamples) > e.tolerance)
                return t;
        }
        return -1;
    }

    // What a Drive of its own makes of `song` (a drive-off output: the loop at the song
    // position) when it is fed as the processor feeds its Drive: each block `latency`
    // samples early, and after each restart reset and primed with the samples before.
    // The block before a restart ran on ahead into a song that then moved, which `song`
    // does not hold; it is left silent here (see largestDifference).
    inline juce::AudioBuffer<float> drivenLikeTheProcessor (const juce::AudioBuffer<float>& song, int length, int latency,
                                                           float amount, const std::vector<juce::int64>& restarts,
                                                           double rate = 48000.0, int block = 512)
    {
        const juce::ScopedNoDenormals noDenormals;
        Drive drive;
        drive.prepare (rate, block);
        juce::AudioBuffer<float> out (2, length), chunk (2, std::max (block, latency));
        out.clear();
        const std::set<juce::int64> restartAt (restarts.begin(), restarts.end());

        auto feed = [&] (int from, int count)
        {
            chunk.clear();
            for (int ch = 0; ch < 2; ++ch)
                chunk.copyFrom (ch, 0, song, ch, from, count);
            drive.process (chunk, count, amount);
        };

        for (int t = 0; t < length; t += block)
        {
            if (restartAt.count (t) > 0)
            {
                drive.reset();
                feed (t, latency);
            }
            const int count = std::min (block, length - t);
            feed (t + latency, count);
            if (restartAt.count (t + block) == 0)
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, t, chunk, ch, 0, count);
        }
        return out;
    }

    // Over [0, length) except the blocks before a restart.
    inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int length,
                                    const std::vector<juce::int64>& restarts = {}, int block = 512)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                bool before = false;
                for (auto r : restarts)
                    before = before || (i < r && i >= r - block);
                if (! before)
                    worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            }
        return worst;
    }
}
