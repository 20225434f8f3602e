// The loop display's costs on the software renderer: a 60 s loop cut into 64 slices,
// every layer showing, painted at scale 1.0 and 2.0; and a hover move over the spot the
// mouse is already on, which changes nothing.
#include "editor/PluginEditor.h"
#include "loops/SliceMap.h"
#include "processor/PluginProcessor.h"

#include "EditorSurroundings.h"

#include <benchmark/benchmark.h>

namespace
{
    // Builds the loop in memory, so no file is read. The audio has to be filled before the peaks
    // are computed from it, and the processor's timer callback comes last, once the loop and the
    // play state are set.
    std::unique_ptr<QuillmoxProcessor> fullWithLongLoop()
    {
        constexpr double rate = 48000.0, seconds = 60.0;
        constexpr int slices = 64;
        auto loop = std::make_shared<LoopData>();
        const int n = (int) (rate * seconds);
        loop->audio.setSize (2, n);
        juce::Random random (5);
        for (int c = 0; c < 2; ++c)
        {
            auto* d = loop->audio.getWritePointer (c);
            // A slice is 2,880,000 / 64 = 45,000 samples. Its first 2400 (50 ms) are noise within
            // 0.8 of zero and the rest within 0.05, which gives the waveform a clear hit at the
            // start of each slice.
            for (int i = 0; i < n; ++i)
                d[i] = (random.nextFloat() - 0.5f) * ((i % (n / slices)) < 2400 ? 1.6f : 0.1f);
        }
        loop->sampleRate = rate;
        loop->beats = 128;
        loop->foundBeats = 128;
        for (int k = 0; k < slices; ++k)
        {
            // The hits sit on the same 45,000-sample grid as the loud bursts: 0, 45,000, 90,000
            // and so on. Their kinds cycle through the values 1, 2 and 3.
            loop->hits.push_back (k * (n / slices));
            loop->hitKinds.push_back ((Bone) (1 + k % 3));
        }
        loop->computePeaks (8192);
        loop->keepAsFull();

        auto proc = std::make_unique<QuillmoxProcessor> (false);
        proc->setPlain ("cut", 0.0f);
        proc->setLoop (std::move (loop), {});
        proc->advanced = true;
        auto& s = proc->shuffler;
        // The three kinds of mark go on neighbouring slots: locks on 0, 3, 6, effects on 1, 4, 7,
        // and pitch with level on 2, 5, 8, so the paint has all of them to draw.
        for (int i = 0; i < slices; i += 3)
        {
            s.locked[i] = 1;
            s.stepFx[i + 1] = (1 << 0) | (3 << 1) | (1 << 18);
            s.slicePitch[i + 2] = 5;
            s.sliceDb[i + 2] = -6;
        }
        proc->previewing = true;
        // The three positions agree: 128 beats over 64 slices is 2 beats a slice, so slice 10
        // starts at beat 20 and beat 20.5 lies inside it. They stay fixed, so each paint has the
        // same position to show.
        s.playingStep = 10;
        s.playingSlice = 10;
        s.playingBeat = 20.5;
        proc->timerCallback();
        return proc;
    }

    void fullPaintLoopDisplay (benchmark::State& state)
    {
        const EditorSurroundings around;
        const float scale = (float) state.range (0) / 10.0f;
        auto proc = fullWithLongLoop();
        QuillmoxEditor editor (*proc);
        auto& display = editor.display;
        // The image grows with the scale, to match the transform set on the graphics below. At 2.0
        // it has four times the pixels of 1.0.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) display.getWidth() * scale),
                           juce::roundToInt ((float) display.getHeight() * scale), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            display.paintEntireComponent (g, true);
        }
        state.SetLabel (("60 s, " + juce::String (proc->slices->size()) + " slices, scale " + juce::String (scale, 1)).toStdString());
    }

    void fullLoopDisplayStillHover (benchmark::State& state)
    {
        const EditorSurroundings around;
        auto proc = fullWithLongLoop();
        QuillmoxEditor editor (*proc);
        auto& display = editor.display;
        const juce::Point<float> at { 300.0f, 100.0f };
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &display, &display, now, at, now, 1, false);
        // The first move is made before the timing, since it does change the hover. The timed
        // moves repeat the same event at the same spot.
        display.mouseMove (e);
        for (auto _ : state)
            display.mouseMove (e);
        state.SetLabel ("hover that changes nothing");
    }
}

BENCHMARK (fullPaintLoopDisplay)->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);
BENCHMARK (fullLoopDisplayStillHover)->Unit (benchmark::kMicrosecond);
