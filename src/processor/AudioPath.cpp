// The audio path's frame: the loop hand-off, the host's playhead, the running beat
// clock with its song-loop and jump detection, track sound and the Capture feed; then
// the loop render and the output stage.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    using HostTransport = QuillmoxProcessor::HostTransport;

    HostTransport readPlayHead (juce::AudioPlayHead* head)
    {
        HostTransport h;
        if (head == nullptr)
            return h;
        const auto position = head->getPosition();
        if (! position.hasValue())
            return h;

        h.playing = position->getIsPlaying();
        if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
            h.bpm = *bpm;

        if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
            h.beat = *ppq;
        else if (const auto seconds = position->getTimeInSeconds(); seconds && std::isfinite (*seconds))
            h.beat = *seconds * (h.bpm > 0.0 ? h.bpm : 120.0) / 60.0;

        if (const auto sig = position->getTimeSignature(); sig && sig->numerator > 0 && sig->denominator > 0)
            h.beatsPerBar = sig->numerator * 4.0 / sig->denominator;
        return h;
    }

    // The largest |x| of the first one or two channels, as far as the input has them.
    float trackPeak (const juce::AudioBuffer<float>& buffer, int n, int inputChannels)
    {
        const int c = juce::jmin (buffer.getNumChannels(), inputChannels);
        if (c < 1 || buffer.hasBeenCleared())
            return 0.0f;
        float peak = buffer.getMagnitude (0, 0, n);
        if (c >= 2)
            peak = juce::jmax (peak, buffer.getMagnitude (1, 0, n));
        return peak;
    }

    double inBar (double beat, double beatsPerBar)
    {
        return beat - std::floor (beat / beatsPerBar + 1.0e-9) * beatsPerBar;
    }
}

void QuillmoxProcessor::processMain (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    takeLoopHandOff();
    const auto host = followTransport (buffer, n);

    // THRU of the full edition: the track alone, untouched, and the loop engine stopped.
    if (! lite && thru.load())
    {
        preview.exchange (false);
        stopEngine();
        for (int ch = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels()); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n); // an output with no input behind it holds nothing of ours
        return;
    }

    copyTrack (buffer, n);
    const auto plan = renderLoop (buffer, n, host);
    outputStage (buffer, n, plan);
}

// One try of the lock, never a wait: when the message thread holds it, this block plays
// on with the loop and map it has. Replaced ones live on in the retire pool, so letting
// go of them here never frees memory on this thread.
void QuillmoxProcessor::takeLoopHandOff()
{
    if (! loopLock.tryEnter())
        return;

    if (loop != audioLoop)
        audioLoop = loop;
    if (slices != audioSlices)
    {
        audioSlices = slices;
        shuffler.reset();
        nextRenderBeat = -1.0;
    }
    loopLock.exit();
}

QuillmoxProcessor::HostTransport QuillmoxProcessor::followTransport (const juce::AudioBuffer<float>& buffer, int n)
{
    const auto host = readPlayHead (getPlayHead());
    const double bpb = host.beatsPerBar > 0.0 ? host.beatsPerBar : 4.0;

    published.blockCount.fetch_add (1);
    playing.exchange (host.playing);
    published.songBeat.exchange (host.beat);
    published.songBpm.exchange (host.bpm);
    beatsPerBar.exchange (bpb);
    const double clockTempo = host.bpm > 0.0 ? host.bpm : 120.0;

    const int inputChannels = getTotalNumInputChannels();

    if (host.playing)
    {
        const double blockBeats = n * clockTempo / 60.0 / sampleRate;
        const double clockBefore = beatClock.load();
        beatClock.exchange (clockBefore + blockBeats);
        published.songEndBeat.exchange (host.beat + blockBeats);

        if (wasPlaying && expectedBeat >= 0.0)
        {
            // The host's loop came round: the song went back by whole bars.
            if (expectedBeat - 0.1 > host.beat)
            {
                const double d = expectedBeat - host.beat;
                const double r = std::round (d / bpb);
                if (r >= 1.0 && std::abs (d - r * bpb) < 0.1)
                {
                    const double m = inBar (host.beat, bpb);
                    published.cycleBars.exchange ((int) r);
                    published.cycleBeat.exchange (clockBefore);
                    published.cycleOffset.exchange (m < 0.1 || bpb - m < 0.1 ? 0.0 : m);
                    published.cycleCount.fetch_add (1);
                }
            }

            // A move that is not whole bars.
            const double moved = host.beat - expectedBeat;
            const double k = moved / bpb;
            if (std::abs (moved) > 0.02 && std::abs (k - std::round (k)) * bpb > 0.02)
            {
                published.jumpBeat.exchange (clockBefore);
                published.jumpFromInBar.exchange (inBar (expectedBeat, bpb));
                published.jumpCount.fetch_add (1);
            }
        }
        else if (! wasPlaying)
        {
            published.playStartBeat.exchange (clockBefore);
        }
        expectedBeat = host.beat + blockBeats;

        if (trackPeak (buffer, n, inputChannels) > 0.00316f)
        {
            if (published.soundEndBeat.load() < clockBefore - 1.0)
                published.soundStartBeat.exchange (clockBefore);
            published.soundEndBeat.exchange (beatClock.load());
        }
    }
    else
    {
        published.songEndBeat.exchange (host.beat);
        expectedBeat = -1.0;
    }

    // MIX follows the track by itself once it has heard 0.1 s of it, unless the user chose.
    if (! mixWithTrack.load() && ! mixWithPinned.load() && inputChannels >= 1)
    {
        if (buffer.getNumChannels() > 0 && trackPeak (buffer, n, inputChannels) > 0.001f)
            trackSoundSeconds += n / sampleRate;
        if (trackSoundSeconds >= 0.1)
            mixWithTrack.exchange (true);
    }

    if (! host.playing && wasPlaying)
        preview.exchange (false);
    wasPlaying = host.playing;

    capture.feed (buffer, n, inputChannels, host.playing, host.beat, clockTempo, bpb,
                  trackDelayMs(), sampleRate);
    return host;
}
