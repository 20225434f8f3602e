// The diced loop's half of the audio path: the track copied aside, the loop's tempo and
// render position (song, track delay, Drive's latency, preview clock), resynchronisation
// and the block cut into segments at 4-beat bar lines and at the loop's end.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    bool playable (const std::shared_ptr<const LoopData>& loop, const std::shared_ptr<const SliceMap>& map)
    {
        // A loop of zero beats (a one-bar capture at a tiny time signature can make one)
        // counts as no loop: nothing below may divide by its length.
        return loop != nullptr && map != nullptr && map->size() > 0 && loop->audio.getNumSamples() > 0
               && std::isfinite (map->lengthBeats) && map->lengthBeats > 0.0;
    }

    double wrapInto (double x, double length)
    {
        const double r = x - std::floor (x / length) * length;
        return r >= length || r < 0.0 ? 0.0 : r;
    }
}

void QuillmoxProcessor::copyTrack (juce::AudioBuffer<float>& buffer, int n)
{
    const int channels = buffer.getNumChannels();
    if (trackCopy.getNumSamples() < n || trackCopy.getNumChannels() < juce::jmin (channels, 2))
        trackCopy.setSize (2, n, false, false, true); // only a block larger than announced

    const int inputs = getTotalNumInputChannels();
    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch < channels && ch < inputs)
            trackCopy.copyFrom (ch, 0, buffer, ch, 0, n);
        else
            trackCopy.clear (ch, 0, n);
    }
    buffer.clear();
}

void QuillmoxProcessor::stopEngine()
{
    songPosition.restart();
    if (previewing.load())
    {
        shuffler.reset();
        previewing.exchange (false);
    }
    nextRenderBeat = -1.0;
}

QuillmoxProcessor::RenderPlan QuillmoxProcessor::renderLoop (juce::AudioBuffer<float>& buffer, int n,
                                                            const HostTransport& host)
{
    RenderPlan plan;
    if (fullyBypassed)
    {
        stopEngine();
        return plan;
    }
    if (! playable (audioLoop, audioSlices))
        return plan;

    const auto& loopData = *audioLoop;
    const auto& map = *audioSlices;
    const bool previewOn = preview.load();

    const double tempo = host.bpm > 0.0 && (! previewOn || host.playing) ? host.bpm : loopData.ownTempo();
    published.playBpm.exchange (tempo);
    const double b = tempo / 60.0 / sampleRate;

    if (previewSeen != previewOn)
    {
        previewSeen = previewOn;
        shuffler.reset();
        nextRenderBeat = -1.0;
    }
    shuffler.plain = previewOn; // a preview plays the loop as it came

    shuffler.swing = swingAmount();
    shuffler.swingUnit = audioCut.load() >= 2 ? 0.5 : 0.25;
    shuffler.transpose.exchange (transposeSemis());
    shuffler.chaosFx.amount = juce::jlimit (0.0f, 1.0f, (chaos01() - 0.3f) / 0.7f);
    shuffler.chaosFx.reverbOn = reverbOn();

    // Drive needs a stereo block; without one it does not run, so nothing is rendered ahead.
    const int latency = previewOn || buffer.getNumChannels() < 2 ? 0 : drive.latency();
    double position;
    if (host.playing)
    {
        const double song = songPosition.follow (host.beat, b);
        songPosition.advance (n);
        const double start = song - trackDelayMs() * 0.001 * tempo / 60.0;
        position = start + latency * b;
        previewBeat = 0.0;
    }
    else if (previewOn)
    {
        songPosition.restart();
        position = previewBeat;
        previewBeat += n * b;
    }
    else
    {
        stopEngine();
        previewBeat = 0.0;
        return plan;
    }

    previewing.exchange (true);
    plan.rendered = true;
    plan.preview = previewOn;
    plan.latency = host.playing ? latency : 0;
    plan.beatsPerSample = b;
    plan.plainStart = position - plan.latency * b;

    const double loopBeats = map.lengthBeats;
    if (restartMarked (nextRenderBeat) || std::abs (position - nextRenderBeat) > 0.02)
        resynchronise (position, loopBeats, plan);

    // Segments never cross a 4-beat bar line of the render position nor the loop's end,
    // so a new pass, a new bar and its fill begin exactly at a segment start.
    int offset = 0;
    double p = position;
    while (offset < n)
    {
        const double pass = std::floor (p / loopBeats + 1.0e-9);
        if (pass != loopPass)
        {
            loopPass = pass;
            if (! previewOn)
                passHook (loopBeats);
        }
        if (! previewOn)
            barHook (p, loopBeats);

        const double inLoop = juce::jmax (0.0, p - pass * loopBeats);
        const double nextBar = (std::floor (p * 0.25 + 1.0e-9) + 1.0) * 4.0;
        // A sample as close to the loop's end as the pass rule's tolerance already belongs
        // to the next pass, however the host cut the blocks before it.
        const double toLoopEnd = std::ceil ((loopBeats - inLoop - loopBeats * 1.0e-9) / b);
        const double toBar = std::ceil ((nextBar - p) / b - 1.0e-9);
        double count = juce::jmin (juce::jmax (toBar, 1.0), toLoopEnd, (double) (n - offset));
        if (toLoopEnd <= 0.0 || ! (count >= 1.0))
            count = 1.0;

        shuffler.render (buffer, offset, (int) count, inLoop, b, loopData, map);
        logHeardFill();

        offset += (int) count;
        p = position + offset * b;
    }

    nextRenderBeat = position + n * b;
    return plan;
}

// After a jump, a tempo or track-delay change or any restart: the pattern starts over at
// the new position, and Drive's delay line is filled with the audio that precedes it.
void QuillmoxProcessor::resynchronise (double position, double loopBeats, const RenderPlan& plan)
{
    shuffler.reset();
    drive.reset();
    fillBar = -1;
    fillUnlogged = false;
    loopPass = std::floor (position / loopBeats + 1.0e-9);

    const int latency = plan.latency;
    if (latency <= 0 || plan.preview || latency > scratch.getNumSamples() || scratch.getNumChannels() < 2)
        return;

    const double b = plan.beatsPerSample;
    scratch.clear();
    shuffler.render (scratch, 0, latency, wrapInto (position - latency * b, loopBeats), b, *audioLoop, *audioSlices);
    scratch.applyGain (0, latency, trimRamp.getCurrentValue());
    drive.process (scratch, latency, driveAmount());
}
