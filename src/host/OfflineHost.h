#pragma once

#include "host/ScriptedPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class QuillmoxProcessor;

// Drives an audio processor the way a DAW does, on the calling thread and
// deterministically: parameter changes, message-thread ticks and audio blocks take
// turns. Either owns a processor made in this process or a built plug-in loaded
// through the framework's VST3 or LV2 hosting.
class OfflineHost
{
public:
    // Main bus layouts, input → output.
    enum class Layout { stereo, mono, noneToMono, noneToStereo };

    static std::unique_ptr<OfflineHost> inProcess (bool lite);
    static std::unique_ptr<OfflineHost> inProcess (std::unique_ptr<juce::AudioProcessor> processor);
    // A .vst3 or .lv2 bundle; null with a one-line error when it cannot be loaded.
    static std::unique_ptr<OfflineHost> loadPlugin (const juce::File& bundle, juce::String& error);

    ~OfflineHost();

    juce::AudioProcessor& getProcessor() { return *processor; }
    // The processor when it is ours and made in this process; null for a loaded bundle.
    QuillmoxProcessor* quillmox() const;
    bool isLoadedPlugin() const { return loaded; }
    ScriptedPlayHead& playHead() { return transport; }

    //==============================================================================
    // Settings; they take effect at start() and are refused once started.
    bool setLayout (Layout layout, juce::String& error);
    bool setSampleRate (double rate);
    bool setBlockSize (int samples);
    // Blocks take these sizes in turn, round and round; 0 is a block too. At least one
    // size must be above 0.
    bool setBlockSizes (std::vector<int> sizes);
    // Fed to the processor from its start; silence after its end.
    bool setInput (juce::AudioBuffer<float> input);
    bool setNonRealtime (bool offline);
    // With no playhead at all the processor gets a null one.
    bool setUsePlayHead (bool use);

    double getSampleRate() const { return sampleRate; }
    int getMaxBlockSize() const;
    bool isStarted() const { return started; }

    //==============================================================================
    // Parameters by ID: in process through the processor's own lookup (hidden ones
    // included) when it is ours, else among the host-visible ones by ID, then by name.
    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;
    static juce::String idOf (const juce::AudioProcessorParameter& parameter);

    // Applied before the first block that starts at or after atSample; at the same
    // sample in the order scheduled. False with an error for an unknown ID.
    bool scheduleText (juce::int64 atSample, const juce::String& id, const juce::String& text, juce::String& error);
    bool scheduleValue (juce::int64 atSample, const juce::String& id, float normalised, juce::String& error);
    // Sets a parameter now, from its own text parser.
    bool setText (const juce::String& id, const juce::String& text, juce::String& error);

    //==============================================================================
    juce::MemoryBlock getState();
    // Takes what getState gave, or for a loaded bundle also a state of the plug-in's own
    // (its getStateInformation, as made in process), handed over as a host of the
    // bundle's format hands over a saved project.
    void setState (const juce::MemoryBlock& state);

    //==============================================================================
    // Applies the layout and calls prepareToPlay; render() does it when not yet done.
    bool start (juce::String& error);
    // Renders on from where the last render stopped, appending to the output.
    bool render (juce::int64 numSamples, juce::String& error);
    bool renderBars (double bars, juce::String& error);
    juce::int64 samplesForBars (double bars) const;

    const juce::AudioBuffer<float>& getOutput() const { return output; }
    juce::int64 getRenderedSamples() const { return renderedSamples; }
    const std::vector<int>& getBlockSizesUsed() const { return blockSizesUsed; }
    int getNumTicks() const { return numTicks; }

    //==============================================================================
    // Called between blocks every 33 ms of rendered time. In process it defaults to the
    // processor's own timer callback when the processor is ours; loaded plug-ins get none.
    void setTickHook (std::function<void()> hook) { tickHook = std::move (hook); }
    // Called right before (true) and right after (false) each processBlock call.
    void setBlockObserver (std::function<void (bool entering)> observer) { blockObserver = std::move (observer); }

    // True on a thread inside the plug-in's own part of a block: the whole processBlock
    // call in process and for a VST3, the instance's run call for an LV2 (the framework's
    // LV2 hosting also works on its own account around it). Under the real-time
    // sanitizer that part runs as real-time code.
    static bool inPluginCall() noexcept;
    // How many such parts this thread has run.
    static juce::int64 pluginCallsOnThisThread() noexcept;

    static constexpr double tickSeconds = 0.033;

private:
    struct Change
    {
        juce::int64 atSample;
        juce::AudioProcessorParameter* parameter;
        juce::String text;
        float normalised;
        bool fromText;
    };

    OfflineHost (std::unique_ptr<juce::AudioProcessor> processor,
                 std::unique_ptr<juce::AudioPluginFormat> format);

    bool applyLayout (Layout wanted, juce::String& error);
    bool schedule (Change change, const juce::String& id, juce::String& error);
    void applyChangesDue();
    void tickWhenDue();
    void processOneBlock (int numSamples);
    int nextBlockSize();

    // The format outlives the plug-in instance it made.
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioProcessor> processor;
    const bool loaded;
    const bool loadedLv2;
    ScriptedPlayHead transport;

    Layout layout = Layout::stereo;
    double sampleRate = 48000.0;
    std::vector<int> blockSizes { 512 };
    size_t nextBlockIndex = 0;
    juce::AudioBuffer<float> input;
    bool nonRealtime = false;
    bool usePlayHead = true;
    bool started = false;

    std::vector<Change> changes;
    size_t nextChange = 0;

    std::function<void()> tickHook;
    std::function<void (bool)> blockObserver;
    juce::int64 nextTickSample = 0;
    int numTicks = 0;

    // Preallocated at start() and render(); the block loop only points into them.
    juce::AudioBuffer<float> work;
    juce::AudioBuffer<float> view;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> output;
    std::vector<int> blockSizesUsed;
    juce::int64 renderedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (OfflineHost)
};
