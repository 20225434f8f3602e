// The playing half of the Shuffler: finds the step under the play position, starts
// voices on slices and hits, and runs the voices' sends through the CHAOS effects.
#include "dice/Shuffler.h"

#include "loops/LoopData.h"
#include "loops/SliceMap.h"

#include <cmath>

namespace
{
    constexpr double noHit = 1e12;

    // Events (steps, hits, retriggers) that fall on a sample start on it, whatever the
    // last bits of the position: a position is summed differently when the host cuts
    // its blocks differently. Far below a sample at any rate or tempo.
    constexpr double onTheSample = 1e-9;
    constexpr std::int32_t flavourBits = StepFx::reverse | StepFx::pitch | StepFx::stutter;

    double wrapInto (double x, double length) noexcept
    {
        double r = std::fmod (x, length);
        if (r < 0.0)
            r += length;
        return r >= length ? 0.0 : r;
    }

    // Power-of-two note length nearest the average step, between 1/8 and 1 beat.
    double delayBeats (double loopBeats, int sliceCount) noexcept
    {
        const double r = std::round (std::log2 (std::max (loopBeats / sliceCount, 0.001)));
        return std::clamp (std::exp2 (r), 0.125, 1.0);
    }

    double rateFor (double loopRate, double outRate, double semis) noexcept
    {
        return loopRate / outRate * std::exp2 (std::clamp (semis, -24.0, 24.0) / 12.0);
    }

    // The slice a pattern entry plays: the first unmuted one from it, or -1. A pattern
    // written for a larger map than the one held (CUT changed while playing) may name
    // slices this map lacks: such an entry is skipped, never read, and so is one whose
    // skipping of muted slices lands beyond the map.
    int slicePlayed (const Shuffler& shuffler, int entry, int sliceCount) noexcept
    {
        if (entry >= sliceCount)
            return -1;
        const int s = shuffler.firstUnmuted (entry);
        return s < sliceCount ? s : -1;
    }
}

// What one render call works on: the map's sizes are taken as the smallest of its
// arrays, so a map that disagrees with itself can never be read past its end.
struct Shuffler::Span
{
    const LoopData& loop;
    const SliceMap& map;
    int slices = 0;
    double length = 0.0;       // loop beats
    double beatsPerSample = 0.0;
    double delaySamples = 0.0;
    double lastBeat = 0.0;     // the largest position below the loop's end
    float* left = nullptr;
    float* right = nullptr;
    int startSample = 0;

    double startOf (int k) const noexcept { return map.startBeats[(size_t) k]; }
    double nextStartOf (int k) const noexcept { return k + 1 < slices ? map.startBeats[(size_t) k + 1] : length; }
};

//==============================================================================
// Swing moves the split of every pair of units: the first unit takes the share `swing`
// of the pair's time. One piecewise-linear map per pair, [0, from) onto [0, to) and the
// rest onto the rest, serves both directions.
namespace
{
    double mapPairs (double x, double pair, double from, double to) noexcept
    {
        const double base = std::floor (x / pair) * pair;
        const double d = x - base;
        return base + (d < from ? to * d / from : to + (d - from) * (pair - to) / (pair - from));
    }
}

double Shuffler::swungPosition (double x) const noexcept
{
    if (plain || swing <= 0.5005 || swingUnit <= 0.0)
        return x;
    const double pair = 2.0 * swingUnit;
    return mapPairs (x, pair, std::min (swing, 0.999) * pair, swingUnit);
}

double Shuffler::unswungPosition (double y) const noexcept
{
    if (plain || swing <= 0.5005 || swingUnit <= 0.0)
        return y;
    const double pair = 2.0 * swingUnit;
    return mapPairs (y, pair, swingUnit, std::min (swing, 0.999) * pair);
}

//==============================================================================
// The step's source slice; -1 when there is none or it lies beyond the map.
int Shuffler::sourceFor (int k, int sliceCount) const noexcept
{
    if (plain)
        return k;
    const int bank = inFill[k].load() != 0 ? 1 : 0;
    return slicePlayed (*this, pattern[bank][k].load(), sliceCount);
}

int Shuffler::wordFor (int k) const noexcept
{
    return inFill[k].load() != 0 ? fillFx[k].load() : stepFx[k].load();
}

