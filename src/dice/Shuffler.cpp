/*
 * Prepares and clears the playback state, then starts, mixes, fades and sums the voices.
 * startVoice takes a slot from chooseVoice and has setMix turn the step word into gains, sends and
 * filter values; renderVoices then moves each active voice one sample at a time, beginning its
 * fade-out at fadeOutAt and freeing it once that fade has run. The fade lengths and filters depend
 * on the sample rate, so prepare comes before playing. renderVoices and cutVoice also rely on
 * loopSamples, which render sets beforehand.
 */
#include "dice/Shuffler.h"

#include "dice/Sinc.h"
#include "loops/LoopData.h"

#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846264338327950288;

    double usableRate (double rate)
    {
        // NaN would slip through std::clamp, as it compares false with both limits, so it is
        // caught first.
        if (! std::isfinite (rate) || rate <= 0.0)
            return 48000.0;
        return std::clamp (rate, 1000.0, 768000.0);
    }

    // Clearing two flags is enough: startVoice and setMix rewrite every other field before the
    // slot sounds again.
    inline void freeVoice (Shuffler::Voice& v) noexcept
    {
        v.active = 0;
        v.fadingOut = false;
    }
}

Shuffler::Shuffler()
{
    // The shared table is built here, never on the audio thread's first read.
    Dsp::Sinc::get();
}

void Shuffler::prepare (double newSampleRate)
{
    Dsp::Sinc::get();
    sampleRate = usableRate (newSampleRate);
    // At 48000 Hz the fades are 34 and 144 samples; the minimums of 8 and 16 take over at low
    // rates.
    shortFade = std::max (8, (int) std::lround (0.0007 * sampleRate));
    longFade = std::max (16, (int) std::lround (0.003 * sampleRate));
    chaosFx.prepare (sampleRate);
    reset();
}

void Shuffler::reset() noexcept
{
    for (auto& v : voices)
        v = Voice {};
    // With no started step, playSample treats the next sample as a new step, which also makes it
    // ignore an old nextSubHit.
    startedStep = -1;
    startedSubHit = -1;
    retriggersLeft = 0;
    for (auto& f : inFill)
        f.exchange (0);
    chaosFx.reset();
    fxTail = 0;
    sendFill = 0;
    playingStep.exchange (-1);
    playingSlice.exchange (-1);
    playingBeat.exchange (-1.0);
}

void Shuffler::resetPattern (int sliceCount) noexcept
{
    // All maxSteps entries are rewritten, not just the first sliceCount, so a later larger step
    // count meets no old settings.
    for (int i = 0; i < maxSteps; ++i)
    {
        pattern[0][i].exchange (i);
        locked[i].exchange (0);
        muted[i].exchange (0);
        stepFx[i].exchange (0);
        slicePitch[i].exchange (0);
        sliceDb[i].exchange (0);
        sliceNever[i].exchange (0);
        sliceAlways[i].exchange (0);
    }
    // Stored after the entries, so a thread that sees the new count finds them already rewritten.
    steps.exchange (std::clamp (sliceCount, 0, maxSteps));
    startedStep = -1;
}

