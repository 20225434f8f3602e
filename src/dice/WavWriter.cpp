#include "dice/WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    constexpr int bitsPerSample = 24;
    constexpr int bytesPerSample = 3;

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

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int channels = buffer.getNumChannels();
    const int length = buffer.getNumSamples();
    if (channels <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return false;

    // The stream would append to an existing file: never touch one.
    if (file.exists())
        return false;

    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return false;

    bool ok = false;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now

            constexpr int chunk = 4096;
            std::vector<std::int32_t> scratch ((size_t) channels * chunk);
            std::vector<const int*> pointers ((size_t) channels + 1, nullptr);
            for (int ch = 0; ch < channels; ++ch)
                pointers[(size_t) ch] = scratch.data() + (size_t) ch * chunk;

            ok = true;
            for (int start = 0; ok && start < length; start += chunk)
            {
                const int n = std::min (chunk, length - start);
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float* src = buffer.getReadPointer (ch, start);
                    std::int32_t* dst = scratch.data() + (size_t) ch * chunk;
                    for (int i = 0; i < n; ++i)
                        dst[i] = toSample (src[i]);
                }
                ok = writer->write (pointers.data(), n);
            }
        }
        // The writer completes the header as it goes; the stream closes with it.
    }
    stream.reset();

    const juce::int64 dataBytes = (juce::int64) length * channels * bytesPerSample;
    ok = ok && holdsEverySample (file, channels, sampleRate, dataBytes);

    if (! ok)
        file.deleteFile(); // made by this call: a partial file is no use to anyone
    return ok;
}
