#include "dice/ChaosFx.h"

#include "dice/FastMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // The plate's delays and allpasses at its reference rate of 29761 Hz.
    constexpr int diffuserReference[4] { 142, 107, 379, 277 };
    constexpr float diffuserCoefficient[4] { 0.75f, 0.75f, 0.625f, 0.625f };
    constexpr int tankDelay1Reference[2] { 4453, 4217 };
    constexpr int tankAllpassReference[2] { 1800, 2656 };
    constexpr int tankDelay2Reference[2] { 3720, 3163 };
    constexpr int tapReference[14] { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };

    double usableRate (double rate)
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return 48000.0;
        return std::clamp (rate, 1000.0, 768000.0);
    }

    void sizeLine (ChaosFx::Line& line, int size)
    {
        line.samples.assign ((size_t) std::max (1, size), 0.0f);
        line.write = 0;
    }

    void clearLine (ChaosFx::Line& line) noexcept
    {
        std::fill (line.samples.begin(), line.samples.end(), 0.0f);
        line.write = 0;
    }

    // A line's samples with its write position held locally while a call runs.
    struct Ring
    {
        explicit Ring (ChaosFx::Line& line) noexcept
            : data (line.samples.data()), size ((int) line.samples.size()), write (line.write) {}

        void storeTo (ChaosFx::Line& line) const noexcept { line.write = write; }

        // Every caller keeps 0 < t < size, so one conditional wrap is enough.
        float tap (int t) const noexcept
        {
            int i = write - t;
            if (i < 0)
                i += size;
            return data[i];
        }

        void push (float value) noexcept
        {
            data[write] = value;
            if (++write == size)
                write = 0;
        }

        // 4-point Catmull-Rom read at a fractional distance before the write position.
        float cubic (double t) const noexcept
        {
            const int n = std::max (2, (int) t);
            const float f = (float) std::clamp (t - (double) n, 0.0, 1.0);
            int i1 = write - n;
            if (i1 < 0)
                i1 += size;
            float p0, p1, p2, p3;
            if (i1 >= 2 && i1 + 1 < size)
            {
                // The usual case: all four points lie in one run of the line.
                const float* at = data + i1;
                p0 = at[1];
                p1 = at[0];
                p2 = at[-1];
                p3 = at[-2];
            }
            else
            {
                const int i0 = i1 + 1 == size ? 0 : i1 + 1;
                const int i2 = i1 == 0 ? size - 1 : i1 - 1;
                const int i3 = i2 == 0 ? size - 1 : i2 - 1;
                p0 = data[i0];
                p1 = data[i1];
                p2 = data[i2];
                p3 = data[i3];
            }
            return p1 + f * (0.5f * (p2 - p0)
                             + f * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
                                    + f * (0.5f * (p3 - p0) + 1.5f * (p1 - p2))));
        }

        float allpass (float x, int length, float coefficient) noexcept
        {
            const float d = tap (length);
            const float w = x - coefficient * d;
            push (w);
            return coefficient * w + d;
        }

        float* data;
        int size;
        int write;
    };

    inline float filter (ChaosFx::Biquad& q, float x) noexcept
    {
        const float y = q.b0 * x + q.s1;
        q.s1 = q.b1 * x - q.a1 * y + q.s2;
        q.s2 = q.b2 * x - q.a2 * y;
        return y;
    }

    void design (ChaosFx::Biquad& q, bool highPass, double cutoff, double quality, double rate) noexcept
    {
        const double w = twoPi * cutoff / rate;
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * quality);
        const double a0 = 1.0 + alpha;
        const double b0 = highPass ? (1.0 + cw) / 2.0 : (1.0 - cw) / 2.0;
        const double b1 = highPass ? -(1.0 + cw) : 1.0 - cw;
        q.b0 = (float) (b0 / a0);
        q.b1 = (float) (b1 / a0);
        q.b2 = (float) (b0 / a0);
        q.a1 = (float) (-2.0 * cw / a0);
        q.a2 = (float) ((1.0 - alpha) / a0);
    }

    double gainAt (const ChaosFx::Biquad& q, double hz, double rate) noexcept
    {
        const double w = twoPi * hz / rate;
        const double c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
        const double nr = q.b0 + q.b1 * c1 + q.b2 * c2, ni = -(q.b1 * s1 + q.b2 * s2);
        const double dr = 1.0 + q.a1 * c1 + q.a2 * c2, di = -(q.a1 * s1 + q.a2 * s2);
        return std::sqrt ((nr * nr + ni * ni) / std::max (1e-30, dr * dr + di * di));
    }

    constexpr int sineChunk = 64;
}

