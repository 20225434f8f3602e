#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "lite/LiteEditor.h"

namespace
{
    using Set = juce::AudioChannelSet;

    // The LITE start values go in as if the host had set them: the owner's listeners
    // hear of them, but no gesture is drawn around them, so no automation point is made.
    void setStartValue (juce::RangedAudioParameter* p, float plain)
    {
        if (p != nullptr)
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
}

//==============================================================================
juce::AudioProcessor::BusesProperties QuillmoxProcessor::stereoBuses (bool activeByDefault)
{
    return BusesProperties()
        .withInput ("Input", Set::stereo(), activeByDefault)
        .withOutput ("Output", Set::stereo(), activeByDefault);
}

QuillmoxProcessor::HiddenSettings::HiddenSettings()
    : juce::AudioProcessor (stereoBuses (false)),
      tree (*this, nullptr, "QUILLMOX", createLayout (2))
{
}

QuillmoxProcessor::HiddenSettings::~HiddenSettings() = default;

//==============================================================================
QuillmoxProcessor::QuillmoxProcessor (bool liteEdition)
    : juce::AudioProcessor (stereoBuses (true)),
      lite (liteEdition),
      parameters (*this, nullptr, "QUILLMOX", createLayout (liteEdition ? 1 : 0))
{
    if (lite)
    {
        hiddenSet = std::make_unique<HiddenSettings>();
        Log::setName ("QUILLMOX LITE");
        liteFolders = true;
        captureBars = 2;
        mixWithPinned = true;
        mixWithTrack = true;
        setStartValue (findParameter ("chaos"), 30.0f);
        setStartValue (findParameter ("mix"), 40.0f);
        setStartValue (findParameter ("cut"), 2.0f);
        liteThru = true;
    }

    cacheRawValues();
    bypassParameter = findParameter ("bypass");

    chaosSeen = chaos01();
    keepSeen = keepOn();
    grooveSeen = grooveOn();

    loadDefaultPreset();

    startTimer (33);
    Log::write ("---- " + Log::currentName() + " " + version + " opened");
}

namespace
{
    constexpr int runningTickWaitMs = 2000; // far longer than any tick; bounds a stopped message loop

    // A host may destroy the processor on a thread of its own while the framework's
    // message thread is inside a timer tick (the LV2 client runs a message thread of its
    // own). stopTimer keeps further ticks away but does not wait for one that is running;
    // a message posted now is handled only after it has returned.
    void waitForARunningTick()
    {
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (messages == nullptr || messages->isThisTheMessageThread())
            return;

        auto handled = std::make_shared<juce::WaitableEvent>();
        if (juce::MessageManager::callAsync ([handled] { handled->signal(); }))
            handled->wait (runningTickWaitMs);
    }
}

QuillmoxProcessor::~QuillmoxProcessor()
{
    stopTimer();
    waitForARunningTick();
    // A tick that a host's own thread called directly has finished once this lock is free.
    const juce::ScopedLock sl (messageThreadWork);
}

//==============================================================================
const juce::String QuillmoxProcessor::getName() const
{
    return lite ? "QUILLMOX LITE" : "QUILLMOX";
}

juce::AudioProcessorParameter* QuillmoxProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* QuillmoxProcessor::createEditor()
{
    if (lite)
        return new LiteEditor (*this);
    return new QuillmoxEditor (*this);
}

bool QuillmoxProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.outputBuses.isEmpty() ? Set::disabled() : layout.outputBuses.getReference (0);
    if (out != Set::mono() && out != Set::stereo())
        return false;

    const auto in = layout.inputBuses.isEmpty() ? Set::disabled() : layout.inputBuses.getReference (0);
    return in == out || in.size() == 0;
}

//==============================================================================
void QuillmoxProcessor::move (const juce::String& text)
{
    Log::write ("Move: " + text);
}
