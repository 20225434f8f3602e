// The host-facing edge of the audio thread: audio start, the bypass crossfade around
// the audio path, and the guard that keeps Inf and NaN away from the host.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
    // "AU", "VST3", ...; a wrapper without a name gives nothing (never "Undefined").
    juce::String wrapperName (juce::AudioProcessor::WrapperType type)
    {
        if (type == juce::AudioProcessor::wrapperType_Undefined)
            return {};
        return juce::AudioProcessor::getWrapperTypeDescription (type);
    }

    // Inf or NaN: every exponent bit set. Read from the bits, so no compiler setting can
    // make it pass.
    bool isNonFinite (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    int rampSteps (double rate) { return juce::jmax (0, (int) std::floor (0.03 * rate)); }
}

void QuillmoxProcessor::prepareToPlay (double rate, int block)
{
    Log::write (Log::fmt ("Audio starts: %.0f Hz, %d-sample blocks, %d in / %d out channels (",
                          rate, block, getTotalNumInputChannels(), getTotalNumOutputChannels())
                + wrapperName (wrapperType) + ")");

    // A host's nonsense rate or block size must not reach the sizes below.
    sampleRate = std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;
    const int maxBlock = juce::jmax (1, block);

    shuffler.prepare (sampleRate);
    plainShuffler.prepare (sampleRate);
    plainShuffler.plain = true;
    plainNextBeat = -1.0;

    drive.prepare (sampleRate, maxBlock);

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != 1024)
        scratch.setSize (2, 1024);

    capture.prepare (sampleRate);

    trackCopy.setSize (2, juce::jmax (maxBlock, 512));

    // Sized here rather than at the first bypass, so switching bypass never allocates.
    const int channels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    dryCopy.setSize (channels, juce::jmax (maxBlock, 512), false, false, true);

    mixRamp.reset (rampSteps (sampleRate));
    trimRamp.reset (rampSteps (sampleRate));
    trimRamp.setCurrentAndTargetValue (trimTarget());
    mixRamp.setCurrentAndTargetValue (raw ("mix")->load() / 100.0f);

    nextRenderBeat = -1.0;
    songPosition.restart();
    previewBeat = 0.0;

    announceValuesToHost();
}

void QuillmoxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    blockThread.store (juce::Thread::getCurrentThreadId());
    {
        const juce::ScopedNoDenormals noDenormals;
        const float target = isBypassed() ? 1.0f : 0.0f;

        if (target == 0.0f && bypassFade == 0.0f)
        {
            fullyBypassed = false;
            processMain (buffer);
        }
        else
        {
            crossfadeToDry (buffer, target);
        }
    }

    guardNonFinite (buffer);
    blockThread.store (nullptr);
}

void QuillmoxProcessor::crossfadeToDry (juce::AudioBuffer<float>& buffer, float target)
{
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();

    // Larger than announced: the only case that may still allocate.
    if (dryCopy.getNumChannels() < channels || dryCopy.getNumSamples() < n)
        dryCopy.setSize (juce::jmax (channels, dryCopy.getNumChannels()), juce::jmax (n, dryCopy.getNumSamples()),
                         false, false, true);

    for (int ch = 0; ch < channels; ++ch)
        dryCopy.copyFrom (ch, 0, buffer, ch, 0, n); // a silent channel copies as silence

    fullyBypassed = target == 1.0f && bypassFade == 1.0f;
    processMain (buffer);

    const float step = (float) (1.0 / juce::jmax (sampleRate * 0.02, 1.0));
    auto* const* out = buffer.getArrayOfWritePointers(); // marks the buffer as not silent
    for (int i = 0; i < n; ++i)
    {
        bypassFade = target > bypassFade ? juce::jmin (target, bypassFade + step)
                                         : juce::jmax (target, bypassFade - step);
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] = out[ch][i] * (1.0f - bypassFade) + dryCopy.getSample (ch, i) * bypassFade;
    }
}

void QuillmoxProcessor::guardNonFinite (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            if (! isNonFinite (samples[i]))
                continue;

            if (! buffer.hasBeenCleared())
                buffer.clear();
            shuffler.reset();
            drive.reset();
            nextRenderBeat = -1.0;
            nanSeen.exchange (true);
            return;
        }
    }
}

// An LV2 host takes its first picture of the parameters from the bundle's defaults and
// hears of later changes only; the values set while constructing (LITE's start values)
// came before the wrapper listened. The wrapper prepares the processor as it makes the
// instance, so telling it from prepareToPlay reaches the host with the first block. The
// other formats read the values when they attach.
void QuillmoxProcessor::announceValuesToHost()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}
