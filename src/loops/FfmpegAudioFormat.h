#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#if JUCE_LINUX

// The system's compressed formats on Linux (MP3, M4A, AAC, CAF), decoded with FFmpeg.
// It stands where CoreAudio's reader stands on macOS: registered last, read-only.
//
// A reader decodes its stream into memory when it is made, so its length is exact
// rather than a container's estimate. It decodes at most secondsToDecode seconds
// (a longer file reports that length) and keeps at most the first two channels.
// Only the MP3, MP4/M4A, ADTS AAC and CAF demuxers are let near the data.
class FfmpegAudioFormat : public juce::AudioFormat
{
public:
    explicit FfmpegAudioFormat (double seconds);
    ~FfmpegAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    // Decoding only.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;

    static constexpr int maxChannels = 2;
    static constexpr int lowestRate = 8000;
    static constexpr int highestRate = 768000;

private:
    double secondsToDecode;
};

#endif
