#include "processor/Capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
    constexpr double historySeconds = 45.0;
    constexpr double maxFadeSeconds = 0.25;
    // A copy step never moves less than this, so tiny blocks still finish the copy soon.
    constexpr juce::int64 minCopyRun = 4096;

    juce::int64 ringIndex (juce::int64 sample, int capacity) noexcept
    {
        return sample % capacity;
    }
}

void Capture::prepare (double newSampleRate)
{
    const std::lock_guard<std::mutex> lock (resultMutex);

    // The waiting result keeps its own rate and audio; the buffers are about to be reset.
    if (resultReady.load (std::memory_order_acquire) && ! parked.has_value())
        parked = build();

    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    capacity = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? (int) std::ceil (historySeconds * sampleRate) : 0;
    // Room for a window as long as the ring plus both margins.
    grabbedSize = capacity > 0 ? capacity + 2 * (int) std::ceil (maxFadeSeconds * sampleRate) + 1 : 0;

    if (history.getNumSamples() != capacity || history.getNumChannels() != 2)
        history.setSize (2, capacity);
    if (grabbed.getNumSamples() != grabbedSize || grabbed.getNumChannels() != 2)
        grabbed.setSize (2, grabbedSize);

    // Write every page now, so the audio thread never takes a page fault on them.
    for (int ch = 0; ch < 2; ++ch)
    {
        ring[ch] = history.getWritePointer (ch);
        grabbedData[ch] = grabbed.getWritePointer (ch);
        if (capacity > 0)
            std::memset (ring[ch], 0, sizeof (float) * (size_t) capacity);
        if (grabbedSize > 0)
            std::memset (grabbedData[ch], 0, sizeof (float) * (size_t) grabbedSize);
    }

    written = takeStart = runStart = 0;
    savedWritten = -1;
    grabEnd = -1;
    copying = false;
    lastBeat = -1.0;
    wasPlaying = false;
}

void Capture::feed (const juce::AudioBuffer<float>& input, int numSamples, int inputChannels,
                    bool playing, double beat, double tempo, double bpb,
                    double trackDelayMs, double processorSampleRate)
{
    const double delay = trackDelayMs * 0.001 * processorSampleRate;
    delaySamples.store (std::isfinite (delay) ? (int) std::lround (delay) : 0);

    if (capacity == 0)
        return;

    const int n = juce::jlimit (0, input.getNumSamples(), numSamples);
    const int inChannels = std::min (inputChannels, input.getNumChannels());
    if (! (tempo > 0.0) || ! std::isfinite (tempo))
        tempo = 120.0;
    if (! (bpb > 0.0) || ! std::isfinite (bpb))
        bpb = 4.0;
    if (! std::isfinite (beat))
        playing = false;

    if (inChannels >= 1 && playing && n > 0)
    {
        const double beatsPerSample = tempo / 60.0 / sampleRate;

        if (! wasPlaying)
        {
            // A song started within a quarter beat after a bar line counts from that bar line.
            const double m = beat - std::floor (beat / bpb + 1e-9) * bpb;
            runStart = written;
            savedWritten = -1;
            takeStart = (m > 0.000001 && m < 0.25) ? written - std::llround (m / beatsPerSample) : written;
        }
        else
        {
            const double moved = beat - lastBeat;
            const double k = moved / bpb;
            if (std::abs (moved) > 0.02 && std::abs (k - std::round (k)) * bpb > 0.02)
            {
                // Serve a pending request from the bars heard before the jump.
                if (! resultReady.load (std::memory_order_acquire) && grabEnd < 0 && ! beforeJump.load())
                    if (const int bars = takeRequest(); bars > 0)
                        grab (bars, requestBack.load());

                savedWritten = written;
                savedTakeStart = takeStart;
                savedRunStart = runStart;
                savedBeat = lastBeat;
                savedBpm = bpm;
                savedBeatsPerBar = beatsPerBar;
                takeStart = runStart = written;
            }
        }

        channels = std::min (inChannels, 2);
        writeRing (input, n, inChannels);
        written += n;
        lastBeat = beat + n * beatsPerSample;
        bpm = tempo;
        beatsPerBar = bpb;
    }

    wasPlaying = playing;

    int ready = 0;
    if (playing && lastBeat >= 0.0 && written != takeStart && bpm > 0.0)
    {
        const double spb = sampleRate * 60.0 / bpm;
        const double m = lastBeat - std::floor (lastBeat / beatsPerBar + 0.000001) * beatsPerBar;
        const auto s = std::min ((juce::int64) capacity,
                                 written + delaySamples.load() - (takeStart + std::llround (m * spb)));
        ready = std::max (0, (int) std::floor ((double) s / (spb * beatsPerBar) + 0.001));
    }
    readyBars.store (ready);

    if (! resultReady.load (std::memory_order_acquire) && grabEnd < 0)
        serveRequest (playing);

    if (grabEnd >= 0)
        copyOut (playing, n);
}

