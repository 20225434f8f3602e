#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{
    class AudioFormatWriter;
}

// Writes a 24-bit PCM WAV file block by block, so a long file never has to be held in
// memory: the header is completed with the final sizes when it is finished. The file
// must not exist yet. Only a finished file that holds its header and every sample
// counts as written; a writer that fails, or is destroyed unfinished, removes the file
// it made. Message thread.
class WavWriter
{
public:
    WavWriter (const juce::File& file, int channels, double sampleRate);
    ~WavWriter();

    // False when the file could not be made, or once a write has failed.
    bool ok() const noexcept { return good; }

    // Appends samples [startSample, startSample + numSamples) of the buffer's first
    // channels (as many as the file has; a missing one is written silent).
    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Completes the header, closes the file and checks it: true when it holds every
    // sample written. A file that does not is removed.
    bool finish();

    // Largest number of sample frames a plain WAV file of this many channels can hold.
    static juce::int64 maxFrames (int channels) noexcept;

private:
    juce::File file;
    const int channels;
    const double sampleRate;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<std::int32_t> scratch;
    std::vector<const int*> pointers;
    juce::int64 framesWritten = 0;
    bool made = false;  // this writer created the file
    bool good = false;
    bool finished = false;

    void discard();

    JUCE_DECLARE_NON_COPYABLE (WavWriter)
};

// Writes the whole buffer as a 24-bit PCM WAV file at the given rate. The file must
// not exist yet. True only when the finished file holds its header and every
// sample; otherwise false, and a file this call made is removed. Message thread.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