void Shuffler::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double beat,
                       double beatsPerSample, const LoopData& loop, const SliceMap& map) noexcept
{
    const int slices = std::min ({ (int) map.startBeats.size(), (int) map.starts.size(),
                                   (int) map.lengths.size(), (int) map.firstSubHit.size() - 1, maxSteps });
    const int channels = buffer.getNumChannels();
    if (slices <= 0 || loop.audio.getNumSamples() == 0 || ! (beatsPerSample > 0.0)
        || ! std::isfinite (beatsPerSample) || ! (map.lengthBeats > 0.0) || ! std::isfinite (beat))
        return;

    Span span { loop, map };
    span.slices = slices;
    span.length = map.lengthBeats;
    span.lastBeat = std::nextafter (map.lengthBeats, 0.0);
    span.beatsPerSample = beatsPerSample;
    span.delaySamples = delayBeats (map.lengthBeats, slices) / beatsPerSample;
    span.startSample = startSample;
    if (channels > 0 && numSamples > 0)
    {
        span.left = buffer.getWritePointer (0, 0);
        span.right = channels >= 2 ? buffer.getWritePointer (1, 0) : nullptr;
    }

    loopSamples = loop.audio.getNumSamples();
    sendFill = 0;
    double x = wrapInto (beat, span.length);
    double w = x;

    for (int i = 0; i < numSamples; ++i)
    {
        playSample (span, x, w);
        addSends (span, renderVoices (loop, slices), startSample + i);
        x += beatsPerSample;
        if (x >= span.length)
            x -= span.length;
    }

    if (numSamples <= 0)
        w = x;
    flushSends (span, startSample + numSamples - 1);
    publish (map, slices, w);
}

void Shuffler::playSample (Span& span, double x, double& w) noexcept
{
    w = std::min (swungPosition (x), span.lastBeat);

    const double at = w + onTheSample;
    int k = startedStep;
    const bool isNew = ! (k >= 0 && k < span.slices && span.startOf (k) <= at
                          && (k + 1 >= span.slices || at < span.startOf (k + 1)));
    if (isNew)
    {
        const auto& starts = span.map.startBeats;
        const auto first = std::upper_bound (starts.begin(), starts.begin() + span.slices, at);
        k = std::max (0, (int) (first - starts.begin()) - 1);
    }

    if (plain)
    {
        playPlain (span, k, 0, w, isNew);
        return;
    }

    const int word = wordFor (k);
    if ((word & StepFx::hold) != 0)
    {
        if (isNew)
            playHold (k);
        nextSubHit = noHit;
    }
    else if ((word & flavourBits) != 0)
    {
        playFlavoured (span, k, sourceFor (k, span.slices), word, x, w, isNew);
    }
    else
    {
        playPlain (span, k, word, w, isNew);
    }
}

// A held step starts nothing: whatever sounds plays on to the end of its material.
void Shuffler::playHold (int k) noexcept
{
    startedStep = k;
    startedSubHit = -1;
    retriggersLeft = 0;
    for (auto& v : voices)
        if (v.active && ! v.fadingOut && v.rate > 0.0 && v.fadeOutAt > v.end)
            v.fadeOutAt = std::max (v.end - longFade * v.rate, v.pos);
}

void Shuffler::playFlavoured (Span& span, int k, int source, int word, double x, double w, bool isNew) noexcept
{
    nextSubHit = noHit;
    if (! isNew)
    {
        if (retriggersLeft > 0 && w + onTheSample >= nextRetrigger)
        {
            --retriggersLeft;
            nextRetrigger += retriggerSpacing;
            startFlavoured (span, k, source, word, x, true);
        }
        return;
    }

    startFlavoured (span, k, source, word, x, false);

    // Stutter: the slice from its start `pieces` times, `piece` beats apart.
    const int t = StepFx::stutterOf (word);
    const double len = span.nextStartOf (k) - span.startOf (k);
    int pieces = 0;
    double piece = 0.0;
    if (t != 0)
    {
        constexpr double notes[] { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0 };
        const auto accepts = [&] (int m)
        {
            const double p = len / m;
            if (p < 0.124999)
                return false;
            for (double note : notes)
                if (std::abs (p - note) <= 1e-4)
                    return true;
            return false;
        };
        static constexpr int twoPieces[] { 2 };
        static constexpr int fourPieces[] { 4, 2 };
        for (int m : t == 1 ? std::span<const int> (twoPieces) : std::span<const int> (fourPieces))
            if (accepts (m))
            {
                pieces = m;
                piece = len / m;
                break;
            }

        // Otherwise the longest even run of a fine grid that fits.
        static constexpr double twoGrids[] { 0.25, 0.125 };
        static constexpr double fourGrids[] { 0.125 };
        if (pieces == 0)
            for (double g : t == 1 ? std::span<const double> (twoGrids) : std::span<const double> (fourGrids))
            {
                const int m = ((int) std::floor (len / g + 0.02)) & ~1;
                if (m > 1)
                {
                    pieces = m;
                    piece = g;
                    break;
                }
            }
    }

    retriggerSpacing = piece;
    retriggersLeft = pieces > 0 ? pieces - 1 : 0;
    nextRetrigger = span.startOf (k) + piece;
    if (pieces > 1 && w >= span.startOf (k) + 0.25 * piece)
        retriggersLeft = 0; // entered late: no stutter at all
}

