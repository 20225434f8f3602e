/*
 * Adds a modulated stereo echo and a plate reverb to two output buffers, fed by four send signals.
 * Preparing sizes the delay lines for the sample rate and must come before processing, which
 * otherwise returns at once. Each call derives its gains and filter coefficients, then works in
 * stretches of up to 64 samples: modulation, echo, predelay and input filter, four diffusers, then
 * the two cross-fed tank halves with their output taps. The echo also feeds the plate unless that
 * is switched off. Line positions and filter states are copied to locals for the call and stored
 * back at its end, so successive calls continue one sound.
 */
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

    // NaN, infinity, zero and negative rates become 48000, and the rest is clamped, so 500 becomes
    // 1000. The finite test comes first because a clamp would let NaN through into the line sizes.
    double usableRate (double rate)
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return 48000.0;
        return std::clamp (rate, 1000.0, 768000.0);
    }

    // The size is at least one element, so a prepared line is never empty; process takes an empty
    // left echo line as the sign that prepare has not run.
    void sizeLine (ChaosFx::Line& line, int size)
    {
        line.samples.assign ((size_t) std::max (1, size), 0.0f);
        line.write = 0;
    }

    // Keeps the size and allocates nothing, so it can serve reset, which is noexcept.
    void clearLine (ChaosFx::Line& line) noexcept
    {
        std::fill (line.samples.begin(), line.samples.end(), 0.0f);
        line.write = 0;
    }

    // Samples worked together: the modulation sines and the curve of the delay reads.
    constexpr int sineChunk = ChaosFx::stretch;

    // The modulation rates in Hz: wow, flutter and the plate's tank.
    constexpr double modulationHz[3] { 0.55, 6.8, 0.9 };

    // A line's samples with its write position held locally while a call runs. The
    // stages work in runs of samples that reach the end of no line they use, so inside
    // a run every read and write is a plain index from a pointer fixed for the run.
    struct Ring
    {
        // Holds a raw pointer into the line's vector, so the line must not be resized while the
        // ring lives. Samples are written straight through, but the new write position reaches the
        // line only through storeTo.
        explicit Ring (ChaosFx::Line& line) noexcept
            : data (line.samples.data()), size ((int) line.samples.size()), write (line.write) {}

        void storeTo (ChaosFx::Line& line) const noexcept { line.write = write; }

        // Samples that can be written before the end of the line.
        int room() const noexcept { return size - write; }

        float* writeRun() const noexcept { return data + write; }

        // The run of elements that tap t reads, in the sample where it is read after
        // `pushed` values went in. Every caller keeps pushed <= t < size.
        struct Read
        {
            const float* at;
            int room;
        };

        // Since pushed <= t < size, the index is at least 1 - size and at most write, so a single
        // wrap is enough. With size 141, write 10, t 137 and pushed 0 it is -127, which wraps to
        // 14 and leaves a run of 127 elements.
        Read read (int t, int pushed) const noexcept
        {
            int i = write + pushed - t;
            if (i < 0)
                i += size;
            return { data + i, size - i };
        }

        // Tests only for equality, so n must not exceed room(). Wrapping at once keeps room() at
        // one or more, which the processing loops need to make progress.
        void advance (int n) noexcept
        {
            write += n;
            if (write == size)
                write = 0;
        }

        // The four points and the fraction of a stretch of 4-point Catmull-Rom reads,
        // gathered first so that the curve is worked out for all of them together.
        struct Points
        {
            float p0[sineChunk], p1[sineChunk], p2[sineChunk], p3[sineChunk], f[sineChunk];
        };

        // Gathers the reads at distance t[j] before position at + j, for up to count
        // samples, and says how many it took: it stops before a read that would
        // reach a sample the stretch itself writes, which must be read in step.
        int gather (const double* t, int count, int at, Points& out) const noexcept
        {
            for (int j = 0; j < count; ++j)
            {
                // The four points lie n - 1, n, n + 1 and n + 2 samples back. The floor of 2 keeps
                // even the newest of them before the sample about to be written.
                const int n = std::max (2, (int) t[j]);
                // The newest point sits at at + j - n + 1, which is older than the stretch only
                // while n >= j + 2. A constant distance of 20.3 gives n = 20 and stops at j = 19,
                // so 19 samples are taken. At j = 0 the test cannot fail, so a positive count
                // yields at least one sample.
                if (n < j + 2)
                    return j;
                // For a distance of 20.3 this is 0.3, leaning from the point 20 back towards the
                // one 21 back. Distances under 2 would give a negative fraction and are held at 0.
                out.f[j] = (float) std::clamp (t[j] - (double) n, 0.0, 1.0);
                int i1 = at + j - n;
                if (i1 < 0)
                    i1 += size;
                if (i1 >= 2 && i1 + 1 < size)
                {
                    // The usual case: all four points lie in one run of the line.
                    const float* from = data + i1;
                    out.p0[j] = from[1];
                    out.p1[j] = from[0];
                    out.p2[j] = from[-1];
                    out.p3[j] = from[-2];
                }
                else
                {
                    // Wraps each neighbour on its own. With size 100 and i1 = 0, the points are at
                    // 1, 0, 99 and 98.
                    const int i0 = i1 + 1 == size ? 0 : i1 + 1;
                    const int i2 = i1 == 0 ? size - 1 : i1 - 1;
                    const int i3 = i2 == 0 ? size - 1 : i2 - 1;
                    out.p0[j] = data[i0];
                    out.p1[j] = data[i1];
                    out.p2[j] = data[i2];
                    out.p3[j] = data[i3];
                }
            }
            return count;
        }

        float* data;
        int size;
        int write;
    };

    // The cubic passes through p1 at f = 0 and p2 at f = 1, with p0 the newest point and p3 the
    // oldest. It can overshoot its points: 0, 1, 1, 0 at f = 0.5 gives 1.125.
    void interpolate (const Ring::Points& q, int count, float* y) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const float p0 = q.p0[j], p1 = q.p1[j], p2 = q.p2[j], p3 = q.p3[j], f = q.f[j];
            y[j] = p1 + f * (0.5f * (p2 - p0)
                             + f * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
                                    + f * (0.5f * (p3 - p0) + 1.5f * (p1 - p2))));
        }
    }

    inline float filter (ChaosFx::Biquad& q, float x) noexcept
    {
        const float y = q.b0 * x + q.s1;
        // s1 has to take the old s2 before the next line overwrites it; swapping the two would
        // lose one sample of delay.
        q.s1 = q.b1 * x - q.a1 * y + q.s2;
        q.s2 = q.b2 * x - q.a2 * y;
        return y;
    }

    // Works out a second-order low or high pass and scales it by a0. Only the coefficients change,
    // so s1 and s2 carry on and a retune during playback does not cut the sound. The cutoff must
    // stay between 0 and half the rate, which keeps alpha positive; retune sees to that.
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

    // Evaluates the transfer function on the unit circle: real and imaginary parts of numerator
    // and denominator, then the ratio of their magnitudes. It uses the stored float coefficients,
    // so it measures the filter that actually runs.
    double gainAt (const ChaosFx::Biquad& q, double hz, double rate) noexcept
    {
        const double w = twoPi * hz / rate;
        const double c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
        const double nr = q.b0 + q.b1 * c1 + q.b2 * c2, ni = -(q.b1 * s1 + q.b2 * s2);
        const double dr = 1.0 + q.a1 * c1 + q.a2 * c2, di = -(q.a1 * s1 + q.a2 * s2);
        return std::sqrt ((nr * nr + ni * ni) / std::max (1e-30, dr * dr + di * di));
    }

}