//==============================================================================
void Shuffler::setMix (Voice& voice, int fx, int db) const noexcept
{
    // Only the side panned away from gets quieter. A pan of 4 gives p = 0.5, so left falls to
    // cos(pi / 4), about 0.707, and right stays at 1.
    const double p = std::clamp (StepFx::panOf (fx) * 0.125, -1.0, 1.0);
    voice.gainL = p > 0.0 ? (float) std::cos (p * pi / 2.0) : 1.0f;
    voice.gainR = p < 0.0 ? (float) std::cos (-p * pi / 2.0) : 1.0f;

    // A dropped step still runs its voice in silence, so it holds a slot and keeps its timing.
    if ((fx & StepFx::dropped) != 0)
    {
        voice.level = 0.0f;
        voice.reverbSend = 0.0f;
        voice.delaySend = 0.0f;
    }
    else
    {
        // Slice levels stay within -24..12 dB; a stray larger value must not blow up.
        const double g = db == 0 ? 1.0 : db < -99 ? 0.0 : std::pow (10.0, std::min (db, 12) / 20.0);
        // Both levels multiply: volume value 2 with -6 dB gives 0.5 * 0.501, about 0.25.
        voice.level = quieter[StepFx::volumeOf (fx)] * (float) g;
        voice.reverbSend = (fx & StepFx::reverbSend) != 0 ? 0.55f : 0.0f;
        voice.delaySend = (fx & StepFx::delaySend) != 0 ? 0.5f : 0.0f;
    }

    // The slot may have played before; old filter memory would ring into the new sound.
    voice.s1[0] = voice.s1[1] = voice.s2[0] = voice.s2[1] = 0.0f;
    const int type = StepFx::filterTypeOf (fx);
    if (type == 0)
    {
        voice.filterOn = 0;
        voice.b0 = 1.0f;
        voice.b1 = voice.b2 = voice.a1 = voice.a2 = 0.0f;
        return;
    }

    const int strength = StepFx::filterStrengthOf (fx);
    // Type 1 is a low-pass, any other a high-pass. The cap keeps the cutoff below half the sample
    // rate: at 1000 Hz, 2800 becomes 450.
    const double fc = std::min (type == 1 ? lowCut[strength] : highCut[strength], 0.45 * sampleRate);
    const double w = 2.0 * pi * fc / sampleRate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / 1.8;
    const double a0 = 1.0 + alpha;
    const double b0 = type == 1 ? (1.0 - cw) / 2.0 : (1.0 + cw) / 2.0;
    const double b1 = type == 1 ? 1.0 - cw : -(1.0 + cw);
    // Dividing by a0 here leaves renderVoices five coefficients and no division per sample.
    voice.b0 = (float) (b0 / a0);
    voice.b1 = (float) (b1 / a0);
    voice.b2 = (float) (b0 / a0);
    voice.a1 = (float) (-2.0 * cw / a0);
    voice.a2 = (float) ((1.0 - alpha) / a0);
    voice.filterOn = 1;
}

int Shuffler::chooseVoice() const noexcept
{
    for (int i = 0; i < numVoices; ++i)
        if (! voices[i].active)
            return i;
    // With every voice busy, the returned one is overwritten by startVoice without a fade.
    return (std::clamp (lastVoice, 0, numVoices - 1) + 1) % numVoices;
}

int Shuffler::startVoice (double pos, double end, double fadeOutAt, double rate, int delay,
                          int fadeIn, int word, int db) noexcept
{
    if (! std::isfinite (pos) || ! std::isfinite (end) || ! std::isfinite (fadeOutAt) || ! std::isfinite (rate))
        return -1;

    const int index = chooseVoice();
    auto& v = voices[index];
    // At least one sample, as the gain step divides by it.
    const int fade = std::max (1, fadeIn);
    v.active = 1;
    v.fadingOut = false;
    v.pos = pos;
    v.end = end;
    v.fadeOutAt = fadeOutAt;
    v.gain = 0.0f;
    v.gainStep = 1.0f / (float) fade;
    v.fadeLeft = fade;
    v.mirror = 1e18;
    v.wraps = 0;
    v.rate = rate;
    v.delay = std::max (0, delay);
    // Only the voice bits are kept, because playPlain compares them with the next step's word to
    // decide whether this voice can simply carry on.
    v.fx = word & StepFx::voiceBits;
    v.sliceDb = db;
    setMix (v, word, db);
    lastVoice = index;
    return index;
}

// The fade falls from the current gain, so a voice cut halfway through its fade-in does not jump.
// Reads past the mirror turn back into the loop; a voice already wrapped past the end is reflected
// from where it stands.
void Shuffler::beginFadeOut (Voice& v, int loopLength) noexcept
{
    v.fadingOut = true;
    v.fadeLeft = longFade;
    v.gainStep = -v.gain / (float) longFade;
    const double last = (double) loopLength - 1.0;
    if (v.rate >= 0.0)
        v.mirror = v.pos > last && v.wraps != 0 ? v.pos : last;
    else
        v.mirror = std::min (0.0, v.pos);
}

void Shuffler::cutVoice (Voice& v) noexcept
{
    // A fade under way is left alone, since starting it again would stretch it.
    if (! v.active || v.fadingOut)
        return;
    // A waiting voice has made no sound yet, so there is nothing to fade.
    if (v.delay > 0)
        freeVoice (v);
    else
        beginFadeOut (v, loopSamples);
}

// With 8 steps and slices 6 and 7 muted, starting at 6 gives 0. A start outside the range is
// clamped first.
int Shuffler::firstUnmuted (int s) const noexcept
{
    const int n = std::min (steps.load(), maxSteps);
    if (n <= 0)
        return -1;
    // Called for every sample played: walks round the steps without a division.
    for (int k = 0, i = std::clamp (s, 0, n - 1); k < n; ++k)
    {
        if (muted[i].load() == 0)
            return i;
        if (++i == n)
            i = 0;
    }
    return -1;
}

