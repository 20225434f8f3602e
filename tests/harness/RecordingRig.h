#pragma once

#include "TestHome.h"
#include "harness/EditionFixture.h"
#include "host/OfflineHost.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// An in-process host playing a track into the processor, with the message thread's
// recording steps run between blocks every 33 ms of audio, in the timer's order. The
// processor's clock follows the rendered audio (plus what a test adds to age a wait),
// so nothing depends on how fast the machine renders. Captures go to a folder of the
// rig's own.
class RecordingRig
{
public:
    explicit RecordingRig (bool lite, double rate = 48000.0, double bpm = 120.0, int blockSize = 512)
        : host (OfflineHost::inProcess (lite)),
          proc (*host->quillmox()),
          captures (TestHome::folder().getChildFile ("captures").getNonexistentChildFile ("take", "", false))
    {
        host->setSampleRate (rate);
        host->setBlockSize (blockSize);
        host->playHead().setTempo (bpm);
        proc.clockForTests = [this] { return (double) host->getRenderedSamples() * 1000.0 / host->getSampleRate() + agedMs; };
        host->setTickHook ([this] { tick(); });
        QuillmoxProcessor::captureFolderForTests = captures;
    }

    ~RecordingRig() { captures.deleteRecursively(); }

    void tick()
    {
        if (! stepsOff)
            proc.timerCallback(); // the grab result, its time-out and the bar counter among the rest
        if (afterTick)
            afterTick();
    }

    void play (const juce::AudioBuffer<float>& track) { host->setInput (track); }

    void render (double seconds)
    {
        juce::String error;
        ASSERT_TRUE (host->render ((juce::int64) std::llround (seconds * host->getSampleRate()), error)) << error;
    }
    void renderBars (double bars) { render (bars * host->playHead().ppqPerBar() * 60.0 / host->playHead().getTempo()); }

    // Renders in small steps until done() holds; false when it has not within the time.
    bool renderUntil (const std::function<bool()>& done, double maxSeconds)
    {
        juce::String error;
        const auto step = (juce::int64) (0.01 * host->getSampleRate());
        for (double t = 0.0; t < maxSeconds; t += 0.01)
        {
            if (done())
                return true;
            if (! host->render (step, error))
                return false;
        }
        return done();
    }

    std::shared_ptr<const LoopData> currentLoop() const
    {
        const juce::SpinLock::ScopedLockType sl (proc.loopLock);
        return proc.loop;
    }
    bool loopLoaded() const { return currentLoop() != nullptr; }

    juce::Array<juce::File> captureFiles() const
    {
        return captures.findChildFiles (juce::File::findFiles, false, "*.wav");
    }

    std::unique_ptr<OfflineHost> host;
    QuillmoxProcessor& proc;
    juce::File captures;
    double agedMs = 0.0;
    bool stepsOff = false;              // the steps are called by the test itself
    std::function<void()> afterTick;    // looks on after each tick's steps
};

// A test's own log, read as the texts of its lines (without their time stamps).
class RecordingLog : public EditionFixture
{
protected:
    juce::StringArray texts() const
    {
        juce::StringArray result;
        for (const auto& line : logLines())
            result.add (line.substring (21)); // "YYYY-mm-dd HH:MM:SS  "
        return result;
    }
    bool has (const juce::String& text) const { return texts().contains (text); }
    int countStarting (const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& t : texts())
            n += t.startsWith (prefix) ? 1 : 0;
        return n;
    }
    // The first line that starts so, or empty.
    juce::String lineStarting (const juce::String& prefix) const
    {
        for (const auto& t : texts())
            if (t.startsWith (prefix))
                return t;
        return {};
    }
};