void ChaosFx::prepare (double newSampleRate)
{
    sampleRate = usableRate (newSampleRate);
    scale = (float) (sampleRate / 29761.0 * 0.6);
    const auto length = [this] (int reference) { return std::max (2, (int) std::lround ((double) scale * reference)); };

    for (int i = 0; i < 4; ++i)
    {
        diffusers[i].length = length (diffuserReference[i]);
        diffusers[i].coefficient = diffuserCoefficient[i];
        sizeLine (diffusers[i].line, diffusers[i].length + 4);
    }

    for (int h = 0; h < 2; ++h)
    {
        tankLength1[h] = length (tankDelay1Reference[h]);
        sizeLine (tankDelay1[h], tankLength1[h] + 4);
        tankAllpass[h].length = length (tankAllpassReference[h]);
        tankAllpass[h].coefficient = 0.5f;
        sizeLine (tankAllpass[h].line, tankAllpass[h].length + 4);
        tankLength2[h] = length (tankDelay2Reference[h]);
        sizeLine (tankDelay2[h], tankLength2[h] + 4);

        tankMod[h].base = (h == 0 ? 672.0f : 908.0f) * scale;
        tankMod[h].depth = 16.0f * scale;
        tankMod[h].coefficient = -0.7f;
        sizeLine (tankMod[h].line, (int) (tankMod[h].base + tankMod[h].depth) + 8);
    }

    for (int i = 0; i < 14; ++i)
        taps[i] = length (tapReference[i]);

    predelayLength = std::max (1, (int) std::lround (0.008 * sampleRate));
    sizeLine (predelay, predelayLength + 4);

    const int delaySize = (int) (4.0 * sampleRate) + 16;
    sizeLine (delayL, delaySize);
    sizeLine (delayR, delaySize);

    reset();
}

void ChaosFx::reset() noexcept
{
    for (auto* line : { &delayL, &delayR, &predelay, &tankDelay1[0], &tankDelay1[1], &tankDelay2[0], &tankDelay2[1] })
        clearLine (*line);
    for (auto& d : diffusers)
        clearLine (d.line);
    for (int h = 0; h < 2; ++h)
    {
        clearLine (tankMod[h].line);
        clearLine (tankAllpass[h].line);
        damp[h] = 0.0f;
        tankOut[h] = 0.0f;
    }
    for (auto* q : { &hpL, &hpR, &lpL, &lpR })
        q->s1 = q->s2 = 0.0f;

    wowPhase = flutterPhase = 0.0;
    drift = driftTarget = 0.0;
    tankPhase = 0.0;
    inLow = inSlow = 0.0f;
    random = 1234;
    tunedAmount = -1.0f;
}

void ChaosFx::retune (float p) noexcept
{
    tunedAmount = p;
    const double q = 0.9 * p + 0.707;
    const auto limit = [this] (double hz) { return hz < 10.0 ? 10.0 : std::min (hz, 0.45 * sampleRate); };
    const double highPass = limit (80.0 * std::pow (3.75, (double) p));
    const double lowPass = limit (6000.0 * std::pow (2.0, -2.0 * p));
    design (hpL, true, highPass, q, sampleRate);
    design (lpL, false, lowPass, q, sampleRate);
    for (auto* pair : { &hpR, &lpR })
    {
        const auto& from = pair == &hpR ? hpL : lpL;
        pair->b0 = from.b0; pair->b1 = from.b1; pair->b2 = from.b2;
        pair->a1 = from.a1; pair->a2 = from.a2;
    }

    bandPeak = 0.0;
    for (int i = 0; i < 128; ++i)
    {
        const double hz = 10.0 * std::pow (0.5 * sampleRate / 10.0, i / 127.0);
        bandPeak = std::max (bandPeak, gainAt (hpL, hz, sampleRate) * gainAt (lpL, hz, sampleRate));
    }
}