void ChaosFx::prepare (double newSampleRate)
{
    sampleRate = usableRate (newSampleRate);
    // The factor 0.6 shortens the plate to 60 % of its reference times. At 48000 Hz the scale is
    // about 0.968, so the reference length 4453 becomes 4309 samples.
    scale = (float) (sampleRate / 29761.0 * 0.6);
    const auto length = [this] (int reference) { return std::max (2, (int) std::lround ((double) scale * reference)); };

    for (int i = 0; i < 4; ++i)
    {
        diffusers[i].length = length (diffuserReference[i]);
        diffusers[i].coefficient = diffuserCoefficient[i];
        // The spare elements keep the length below the line's size, as Ring::read requires. The
        // tank's fixed delays get the same margin.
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
        // Leaves room for the deepest modulated read plus its two older points. At 48000 Hz the
        // first half reaches 650.3 + 15.5 = 665.8 samples, so its furthest point is 667 back in a
        // line of 673.
        sizeLine (tankMod[h].line, (int) (tankMod[h].base + tankMod[h].depth) + 8);
    }

    // Each tap has a smaller reference than the line it reads, so it stays inside after scaling.
    // At 48000 Hz the longest, 3627, becomes 3510 in a line of 4313.
    for (int i = 0; i < 14; ++i)
        taps[i] = length (tapReference[i]);

    for (int o = 0; o < 3; ++o)
    {
        const double step = twoPi * modulationHz[o] / sampleRate;
        for (int i = 0; i < stretch; ++i)
        {
            // Entry i holds i + 1 steps, because process counts a sample's modulation from the
            // phase after its step.
            turnCos[o][i] = std::cos ((double) (i + 1) * step);
            turnSin[o][i] = std::sin ((double) (i + 1) * step);
        }
    }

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
    // Clears only the states; the coefficients stay until the next retune.
    for (auto* q : { &hpL, &hpR, &lpL, &lpR })
        q->s1 = q->s2 = 0.0f;

    wowPhase = flutterPhase = 0.0;
    drift = driftTarget = 0.0;
    tankPhase = 0.0;
    inLow = inSlow = 0.0f;
    // The fixed seed makes the drift follow the same course after every reset.
    random = 1234;
    // No clamped amount comes within 0.002 of -1, so the next process call is bound to retune.
    // This is how a new sample rate reaches the band filter.
    tunedAmount = -1.0f;
}

