// Loading and analysing loop files, and scanning a large loop folder.
#include "loops/Loops.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;

    // Fixture files live in one temporary folder for the whole run.
    struct Fixtures
    {
        // The folder gets a name not yet in use, so the destructor, which deletes it with all its
        // contents, removes only what the benchmarks made.
        Fixtures()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("quillmox-loops-bench", "", false))
        {
            folder.createDirectory();
        }
        ~Fixtures() { folder.deleteRecursively(); }

        // A stereo drum loop at 120 BPM: kicks on the beat, snares on 2 and 4, hats on eighths.
        juce::File loopOf (int seconds)
        {
            // The length is part of the name, so each length is made once and then reused. The
            // library may call a benchmark function several times, and both loading benchmarks use
            // the same files.
            const auto file = folder.getChildFile ("Drums " + juce::String (seconds) + "s.wav");
            if (file.existsAsFile())
                return file;

            const int n = (int) (seconds * rate);
            juce::AudioBuffer<float> audio (2, n);
            audio.clear();
            juce::Random random (7);
            const int eighth = (int) (0.25 * rate);
            for (int at = 0, step = 0; at < n; at += eighth, ++step)
            {
                // Steps are eighths, so even steps are beats: steps 0, 2, 4, 6 carry a kick, and
                // steps 2 and 6, beats 2 and 4, a snare as well.
                const bool kick = step % 2 == 0;
                const bool snare = step % 4 == 2;
                double phase = 0.0;
                // A hit lasts 14,400 samples but the next starts after 12,000, so tails overlap.
                // That is why samples are added to a cleared buffer and not set. The second
                // condition cuts the last tails at the end of the loop.
                for (int j = 0; j < (int) (0.3 * rate) && at + j < n; ++j)
                {
                    const double t = j / rate;
                    double v = 0.3 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.01); // hat
                    if (kick)
                    {
                        // The pitch falls from 140 Hz towards 50 Hz. The phase is summed sample by
                        // sample, which keeps the sine continuous while its frequency changes.
                        phase += 2.0 * 3.14159265358979 * (50.0 + 90.0 * std::exp (-t / 0.02)) / rate;
                        v += 0.8 * std::sin (phase) * std::exp (-t / 0.08);
                    }
                    if (snare)
                        v += 0.5 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.06);
                    audio.addSample (0, at + j, (float) v * 0.9f);
                    audio.addSample (1, at + j, (float) v * 0.8f);
                }
            }

            juce::WavAudioFormat wav;
            auto out = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 2, 24, {}, 0));
            if (writer == nullptr)
                return {};
            // A writer that was created owns the stream, so it is let go here to avoid deleting it
            // twice. On failure the stream stays with this function, hence the check first.
            out.release();
            // The writer is destroyed on return, which completes the WAV header and closes the
            // file before the caller can load it.
            writer->writeFromAudioSampleBuffer (audio, 0, n);
            return file;
        }

        // 2000 empty audio files in 40 folders: the scan reads names only.
        juce::File tree()
        {
            const auto root = folder.getChildFile ("tree");
            if (root.isDirectory())
                return root;
            // Creating a file also creates its parent folders. Each kit gets 50 files: Hit 1, Hit
            // 41, Hit 81 and so on go to Kit 1.
            for (int i = 0; i < 2000; ++i)
                root.getChildFile ("Kit " + juce::String (i % 40)).getChildFile ("Hit " + juce::String (i) + ".wav").create();
            return root;
        }

        juce::File folder;
    };

    Fixtures& fixtures()
    {
        // Built on first use and destroyed at program exit, so the benchmarks share the files and
        // the folder is removed at the end.
        static Fixtures f;
        return f;
    }

    void loadAndAnalyse (benchmark::State& state)
    {
        const auto file = fixtures().loopOf ((int) state.range (0));
        for (auto _ : state)
        {
            juce::String error;
            auto loop = Loops::loadFile (file, error);
            if (loop == nullptr)
            {
                state.SkipWithError (error.toRawUTF8());
                // SkipWithError does not leave the loop by itself. Without the break the null loop
                // would be used below.
                break;
            }
            auto kind = loop->detectKind();
            benchmark::DoNotOptimize (kind);
        }
    }

    void detectKindOnly (benchmark::State& state)
    {
        juce::String error;
        // The load happens once, outside the timing, so this figure can be set against the one for
        // loading and detection together.
        const auto loop = Loops::loadFile (fixtures().loopOf ((int) state.range (0)), error);
        for (auto _ : state)
        {
            auto kind = loop->detectKind();
            benchmark::DoNotOptimize (kind);
        }
    }

    void scanFolder (benchmark::State& state)
    {
        const auto root = fixtures().tree();
        for (auto _ : state)
        {
            auto list = Loops::folderSounds (root);
            // The count guards the figure: a scan that missed files would look faster than it is.
            if (list.size() != 2000)
                state.SkipWithError ("the tree did not list 2000 files");
            benchmark::DoNotOptimize (list);
        }
    }
}

// A warm-up first, so the figures are those of a process whose heap has settled.
BENCHMARK (loadAndAnalyse)->Arg (10)->Arg (60)->MinWarmUpTime (0.5)->Unit (benchmark::kMillisecond);
BENCHMARK (detectKindOnly)->Arg (10)->Arg (60)->MinWarmUpTime (0.5)->Unit (benchmark::kMillisecond);
BENCHMARK (scanFolder)->Unit (benchmark::kMillisecond);
