/*
 * Cuts an analysed loop into back-to-back slices and measures each one. Cut points come from the
 * loop's hits or an even beat grid, are forced to ascend inside the audio, and then become starts,
 * lengths and beat positions. Later passes read those finished slices to collect the hits inside
 * them, pick a kind and measure level and tone, so the cutting must be settled first. The
 * per-slice vectors share one index, while the sub-hit vectors are flat and reached through
 * firstSubHit.
 */
#include "loops/SliceMap.h"

#include "processor/Params.h"

#include <algorithm>
#include <cmath>

namespace
{
    struct Bands
    {
        float level = 0.0f, low = 0.0f, high = 0.0f;
    };

    // RMS of the mono mix over a window and the shares of its energy below 150 Hz
    // (two one-pole stages) and above 1500 Hz (what one one-pole stage leaves).
    Bands bandsOf (const juce::AudioBuffer<float>& audio, int start, int count, double rate)
    {
        const int channels = audio.getNumChannels();
        // One-pole coefficients: at 48000 Hz each step closes about 2% of the gap to the input for
        // 150 Hz and 18% for 1500 Hz.
        const double a150 = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 150.0 / rate);
        const double a1500 = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 1500.0 / rate);
        double l1 = 0.0, l2 = 0.0, h = 0.0, e = 0.0, lo = 0.0, hi = 0.0;

        for (int i = start; i < start + count; ++i)
        {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c)
                sum += audio.getSample (c, i);
            const double x = sum / std::max (1, channels);
            l1 += (x - l1) * a150;
            l2 += (l1 - l2) * a150;
            h += (x - h) * a1500;
            e += x * x;
            lo += l2 * l2;
            hi += (x - h) * (x - h);
        }

        if (count <= 0)
            return {};
        // The energy floor keeps silence from dividing by zero. The two shares need not add up to
        // 1.
        return { (float) std::sqrt (e / std::max (1, count)),
                 (float) (lo / std::max (e, 1e-12)),
                 (float) (hi / std::max (e, 1e-12)) };
    }
}