void ChaosFx::process (const float* reverbSendL, const float* reverbSendR,
                       const float* delaySendL, const float* delaySendR,
                       float* outL, float* outR, int count,
                       double delaySamples, double decaySamples) noexcept
{
    if (delayL.samples.empty())
        return; // never prepared

    const juce::ScopedNoDenormals noDenormals;

    // What the owner hands in is checked before it reaches an index.
    const float p = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
    if (! std::isfinite (delaySamples))
        delaySamples = 0.0;
    if (! std::isfinite (decaySamples))
        decaySamples = delaySamples;

    if (std::abs (p - tunedAmount) > 0.002f)
        retune (p);

    // The resonant band can lift the loop above unity when a long decay asks for the
    // 0.7 ceiling at a high amount; the feedback then stops short of that.
    const double fb = std::min ({ 0.7, 0.95 / bandPeak,
                                  std::pow (10.0, -1.8 * delaySamples / std::max (1.0, decaySamples * (2.0 + 2.0 * p))) });
    const double db = delaySamples < 8.0 ? 8.0 : std::min (delaySamples, (double) delayL.samples.size() - 200.0);

    const double loopTime = 10794.5 * (double) scale / sampleRate;
    const float plateA = 1.5f * p + 0.5f;
    const float plateB = 0.14f * p + 0.76f;
    const float g = (float) std::min (0.92, std::pow (10.0, -3.0 * loopTime / (2.0 * (double) plateA * (double) plateB)));

    const double third = std::pow (1.0 / 3.0, (double) p);
    const float kd = (float) (1.0 - std::exp (-twoPi * 6000.0 * third / sampleRate));
    const float ki = (float) (1.0 - std::exp (-twoPi * std::min (9000.0, 9000.0 * third) / sampleRate));
    const float kh = (float) (1.0 - std::exp (-twoPi * 200.0 / sampleRate));

    const double wowDepth = 1.9 * p * p + 0.12;
    const double flutterDepth = 0.23 * p + 0.02;

    const float gd = 1.0f + 0.05f * p * p;
    const float gp = 0.45f * std::pow (10.0f, -0.45f * p) * (1.0f + 0.1f * p * p);

    if (count < 1)
        return;

    const double wowStep = twoPi * 0.55 / sampleRate;
    const double flutterStep = twoPi * 6.8 / sampleRate;
    const double tankStep = twoPi * 0.9 / sampleRate;
    const double driftRate = 2.0 / sampleRate;
    const double msToSamples = 0.001 * sampleRate;
    const float fbf = (float) fb;
    constexpr double quarterTurn = (double) 1.5707963f;

    // Working copies: stores into the lines cannot then alias the filter states.
    Ring echoLineL (delayL), echoLineR (delayR), preLine (predelay);
    Ring diffuse[4] { Ring (diffusers[0].line), Ring (diffusers[1].line), Ring (diffusers[2].line), Ring (diffusers[3].line) };
    Ring modLine[2] { Ring (tankMod[0].line), Ring (tankMod[1].line) };
    Ring first[2] { Ring (tankDelay1[0]), Ring (tankDelay1[1]) };
    Ring second[2] { Ring (tankDelay2[0]), Ring (tankDelay2[1]) };
    Ring tankAp[2] { Ring (tankAllpass[0].line), Ring (tankAllpass[1].line) };
    Biquad qhpL = hpL, qhpR = hpR, qlpL = lpL, qlpR = lpR;
    float low = inLow, slow = inSlow;
    float damping[2] { damp[0], damp[1] };
    float tankLast[2] { tankOut[0], tankOut[1] };
    const float modBase[2] { tankMod[0].base, tankMod[1].base };
    const float modDepth[2] { tankMod[0].depth, tankMod[1].depth };
    const float modCoefficient[2] { tankMod[0].coefficient, tankMod[1].coefficient };
    const bool feedPlate = reverbOn;

    // The six sines of a stretch of samples are evaluated together.
    double wowDrift[sineChunk];
    double angles[6][sineChunk];
    double sines[6][sineChunk];

    for (int done = 0; done < count;)
    {
        const int m = std::min (sineChunk, count - done);

        for (int i = 0; i < m; ++i)
        {
            wowPhase += wowStep;
            flutterPhase += flutterStep;
            if (wowPhase > twoPi)
            {
                wowPhase -= twoPi;
                random = (random * 0x5DEECE66DULL + 11ULL) & 0xFFFFFFFFFFFFULL;
                driftTarget = (double) (std::uint32_t) (random >> 16) * (1.0 / 4294967296.0) * 2.0 - 1.0;
            }
            drift += (driftTarget - drift) * driftRate;
            tankPhase += tankStep;
            if (tankPhase > twoPi)
                tankPhase -= twoPi;

            wowDrift[i] = 0.3 * drift;
            angles[0][i] = wowPhase;
            angles[1][i] = wowPhase + 0.7;
            angles[2][i] = flutterPhase;
            angles[3][i] = flutterPhase + 1.4;
            angles[4][i] = tankPhase;
            angles[5][i] = tankPhase + quarterTurn;
        }

        for (int row = 0; row < 6; ++row)
            FastMath::sin (angles[row], sines[row], m);

        // The stages run one after another over the stretch: each keeps its own
        // per-sample order, and they only feed forward, so the sound is the same.
        float echoL[sineChunk], echoR[sineChunk], plate[sineChunk];

        for (int i = 0; i < m; ++i)
        {
            const int at = done + i;
            const double modL = ((sines[0][i] + wowDrift[i]) * wowDepth + sines[2][i] * flutterDepth) * msToSamples;
            const double modR = ((sines[1][i] + wowDrift[i]) * wowDepth + sines[3][i] * flutterDepth) * msToSamples;
            const double dL = std::max (4.0, (double) (float) modL + db);
            const double dR = std::max (4.0, (double) (float) modR + db);

            const float yL = echoLineL.cubic (dL);
            const float yR = echoLineR.cubic (dR);

            echoLineL.push (filter (qlpL, filter (qhpL, fbf * yL + delaySendL[at])));
            echoLineR.push (filter (qlpR, filter (qhpR, fbf * yR + delaySendR[at])));

            outL[at] += gd * yL;
            outR[at] += gd * yR;
            echoL[i] = yL;
            echoR[i] = yR;
        }

        for (int i = 0; i < m; ++i)
        {
            const int at = done + i;
            float v = (reverbSendL[at] + reverbSendR[at]) * 0.5f;
            if (feedPlate)
                v += 0.35f * (echoL[i] + echoR[i]);

            low += (v - low) * ki;
            slow += (low - slow) * kh;
            preLine.push (low - slow);
            plate[i] = preLine.tap (predelayLength);
        }

        for (int k = 0; k < 4; ++k)
        {
            const int length = diffusers[k].length;
            const float c = diffusers[k].coefficient;
            for (int i = 0; i < m; ++i)
                plate[i] = diffuse[k].allpass (plate[i], length, c);
        }

        const int apLength[2] { tankAllpass[0].length, tankAllpass[1].length };
        const float apCoefficient[2] { tankAllpass[0].coefficient, tankAllpass[1].coefficient };
        for (int i = 0; i < m; ++i)
        {
            const int at = done + i;
            const float x = plate[i];
            const float in[2] { x + g * tankLast[1], x + g * tankLast[0] };
            for (int h = 0; h < 2; ++h)
            {
                const float t = modBase[h] + modDepth[h] * (float) sines[4 + h][i];
                const float d = modLine[h].cubic ((double) t);
                const float w = in[h] - modCoefficient[h] * d;
                modLine[h].push (w);
                const float y = modCoefficient[h] * w + d;

                first[h].push (y);
                const float r = first[h].tap (tankLength1[h]);
                damping[h] += (r - damping[h]) * kd;

                second[h].push (tankAp[h].allpass (damping[h] * g, apLength[h], apCoefficient[h]));
                tankLast[h] = second[h].tap (tankLength2[h]);
            }

            constexpr int a = 0, b = 1;
            const float left = first[b].tap (taps[0]) + first[b].tap (taps[1])
                             - tankAp[b].tap (taps[2]) + second[b].tap (taps[3])
                             - first[a].tap (taps[4]) - tankAp[a].tap (taps[5])
                             - second[a].tap (taps[6]);
            const float right = first[a].tap (taps[7]) + first[a].tap (taps[8])
                              - tankAp[a].tap (taps[9]) + second[a].tap (taps[10])
                              - first[b].tap (taps[11]) - tankAp[b].tap (taps[12])
                              - second[b].tap (taps[13]);
            outL[at] += gp * left;
            outR[at] += gp * right;
        }

        done += m;
    }

    echoLineL.storeTo (delayL);
    echoLineR.storeTo (delayR);
    preLine.storeTo (predelay);
    for (int k = 0; k < 4; ++k)
        diffuse[k].storeTo (diffusers[k].line);
    for (int h = 0; h < 2; ++h)
    {
        modLine[h].storeTo (tankMod[h].line);
        first[h].storeTo (tankDelay1[h]);
        second[h].storeTo (tankDelay2[h]);
        tankAp[h].storeTo (tankAllpass[h].line);
        damp[h] = damping[h];
        tankOut[h] = tankLast[h];
    }
    hpL = qhpL; hpR = qhpR; lpL = qlpL; lpR = qlpR;
    inLow = low;
    inSlow = slow;
}
