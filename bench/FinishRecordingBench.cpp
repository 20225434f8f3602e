// Finishing a recording: an 8-bar take of a drum track at 120 BPM and 48 kHz, its hits
// 12 ms late, becomes the loop (line-up search and check, 24-bit WAV write, load and
// analysis, kind, slicing and roll). The grab itself is made with the song stopped and
// is not timed.
#include "harness/DrumTrack.h"
#include "host/OfflineHost.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr double tempo = 120.0;
    constexpr int bars = 8;

    void finishEightBarTake (benchmark::State& state)
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("quillmox-bench-captures", "", false);
        Log::fileForTests = temp.getChildFile ("bench.log");
        QuillmoxProcessor::captureFolderForTests = temp.getChildFile ("Captures");

        auto host = OfflineHost::inProcess (false);
        auto& proc = *host->quillmox();
        host->setSampleRate (rate);
        host->setBlockSize (512);
        host->playHead().setTempo (tempo);
        host->setInput (DrumTrack::make (rate, tempo, bars + 2, (int) (0.012 * rate)));
        host->setTickHook ([] {});

        juce::String error;
        if (! host->renderBars (bars + 0.3, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        host->playHead().setPlaying (false);
        host->render (512, error);

        int shifted = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            proc.timerCallback(); // frees the loops replaced so far
            proc.setPlain ("trackdelay", 0.0f);
            QuillmoxProcessor::captureFolderForTests.deleteRecursively();
            proc.captureNow (0, bars);
            while (! proc.trackCapture().resultReady.load())
                host->render (512, error);
            state.ResumeTiming();

            proc.finishGrab();

            state.PauseTiming();
            shifted += proc.raw ("trackdelay")->load() > 11.0f ? 1 : 0;
            host->render (512, error); // the audio thread takes the new loop
            state.ResumeTiming();
        }
        if (shifted != (int) state.iterations())
            state.SkipWithError ("a take was not lined up");

        host.reset();
        temp.deleteRecursively();
        Log::fileForTests = juce::File();
        QuillmoxProcessor::captureFolderForTests = juce::File();
    }
}

BENCHMARK (finishEightBarTake)->Unit (benchmark::kMillisecond)->Iterations (12);
