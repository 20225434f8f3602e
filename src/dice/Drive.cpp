#include "dice/Drive.h"

#include "dice/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // The same floor the output energy has: below it a chunk counts as silence.
    constexpr double silentEnergy = 1e-9;

    // Up-sampled samples and band-split states within this bound are far from float's
    // overflow, so the split's sums stay finite.
    constexpr float tameLimit = 1.0e30f;

    double usableRate (double rate)
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return 48000.0;
        return std::clamp (rate, 1000.0, 768000.0);
    }
}

Drive::~Drive() = default;

void Drive::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = usableRate (newSampleRate);
    blockSize = std::max (64, newBlockSize);
    dryCopy.setSize (2, blockSize, false, false, false);
    ramp.assign ((size_t) blockSize, 0.0f);
    amount.reset (sampleRate, 0.05);
    splitCoef = (float) (1.0 - std::exp (-twoPi * 140.0 / (2.0 * sampleRate)));

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler->initProcessing ((size_t) blockSize);
    halfBand.prepare (blockSize);

    const size_t line = (size_t) (latency() + 4 + blockSize);
    dryDelayL.assign (line, 0.0f);
    dryDelayR.assign (line, 0.0f);

    curveIn.assign ((size_t) (8 * blockSize), 0.0f);
    curveOut.assign ((size_t) (8 * blockSize), 0.0f);
    bias.assign ((size_t) (4 * blockSize), 0.0f);

    prepared = true;
    mixStep = (float) (1.0 / (0.01 * sampleRate));
    reset();
}

void Drive::reset() noexcept
{
    amount.setCurrentAndTargetValue (0.0f);
    if (oversampler != nullptr)
        oversampler->reset();
    halfBand.reset();
    std::fill (dryDelayL.begin(), dryDelayL.end(), 0.0f);
    std::fill (dryDelayR.begin(), dryDelayR.end(), 0.0f);
    active = false;
    wetMix = 0.0f;
    levelGain = 1.0f;
    for (int c = 0; c < 2; ++c)
        low[c] = dcIn[c] = dcOut[c] = 0.0f;
}

int Drive::latency() const noexcept
{
    return oversampler != nullptr ? (int) std::lround (oversampler->getLatencyInSamples()) : 0;
}

void Drive::process (juce::AudioBuffer<float>& buffer, int numSamples, float newAmount) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    const juce::ScopedNoDenormals noDenormals;

    const float target = std::isfinite (newAmount) ? std::clamp (newAmount, 0.0f, 1.1f) : 0.0f;
    amount.setTargetValue (target);

    if (! active)
    {
        active = true;
        for (int c = 0; c < 2; ++c)
            low[c] = dcIn[c] = dcOut[c] = 0.0f;
        levelGain = 1.0f;
        wetMix = 0.0f;
    }

    for (int offset = 0; offset < numSamples; offset += blockSize)
        processChunk (buffer, offset, std::min (blockSize, numSamples - offset));
}

bool Drive::curveAtRest (int n2) const noexcept
{
    // Every wet share min (k, 1) is 0 once the amount has settled there.
    if (fullCurveForTests || amount.getTargetValue() > 0.0f || amount.isSmoothing())
        return false;

    // The curve then hands each sample back as it came (x + 0 × a finite number is x),
    // as long as nothing in the band split can overflow into a NaN; a sound that loud
    // takes the full path.
    int wild = std::abs (low[0]) <= tameLimit && std::abs (low[1]) <= tameLimit ? 0 : 1;
    for (int c = 0; c < 2; ++c)
    {
        const float* x = halfBand.upSampled (c);
        for (int i = 0; i < n2; ++i)
            wild |= std::abs (x[i]) <= tameLimit ? 0 : 1;
    }
    return wild == 0;
}

// The two channels' splits side by side: each is a chain of dependent steps, and two
// chains run in the time of one.
void Drive::splitOnly (int n2) noexcept
{
    const float* x0 = halfBand.upSampled (0);
    const float* x1 = halfBand.upSampled (1);
    float s0 = low[0], s1 = low[1];
    for (int i = 0; i < n2; ++i)
    {
        s0 += (x0[i] - s0) * splitCoef;
        s1 += (x1[i] - s1) * splitCoef;
    }
    low[0] = s0;
    low[1] = s1;
}

