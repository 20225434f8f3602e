/*
 * Builds test signals in memory, measures how far two stretches of audio differ, and moves buffers
 * to and from WAV files. The generators give the same samples for the same arguments, so a test
 * can make a signal again instead of keeping it. The file functions report failure by their
 * result, which is false, null or an empty buffer, so callers have to check it.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// Synthesised signals for the host tests.
namespace TestSignals
{
    // A sine per channel, each channel a little higher so a swap of channels shows.
    inline juce::AudioBuffer<float> sine (int channels, int length, double rate, double hz = 440.0, float level = 0.5f)
    {
        juce::AudioBuffer<float> b (channels, length);
        // Channel ch plays hz * (1 + 0.25 * ch): at 440 Hz the second channel has 550 Hz and the
        // third 660 Hz.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (1.0 + 0.25 * ch) * i / rate));
        return b;
    }

    // Deterministic white noise in -1..1: every sample differs from its neighbours, so an
    // offset of one sample shows.
    inline juce::AudioBuffer<float> noise (int channels, int length, juce::int64 seed = 1)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, length);
        // One generator fills the channels in turn, so the second goes on where the first ended. A
        // different length therefore changes every channel after the first.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        return b;
    }

    // Both stretches must lie inside their buffers. A result of 0 means equal samples, and so does
    // a length of 0.
    inline float maxDifference (const juce::AudioBuffer<float>& a, int aChannel, int aStart,
                                const juce::AudioBuffer<float>& b, int bChannel, int bStart, int length)
    {
        float worst = 0.0f;
        for (int i = 0; i < length; ++i)
            worst = std::max (worst, std::abs (a.getSample (aChannel, aStart + i) - b.getSample (bChannel, bStart + i)));
        return worst;
    }

    inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24)
    {
        // An output stream on an existing file would append to it, so the old file has to go
        // first.
        file.deleteFile();
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(),
                                                                              bits, {}, 0));
        if (writer == nullptr)
            return false;
        // The writer owns the stream from here on. Releasing it earlier would leak it when no
        // writer could be made, and not releasing it would delete it twice.
        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the stream, and the true flag has the format delete it if it
        // cannot be opened as a WAV.
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }

    // The whole file; empty when it cannot be read as a WAV.
    inline juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::AudioBuffer<float> audio;
        if (auto reader = openWav (file))
        {
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        }
        return audio;
    }
}