void Shuffler::playPlain (Span& span, int k, int word, double w, bool isNew) noexcept
{
    const auto& map = span.map;
    int source = sourceFor (k, span.slices);
    const int from = source >= 0 ? source : k;
    const double u = w - span.startOf (k) + span.startOf (from);
    if (! isNew && u + onTheSample < nextSubHit)
        return;

    // The hit inside the source slice that the position has reached.
    const int firstHit = map.firstSubHit[(size_t) from];
    const int endHit = std::min ({ map.firstSubHit[(size_t) from + 1], (int) map.subHits.size(), (int) map.subHitBeats.size() });
    int j = -1;
    for (int h = firstHit; h < endHit; ++h)
    {
        if (map.subHitBeats[(size_t) h] > u + onTheSample && j >= 0)
            break;
        j = h;
    }
    const bool lastHit = j < 0 || j + 1 >= endHit;
    nextSubHit = lastHit ? noHit : map.subHitBeats[(size_t) j + 1];

    if (isNew)
        retriggersLeft = 0;
    else if (j == startedSubHit)
        return;

    // Steps held after the slice's last hit let it play on.
    double held = 0.0;
    const int m = std::min (steps.load(), span.slices);
    if (lastHit && ! plain && m >= 2)
        for (int q = (k + 1) % m, walked = 0; walked < m - 1; q = (q + 1) % m, ++walked)
        {
            if ((wordFor (q) & StepFx::hold) == 0)
                break;
            held += span.nextStartOf (q) - span.startOf (q);
        }

    startedStep = k;
    startedSubHit = j;
    source = sourceFor (k, span.slices);
    if (source < 0)
    {
        cutLastVoice();
        return;
    }

    const double semis = (! plain && inFill[k].load() != 0 ? fillTranspose.load() : transpose.load())
                         + slicePitch[source].load();
    const double rate = rateFor (span.loop.sampleRate, sampleRate, semis);
    const double bps = span.beatsPerSample;

    const double sliceEnd = (double) map.starts[(size_t) source] + map.lengths[(size_t) source];
    const double hitStart = j >= 0 ? map.subHits[(size_t) j] : map.starts[(size_t) source];
    const double hitBeat = j >= 0 ? map.subHitBeats[(size_t) j] : span.startOf (from);
    const double start = hitStart + (u - hitBeat) / bps * rate;
    double end = lastHit ? sliceEnd : (double) map.subHits[(size_t) j + 1];

    if (held > 0.0 && rate > 0.0 && (int) map.kinds.size() >= span.slices && end >= sliceEnd - 0.5)
    {
        double following = 0.0;
        for (int s = source + 1; s < span.slices && map.kinds[(size_t) s] == Bone::none; ++s)
            following += map.lengths[(size_t) s];
        end += std::min ({ 0.5 * map.lengths[(size_t) source], held / bps * rate, following });
    }

    const double untilEvent = std::min (span.nextStartOf (k) - w, nextSubHit - u) + held;
    const double fadeOutAt = untilEvent / bps > (end - start) / rate + 2.0
                                 ? std::max (end - longFade * rate, start)
                                 : end + 2.0 * rate;

    const int voiceWord = plain ? 0 : word;
    const int db = sliceDb[source].load();

    // The next slice carrying straight on from the last one keeps its voice: no fade.
    auto& last = voices[std::clamp (lastVoice, 0, numVoices - 1)];
    if (last.active && ! last.fadingOut && last.delay == 0 && std::abs (last.rate - rate) < 1e-9
        && last.fx == (voiceWord & StepFx::voiceBits) && last.sliceDb == db && loopSamples > 0)
    {
        const double n = loopSamples;
        const double d = wrapInto (last.pos - start, n);
        if (std::min (d, n - d) < 4.0 * rate + 1.0)
        {
            last.pos = start;
            last.end = end;
            last.fadeOutAt = fadeOutAt;
            return;
        }
    }

    cutLastVoice();
    if (start < end)
        startVoice (start, end, fadeOutAt, rate, 0, shortFade, voiceWord, db);
}

