/*
 * Decodes an audio file into floats and resamples it to the render's rate, reading no more of the
 * file than a limited render can use. Each failure returns false with a one-line error, and result
 * is assigned only once everything has succeeded.
 */
#include "host/InputTrack.h"

#include "host/SincResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <climits>
#include <cmath>

bool InputTrack::read (const juce::File& file, double sampleRate, juce::AudioBuffer<float>& result, juce::String& error,
                       juce::int64 maxLength)
{
    const auto path = file.getFullPathName();
    if (! file.existsAsFile())
    {
        error = "no input file: " + path;
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read audio from " + path;
        return false;
    }

    // The upper length bound keeps the casts to int below in range, and the negated comparison
    // refuses a NaN rate as well as zero or less.
    if (reader->numChannels == 0 || reader->lengthInSamples < 0 || reader->lengthInSamples > INT_MAX / 4
        || ! (reader->sampleRate > 0.0))
    {
        error = "unusable audio in " + path;
        return false;
    }

    // A render shorter than the track needs only its start, and what the resampler's
    // kernel reaches past it.
    auto length = reader->lengthInSamples;
    const int keep = maxLength < 0 ? -1 : (int) juce::jmin (maxLength, (juce::int64) INT_MAX);
    if (keep >= 0)
    {
        // Keeping 48000 samples at 48 kHz from a 44.1 kHz file takes ceil (48000 * 44100 / 48000)
        // = 44100 source samples plus the reach.
        const auto needed = (juce::int64) std::ceil ((double) keep * reader->sampleRate / sampleRate)
                            + SincResampler::reachInSource (reader->sampleRate, sampleRate);
        length = juce::jmin (length, needed);
    }

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) length);
    if (! reader->read (&audio, 0, (int) length, 0, true, true))
    {
        error = "cannot read audio from " + path;
        return false;
    }

    result = SincResampler::resample (audio, reader->sampleRate, sampleRate, keep);
    return true;
}
