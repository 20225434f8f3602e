#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The transport of the offline host. It reports the position at the first sample of
// each block and moves on by the block's length while playing. Bar 1 is at sample 0
// and ppq 0; the time signature holds from there on.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    // The optional fields a host may leave out.
    enum class Field { timeInSamples, timeInSeconds, bpm, timeSignature, ppqPosition,
                       barStart, barCount, loopPoints };

    ScriptedPlayHead();

    //==============================================================================
    void setSampleRate (double newRate);
    // A tempo change keeps the current position and moves on at the new tempo.
    void setTempo (double bpm);
    void setTimeSignature (int numerator, int denominator);
    void setPlaying (bool shouldPlay) { playing = shouldPlay; }

    // While playing, reaching endPpq goes back to startPpq (keeping the overshoot).
    void setLoop (double startPpq, double endPpq);
    void clearLoop() { looping = false; }

    // Before the first block starting at or after atSample (of rendered time), the
    // position goes to toPpq. Jumps at the same sample apply in the order added.
    void addJump (juce::int64 atSample, double toPpq);
    // Moves the position now.
    void locate (double ppq);

    // A host that gives only the time in samples and seconds (and whether it plays).
    void setSecondsOnly (bool only) { secondsOnly = only; }
    void setMissing (Field field, bool missing = true) { missingFields[(size_t) field] = missing; }
    // A host whose playhead answers with no position at all.
    void setNoPosition (bool none) { noPosition = none; }
    // A host that reports its song position rounded to ticks of a quarter note (a VST3
    // host may give 1920 ticks a quarter); 0 reports it exactly.
    void setPpqTicks (double ticksPerQuarter) { ppqTicks = ticksPerQuarter; }

    //==============================================================================
    double getSampleRate() const { return sampleRate; }
    double getTempo() const { return tempo; }
    TimeSignature getTimeSignature() const { return signature; }
    double getPpq() const;
    juce::int64 getTimelineSample() const { return timelineSample; }
    juce::int64 getRenderedSamples() const { return rendered; }
    double ppqPerBar() const;
    double samplesPerPpq() const { return sampleRate * 60.0 / tempo; }

    //==============================================================================
    // The host's side: before a block (applies the jumps due), and after it.
    void beginBlock();
    void advance (int numSamples);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    struct Jump
    {
        juce::int64 atSample;
        double toPpq;
    };

    void anchorAt (double ppq);

    double sampleRate = 48000.0;
    double tempo = 120.0;
    TimeSignature signature;
    bool playing = true;
    bool looping = false;
    LoopPoints loop;
    bool secondsOnly = false;
    bool noPosition = false;
    double ppqTicks = 0.0;
    std::array<bool, 8> missingFields {};

    std::vector<Jump> jumps;
    size_t nextJump = 0;

    // The ppq is derived from the timeline sample and the tempo since the last anchor.
    juce::int64 timelineSample = 0;
    juce::int64 anchorSample = 0;
    double anchorPpq = 0.0;
    juce::int64 rendered = 0;
};
