// The end of the audio path: the diced loop's trim, Drive, and MIX with the dry side
// (the track itself, or the loop as it came played by the plain Shuffler).
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr double halfPi = 1.57079632679489661923;

    // The equal-power law raised to 1.5: both sides at 0.5946 halfway.
    void mixGains (float m, float& wet, float& dry)
    {
        if (m >= 1.0f)
        {
            wet = 1.0f;
            dry = 0.0f;
            return;
        }
        wet = (float) std::pow (juce::jmax (std::sin (m * halfPi), 0.0), 1.5);
        dry = m <= 0.0f ? 1.0f : (float) std::pow (juce::jmax (std::cos (m * halfPi), 0.0), 1.5);
    }
}

void QuillmoxProcessor::outputStage (juce::AudioBuffer<float>& buffer, int n, const RenderPlan& plan)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);

    if (plan.rendered)
    {
        const float trim = trimTarget();
        trimRamp.setTargetValue (trim);
        if (trimRamp.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
            {
                const float g = trimRamp.getNextValue();
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.getWritePointer (ch)[i] *= g;
            }
        }
        else if (! buffer.hasBeenCleared())
        {
            buffer.applyGain (0, n, trim);
        }

        if (! plan.preview)
            drive.process (buffer, n, driveAmount());
    }

    const float target = liteThru.load() ? 0.0f : mix01();
    mixRamp.setTargetValue (target);

    // The diced loop alone: the plain loop does not run.
    if (! mixRamp.isSmoothing() && mixRamp.getTargetValue() >= 0.9999f)
    {
        plainNextBeat = -1.0;
        return;
    }

    if (mixWithTrack.load())
    {
        plainNextBeat = -1.0; // trackCopy holds the block's input
    }
    else
    {
        trackCopy.clear (0, n);
        if (plan.rendered && audioLoop != nullptr && audioSlices != nullptr)
        {
            renderPlainLoop (n, plan);
        }
        else
        {
            if (! restartMarked (plainNextBeat))
                plainShuffler.reset();
            plainNextBeat = -1.0;
        }
    }

    if (channels == 0)
    {
        mixRamp.skip (n);
        return;
    }

    float* out[2] { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    const float* dryIn[2] { trackCopy.getReadPointer (0), trackCopy.getReadPointer (1) };

    if (! mixRamp.isSmoothing())
    {
        // A settled MIX: the gains are the same for the whole block.
        float wet, dry;
        mixGains (juce::jlimit (0.0f, 1.0f, mixRamp.getTargetValue()), wet, dry);
        for (int ch = 0; ch < channels; ++ch)
        {
            juce::FloatVectorOperations::multiply (out[ch], wet, n);
            juce::FloatVectorOperations::addWithMultiply (out[ch], dryIn[ch], dry, n);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        float wet, dry;
        mixGains (juce::jlimit (0.0f, 1.0f, mixRamp.getNextValue()), wet, dry);
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] = out[ch][i] * wet + dryIn[ch][i] * dry;
    }
}

// The loop as it came: slices in order, never pitched, repeating every found-beats song
// beats whatever beat count the loop is diced at, following the song but never Drive.
void QuillmoxProcessor::renderPlainLoop (int n, const RenderPlan& plan)
{
    const auto& loopData = *audioLoop;
    const auto& map = *audioSlices;
    const double fb = juce::jmax (1, loopData.foundBeats);
    const double loopBeats = map.lengthBeats;
    const double b = plan.beatsPerSample;
    const double start = plan.plainStart;

    if (restartMarked (plainNextBeat) || std::abs (start - plainNextBeat) > 0.02)
        plainShuffler.reset();
    plainShuffler.transpose.exchange (0.0f);

    int r = 0;
    double q = start;
    while (r < n)
    {
        // The same tolerance as the diced loop's passes, so the wrap falls on the same
        // sample whatever the blocking.
        const double p = juce::jmax (0.0, q - std::floor (q / fb + 1.0e-9) * fb);
        double count = std::ceil ((fb - p - fb * 1.0e-9) / b);
        if (! (count >= 1.0))
            count = 1.0;
        const int c = (int) juce::jmin (count, (double) (n - r));
        plainShuffler.render (trackCopy, r, c, p * loopBeats / fb, b * loopBeats / fb, loopData, map);
        r += c;
        q = start + r * b;
    }
    plainNextBeat = start + n * b;
}
