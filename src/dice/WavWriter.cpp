#include "dice/WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    constexpr int bitsPerSample = 24;
    constexpr int bytesPerSample = 3;
    // Frames converted to integers at a time.
    constexpr int conversionFrames = 4096;
    // More than the writer's header (format, padding, data chunk head) ever takes.
    constexpr int headerRoom = 256;

    // Full scale is +-1.0: at or beyond it the 24-bit extreme of that sign, otherwise
    // scaled and rounded; left-justified in 32 bits, as the writer takes integers.
    std::int32_t toSample (float x) noexcept
    {
        if (std::isnan (x))
            return 0;
        if (x >= 1.0f)
            return 0x7fffff * 256;
        if (x <= -1.0f)
            return -0x800000 * 256;
        const long v = std::lround ((double) x * 8388608.0);
        return (std::int32_t) std::clamp (v, -0x800000L, 0x7fffffL) * 256;
    }

    std::uint32_t readLittle32 (const juce::uint8* p) noexcept
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    std::uint16_t readLittle16 (const juce::uint8* p) noexcept
    {
        return (std::uint16_t) (p[0] | (p[1] << 8));
    }

    // Reads the finished file's header back: the format it states and a data chunk
    // of exactly the expected size, all of it present in the file.
    bool holdsEverySample (const juce::File& file, int channels, double sampleRate, juce::int64 dataBytes)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;

        const juce::int64 fileSize = in.getTotalLength();
        juce::uint8 head[12];
        if (in.read (head, 12) != 12 || std::memcmp (head, "RIFF", 4) != 0 || std::memcmp (head + 8, "WAVE", 4) != 0)
            return false;

        bool formatOk = false;
        juce::int64 position = 12;
        while (position + 8 <= fileSize)
        {
            juce::uint8 chunk[8];
            if (! in.setPosition (position) || in.read (chunk, 8) != 8)
                return false;
            const juce::int64 size = readLittle32 (chunk + 4);
            const juce::int64 body = position + 8;

            if (std::memcmp (chunk, "fmt ", 4) == 0)
            {
                juce::uint8 fmt[16];
                if (size < 16 || in.read (fmt, 16) != 16)
                    return false;
                const auto tag = readLittle16 (fmt);
                formatOk = (tag == 1 || tag == 0xfffe)
                        && readLittle16 (fmt + 2) == channels
                        && readLittle32 (fmt + 4) == (std::uint32_t) std::lround (sampleRate)
                        && readLittle16 (fmt + 14) == bitsPerSample;
            }
            else if (std::memcmp (chunk, "data", 4) == 0)
            {
                return formatOk && size == dataBytes && body + size <= fileSize;
            }
            position = body + size + (size & 1);
        }
        return false;
    }
}

WavWriter::WavWriter (const juce::File& target, int channelCount, double rate)
    : file (target), channels (channelCount), sampleRate (rate)
{
    if (channels <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return;

    // The stream would append to an existing file: never touch one.
    if (file.exists())
        return;

    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return;
    made = true;

    juce::WavAudioFormat format;
    writer.reset (format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        discard();
        return;
    }
    stream.release(); // the writer owns it now

    scratch.assign ((size_t) channels * conversionFrames, 0);
    pointers.assign ((size_t) channels + 1, nullptr);
    for (int ch = 0; ch < channels; ++ch)
        pointers[(size_t) ch] = scratch.data() + (size_t) ch * conversionFrames;
    good = true;
}

WavWriter::~WavWriter()
{
    if (! finished)
        discard();
}

juce::int64 WavWriter::maxFrames (int channelCount) noexcept
{
    // The sizes in a plain WAV header are 32 bits; beyond them the format changes.
    return channelCount > 0 ? (juce::int64) (0xffffffffLL - headerRoom) / ((juce::int64) channelCount * bytesPerSample) : 0;
}

bool WavWriter::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! good || finished)
        return false;
    if (numSamples <= 0)
        return true;
    if (startSample < 0 || startSample + numSamples > buffer.getNumSamples()
        || framesWritten + numSamples > maxFrames (channels))
    {
        good = false;
        return false;
    }

    for (int done = 0; good && done < numSamples;)
    {
        const int n = std::min (conversionFrames, numSamples - done);
        for (int ch = 0; ch < channels; ++ch)
        {
            std::int32_t* dst = scratch.data() + (size_t) ch * conversionFrames;
            if (ch < buffer.getNumChannels())
            {
                const float* src = buffer.getReadPointer (ch, startSample + done);
                for (int i = 0; i < n; ++i)
                    dst[i] = toSample (src[i]);
            }
            else
            {
                std::fill (dst, dst + n, 0);
            }
        }
        good = writer->write (pointers.data(), n);
        done += n;
        framesWritten += n;
    }
    return good;
}

bool WavWriter::finish()
{
    if (finished)
        return false;
    finished = true;
    if (! good)
    {
        discard();
        return false;
    }

    // The writer completes the header as it goes; the stream flushes and closes with it,
    // and reports nothing itself, so the file is read back.
    writer.reset();
    const juce::int64 dataBytes = framesWritten * channels * bytesPerSample;
    good = holdsEverySample (file, channels, sampleRate, dataBytes);
    if (! good)
        discard();
    return good;
}

// A partial file is no use to anyone; only one this writer made is ever removed.
void WavWriter::discard()
{
    writer.reset();
    good = false;
    if (made)
        file.deleteFile();
    made = false;
}

//==============================================================================
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    WavWriter out (file, buffer.getNumChannels(), sampleRate);
    return out.write (buffer, 0, buffer.getNumSamples()) && out.finish();
}