// As p goes from 0 to 1, the high pass moves from 80 to 300 Hz, the low pass from 6000 down to
// 1500 Hz and the quality from 0.707 to 1.607, so the band narrows and its edges ring more.
void ChaosFx::retune (float p) noexcept
{
    tunedAmount = p;
    const double q = 0.9 * p + 0.707;
    // At low rates the upper limit takes over: at 8000 Hz the 6000 Hz low pass is held at 3600 Hz,
    // below half the rate.
    const auto limit = [this] (double hz) { return hz < 10.0 ? 10.0 : std::min (hz, 0.45 * sampleRate); };
    const double highPass = limit (80.0 * std::pow (3.75, (double) p));
    const double lowPass = limit (6000.0 * std::pow (2.0, -2.0 * p));
    design (hpL, true, highPass, q, sampleRate);
    design (lpL, false, lowPass, q, sampleRate);
    // Copies coefficients one by one rather than whole filters, so the right channel keeps its own
    // states.
    for (auto* pair : { &hpR, &lpR })
    {
        const auto& from = pair == &hpR ? hpL : lpL;
        pair->b0 = from.b0; pair->b1 = from.b1; pair->b2 = from.b2;
        pair->a1 = from.a1; pair->a2 = from.a2;
    }

    // Samples the pair's combined gain at 128 frequencies evenly spaced in pitch, from 10 Hz to
    // half the rate. process divides 0.95 by the result to cap the echo feedback, so this must
    // follow both designs.
    bandPeak = 0.0;
    for (int i = 0; i < 128; ++i)
    {
        const double hz = 10.0 * std::pow (0.5 * sampleRate / 10.0, i / 127.0);
        bandPeak = std::max (bandPeak, gainAt (hpL, hz, sampleRate) * gainAt (lpL, hz, sampleRate));
    }
}