void Capture::serveRequest (bool playing)
{
    const int asked = requestBars.load (std::memory_order_acquire);
    if (asked <= 0)
        return;

    if (beforeJump.load())
    {
        const int bars = takeRequest();
        if (bars <= 0)
            return;
        if (savedWritten < 0)
        {
            noteCircumstances (bars);
            fail (playAWholeBar);
            return;
        }
        // The window is fixed on the state from before the jump; grab leaves these fields alone,
        // so swapping back puts both states where they were.
        swapLiveAndSaved();
        grab (bars, requestBack.load());
        swapLiveAndSaved();
        return;
    }

    if (! waitForBars.load() || (playing && readyBars.load() >= asked + requestBack.load()))
        if (const int bars = takeRequest(); bars > 0)
            grab (bars, requestBack.load());
}

// The serial is read before the bars are taken: the asker writes it before the bars, so
// a serial read after a withdrawal and a new request can never be pinned on the bars of
// the withdrawn one. (At worst the new request's bars go out under the old serial and
// are dropped as withdrawn, and the asker gives up on them.)
int Capture::takeRequest() noexcept
{
    const int serial = requestSerial.load();
    const int bars = requestBars.exchange (0);
    if (bars > 0)
        grabSerial = serial;
    return bars;
}

void Capture::noteCircumstances (int bars)
{
    grabError = nullptr;
    grabLength = 0;
    grabBarLine = -1.0;
    grabBars = bars;
    grabSongBeat = lastBeat;
    grabSongBpm = bpm;
    grabBeatsPerBar = beatsPerBar;
    grabDelay = delaySamples.load();
    grabPlaying = wasPlaying;
    grabSeconds = (double) (written - takeStart) / sampleRate;
}

void Capture::grab (int bars, int barsBack)
{
    noteCircumstances (bars);

    if (lastBeat < 0.0 || written == takeStart || ! (bpm > 0.0))
    {
        fail (playTheSong);
        return;
    }

    const double spb = sampleRate * 60.0 / bpm;
    const double barLine = std::floor (lastBeat / beatsPerBar + 0.000001) * beatsPerBar;
    const double barSamples = beatsPerBar * spb;
    // The track reaches the plug-in grabDelay samples late, so its bar line lies that much later in the ring.
    const juce::int64 end = written + grabDelay
                          - (std::llround ((lastBeat - barLine) * spb) + std::llround (barSamples * barsBack));

    grabBarLine = barLine - barsBack * beatsPerBar;
    grabRunStart = runStart;

    const double whole = std::floor ((double) std::min ((juce::int64) capacity, end - takeStart) / barSamples + 0.001);
    const int fade = (int) std::min (spb * 0.45, sampleRate * maxFadeSeconds);
    auto taken = (juce::int64) std::min (whole, (double) bars);
    // A bar shorter than a beat (1/16 time): as many whole bars as hold one beat at least,
    // so the window never counts 0 beats.
    const auto leastBars = (juce::int64) std::ceil (1.0 / beatsPerBar - 1.0e-9);
    if (taken < leastBars && whole >= (double) leastBars)
        taken = leastBars;
    // Rounding up can make a ring-long window overrun the copy buffer: take a bar less.
    while (taken > 0 && std::llround (barSamples * (double) taken) + 2 * (juce::int64) fade > grabbedSize)
        --taken;

    if (whole <= 0.0 || taken <= 0 || taken < leastBars)
    {
        fail (playAWholeBar);
        return;
    }

    grabLength = (int) std::llround (barSamples * (double) taken);
    grabBeats = (int) std::lround (beatsPerBar * (double) taken);
    grabBpm = bpm;
    grabFade = fade;
    grabEnd = end;
}

