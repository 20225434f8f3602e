/*
 * Keeps a song position that moves with the rendered audio and answers the processor's queries for
 * it. The position is an anchor, a sample and ppq pair, plus the samples since then at the current
 * tempo, so a change of tempo or rate reads the ppq first and anchors again. Rendered time counts
 * every block and makes jumps due, while the timeline sample stands still when stopped and moves
 * with jumps and loops. For each block the order is beginBlock, the processor's queries, then
 * advance.
 */
#include "host/ScriptedPlayHead.h"

#include <algorithm>
#include <cmath>

ScriptedPlayHead::ScriptedPlayHead() = default;

//==============================================================================
void ScriptedPlayHead::setSampleRate (double newRate)
{
    jassert (newRate > 0.0);
    // Read under the old rate, since the new one would give the samples since the anchor another
    // length. At 120 bpm and ppq 4, going from 48000 to 96000 moves the timeline sample from 96000
    // to 192000.
    const double ppq = getPpq();
    sampleRate = newRate;
    anchorAt (ppq);
}

void ScriptedPlayHead::setTempo (double bpm)
{
    jassert (bpm > 0.0);
    const double ppq = getPpq();
    tempo = bpm;
    // Unlike anchorAt, this leaves the timeline sample alone, so the reported time runs on without
    // a step.
    anchorPpq = ppq;
    anchorSample = timelineSample;
}

void ScriptedPlayHead::setTimeSignature (int numerator, int denominator)
{
    jassert (numerator > 0 && denominator > 0);
    signature.numerator = numerator;
    signature.denominator = denominator;
}

void ScriptedPlayHead::setLoop (double startPpq, double endPpq)
{
    // An empty or reversed range turns looping off, which also keeps the divisor of the fmod in
    // advance above zero.
    looping = endPpq > startPpq;
    loop.ppqStart = startPpq;
    loop.ppqEnd = endPpq;
}

void ScriptedPlayHead::addJump (juce::int64 atSample, double toPpq)
{
    // Kept sorted among the jumps still to come; equal times keep their order.
    const auto first = jumps.begin() + (std::ptrdiff_t) nextJump;
    // The search starts at nextJump, so the index stays valid; a jump added for a time already
    // past applies at the next block.
    const auto at = std::upper_bound (first, jumps.end(), atSample,
                                      [] (juce::int64 s, const Jump& j) { return s < j.atSample; });
    jumps.insert (at, Jump { atSample, toPpq });
}

void ScriptedPlayHead::locate (double ppq)
{
    anchorAt (ppq);
}

//==============================================================================
double ScriptedPlayHead::getPpq() const
{
    return anchorPpq + (double) (timelineSample - anchorSample) / samplesPerPpq();
}

double ScriptedPlayHead::ppqPerBar() const
{
    return signature.numerator * 4.0 / signature.denominator;
}

void ScriptedPlayHead::anchorAt (double ppq)
{
    // The sample is rounded but the ppq is kept exact, so repeated wraps do not add up rounding
    // errors.
    timelineSample = (juce::int64) std::llround (ppq * samplesPerPpq());
    anchorSample = timelineSample;
    anchorPpq = ppq;
}

//==============================================================================
void ScriptedPlayHead::beginBlock()
{
    while (nextJump < jumps.size() && jumps[nextJump].atSample <= rendered)
        anchorAt (jumps[nextJump++].toPpq);
}

void ScriptedPlayHead::advance (int numSamples)
{
    // Counted even while stopped, so that scheduled jumps still fall due.
    rendered += numSamples;
    if (! playing)
        return;

    const double before = getPpq();
    timelineSample += numSamples;

    // Only a block that starts inside the loop wraps; playing on past the end of a loop
    // that was never entered goes on as a host does.
    if (! looping || before >= loop.ppqEnd)
        return;

    const double after = getPpq();
    if (after < loop.ppqEnd)
        return;

    const double length = loop.ppqEnd - loop.ppqStart;
    // The fmod covers blocks longer than the loop: with a loop from 0 to 4, reaching 9 lands on 1.
    anchorAt (loop.ppqStart + std::fmod (after - loop.ppqEnd, length));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
{
    if (noPosition)
        return {};

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (timelineSample);
    info.setTimeInSeconds ((double) timelineSample / sampleRate);

    if (! secondsOnly)
    {
        const double ppq = getPpq();
        const double barLength = ppqPerBar();
        // A hair of tolerance so a position a rounding error short of a bar line counts
        // as on it.
        const auto bars = (juce::int64) std::floor (ppq / barLength + 1.0e-9);

        info.setBpm (tempo);
        info.setTimeSignature (signature);
        info.setPpqPosition (ppqTicks > 0.0 ? std::round (ppq * ppqTicks) / ppqTicks : ppq);
        info.setPpqPositionOfLastBarStart ((double) bars * barLength);
        info.setBarCount (bars);
        info.setIsLooping (looping);
        if (looping)
            info.setLoopPoints (loop);
    }

    // Removed last, so a missing field wins over whatever was set above.
    const auto missing = [this] (Field f) { return missingFields[(size_t) f]; };
    if (missing (Field::timeInSamples)) info.setTimeInSamples (juce::nullopt);
    if (missing (Field::timeInSeconds)) info.setTimeInSeconds (juce::nullopt);
    if (missing (Field::bpm))           info.setBpm (juce::nullopt);
    if (missing (Field::timeSignature)) info.setTimeSignature (juce::nullopt);
    if (missing (Field::ppqPosition))   info.setPpqPosition (juce::nullopt);
    if (missing (Field::barStart))      info.setPpqPositionOfLastBarStart (juce::nullopt);
    if (missing (Field::barCount))      info.setBarCount (juce::nullopt);
    if (missing (Field::loopPoints))    info.setLoopPoints (juce::nullopt);

    return info;
}
