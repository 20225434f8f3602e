#pragma once

#include "TestHome.h"
#include "loops/StarterLoops.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// Small audio fixtures with known content, written into folders under the test home.
namespace LoopFixtures
{
    inline juce::StringArray fileNames (const juce::Array<juce::File>& files)
    {
        juce::StringArray result;
        for (const auto& f : files)
            result.add (f.getFileName());
        return result;
    }

    // The same channels and samples, to the bit.
    inline bool identicalAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    // A fresh folder for one test, deleted with it.
    class TempFolder
    {
    public:
        TempFolder()
            : folder (TestHome::folder().getChildFile ("loops").getNonexistentChildFile ("case", "", false))
        {
            folder.createDirectory();
        }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }
        const juce::File& get() const { return folder; }

        // Creates an empty file (and its folders) and returns it.
        juce::File touch (const juce::String& relative) const
        {
            auto f = folder.getChildFile (relative);
            f.getParentDirectory().createDirectory();
            f.create();
            return f;
        }

    private:
        juce::File folder;
    };

    // Points the starter loops at a folder of the test's own for its lifetime.
    class StarterFolder
    {
    public:
        StarterFolder() { StarterLoops::folderForTests = dir.get(); }
        ~StarterFolder() { StarterLoops::folderForTests = juce::File(); }
        TempFolder dir;
    };

    class Noise
    {
    public:
        explicit Noise (std::uint32_t seed) : x (seed != 0 ? seed : 1u) {}
        float next() // uniform in [-1, 1)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return (float) (x & 0xFFFFFFu) / 8388608.0f - 1.0f;
        }

    private:
        std::uint32_t x;
    };

    // A noise burst whose every sample has magnitude in [level/2, level], so its first
    // sample is where the onset rule lands. Into every channel, or only the one given.
    inline void addBurst (juce::AudioBuffer<float>& audio, int start, int length, float level, std::uint32_t seed,
                          int onlyChannel = -1)
    {
        Noise noise (seed);
        const int end = std::min (audio.getNumSamples(), start + length);
        for (int i = start; i < end; ++i)
        {
            const float n = noise.next();
            const float v = level * (0.5f + 0.5f * std::abs (n)) * (n < 0.0f ? -1.0f : 1.0f);
            for (int c = 0; c < audio.getNumChannels(); ++c)
                if (onlyChannel < 0 || c == onlyChannel)
                    audio.addSample (c, i, v);
        }
    }

    inline juce::AudioBuffer<float> bursts (int channels, int samples, const std::vector<int>& starts,
                                            double rate, float level = 0.8f)
    {
        juce::AudioBuffer<float> audio (channels, samples);
        audio.clear();
        std::uint32_t seed = 17;
        for (int s : starts)
            addBurst (audio, s, (int) (0.02 * rate), level, seed++);
        return audio;
    }

    enum class DrumVoice { kick, snare, hat, drone, tone };

    // Simple drum voices with the band content each kind stands for (Noise seeded per hit).
    inline void addVoice (juce::AudioBuffer<float>& audio, DrumVoice voice, double at, float gain, std::uint32_t seed,
                          double rate)
    {
        constexpr double pi = 3.14159265358979323846;
        Noise noise (seed);
        const int start = (int) std::lround (at * rate);
        const int length = voice == DrumVoice::kick ? (int) (0.35 * rate)
                         : voice == DrumVoice::snare ? (int) (0.25 * rate)
                         : voice == DrumVoice::hat ? (int) (0.06 * rate)
                                                   : audio.getNumSamples();
        double phase = 0.0;
        float previous = 0.0f;
        for (int j = 0; j < length && start + j < audio.getNumSamples(); ++j)
        {
            const double t = j / rate;
            const float n = noise.next();
            double v = 0.0;
            switch (voice)
            {
                case DrumVoice::kick:
                    phase += 2.0 * pi * (50.0 + 90.0 * std::exp (-t / 0.02)) / rate;
                    v = std::sin (phase) * std::exp (-t / 0.07);
                    break;
                case DrumVoice::snare:
                    phase += 2.0 * pi * 200.0 / rate;
                    v = 0.4 * std::sin (phase) * std::exp (-t / 0.04) + 0.6 * n * std::exp (-t / 0.05);
                    break;
                case DrumVoice::hat:
                    v = (n - previous) * 0.5 * std::exp (-t / 0.015);
                    break;
                case DrumVoice::drone:
                    phase += 2.0 * pi * 60.0 / rate;
                    v = std::sin (phase);
                    break;
                case DrumVoice::tone:
                    phase += 2.0 * pi * 220.0 / rate;
                    v = std::sin (phase) + 0.3 * std::sin (2.0 * phase);
                    break;
            }
            previous = n;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                audio.addSample (c, start + j, (float) v * gain);
        }
    }

    struct PlacedVoice
    {
        DrumVoice voice;
        double at; // seconds
        float gain;
    };

    // Two channels of the voices, each hit with its own noise seed.
    inline juce::AudioBuffer<float> drumLoop (const std::vector<PlacedVoice>& voices, double seconds, double rate)
    {
        juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
        audio.clear();
        std::uint32_t seed = 3;
        for (const auto& v : voices)
            addVoice (audio, v.voice, v.at, v.gain, seed++, rate);
        return audio;
    }

    // One bar at 120 BPM: kicks on 1 and 3, snares on 2 and 4, hats on the off-beats. A kit
    // by every measure: two kicks, two snares, spiky levels.
    inline std::vector<PlacedVoice> backBeat()
    {
        return { { DrumVoice::kick, 0.0, 0.9f },  { DrumVoice::hat, 0.25, 0.6f }, { DrumVoice::snare, 0.5, 0.8f },
                 { DrumVoice::hat, 0.75, 0.6f },  { DrumVoice::kick, 1.0, 0.9f }, { DrumVoice::hat, 1.25, 0.6f },
                 { DrumVoice::snare, 1.5, 0.8f }, { DrumVoice::hat, 1.75, 0.6f } };
    }

    inline bool write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                       double rate, int bits = 16, int quality = 0)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        auto out = file.createOutputStream();
        if (out == nullptr)
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), rate,
                                                                                 (unsigned) audio.getNumChannels(),
                                                                                 bits, {}, quality));
        if (writer == nullptr)
            return false;
        out.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
    {
        juce::WavAudioFormat wav;
        return write (wav, file, audio, rate, bits);
    }

    // Runs Debian's ffmpeg command; true when it exits with 0.
    inline bool ffmpeg (const juce::StringArray& arguments)
    {
        juce::StringArray command { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdErr))
            return false;
        juce::ignoreUnused (process.readAllProcessOutput()); // drains the pipe so ffmpeg never blocks
        return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }

    // Little-endian helpers for hand-made headers.
    inline void put16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
    inline void put32 (juce::MemoryOutputStream& out, std::uint32_t v) { out.writeInt ((int) v); }

    // A 16-bit PCM WAV header claiming what it likes, followed by the given sample bytes.
    inline juce::MemoryBlock wavWithHeader (std::uint32_t rate, int channels, std::uint32_t dataBytes,
                                            int realSamples)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        put32 (out, 36 + dataBytes);
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        put32 (out, 16);
        put16 (out, 1);
        put16 (out, channels);
        put32 (out, rate);
        put32 (out, rate * (std::uint32_t) channels * 2);
        put16 (out, channels * 2);
        put16 (out, 16);
        out.write ("data", 4);
        put32 (out, dataBytes);
        for (int i = 0; i < realSamples * channels; ++i)
            put16 (out, (i % 7) * 3000 - 9000);
        return out.getMemoryBlock();
    }

    //==============================================================================
    // Chunked files built by hand (RIFF and RF64 WAVE, AIFF): every header states the
    // size it is given, true or not, so tests can make the damaged and hostile files
    // that readers meet.
    struct Chunk
    {
        juce::String id; // four characters
        juce::MemoryBlock body;
        std::optional<std::uint32_t> claim {}; // the size its header states; the body's own when unset
    };

    // form, its size (the true one when unset), type, then the chunks, bodies padded to even lengths.
    inline juce::MemoryBlock chunkFile (const char* form, const char* type, const std::vector<Chunk>& chunks,
                                        bool bigEndian, std::optional<std::uint32_t> formClaim = {})
    {
        const auto size = [bigEndian] (juce::MemoryOutputStream& out, std::uint32_t v)
        {
            if (bigEndian)
                out.writeIntBigEndian ((int) v);
            else
                out.writeInt ((int) v);
        };

        juce::MemoryOutputStream list;
        for (const auto& c : chunks)
        {
            list.write (c.id.toRawUTF8(), 4);
            size (list, c.claim.value_or ((std::uint32_t) c.body.getSize()));
            list << c.body;
            if ((c.body.getSize() & 1) != 0)
                list.writeByte (0);
        }

        juce::MemoryOutputStream out;
        out.write (form, 4);
        size (out, formClaim.value_or ((std::uint32_t) (4 + list.getDataSize())));
        out.write (type, 4);
        out << list.getMemoryBlock();
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock wavFile (const std::vector<Chunk>& chunks, std::optional<std::uint32_t> riffClaim = {})
    {
        return chunkFile ("RIFF", "WAVE", chunks, false, riffClaim);
    }

    // RF64: RIFF size all ones, the true sizes (or what the test makes them) in ds64.
    inline juce::MemoryBlock rf64File (std::uint64_t riffSize, std::uint64_t dataSize, const std::vector<Chunk>& chunks)
    {
        juce::MemoryOutputStream ds64;
        ds64.writeInt64 ((juce::int64) riffSize);
        ds64.writeInt64 ((juce::int64) dataSize);
        ds64.writeInt64 (0);
        ds64.writeInt (0);
        std::vector<Chunk> all { { "ds64", ds64.getMemoryBlock() } };
        all.insert (all.end(), chunks.begin(), chunks.end());
        return chunkFile ("RF64", "WAVE", all, false, 0xFFFFFFFFu);
    }

    inline juce::MemoryBlock aiffFile (const std::vector<Chunk>& chunks, std::optional<std::uint32_t> formClaim = {})
    {
        return chunkFile ("FORM", "AIFF", chunks, true, formClaim);
    }

    // 16-bit PCM.
    inline Chunk wavFormat (int channels, std::uint32_t rate)
    {
        juce::MemoryOutputStream out;
        put16 (out, 1);
        put16 (out, channels);
        put32 (out, rate);
        put32 (out, rate * (std::uint32_t) channels * 2);
        put16 (out, channels * 2);
        put16 (out, 16);
        return { "fmt ", out.getMemoryBlock() };
    }

    // 16-bit, the rate as the 80-bit extended number AIFF keeps it in.
    inline Chunk aiffCommon (int channels, std::uint32_t frames, std::uint32_t rate)
    {
        juce::MemoryOutputStream out;
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian ((int) frames);
        out.writeShortBigEndian (16);
        int exponent = 0;
        while ((rate >> (exponent + 1)) != 0)
            ++exponent;
        out.writeShortBigEndian ((short) (16383 + exponent));
        out.writeInt64BigEndian ((juce::int64) ((std::uint64_t) rate << (63 - exponent)));
        return { "COMM", out.getMemoryBlock() };
    }

    // The sound after a zero offset and block size; a claim counts those 8 bytes too.
    inline Chunk aiffSound (const juce::MemoryBlock& samples, std::optional<std::uint32_t> claim = {})
    {
        juce::MemoryOutputStream out;
        out.writeInt (0);
        out.writeInt (0);
        out << samples;
        return { "SSND", out.getMemoryBlock(), claim };
    }

    // Interleaved 16-bit samples of the buffer.
    inline juce::MemoryBlock pcm16 (const juce::AudioBuffer<float>& audio, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                const auto v = (short) std::lround (juce::jlimit (-1.0f, 1.0f, audio.getSample (c, i)) * 32767.0f);
                if (bigEndian)
                    out.writeShortBigEndian (v);
                else
                    out.writeShort (v);
            }
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock cut (const juce::MemoryBlock& bytes, size_t dropped)
    {
        return { bytes.getData(), bytes.getSize() - std::min (dropped, bytes.getSize()) };
    }

    inline bool writeBytes (const juce::File& f, const juce::MemoryBlock& bytes)
    {
        f.getParentDirectory().createDirectory();
        return f.replaceWithData (bytes.getData(), bytes.getSize());
    }
}
