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

    curveIn.assign ((size_t) (4 * blockSize), 0.0f);
    curveOut.assign ((size_t) (4 * blockSize), 0.0f);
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
    idle = false;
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
    {
        const int m = std::min (blockSize, numSamples - offset);

        // Settled at 0 with the crossfade on the dry side, the full path gives the input
        // delayed by the latency, bit for bit; only the delay line needs to run. On waking,
        // the curve's states start clean, as after a reset, under the 10 ms crossfade.
        if (amount.getTargetValue() <= 0.0f && ! amount.isSmoothing() && wetMix <= 0.0f)
        {
            idle = true;
            delayOnly (buffer, offset, m);
            continue;
        }
        if (idle)
        {
            idle = false;
            halfBand.reset();
            for (int c = 0; c < 2; ++c)
                low[c] = dcIn[c] = dcOut[c] = 0.0f;
            levelGain = 1.0f;
        }
        processChunk (buffer, offset, m);
    }
}

void Drive::delayOnly (juce::AudioBuffer<float>& buffer, int offset, int m) noexcept
{
    const bool silentInput = buffer.hasBeenCleared();
    const int lag = latency();
    for (int c = 0; c < 2; ++c)
    {
        float* io = buffer.getWritePointer (c, offset);
        float* line = c == 0 ? dryDelayL.data() : dryDelayR.data();
        if (silentInput)
            std::fill (line + lag, line + lag + m, 0.0f);
        else
            std::memcpy (line + lag, io, sizeof (float) * (size_t) m);
        std::memcpy (io, line, sizeof (float) * (size_t) m);
        std::memmove (line, line + m, sizeof (float) * (size_t) lag);
    }
}

void Drive::processChunk (juce::AudioBuffer<float>& buffer, int offset, int m) noexcept
{
    const bool silentInput = buffer.hasBeenCleared();
    float* const io[2] { buffer.getWritePointer (0, offset), buffer.getWritePointer (1, offset) };
    float* const dry[2] { dryCopy.getWritePointer (0), dryCopy.getWritePointer (1) };

    double inputEnergy = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        if (silentInput)
            std::fill (dry[c], dry[c] + m, 0.0f);
        else
            std::copy (io[c], io[c] + m, dry[c]);
        for (int j = 0; j < m; ++j)
            inputEnergy += (double) dry[c][j] * (double) dry[c][j];
    }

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

    halfBand.up (dryCopy.getArrayOfReadPointers(), m);
    const int n2 = 2 * m;

    for (int c = 0; c < 2; ++c)
    {
        float* x = halfBand.upSampled (c);
        float* lowArg = curveIn.data();
        float* highArg = curveIn.data() + n2;
        float state = low[c];
        for (int i = 0; i < n2; ++i)
        {
            const float k = ramp[(size_t) std::min (i / 2, blockSize - 1)];
            state += (x[i] - state) * splitCoef;
            const float lo = state;
            const float hi = x[i] - lo;
            lowArg[i] = (1.0f + 2.0f * k) * lo + k / 8.0f;
            highArg[i] = (1.0f + 7.0f * k) * hi + k / 4.0f;
        }
        low[c] = state;

        FastMath::tanh (curveIn.data(), curveOut.data(), 2 * n2);
        const float* lowCurve = curveOut.data();
        const float* highCurve = curveOut.data() + n2;
        for (int i = 0; i < n2; ++i)
        {
            const int j = std::min (i / 2, blockSize - 1);
            const float k = ramp[(size_t) j];
            const float yl = (lowCurve[i] - biasOut[j]) / (1.0f + 2.0f * k);
            const float yh = (highCurve[i] - biasOut[m + j]) / (1.0f + 7.0f * k);
            x[i] = x[i] + std::min (k, 1.0f) * (yl + yh - x[i]);
        }
    }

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

    double outputEnergy = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        float in = dcIn[c], out = dcOut[c];
        for (int j = 0; j < m; ++j)
        {
            const float x = io[c][j];
            const float y = (x - in) + 0.9995f * out;
            in = x;
            out = y;
            io[c][j] = y;
            outputEnergy += (double) y * (double) y;
        }
        dcIn[c] = in;
        dcOut[c] = out;
    }

    // Level matching. A silent input holds the gain as a silent output does: while
    // the DC blocker's tail still rings, the ratio would drag it to its floor.
    const float g0 = levelGain;
    const bool measurable = outputEnergy > silentEnergy && inputEnergy > silentEnergy;
    const double targetGain = measurable ? std::clamp (std::sqrt (inputEnergy / outputEnergy), 0.5, 3.0) : (double) g0;
    const float g1 = (float) ((double) g0 + (targetGain - (double) g0) * (1.0 - std::exp (-(double) m / (0.25 * sampleRate))));
    levelGain = g1;

    const bool down = amount.getTargetValue() <= 0.0f && amount.getCurrentValue() <= 1e-4f;
    const float step = down ? -mixStep : mixStep;
    const float gainSlope = (g1 - g0) / (float) m;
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
