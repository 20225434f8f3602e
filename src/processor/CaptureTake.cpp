#include "processor/CaptureTake.h"

#include "loops/LoopData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr float lineUpSens = 50.0f;
    constexpr int fewestHits = 4;
    constexpr double onGridSeconds = 0.004;    // a hit this close to a grid step is on it
    constexpr double smallestShiftSeconds = 0.005;
    constexpr double nearTie = 0.000001;

    struct Hit
    {
        int at = 0;
        float level = 0.0f;
    };

    // The largest absolute sample over all channels at each index.
    std::vector<float> peaksAcrossChannels (const juce::AudioBuffer<float>& a)
    {
        std::vector<float> peak ((size_t) a.getNumSamples(), 0.0f);
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
        {
            const float* x = a.getReadPointer (ch);
            for (size_t i = 0; i < peak.size(); ++i)
                peak[i] = std::max (peak[i], std::abs (x[i]));
        }
        return peak;
    }

    float largestIn (const std::vector<float>& peak, int from, int to)
    {
        float m = 0.0f;
        for (int i = std::max (0, from); i < std::min (to, (int) peak.size()); ++i)
            m = std::max (m, peak[(size_t) i]);
        return m;
    }

    // The onsets the hit finder gives sit on its frames; each is moved to where its attack
    // rises clear of what sounded before it, and keeps the attack's level.
    std::vector<Hit> sharpenedHits (const juce::AudioBuffer<float>& a, double rate)
    {
        LoopData probe;
        probe.audio = a;
        probe.sampleRate = rate;
        auto found = probe.findHits (lineUpSens);
        if (! found.empty() && found.front() == 0)
            found.erase (found.begin());

        const auto peak = peaksAcrossChannels (a);
        const int n = (int) peak.size();
        const int before = (int) (0.006 * rate), lead = (int) (0.002 * rate), after = (int) (0.015 * rate);

        std::vector<Hit> hits;
        hits.reserve (found.size());
        for (int h : found)
        {
            const float pre = largestIn (peak, std::max (0, h - before), h - lead);
            const int postFrom = std::max (0, h - lead), postTo = std::min (h + after, n);
            const float post = largestIn (peak, postFrom, postTo);
            int at = h;
            if (post > 1.3f * pre)
            {
                const float rise = pre + (post - pre) / 3.0f;
                for (int i = postFrom; i < postTo; ++i)
                    if (peak[(size_t) i] >= rise)
                    {
                        at = i;
                        break;
                    }
            }
            hits.push_back ({ at, post });
        }
        return hits;
    }

    // How well the hits sit on the grid when the window is taken off samples later: one
    // point per hit on a grid step, more for loud hits on a beat.
    struct GridScore
    {
        const std::vector<Hit>& hits;
        int fade;
        double sixteenth, tolerance, top;

        double operator() (double off) const
        {
            double score = 0.0;
            for (const auto& h : hits)
            {
                const double k = (h.at - fade - off) / sixteenth;
                const double r = std::round (k);
                if (std::abs (k - r) * sixteenth > tolerance)
                    continue;
                score += std::fmod (r, 4.0) == 0.0 ? 1.0 + h.level / top : 1.0;
            }
            return score;
        }
    };
}

int CaptureTake::lineUpShift (const Capture::Result& result)
{
    const int fade = result.fade, length = result.length, beats = result.beats;
    const double rate = result.sampleRate;
    if (length < 1 || fade < 1 || beats < 1 || ! (rate > 0.0) || result.audio.getNumSamples() < 1)
        return 0;

    const auto hits = sharpenedHits (result.audio, rate);
    if ((int) hits.size() < fewestHits)
        return 0;

    const double q = length / (4.0 * beats); // a 1/16 in samples
    std::vector<Hit> candidates;
    float loudest = 0.0f;
    for (const auto& h : hits)
        if (h.at >= fade - (int) q / 2 && h.at < length + fade)
        {
            candidates.push_back (h);
            loudest = std::max (loudest, h.level);
        }
    if ((int) candidates.size() < fewestHits)
        return 0;

    const double tolerance = onGridSeconds * rate;
    const GridScore score { candidates, fade, q, tolerance, std::max ((double) loudest, 0.000001) };

    // Try every shift that puts one candidate exactly on a grid step, later audio only.
    const double base = score (0.0);
    double best = base, bestOff = 0.0;
    for (const auto& h : candidates)
    {
        const auto lo = (long) std::floor ((h.at - 2.0 * fade) / q) - 1;
        const auto hi = (long) std::ceil ((double) (h.at - fade) / q) + 1;
        for (long j = lo; j <= hi; ++j)
        {
            const double off = h.at - fade - (double) j * q;
            if (off < tolerance || off > fade)
                continue;
            const double s = score (off);
            if (s > best + nearTie || (s > best - nearTie && bestOff != 0.0 && off < bestOff))
            {
                best = s;
                bestOff = off;
            }
        }
    }
    if (bestOff == 0.0 || best < 1.5 * base + 3.0 || best < candidates.size() / 2.0)
        return 0;

    // Fine-tune by the upper median of what is left off the grid.
    std::vector<double> residues;
    for (const auto& h : candidates)
    {
        const double k = (h.at - fade - bestOff) / q;
        const double d = (k - std::round (k)) * q;
        if (std::abs (d) <= tolerance)
            residues.push_back (d);
    }
    if (! residues.empty())
    {
        std::sort (residues.begin(), residues.end());
        bestOff += residues[residues.size() / 2];
    }

    // Hits a little early (a track delay set too high) line up best a whole step later;
    // the search only looks later, so a shift past half a step moves them onto the next
    // step, never back onto their own.
    if (bestOff > q / 2.0)
        return 0;

    if (std::abs (bestOff) < smallestShiftSeconds * rate)
        return 0;
    return (int) std::clamp (std::lround (bestOff), (long) -fade, (long) fade);
}

int CaptureTake::drumHits (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoopData probe;
    probe.audio = audio;
    probe.sampleRate = sampleRate;
    const auto kinds = probe.classify (probe.findHits (lineUpSens));
    return (int) std::count_if (kinds.begin(), kinds.end(),
                                [] (Bone b) { return b == Bone::kick || b == Bone::snare || b == Bone::hat; });
}

juce::File CaptureTake::newFile (const juce::File& folder, const juce::Time& when, double bpm)
{
    // The tempo to the nearest whole number, halves to even.
    const double tempo = std::isfinite (bpm) ? std::clamp (std::nearbyint (bpm), 0.0, 100000.0) : 0.0;
    const auto name = "Capture " + when.formatted ("%Y-%m-%d %H.%M.%S") + " " + juce::String ((int) tempo) + " BPM";
    const auto file = folder.getChildFile (name + ".wav");
    return file.exists() ? folder.getNonexistentChildFile (name, ".wav") : file;
}

double CaptureTake::levelDb (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));
    if (! (peak > 0.0f))
        return -120.0;
    return std::max (-120.0, 20.0 * std::log10 ((double) peak));
}