void Shuffler::startFlavoured (const Span& span, int k, int s, int word, double x, bool retrigger) noexcept
{
    startedStep = k;
    startedSubHit = -1;
    cutLastVoice();
    if (s < 0)
        return;

    const double t = inFill[k].load() != 0 ? fillTranspose.load() : transpose.load();
    const double semis = StepFx::pitchOf (word) + slicePitch[s].load() + t;
    const double rate = rateFor (span.loop.sampleRate, sampleRate, semis);
    const double bps = span.beatsPerSample;

    // Where the step really begins and ends once swing is taken back out.
    const double a = unswungPosition (span.startOf (k));
    const double b = unswungPosition (span.nextStartOf (k));
    const double offset = retrigger ? 0.0 : std::max (0.0, (x - a) / bps);
    const double left = std::max (1.0, (b - x) / bps);

    const double s0 = span.map.starts[(size_t) s];
    const double e0 = s0 + span.map.lengths[(size_t) s];
    const int db = sliceDb[s].load();

    if ((word & StepFx::reverse) == 0)
    {
        const double p0 = s0 + offset * rate;
        if (p0 >= e0)
            return;
        const double fadeOutAt = left * rate > e0 - p0 + 2.0 ? std::max (e0 - longFade * rate, p0) : e0 + 2.0 * rate;
        startVoice (p0, e0, fadeOutAt, rate, 0, shortFade, word, db);
        return;
    }

    // Backwards from the point that reaches the slice start exactly as the step ends;
    // a slice shorter than the step waits in silence first.
    const double from = s0 + left * rate;
    const int wait = from > e0 ? (int) std::lround ((from - e0) / rate) : 0;
    startVoice (std::min (e0, from), s0, s0 + longFade * rate, -rate, wait, longFade, word, db);
}

//==============================================================================
void Shuffler::addSends (Span& span, const Sums& sums, int sample) noexcept
{
    if (sums.reverbL != 0.0f || sums.reverbR != 0.0f || sums.delayL != 0.0f || sums.delayR != 0.0f)
        fxTail = (std::int32_t) (5.0 * sampleRate);

    if (fxTail <= 0)
    {
        if (span.left != nullptr)
            span.left[sample] += sums.dryL;
        if (span.right != nullptr)
            span.right[sample] += sums.dryR;
        return;
    }

    sendBlock[0][sendFill] = sums.reverbL;
    sendBlock[1][sendFill] = sums.reverbR;
    sendBlock[2][sendFill] = sums.delayL;
    sendBlock[3][sendFill] = sums.delayR;
    sendBlock[4][sendFill] = sums.dryL;
    sendBlock[5][sendFill] = sums.dryR;
    ++sendFill;

    const bool full = sendFill == sendBlockSize;
    const bool tailEnds = --fxTail == 0;
    if (full || tailEnds)
        flushSends (span, sample);
    if (tailEnds)
        chaosFx.reset();
}

// Runs the gathered samples through the send effects and adds them at the samples
// that end with lastSample.
void Shuffler::flushSends (Span& span, int lastSample) noexcept
{
    const int count = sendFill;
    sendFill = 0;
    if (count <= 0)
        return;

    chaosFx.process (sendBlock[0], sendBlock[1], sendBlock[2], sendBlock[3], sendBlock[4], sendBlock[5],
                     count, span.delaySamples, span.delaySamples);

    const int first = lastSample - count + 1;
    if (span.left != nullptr)
        juce::FloatVectorOperations::add (span.left + first, sendBlock[4], count);
    if (span.right != nullptr)
        juce::FloatVectorOperations::add (span.right + first, sendBlock[5], count);
}

void Shuffler::publish (const SliceMap& map, int sliceCount, double w) noexcept
{
    const int step = startedStep;
    playingStep.exchange (step);
    if (step < 0 || step >= sliceCount)
    {
        playingSlice.exchange (-1);
        playingBeat.exchange (-1.0);
        return;
    }
    if (plain)
    {
        playingSlice.exchange (step);
        playingBeat.exchange (w);
        return;
    }

    const int s = slicePlayed (*this, pattern[0][step].load(), sliceCount);
    if (s < 0)
    {
        playingSlice.exchange (-1);
        playingBeat.exchange (-1.0);
        return;
    }
    playingSlice.exchange (s);
    playingBeat.exchange (w - map.startBeats[(size_t) step] + map.startBeats[(size_t) s]);
}
