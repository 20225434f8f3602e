#pragma once

#include "dice/ChaosFx.h"
#include "dice/FxMask.h"
#include "dice/ShufflerFlavours.h"
#include "dice/StepFx.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>
#include <utility>

class LoopData;
class SliceMap;

// The dice engine: one pattern (which slice each step plays, with which effects),
// the per-slice settings, the fill laid over the pattern and the playback state.
// Every element of the per-step and per-slice arrays is its own atomic value, stored
// by exchange, so the message thread and the audio thread share them without a lock.
class Shuffler
{
public:
    static constexpr int maxSteps = 256;
    static constexpr int numVoices = 3;
    static constexpr int sendBlockSize = 256;

    // Pitch moves, in semitones, allowed in musical mode.
    static constexpr int musicalSteps[3] { 5, 7, 12 };

    // Gain of each value of the StepFx volume field, and the step filter's cutoffs
    // (Hz) for strengths 1..3 (entry 0 unused: strength 0 reads as 1).
    static constexpr float quieter[4] { 1.0f, 0.708f, 0.5f, 0.355f };
    static constexpr double lowCut[4] { 0.0, 2800.0, 1100.0, 450.0 };
    static constexpr double highCut[4] { 0.0, 350.0, 900.0, 2200.0 };

    // One playback voice. A reset voice has mirror 1e18, gainL, gainR, level and b0
    // at 1 and every other field 0.
    struct Voice
    {
        std::uint8_t active = 0;
        double pos = 0.0;          // read position in loop samples
        double end = 0.0;          // end of the material; for a reversed voice the slice start
        double fadeOutAt = 0.0;    // read position where the fade-out begins
        float gain = 0.0f;         // fade envelope
        float gainStep = 0.0f;
        std::int32_t fadeLeft = 0;
        double mirror = 1e18;      // where a fading voice is reflected
        std::uint8_t wraps = 0;    // a forward voice past the loop end reads on from its start
        double rate = 0.0;         // loop samples per output sample; negative when reversed
        std::int32_t delay = 0;    // output samples to wait before sounding
        std::int32_t fx = 0;       // the step word without reverse, pitch and stutter
        std::int32_t sliceDb = 0;
        float gainL = 1.0f, gainR = 1.0f;
        float level = 1.0f;
        float reverbSend = 0.0f, delaySend = 0.0f;
        std::uint8_t filterOn = 0;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1[2] {}, s2[2] {};
        bool fadingOut = false;
    };

    // What the voices give for one output sample.
    struct Sums
    {
        float reverbL = 0.0f, reverbR = 0.0f;
        float delayL = 0.0f, delayR = 0.0f;
        float dryL = 0.0f, dryR = 0.0f;
    };

    Shuffler();

    // Sample rate, fade lengths and the send effects' sizes; then reset. Allocates.
    void prepare (double newSampleRate);

    // Playback back to silence; the pattern and the per-slice settings stay.
    void reset() noexcept;

    // Bank 0 back to the slices in order with no words, nothing locked or skipped and no
    // per-slice settings, for a map of sliceCount slices (at most maxSteps are played).
    void resetPattern (int sliceCount) noexcept;