bool Shuffler::carriesOnPastLoopEnd (const Voice& v, int sliceCount) const noexcept
{
    if (plain)
        return true;
    // Only when the next step plainly carries on with the loop's opening.
    const int q = startedStep < 0 || sliceCount <= 0 ? 0 : (startedStep + 1) % sliceCount;
    if (q >= maxSteps)
        return false;
    // Slice 0 is the loop's opening; an effect on the next step or on this voice rules the join
    // out.
    return firstUnmuted (pattern[0][q].load()) == 0 && stepFx[q].load() == 0 && v.fx == 0;
}

Shuffler::Sums Shuffler::renderVoices (const LoopData& loop, int sliceCount) noexcept
{
    Sums sums;
    const int channels = loop.audio.getNumChannels();
    const int length = std::min (loopSamples, loop.audio.getNumSamples());
    if (channels <= 0 || length <= 0)
        return sums;

    const float* left = loop.audio.getReadPointer (0);
    // A mono loop feeds channel 0 to both sides.
    const float* right = loop.audio.getReadPointer (std::min (channels, 2) - 1);
    const auto& sinc = Dsp::Sinc::get();
    const double last = (double) length - 1.0;

    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        if (v.delay > 0)
        {
            --v.delay;
            continue;
        }
        // A broken position or rate ends the voice before it reaches an index.
        if (! std::isfinite (v.pos) || ! std::isfinite (v.rate))
        {
            freeVoice (v);
            continue;
        }

        const bool forward = v.rate >= 0.0;
        // A reversed voice moves downwards, so its comparison is turned round.
        if (! v.fadingOut && (forward ? v.pos >= v.fadeOutAt : v.pos <= v.fadeOutAt))
            beginFadeOut (v, length);

        double r = v.pos;
        if (v.fadingOut)
        {
            if (forward ? v.pos > v.mirror : v.pos < v.mirror)
                r = 2.0 * v.mirror - v.pos;
        }
        else if (forward && v.pos > last)
        {
            // Decided afresh for each sample and kept in wraps for beginFadeOut. Without wrapping,
            // the read is reflected: in a loop of 1000 samples, position 1001 reads 997.
            v.wraps = carriesOnPastLoopEnd (v, sliceCount) ? 1 : 0;
            if (v.wraps == 0)
                r = 2.0 * last - v.pos;
        }

        float xl, xr;
        sinc.read (left, right, length, r, v.rate, xl, xr);

        if (v.filterOn)
        {
            // The output is held apart from the input, because both state updates still need the
            // unfiltered xl.
            const float yl = v.b0 * xl + v.s1[0];
            v.s1[0] = v.b1 * xl - v.a1 * yl + v.s2[0];
            v.s2[0] = v.b2 * xl - v.a2 * yl;
            const float yr = v.b0 * xr + v.s1[1];
            v.s1[1] = v.b1 * xr - v.a1 * yr + v.s2[1];
            v.s2[1] = v.b2 * xr - v.a2 * yr;
            xl = yl;
            xr = yr;
        }

        // The sends are taken from this value, so they follow the fade, level and pan too.
        const float outL = xl * v.gain * v.level * v.gainL;
        const float outR = xr * v.gain * v.level * v.gainR;
        if (v.reverbSend > 0.0f)
        {
            sums.reverbL += outL * v.reverbSend;
            sums.reverbR += outR * v.reverbSend;
        }
        if (v.delaySend > 0.0f)
        {
            sums.delayL += outL * v.delaySend;
            sums.delayR += outR * v.delaySend;
        }
        sums.dryL += outL;
        sums.dryR += outR;

        v.pos += v.rate;

        if (v.fadeLeft > 0)
        {
            v.gain = std::clamp (v.gain + v.gainStep, 0.0f, 1.0f);
            // The counter ends the fade, not the gain, so rounding cannot leave a voice hanging; a
            // finished fade-in is set to exactly 1.
            if (--v.fadeLeft == 0)
            {
                if (v.fadingOut)
                    freeVoice (v);
                else
                {
                    v.gain = 1.0f;
                    v.gainStep = 0.0f;
                }
            }
        }
    }
    return sums;
}

std::vector<int> Shuffler::stepWords() const
{
    const int n = juce::jlimit (0, maxSteps, steps.load());
    std::vector<int> words ((size_t) n);
    // Bank 0 and stepFx only: a fill lying over the pattern is left out.
    for (int i = 0; i < n; ++i)
        words[(size_t) i] = StepFx::pack (pattern[0][i].load(), stepFx[i].load());
    return words;
}
