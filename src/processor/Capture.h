#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>
#include <optional>

// The recorder behind THRU and CAPTURE. While the song plays the audio thread
// keeps the last 45 seconds of the track; when the message thread asks for bars
// it fixes a window of whole bars ending on a bar line and copies it aside.
//
// Threads:
// - prepare: with audio stopped (never while feed runs), on any thread.
// - feed and grab: the audio thread; they never allocate, lock, log or touch files.
// - takeResult: the message thread. It shares a mutex with prepare only (never
//   with the audio thread), so a prepare on the host's thread cannot resize the
//   buffers while a result is being copied out.
// - Requests travel through the atomics below: the message thread writes
//   beforeJump, waitForBars, requestBack, requestSerial and requestBars last; the
//   audio thread takes requestBars by exchange, so a request is served at most
//   once, and its result carries the serial read just before, so the asker can
//   tell the answer to a request it has since withdrawn from the one it waits for.
class Capture
{
public:
    // A finished grab, owned by the message thread. On failure only error and the
    // fields from barsAsked on are filled.
    struct Result
    {
        juce::AudioBuffer<float> audio; // the window with fade samples of margin on each side
        double sampleRate = 0.0;
        double bpm = 0.0;
        int beats = 0;
        int fade = 0;
        int length = 0; // the window proper
        juce::String error;
        int barsAsked = 0;
        int delaySamples = 0;
        double songBeat = -1.0;
        double songBpm = 0.0;
        double beatsPerBar = 0.0;
        double barLine = -1.0;
        double secondsPlayed = 0.0;
        bool playing = false;
        int serial = 0; // requestSerial of the request this answers
    };

    Capture() = default;
    Capture (const Capture&) = delete;
    Capture& operator= (const Capture&) = delete;

    // Sizes and touches both buffers for the rate and resets the recording. A result
    // that waits is kept with its own rate and audio; a window being copied is dropped.
    void prepare (double newSampleRate);

    // Once per block, before the block is processed, with the untouched input.
    void feed (const juce::AudioBuffer<float>& input, int numSamples, int inputChannels,
               bool playing, double beat, double tempo, double beatsPerBar,
               double trackDelayMs, double processorSampleRate);

    // Audio thread only (feed calls it): fixes the window of whole bars.
    void grab (int bars, int barsBack);

    // The waiting result, or nothing. Clears resultReady; the caller clears its own grabPending.
    std::optional<Result> takeResult();

    // length samples of the result's window, taken offset samples later; outside the audio, zeros.
    static juce::AudioBuffer<float> cut (const Result& result, int offset);

    // Samples of window copied per sample of block; 0 copies the whole window in one block.
    static constexpr int defaultCopyPace = 128;
    void setCopyPace (int samplesPerBlockSample) noexcept { copyPace = samplesPerBlockSample; }

    std::atomic<int> requestBars { 0 };
    std::atomic<int> requestBack { 0 };
    std::atomic<int> delaySamples { 0 };
    std::atomic<bool> resultReady { false };
    std::atomic<bool> waitForBars { false };
    std::atomic<bool> beforeJump { false };
    std::atomic<int> readyBars { 0 };
    std::atomic<int> requestSerial { 0 };

    static constexpr const char* playTheSong = "Play the song, then capture";
    static constexpr const char* playAWholeBar = "Play a whole bar, then capture";
    static constexpr const char* nothingCameIn = "Nothing came in to capture";

private:
    void swapLiveAndSaved() noexcept;
    // What the message thread reads of a grab, fixed when the result is made.
    struct Made
    {
        int channels = 0;
        double sampleRate = 0.0;
        double bpm = 0.0;
        int beats = 0, fade = 0, length = 0;
        const char* error = nullptr;
        int barsAsked = 0, delaySamples = 0;
        double songBeat = -1.0, songBpm = 0.0, beatsPerBar = 0.0, barLine = -1.0, secondsPlayed = 0.0;
        bool playing = false;
        int serial = 0;
    };

    int takeRequest() noexcept;
    void noteCircumstances (int bars);
    void fail (const char* text);
    void serveRequest (bool playing);
    void copyOut (bool playing, int numSamples);
    void startCopy();
    void finishCopy();
    void publish();
    void writeRing (const juce::AudioBuffer<float>& input, int numSamples, int inChannels);
    void copyFromRing (juce::int64 from, juce::int64 to);
    void clearGrabbed (juce::int64 from, juce::int64 to);
    Result build() const;

    juce::AudioBuffer<float> history, grabbed;
    float* ring[2] {};
    float* grabbedData[2] {};
    int grabbedSize = 0;

    int capacity = 0;
    int channels = 2;
    juce::int64 written = 0, takeStart = 0, runStart = 0, grabRunStart = 0;
    double sampleRate = 48000.0, lastBeat = -1.0, bpm = 120.0, beatsPerBar = 4.0;
    bool wasPlaying = false;
    juce::int64 savedWritten = -1, savedTakeStart = 0, savedRunStart = 0;
    double savedBeat = -1.0, savedBpm = 120.0, savedBeatsPerBar = 4.0;

    int grabLength = 0, grabBeats = 0, grabFade = 0;
    juce::int64 grabEnd = -1;
    double grabBpm = 0.0;
    int grabBars = 0, grabDelay = 0;
    double grabSongBeat = -1.0, grabSongBpm = 0.0, grabBeatsPerBar = 0.0, grabBarLine = -1.0, grabSeconds = 0.0;
    bool grabPlaying = false;
    const char* grabError = nullptr;
    int grabSerial = 0;

    // The window copy, spread over blocks: absolute samples [copyNext, copyHi) still to copy.
    bool copying = false;
    int copyPace = defaultCopyPace, copyChannels = 1;
    juce::int64 copyFirst = 0, copyNext = 0, copyHi = 0;
    float copyPeak = 0.0f;

    Made made;
    std::mutex resultMutex;           // prepare and takeResult only
    std::optional<Result> parked;     // a waiting result kept across prepare
};