void Drive::shapeCurves (int m) noexcept
{
    for (int j = 0; j < m; ++j)
        ramp[(size_t) j] = amount.getNextValue();

    // The curves' bias terms depend only on the amount: once per input sample.
    float* const biasIn = bias.data();
    float* const biasOut = bias.data() + 2 * blockSize;
    for (int j = 0; j < m; ++j)
    {
        biasIn[j] = ramp[(size_t) j] / 8.0f;
        biasIn[m + j] = ramp[(size_t) j] / 4.0f;
    }
    FastMath::tanh (biasIn, biasOut, 2 * m);

    // Arguments of both channels' curves, low band then high band per channel.
    const int n2 = 2 * m;
    float* const x[2] { halfBand.upSampled (0), halfBand.upSampled (1) };
    float* const lowArg[2] { curveIn.data(), curveIn.data() + 2 * n2 };
    float* const highArg[2] { curveIn.data() + n2, curveIn.data() + 3 * n2 };
    float state[2] { low[0], low[1] };
    for (int i = 0; i < n2; ++i)
    {
        const float k = ramp[(size_t) (i / 2)];
        for (int c = 0; c < 2; ++c)
        {
            state[c] += (x[c][i] - state[c]) * splitCoef;
            const float lo = state[c];
            const float hi = x[c][i] - lo;
            lowArg[c][i] = (1.0f + 2.0f * k) * lo + k / 8.0f;
            highArg[c][i] = (1.0f + 7.0f * k) * hi + k / 4.0f;
        }
    }
    low[0] = state[0];
    low[1] = state[1];

    FastMath::tanh (curveIn.data(), curveOut.data(), 4 * n2);
    for (int c = 0; c < 2; ++c)
    {
        const float* lowCurve = curveOut.data() + 2 * c * n2;
        const float* highCurve = lowCurve + n2;
        for (int i = 0; i < n2; ++i)
        {
            const int j = i / 2;
            const float k = ramp[(size_t) j];
            const float yl = (lowCurve[i] - biasOut[j]) / (1.0f + 2.0f * k);
            const float yh = (highCurve[i] - biasOut[m + j]) / (1.0f + 7.0f * k);
            x[c][i] = x[c][i] + std::min (k, 1.0f) * (yl + yh - x[c][i]);
        }
    }
}

void Drive::processChunk (juce::AudioBuffer<float>& buffer, int offset, int m) noexcept
{
    const bool silentInput = buffer.hasBeenCleared();
    float* const io[2] { buffer.getWritePointer (0, offset), buffer.getWritePointer (1, offset) };
    float* const dry[2] { dryCopy.getWritePointer (0), dryCopy.getWritePointer (1) };

    for (int c = 0; c < 2; ++c)
    {
        if (silentInput)
            std::fill (dry[c], dry[c] + m, 0.0f);
        else
            std::copy (io[c], io[c] + m, dry[c]);
    }

    // Each channel's energy sums on its own, so the two sums run side by side.
    double inputEnergy[2] {};
    for (int j = 0; j < m; ++j)
        for (int c = 0; c < 2; ++c)
            inputEnergy[c] += (double) dry[c][j] * (double) dry[c][j];

    halfBand.up (dryCopy.getArrayOfReadPointers(), m);
    if (curveAtRest (2 * m))
        splitOnly (2 * m);
    else
        shapeCurves (m);

    halfBand.down (io, m);

    // The dry sound through a line as long as the oversampler's latency.
    const int lag = latency();
    for (int c = 0; c < 2; ++c)
    {
        float* line = c == 0 ? dryDelayL.data() : dryDelayR.data();
        std::memcpy (line + lag, dry[c], sizeof (float) * (size_t) m);
        std::memcpy (dry[c], line, sizeof (float) * (size_t) m);
        std::memmove (line, line + m, sizeof (float) * (size_t) lag);
    }

    // The DC blocker, both channels side by side as the split.
    double outputEnergy[2] {};
    float in[2] { dcIn[0], dcIn[1] }, out[2] { dcOut[0], dcOut[1] };
    for (int j = 0; j < m; ++j)
        for (int c = 0; c < 2; ++c)
        {
            const float x = io[c][j];
            const float y = (x - in[c]) + 0.9995f * out[c];
            in[c] = x;
            out[c] = y;
            io[c][j] = y;
            outputEnergy[c] += (double) y * (double) y;
        }
    for (int c = 0; c < 2; ++c)
    {
        dcIn[c] = in[c];
        dcOut[c] = out[c];
    }

    // Level matching. A silent input holds the gain as a silent output does: while
    // the DC blocker's tail still rings, the ratio would drag it to its floor.
    const double inputSum = inputEnergy[0] + inputEnergy[1];
    const double outputSum = outputEnergy[0] + outputEnergy[1];
    const float g0 = levelGain;
    const bool measurable = outputSum > silentEnergy && inputSum > silentEnergy;
    const double targetGain = measurable ? std::clamp (std::sqrt (inputSum / outputSum), 0.5, 3.0) : (double) g0;
    const float g1 = (float) ((double) g0 + (targetGain - (double) g0) * (1.0 - std::exp (-(double) m / (0.25 * sampleRate))));
    levelGain = g1;

    const bool down = amount.getTargetValue() <= 0.0f && amount.getCurrentValue() <= 1e-4f;
    const float step = down ? -mixStep : mixStep;
    const float gainSlope = (g1 - g0) / (float) m;

    // Settled at either end, the crossfade stays where it is for the whole chunk.
    if (down ? wetMix <= 0.0f : wetMix >= 1.0f)
    {
        const float wet = wetMix;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < m; ++j)
            {
                const float g = g0 + (float) j * gainSlope;
                const float d = dry[c][j];
                io[c][j] = d + wet * (io[c][j] * g - d);
            }
        return;
    }

    for (int j = 0; j < m; ++j)
    {
        wetMix = std::clamp (wetMix + step, 0.0f, 1.0f);
        const float g = g0 + (float) j * gainSlope;
        for (int c = 0; c < 2; ++c)
        {
            const float d = dry[c][j];
            io[c][j] = d + wetMix * (io[c][j] * g - d);
        }
    }
}