void Capture::fail (const char* text)
{
    grabError = text;
    grabLength = 0;
    publish();
}

void Capture::copyOut (bool playing, int numSamples)
{
    if (! copying)
    {
        // The margin after the window has not arrived yet.
        if (playing && written - grabEnd < grabFade)
            return;
        startCopy();
    }

    // Samples the ring overwrote since the copy began come out as silence, never stale.
    const juce::int64 oldestNow = std::max ((juce::int64) 0, written - capacity);
    if (copyNext < oldestNow)
    {
        const auto stop = std::min (oldestNow, copyHi);
        clearGrabbed (copyNext, stop);
        copyNext = stop;
    }

    const juce::int64 budget = copyPace <= 0 ? copyHi - copyNext
                                             : std::max (minCopyRun, (juce::int64) copyPace * numSamples);
    const auto to = std::min (copyHi, copyNext + budget);
    copyFromRing (copyNext, to);
    copyNext = to;

    if (copyNext >= copyHi)
        finishCopy();
}

void Capture::startCopy()
{
    const juce::int64 total = grabLength + 2 * (juce::int64) grabFade;
    copyFirst = grabEnd - grabLength - grabFade;
    copyChannels = juce::jlimit (1, 2, channels);
    copyPeak = 0.0f;

    // Older than the ring holds, before the run began, or not yet arrived: silence.
    const juce::int64 oldest = std::max ((juce::int64) 0, written - capacity);
    const auto lo = juce::jlimit (copyFirst, copyFirst + total, std::max ({ copyFirst, oldest, grabRunStart }));
    const auto hi = juce::jlimit (lo, copyFirst + total, std::min (copyFirst + total, written));
    clearGrabbed (copyFirst, lo);
    clearGrabbed (hi, copyFirst + total);

    copyNext = lo;
    copyHi = hi;
    copying = true;
}

void Capture::copyFromRing (juce::int64 from, juce::int64 to)
{
    if (to <= from)
        return;

    const juce::int64 properStart = copyFirst + grabFade;
    const juce::int64 properEnd = properStart + grabLength;

    for (int ch = 0; ch < copyChannels; ++ch)
    {
        // At most two runs: up to the end of the ring, then from its start.
        for (juce::int64 at = from; at < to;)
        {
            const auto pos = ringIndex (at, capacity);
            const auto run = std::min (to - at, (juce::int64) capacity - pos);
            std::memcpy (grabbedData[ch] + (at - copyFirst), ring[ch] + pos, sizeof (float) * (size_t) run);
            at += run;
        }

        const auto peakFrom = std::max (from, properStart), peakTo = std::min (to, properEnd);
        if (peakTo > peakFrom)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (grabbedData[ch] + (peakFrom - copyFirst),
                                                                           (size_t) (peakTo - peakFrom));
            copyPeak = std::max ({ copyPeak, std::abs (range.getStart()), std::abs (range.getEnd()) });
        }
    }
}

void Capture::clearGrabbed (juce::int64 from, juce::int64 to)
{
    if (to <= from)
        return;
    for (int ch = 0; ch < copyChannels; ++ch)
        std::memset (grabbedData[ch] + (from - copyFirst), 0, sizeof (float) * (size_t) (to - from));
}

void Capture::finishCopy()
{
    copying = false;
    grabEnd = -1;
    if (copyPeak < 0.00001f)
    {
        grabError = nothingCameIn;
        grabLength = 0;
    }
    publish();
}