    //==============================================================================
    // The dice generator: one xorshift32 step, then the low 24 bits as [0, 1).
    static double draw (std::uint32_t& state) noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double) (state & 0xffffffu) / 16777216.0;
    }

    // One of n items for a draw u.
    static int pick (double u, int n) noexcept { return std::min ((int) (u * n), n - 1); }

    // Shuffles a list: for i from n down to 2, one draw, swap items i - 1 and j.
    template <typename List>
    static void shuffle (List& items, std::uint32_t& state)
    {
        for (int i = (int) items.size(); i >= 2; --i)
        {
            const int j = std::min ((int) (draw (state) * i), i - 1);
            std::swap (items[(size_t) (i - 1)], items[(size_t) j]);
        }
    }

    //==============================================================================
    // Pan, level, sends and step filter of a voice from a step word and a slice level.
    void setMix (Voice& voice, int fx, int sliceDb) const noexcept;

    // The first of voices 0, 1, 2 that is free, else the one after the last started.
    int chooseVoice() const noexcept;

    // Starts a chosen voice on its material, fading in over fadeIn samples, and makes
    // it the last voice. Returns its index, or -1 when the values cannot be played.
    int startVoice (double pos, double end, double fadeOutAt, double rate, int delay,
                    int fadeIn, int word, int sliceDb) noexcept;

    // A sounding voice begins its fade-out over longFade; one still waiting is freed.
    void cutVoice (Voice& voice) noexcept;
    void cutLastVoice() noexcept { cutVoice (voices[std::clamp (lastVoice, 0, numVoices - 1)]); }

    // Advances every active voice by one output sample of the loop (loopSamples long,
    // cut into sliceCount slices) and returns their sends and dry sound.
    Sums renderVoices (const LoopData& loop, int sliceCount) noexcept;

    // The first slice from s on (cyclically) that is not skipped; -1 when there is none.
    int firstUnmuted (int s) const noexcept;

    //==============================================================================
    // Adds the pattern's sound for numSamples samples from startSample (channel 0, and 1
    // when there are two), beat being the loop position of the first one (taken modulo
    // the loop), then publishes what plays. Takes no lock and allocates nothing.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double beat,
                 double beatsPerSample, const LoopData& loop, const SliceMap& map) noexcept;

    // Where a real loop position is heard once swing moves it, and back.
    double swungPosition (double x) const noexcept;
    double unswungPosition (double y) const noexcept;

    // The pattern playing now as step words (slice and step effects packed), one per
    // step: what the pile files and a render plays. Allocates: message thread only.
    std::vector<int> stepWords() const;

    //==============================================================================
    // Rolling and fills. Both run on either thread: they allocate nothing and take
    // every random decision from the dice generator in a fixed order.

    // A new pattern on the unlocked steps from CHAOS 0..1, a seed, the slices (may be
    // null), GROOVE and the effect switches; always counts a roll.
    void roll (float chaos, std::uint32_t seed, const SliceMap* map, bool groove,
               ShufflerFlavours flavours) noexcept;

    // The word with every effect family of an FxMask present.
    static int withFx (int word, int mask, double intensity, bool musical, bool kick,
                       const std::function<double()>& draw);

    // The loop's kick and snare slice among the candidates; -1 where there is none.
    std::pair<int, int> kickAndSnare (const SliceMap& map, std::span<const int> candidates,
                                      const std::function<double()>& draw) const;

    // Writes one fill over the window start..end (beats; wraps when end <= start) into
    // the fill bank, leaving the step that holds barStart alone.
    void setFill (double start, double end, double barStart, double chaos, std::uint32_t seed,
                  const SliceMap* map, ShufflerFlavours flavours, float transpose) noexcept;
    //==============================================================================

    //==============================================================================
    std::int32_t retriggersLeft = 0;
    double nextRetrigger = 0.0;
    double retriggerSpacing = 0.0;
    ChaosFx chaosFx;
    std::int32_t fxTail = 0;
    float sendBlock[6][sendBlockSize] {};
    std::int32_t sendFill = 0;
    std::int32_t loopSamples = 0;
    double sampleRate = 48000.0;
    std::int32_t shortFade = 32, longFade = 144;
    Voice voices[numVoices];
    std::int32_t lastVoice = 0;
    std::int32_t startedStep = -1;
    std::int32_t startedSubHit = -1;
    double nextSubHit = 1e12;

    std::atomic<std::int32_t> pattern[2][maxSteps] {};
    std::atomic<std::int32_t> fillFx[maxSteps] {};
    std::atomic<std::uint8_t> inFill[maxSteps] {};
    std::atomic<std::uint8_t> locked[maxSteps] {};
    std::atomic<std::uint8_t> muted[maxSteps] {};
    std::atomic<std::int32_t> stepFx[maxSteps] {};
    std::atomic<std::int32_t> slicePitch[maxSteps] {};
    std::atomic<std::int32_t> sliceDb[maxSteps] {};
    std::atomic<std::int32_t> sliceNever[maxSteps] {};
    std::atomic<std::int32_t> sliceAlways[maxSteps] {};
    std::atomic<float> transpose { 0.0f };
    std::atomic<float> fillTranspose { 0.0f };
    bool plain = false;
    double swing = 0.5;
    double swingUnit = 0.25;
    std::atomic<std::int32_t> steps { 0 };
    std::atomic<std::int32_t> playingStep { -1 };
    std::atomic<std::int32_t> playingSlice { -1 };
    std::atomic<std::int32_t> rollCount { 0 };
    std::atomic<double> playingBeat { -1.0 };

private:
    struct Span;
    void playSample (Span& span, double x, double& w) noexcept;
    void playHold (int k) noexcept;
    void playFlavoured (Span& span, int k, int source, int word, double x, double w, bool isNew) noexcept;
    void playPlain (Span& span, int k, int word, double w, bool isNew) noexcept;
    void startFlavoured (const Span& span, int k, int s, int word, double x, bool retrigger) noexcept;
    int sourceFor (int k, int sliceCount) const noexcept;
    int wordFor (int k) const noexcept;
    void addSends (Span& span, const Sums& sums, int sample) noexcept;
    void flushSends (Span& span, int lastSample) noexcept;
    void publish (const SliceMap& map, int sliceCount, double w) noexcept;

    void beginFadeOut (Voice& voice, int loopLength) noexcept;
    bool carriesOnPastLoopEnd (const Voice& voice, int sliceCount) const noexcept;
};
