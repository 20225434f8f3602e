// The drag-out render of a bone: a starter loop at 48 kHz with fills every 2 bars and
// three saved fills, CHAOS 85 % (sends and Drive on), as the pile's drag starts it. And
// the memory a render takes: a 60-second loop at 192 kHz, its peak resident growth
// measured from the kernel's high-water mark (reset before the render).
#include "host/OfflineHost.h"
#include "loops/LoopFixtures.h"
#include "loops/StarterLoops.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <climits>
#include <fstream>
#include <malloc.h>
#include <string>

namespace
{
    // Seconds of audio in a WAV file; 0 when it cannot be read.
    double secondsIn (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
    }

    struct Rig
    {
        juce::File temp = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("quillmox-bench-renders", "", false);
        std::unique_ptr<OfflineHost> host;
        QuillmoxProcessor* proc = nullptr;

        Rig (double rate, double bpm, std::shared_ptr<LoopData> loop,
             std::initializer_list<std::pair<const char*, const char*>> settings)
        {
            Log::fileForTests = temp.getChildFile ("bench.log");
            QuillmoxProcessor::captureFolderForTests = temp.getChildFile ("Captures");
            host = OfflineHost::inProcess (false);
            proc = host->quillmox();
            host->setSampleRate (rate);
            host->setBlockSize (512);
            host->playHead().setTempo (bpm);
            host->setTickHook ([] {});
            juce::String error;
            for (const auto& [id, text] : settings)
                host->setText (id, text, error);
            proc->timerCallback();
            proc->setLoop (std::move (loop), {});
            proc->timerCallback(); // files the pattern as bone 1
            host->render (512, error); // the song's tempo and rate reach the processor
        }

        ~Rig()
        {
            host.reset();
            temp.deleteRecursively();
            Log::fileForTests = juce::File();
            QuillmoxProcessor::captureFolderForTests = juce::File();
            QuillmoxProcessor::renderChunkForTests = 0;
        }

        const QuillmoxProcessor::PileEntry& bone() const { return proc->pile.back(); }
    };

    void renderBoneWithFills (benchmark::State& state)
    {
        // An empty starter folder: a synthesised starter loop on any machine.
        const auto starters = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quillmox-bench-starters", "", false);
        starters.createDirectory();
        StarterLoops::folderForTests = starters;
        const auto loop = StarterLoops::make (0);
        StarterLoops::folderForTests = juce::File();
        starters.deleteRecursively();

        Rig rig (48000.0, 120.0, loop,
                 { { "cut", "1/16" }, { "chaos", "85%" }, { "fillevery", "2 bars" }, { "filllength", "1 beat" },
                   { "drive", "On" }, { "reverb", "On" }, { "delay", "On" } });
        if (rig.proc->pile.empty())
        {
            state.SkipWithError ("no bone was filed");
            return;
        }
        rig.proc->pile.back().fills = { { 0.8f, 0.0f, 11 }, { 0.9f, 3.0f, 22 }, { 0.7f, -5.0f, 33 } };

        double seconds = 0.0;
        for (auto _ : state)
        {
            const auto path = rig.proc->renderPattern (rig.bone().steps, rig.bone().id);
            state.PauseTiming();
            const juce::File file (path);
            if (path.isEmpty())
                state.SkipWithError ("the render failed");
            seconds += secondsIn (file);
            file.deleteFile();
            state.ResumeTiming();
        }
        state.counters["realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    }

    // Kilobytes of one line of /proc/self/status ("VmHWM:", "VmRSS:").
    double statusKb (const std::string& key)
    {
        std::ifstream in ("/proc/self/status");
        std::string line;
        while (std::getline (in, line))
            if (line.rfind (key, 0) == 0)
                return std::stod (line.substr (key.size()));
        return -1.0;
    }

    // The heap handed back first, so what earlier runs left resident is not counted in.
    bool resetPeak()
    {
        malloc_trim (0);
        std::ofstream out ("/proc/self/clear_refs");
        out << "5";
        out.flush();
        return (bool) out;
    }

    // A 60-second, 120-beat loop of noise bursts on every beat.
    std::shared_ptr<LoopData> minuteLoop (double rate)
    {
        auto loop = std::make_shared<LoopData>();
        const int samples = (int) (60.0 * rate);
        std::vector<int> starts;
        for (int beat = 0; beat < 120; ++beat)
            starts.push_back ((int) (beat * 0.5 * rate));
        loop->audio = LoopFixtures::bursts (2, samples, starts, rate);
        loop->sampleRate = rate;
        loop->beats = loop->foundBeats = 120;
        loop->name = "minute";
        return loop;
    }

    // Arg 0: the render streamed in chunks; arg 1: held whole, as it was once made.
    void renderMemoryMinuteAt192k (benchmark::State& state)
    {
        constexpr double rate = 192000.0;
        Rig rig (rate, 120.0, minuteLoop (rate),
                 { { "cut", "1/4" }, { "chaos", "85%" }, { "fillevery", "2 bars" }, { "drive", "On" } });
        if (state.range (0) == 1)
            QuillmoxProcessor::renderChunkForTests = INT_MAX;

        double growthMb = 0.0, seconds = 0.0;
        for (auto _ : state)
        {
            if (! resetPeak())
            {
                state.SkipWithError ("cannot reset the peak resident size");
                return;
            }
            const double before = statusKb ("VmRSS:");
            const auto path = rig.proc->renderPattern (rig.bone().steps, rig.bone().id);
            growthMb = (statusKb ("VmHWM:") - before) / 1024.0;
            const juce::File file (path);
            if (path.isEmpty())
                state.SkipWithError ("the render failed");
            seconds = secondsIn (file);
            file.deleteFile();
        }
        state.counters["peakGrowthMB"] = growthMb;
        state.counters["fileSeconds"] = seconds;
    }
}

BENCHMARK (renderBoneWithFills)->Unit (benchmark::kMillisecond);
BENCHMARK (renderMemoryMinuteAt192k)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);