void Capture::publish()
{
    made.channels = grabError == nullptr ? copyChannels : 0;
    made.sampleRate = sampleRate;
    made.bpm = grabBpm;
    made.beats = grabBeats;
    made.fade = grabFade;
    made.length = grabLength;
    made.error = grabError;
    made.barsAsked = grabBars;
    made.delaySamples = grabDelay;
    made.songBeat = grabSongBeat;
    made.songBpm = grabSongBpm;
    made.beatsPerBar = grabBeatsPerBar;
    made.barLine = grabBarLine;
    made.secondsPlayed = grabSeconds;
    made.playing = grabPlaying;
    made.serial = grabSerial;
    resultReady.store (true, std::memory_order_release);
}

Capture::Result Capture::build() const
{
    Result r;
    if (made.error != nullptr)
    {
        r.error = made.error;
    }
    else
    {
        const int samples = made.length + 2 * made.fade;
        r.audio.setSize (made.channels, samples);
        for (int ch = 0; ch < made.channels; ++ch)
            r.audio.copyFrom (ch, 0, grabbedData[ch], samples);
        r.sampleRate = made.sampleRate;
        r.bpm = made.bpm;
        r.beats = made.beats;
        r.fade = made.fade;
        r.length = made.length;
    }
    r.barsAsked = made.barsAsked;
    r.delaySamples = made.delaySamples;
    r.songBeat = made.songBeat;
    r.songBpm = made.songBpm;
    r.beatsPerBar = made.beatsPerBar;
    r.barLine = made.barLine;
    r.secondsPlayed = made.secondsPlayed;
    r.playing = made.playing;
    r.serial = made.serial;
    return r;
}

std::optional<Capture::Result> Capture::takeResult()
{
    const std::lock_guard<std::mutex> lock (resultMutex);
    if (! resultReady.load (std::memory_order_acquire))
        return std::nullopt;

    std::optional<Result> result;
    if (parked.has_value())
        result.swap (parked);
    else
        result = build();
    resultReady.store (false, std::memory_order_release);
    return result;
}

juce::AudioBuffer<float> Capture::cut (const Result& result, int offset)
{
    const int channelCount = result.audio.getNumChannels();
    const int length = std::max (0, result.length);
    juce::AudioBuffer<float> out (channelCount, length);
    out.clear();

    const juce::int64 available = result.audio.getNumSamples();
    const juce::int64 start = (juce::int64) offset + result.fade; // source index of output sample 0
    const auto from = std::clamp ((juce::int64) 0 - start, (juce::int64) 0, (juce::int64) length);
    const auto to = std::clamp (available - start, from, (juce::int64) length);
    if (to > from)
        for (int ch = 0; ch < channelCount; ++ch)
            out.copyFrom (ch, (int) from, result.audio, ch, (int) (start + from), (int) (to - from));
    return out;
}

void Capture::writeRing (const juce::AudioBuffer<float>& input, int numSamples, int inChannels)
{
    // A block longer than the ring keeps only its newest samples.
    const int skip = std::max (0, numSamples - capacity);
    const bool silent = input.hasBeenCleared();

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* source = input.getReadPointer (ch < inChannels ? ch : 0) + skip;
        juce::int64 at = written + skip;
        for (int done = skip; done < numSamples;)
        {
            const auto pos = ringIndex (at, capacity);
            const int run = (int) std::min ((juce::int64) (numSamples - done), (juce::int64) capacity - pos);
            if (silent)
                std::memset (ring[ch] + pos, 0, sizeof (float) * (size_t) run);
            else
                std::memcpy (ring[ch] + pos, source, sizeof (float) * (size_t) run);
            source += run;
            at += run;
            done += run;
        }
    }
}

void Capture::swapLiveAndSaved() noexcept
{
    std::swap (written, savedWritten);
    std::swap (takeStart, savedTakeStart);
    std::swap (runStart, savedRunStart);
    std::swap (lastBeat, savedBeat);
    std::swap (bpm, savedBpm);
    std::swap (beatsPerBar, savedBeatsPerBar);
}