std::shared_ptr<SliceMap> SliceMap::build (const LoopData& loop, int cut, float sens, int mapId)
{
    auto map = std::make_shared<SliceMap>();
    map->id = mapId;

    const int beats = loop.beats;
    const int total = loop.audio.getNumSamples();
    const double rate = loop.sampleRate > 0.0 ? loop.sampleRate : 48000.0;
    const double perBeat = (double) total / std::max (1, beats);
    map->lengthBeats = beats;

    std::vector<int> hits;
    std::vector<Bone> hitKinds;
    // Stored hits serve at sens 50. They also serve at other settings when their count differs
    // from that of their kinds.
    if (std::abs (sens - 50.0f) < 0.01f || loop.hits.size() != loop.hitKinds.size())
    {
        hits.assign (loop.hits.begin(), loop.hits.end());
        hitKinds = loop.hitKinds;
    }
    else
    {
        hits = loop.findHits (sens);
        hitKinds = loop.classify (hits);
    }

    std::vector<int> points;
    if (cut <= 0)
    {
        points = hits;
        // Without hits the whole loop becomes one slice.
        if (points.empty())
            points.push_back (0);
    }
    else
    {
        double grid = Params::cutBeats[(size_t) std::min (cut, 3)];
        // Doubling keeps the slices on beat multiples: 300 beats on a 0.5 grid would give 600
        // slices, so the grid grows to 2 and gives 150.
        while (beats / grid > maxSlices)
            grid *= 2.0;
        // Rounding settles a grid that does not divide the loop: 7 beats on a 2-beat grid give 4
        // slices, the last one beat long.
        const long count = std::max (1L, std::lround (beats / grid));
        points.reserve ((size_t) count);
        for (long i = 0; i < count; ++i)
            points.push_back ((int) std::lround ((double) i * grid * perBeat));
    }

    // Stored hits come from outside: cuts stay inside the audio and only ever advance,
    // the first slice opens the loop and the last one runs to its end, so the slices
    // always cover the loop. Ascending hits from the detector cut exactly as they are.
    std::vector<int> cuts;
    cuts.reserve (std::min (points.size(), (size_t) maxSlices));
    for (size_t k = 0; k < points.size() && k < (size_t) maxSlices; ++k)
    {
        // With total 1000, points 0, 400, 300, 1200 give cuts 0, 400, 1000; the empty slice at
        // 1000 is dropped below.
        const int p = std::clamp (points[k], 0, total);
        if (cuts.empty() || p > cuts.back())
            cuts.push_back (p);
    }
    // The first cut is moved, not added to: hits at 200 and 900 give slices from 0 and 900.
    if (! cuts.empty())
        cuts.front() = 0;

    for (size_t k = 0; k < cuts.size(); ++k)
    {
        const int a = cuts[k];
        const int b = k + 1 < cuts.size() ? cuts[k + 1] : total;
        if (b > a)
        {
            map->starts.push_back (a);
            map->lengths.push_back (b - a);
            map->startBeats.push_back (a / perBeat);
        }
    }

    // Only a loop without samples gets here; one nominal slice keeps the map from being empty.
    if (map->starts.empty())
    {
        map->starts.push_back (0);
        map->lengths.push_back (std::max (1, total));
        map->startBeats.push_back (0.0);
    }
    map->startBeats[0] = 0.0;

    const int n = map->size();
    const int gap = (int) (0.005 * rate);
    // The extra last entry is an end mark: the sub-hits of slice k run from firstSubHit[k] up to,
    // not including, firstSubHit[k + 1]. The first of them is the slice's own start.
    map->firstSubHit.reserve ((size_t) n + 1);
    for (int k = 0; k < n; ++k)
    {
        const int start = map->starts[(size_t) k];
        const int length = map->lengths[(size_t) k];
        map->firstSubHit.push_back ((int) map->subHits.size());
        map->subHits.push_back (start);
        map->subHitBeats.push_back (map->startBeats[(size_t) k]);
        int last = start;
        for (int h : hits)
        {
            // Hits within 5 ms of the slice's start, its end or the last kept hit are left out.
            if (h > start + gap && h < start + length - gap && h > last + gap)
            {
                map->subHits.push_back (h);
                map->subHitBeats.push_back (map->startBeats[(size_t) k] + (h - start) / perBeat);
                last = h;
            }
        }
    }
    map->firstSubHit.push_back ((int) map->subHits.size());

    const int before = (int) (0.003 * rate);
    const size_t kinded = std::min (hits.size(), hitKinds.size());
    map->kinds.assign ((size_t) n, Bone::none);
    for (int k = 0; k < n; ++k)
    {
        const int start = map->starts[(size_t) k];
        // A hit names the slice from 3 ms before its start to 30 ms after, or a third of a short
        // slice: 1000 samples for a length of 3000. The first match in list order wins.
        const int after = std::min ((int) (0.03 * rate), map->lengths[(size_t) k] / 3);
        for (size_t i = 0; i < kinded; ++i)
        {
            if (hits[i] >= start - before && hits[i] <= start + after)
            {
                map->kinds[(size_t) k] = hitKinds[i];
                break;
            }
        }
    }

    map->levels.resize ((size_t) n);
    map->lowShares.resize ((size_t) n);
    map->highShares.resize ((size_t) n);
    const int window = (int) (0.08 * rate);
    for (int k = 0; k < n; ++k)
    {
        const int start = map->starts[(size_t) k];
        // Only the first 80 ms count; total - start gives 0 for the nominal slice of an empty
        // loop.
        const int count = std::max (0, std::min ({ map->lengths[(size_t) k], window, total - start }));
        const auto b = bandsOf (loop.audio, start, count, rate);
        map->levels[(size_t) k] = b.level;
        map->lowShares[(size_t) k] = b.low;
        map->highShares[(size_t) k] = b.high;
    }

    return map;
}
