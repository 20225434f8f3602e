#pragma once

#include <cstdint>
#include <vector>

// The two send effects CHAOS puts on single steps: a stereo tape delay with wow,
// flutter, drift and a resonant band filter in its loop, and a figure-eight plate
// reverb. Used only by the thread that renders its Shuffler.
class ChaosFx
{
public:
    // A circular sample line; tap T is the element at write - T.
    struct Line
    {
        std::vector<float> samples;
        std::int32_t write = 0;
    };

    struct Allpass
    {
        Line line;
        std::int32_t length = 2;
        float coefficient = 0.0f;
    };

    struct ModAllpass
    {
        Line line;
        float base = 0.0f;
        float depth = 0.0f;
        float coefficient = 0.0f;
    };

    // Coefficients already divided by a0; transposed direct form II.
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    ChaosFx() = default;

    // Samples whose modulation is worked out together.
    static constexpr int stretch = 64;

    // Sizes every line for the rate and resets. Allocates: never on the audio thread
    // while it renders.
    void prepare (double newSampleRate);

    // Adds the wet sound of count samples of the four sends into outL and outR.
    // delaySamples is the echo time, decaySamples the time scale of its feedback.
    void process (const float* reverbSendL, const float* reverbSendR,
                  const float* delaySendL, const float* delaySendR,
                  float* outL, float* outR, int count,
                  double delaySamples, double decaySamples) noexcept;

    // Silences every line and state; sizes, amount and reverbOn stay.
    void reset() noexcept;

    //==============================================================================
    double sampleRate = 48000.0;
    float amount = 0.0f;
    bool reverbOn = true;

    Line delayL, delayR;
    Biquad hpL, hpR, lpL, lpR;
    double wowPhase = 0.0, flutterPhase = 0.0;
    double drift = 0.0;
    double driftTarget = 0.0;
    std::uint64_t random = 1234;
    float tunedAmount = -1.0f;

    Line predelay;
    float inLow = 0.0f;
    float inSlow = 0.0f;
    Allpass diffusers[4];
    ModAllpass tankMod[2];
    Line tankDelay1[2];
    Line tankDelay2[2];
    Allpass tankAllpass[2];
    float damp[2] {};
    float tankOut[2] {};
    double tankPhase = 0.0;
    std::int32_t tankLength1[2] {};
    std::int32_t tankLength2[2] {};
    std::int32_t predelayLength = 1;
    std::int32_t taps[14] {};
    float scale = 1.0f;

private:
    void retune (float p) noexcept;

    // Highest gain of the band filter pair, found when it is retuned.
    double bandPeak = 1.0;

    // Cosine and sine of 1 to `stretch` steps of the wow, flutter and plate phases at
    // this rate: a stretch of modulation turns on from its first phase.
    double turnCos[3][stretch] {};
    double turnSin[3][stretch] {};
};