// Outputs are added to, not overwritten. They must not share memory with the reverb sends, because
// a stretch's echo is added to the outputs before the plate stage reads those sends.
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
    // Relies on delaySamples having been made finite just above. With both times equal and the
    // amount at 0, the feedback exponent is -1.8 / 2, a gain of about 0.126 per echo.
    if (! std::isfinite (decaySamples))
        decaySamples = delaySamples;

    // Compares with the amount last tuned for, not the last one seen, so a slow creep still adds
    // up to a retune while tiny moves cost nothing.
    if (std::abs (p - tunedAmount) > 0.002f)
        retune (p);

    // The resonant band can lift the loop above unity when a long decay asks for the
    // 0.7 ceiling at a high amount; the feedback then stops short of that.
    const double fb = std::min ({ 0.7, 0.95 / bandPeak,
                                  std::pow (10.0, -1.8 * delaySamples / std::max (1.0, decaySamples * (2.0 + 2.0 * p))) });
    const double db = delaySamples < 8.0 ? 8.0 : std::min (delaySamples, (double) delayL.samples.size() - 200.0);

    // The rate cancels out through scale, leaving about 0.218 seconds at any sample rate.
    const double loopTime = 10794.5 * (double) scale / sampleRate;
    const float plateA = 1.5f * p + 0.5f;
    const float plateB = 0.14f * p + 0.76f;
    // The gain rises from about 0.14 at amount 0 to about 0.66 at amount 1.
    const float g = (float) std::min (0.92, std::pow (10.0, -3.0 * loopTime / (2.0 * (double) plateA * (double) plateB)));

    const double third = std::pow (1.0 / 3.0, (double) p);
    // A one-pole low pass coefficient: 6000 Hz at a rate of 48000 gives 1 - exp(-0.785), about
    // 0.54. The amount lowers this cutoff to 2000 Hz, and that of the plate's input from 9000 to
    // 3000 Hz.
    const float kd = (float) (1.0 - std::exp (-twoPi * 6000.0 * third / sampleRate));
    const float ki = (float) (1.0 - std::exp (-twoPi * std::min (9000.0, 9000.0 * third) / sampleRate));
    const float kh = (float) (1.0 - std::exp (-twoPi * 200.0 / sampleRate));

    // Both depths are in milliseconds. Wow grows from 0.12 to 2.02, the latter about 97 samples at
    // 48000 Hz.
    const double wowDepth = 1.9 * p * p + 0.12;
    const double flutterDepth = 0.23 * p + 0.02;

    const float gd = 1.0f + 0.05f * p * p;
    const float gp = 0.45f * std::pow (10.0f, -0.45f * p) * (1.0f + 0.1f * p * p);

    if (count < 1)
        return;

    const double wowStep = twoPi * modulationHz[0] / sampleRate;
    const double flutterStep = twoPi * modulationHz[1] / sampleRate;
    const double tankStep = twoPi * modulationHz[2] / sampleRate;
    // Gives the drift a time constant of half a second.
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
    // Switching this off only removes the echo from the plate's input; the reverb sends still
    // enter and the tail rings on.
    const bool feedPlate = reverbOn;
    const int apLength[2] { tankAllpass[0].length, tankAllpass[1].length };
    const float apCoefficient[2] { tankAllpass[0].coefficient, tankAllpass[1].coefficient };

    // The lines the fourteen output taps read: the left output takes the first seven,
    // the right the rest.
    constexpr int a = 0, b = 1;
    // Pointers to the rings rather than copies, so each tap sees the write positions as they
    // advance.
    const Ring* const tapRing[14] { &first[b], &first[b], &tankAp[b], &second[b], &first[a], &tankAp[a], &second[a],
                                    &first[a], &first[a], &tankAp[a], &second[a], &first[b], &tankAp[b], &second[b] };

    // The six modulation sines of a stretch: each is the sine at the phase before the
    // stretch turned on by the steps taken.
    double wowDrift[sineChunk];
    double sines[6][sineChunk];

    for (int done = 0; done < count;)
    {
        const int m = std::min (sineChunk, count - done);

        // The second six angles are the first six plus a quarter turn, so one sine call gives both
        // sine and cosine of each starting phase.
        double startAngle[12];
        startAngle[0] = wowPhase;
        startAngle[1] = wowPhase + 0.7;
        startAngle[2] = flutterPhase;
        startAngle[3] = flutterPhase + 1.4;
        startAngle[4] = tankPhase;
        startAngle[5] = tankPhase + quarterTurn;
        for (int row = 0; row < 6; ++row)
            startAngle[6 + row] = startAngle[row] + 0.5 * juce::MathConstants<double>::pi;
        double startSine[12];
        FastMath::sin (startAngle, startSine, 12);

        // Uses sin(a + b) = sin a cos b + cos a sin b with the tables from prepare. Rows 0 and 1
        // are wow for left and right, 2 and 3 flutter, 4 and 5 the tank halves; row / 2 picks the
        // rate.
        for (int row = 0; row < 6; ++row)
        {
            const double s0 = startSine[row], c0 = startSine[6 + row];
            const double* const turnedCos = turnCos[row / 2];
            const double* const turnedSin = turnSin[row / 2];
            for (int i = 0; i < m; ++i)
                sines[row][i] = s0 * turnedCos[i] + c0 * turnedSin[i];
        }

        for (int i = 0; i < m; ++i)
        {
            wowPhase += wowStep;
            flutterPhase += flutterStep;
            // A new drift target is drawn once per wow cycle, about every 1.8 seconds. The upper
            // 32 bits of the 48-bit state are mapped to -1 up to just under 1.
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
        }

        // The stages run one after another over the stretch: each keeps its own
        // per-sample order, and they only feed forward, so the sound is the same.
        float echoL[sineChunk], echoR[sineChunk], plate[sineChunk];
        Ring::Points points[2];

        // Where the echo lines are read at each sample of the stretch.
        double readL[sineChunk], readR[sineChunk];
        for (int i = 0; i < m; ++i)
        {
            const double modL = ((sines[0][i] + wowDrift[i]) * wowDepth + sines[2][i] * flutterDepth) * msToSamples;
            const double modR = ((sines[1][i] + wowDrift[i]) * wowDepth + sines[3][i] * flutterDepth) * msToSamples;
            // The floor of 4 flattens the modulation on very short echoes: a base of 8 with a
            // swing of -6 reads at 4, not 2.
            readL[i] = std::max (4.0, (double) (float) modL + db);
            readR[i] = std::max (4.0, (double) (float) modR + db);
        }

        // A turn ends at the end of either line or where a read would need a sample not yet
        // written. At a distance of 4 it takes three samples, and it takes at least one, so the
        // loop finishes.
        for (int i = 0; i < m;)
        {
            int n = std::min ({ m - i, echoLineL.room(), echoLineR.room() });
            n = echoLineL.gather (readL + i, n, echoLineL.write, points[0]);
            // Gets the count already cut by the left channel, so n suits both. Surplus points
            // gathered on the left are ignored and gathered again next turn.
            n = echoLineR.gather (readR + i, n, echoLineR.write, points[1]);
            interpolate (points[0], n, echoL + i);
            interpolate (points[1], n, echoR + i);

            float* const toL = echoLineL.writeRun();
            float* const toR = echoLineR.writeRun();
            for (int j = 0; j < n; ++j)
            {
                const int k = i + j;
                const int at = done + k;
                const float yL = echoL[k];
                const float yR = echoR[k];
                // The band filter sits before the line, so even the first echo has passed it once
                // and each repeat passes it again.
                toL[j] = filter (qlpL, filter (qhpL, fbf * yL + delaySendL[at]));
                toR[j] = filter (qlpR, filter (qhpR, fbf * yR + delaySendR[at]));
                outL[at] += gd * yL;
                outR[at] += gd * yR;
            }
            echoLineL.advance (n);
            echoLineR.advance (n);
            i += n;
        }

        for (int i = 0; i < m;)
        {
            // One value counts as pushed because the loop writes before it reads. The actual delay
            // is therefore predelayLength - 1, or 383 samples at 48000 Hz.
            const auto from = preLine.read (predelayLength, 1);
            const int n = std::min ({ m - i, preLine.room(), from.room });
            float* const to = preLine.writeRun();
            for (int j = 0; j < n; ++j)
            {
                const int k = i + j;
                const int at = done + k;
                float v = (reverbSendL[at] + reverbSendR[at]) * 0.5f;
                if (feedPlate)
                    v += 0.35f * (echoL[k] + echoR[k]);

                low += (v - low) * ki;
                // Follows the content below about 200 Hz; subtracting it on the next line keeps
                // lows and any constant offset out of the plate.
                slow += (low - slow) * kh;
                to[j] = low - slow;
                plate[k] = from.at[j];
            }
            preLine.advance (n);
            i += n;
        }

        // The diffusers run in series, each rewriting plate in place. With coefficient 0.75 a
        // single 1 comes out as 0.75 at once and 0.4375 one length later.
        for (int d = 0; d < 4; ++d)
        {
            const int length = diffusers[d].length;
            const float c = diffusers[d].coefficient;
            auto& ring = diffuse[d];
            for (int i = 0; i < m;)
            {
                const auto from = ring.read (length, 0);
                const int n = std::min ({ m - i, ring.room(), from.room });
                float* const to = ring.writeRun();
                for (int j = 0; j < n; ++j)
                {
                    // The old value is read before the new one is written, which is why the read
                    // above counts no pushed value.
                    const float x = from.at[j];
                    const float w = plate[i + j] - c * x;
                    to[j] = w;
                    plate[i + j] = c * w + x;
                }
                ring.advance (n);
                i += n;
            }
        }

        // At 48000 Hz the first half's distance swings between about 634.8 and 665.8 samples; the
        // second half runs a quarter turn ahead.
        double modRead[2][sineChunk];
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < m; ++i)
                modRead[h][i] = (double) (modBase[h] + modDepth[h] * (float) sines[4 + h][i]);

        for (int i = 0; i < m;)
        {
            int n = m - i;
            float* modTo[2];
            float* firstTo[2];
            float* apTo[2];
            float* secondTo[2];
            const float* firstFrom[2];
            const float* apFrom[2];
            const float* secondFrom[2];
            for (int h = 0; h < 2; ++h)
            {
                // The plain delays are written before they are read and so count one pushed value;
                // the allpass is read first and counts none.
                const auto r1 = first[h].read (tankLength1[h], 1);
                const auto ra = tankAp[h].read (apLength[h], 0);
                const auto r2 = second[h].read (tankLength2[h], 1);
                n = std::min ({ n, modLine[h].room(), first[h].room(), tankAp[h].room(), second[h].room(),
                                r1.room, ra.room, r2.room });
                modTo[h] = modLine[h].writeRun();
                firstTo[h] = first[h].writeRun();
                apTo[h] = tankAp[h].writeRun();
                secondTo[h] = second[h].writeRun();
                firstFrom[h] = r1.at;
                apFrom[h] = ra.at;
                secondFrom[h] = r2.at;
            }

            // The output taps are read after the run; a run short enough that none of
            // them is written over before its turn reads what it would have read in step.
            const float* tapFrom[14];
            for (int t = 0; t < 14; ++t)
            {
                const auto& ring = *tapRing[t];
                const auto r = ring.read (taps[t], 1);
                // The oldest element a tap needs is overwritten size + 1 - tap steps into the run.
                // With a size of 4313 and a tap of 3510 that is 804 steps, so this limit matters
                // only at low rates, where the lines are short.
                n = std::min ({ n, r.room, ring.size + 1 - taps[t] });
                tapFrom[t] = r.at;
            }

            n = modLine[0].gather (modRead[0] + i, n, modLine[0].write, points[0]);
            n = modLine[1].gather (modRead[1] + i, n, modLine[1].write, points[1]);
            float modOut[2][sineChunk];
            interpolate (points[0], n, modOut[0]);
            interpolate (points[1], n, modOut[1]);

            for (int j = 0; j < n; ++j)
            {
                const int k = i + j;
                const float x = plate[k];
                // Each half takes the other's last output, which closes the figure eight. Both
                // inputs are formed before the inner loop, so the second half does not see the
                // value the first is about to produce.
                const float in[2] { x + g * tankLast[1], x + g * tankLast[0] };
                for (int h = 0; h < 2; ++h)
                {
                    const float d = modOut[h][j];
                    const float w = in[h] - modCoefficient[h] * d;
                    modTo[h][j] = w;
                    const float y = modCoefficient[h] * w + d;

                    firstTo[h][j] = y;
                    const float r = firstFrom[h][j];
                    // Low-passes the delayed signal, so high frequencies fade faster on each trip.
                    damping[h] += (r - damping[h]) * kd;

                    const float ad = apFrom[h][j];
                    // g is applied here as well as at the half's input, so a full trip through
                    // both halves is scaled by it four times.
                    const float aw = damping[h] * g - apCoefficient[h] * ad;
                    apTo[h][j] = aw;
                    secondTo[h][j] = apCoefficient[h] * aw + ad;
                    tankLast[h] = secondFrom[h][j];
                }
            }

            float left[sineChunk], right[sineChunk];
            for (int j = 0; j < n; ++j)
            {
                left[j] = tapFrom[0][j] + tapFrom[1][j] - tapFrom[2][j] + tapFrom[3][j]
                        - tapFrom[4][j] - tapFrom[5][j] - tapFrom[6][j];
                right[j] = tapFrom[7][j] + tapFrom[8][j] - tapFrom[9][j] + tapFrom[10][j]
                         - tapFrom[11][j] - tapFrom[12][j] - tapFrom[13][j];
            }
            for (int j = 0; j < n; ++j)
            {
                outL[done + i + j] += gp * left[j];
                outR[done + i + j] += gp * right[j];
            }

            for (int h = 0; h < 2; ++h)
            {
                modLine[h].advance (n);
                first[h].advance (n);
                tankAp[h].advance (n);
                second[h].advance (n);
            }
            i += n;
        }

        done += m;
    }

    // The samples are already in the lines; only positions and states remain to be handed back.
    // Any new exit from the loop above must still pass through here, or the next call would resume
    // at old positions.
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
