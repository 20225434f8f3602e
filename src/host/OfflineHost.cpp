/*
 * Renders a plug-in offline, block by block, into one growing output buffer. The processor is
 * handed over in process or loaded from a .vst3 or .lv2 bundle, and both kinds then take the same
 * path. Rate, block sizes, layout and input must be set first: start() prepares the processor once
 * and those setters refuse afterwards. For each block render() applies the parameter changes due,
 * runs the timer ticks due and processes the audio. Changes, ticks, input and output all follow
 * one clock, renderedSamples, which carries on from one render call to the next.
 */
#include "host/OfflineHost.h"

#include "host/HostedState.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <lilv/lilv.h>
#endif

#if defined (__has_feature)
 #if __has_feature (realtime_sanitizer)
  // Clang's sanitizer checks functions that carry this attribute; in other builds the macro is
  // empty and the signatures stay plain.
  #define QUILLMOX_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif
#ifndef QUILLMOX_NONBLOCKING
 #define QUILLMOX_NONBLOCKING
#endif

namespace
{
    // Initial-exec TLS: read from inside the allocator by the tests' allocation counter.
    __attribute__ ((tls_model ("initial-exec"))) thread_local int pluginCallDepth = 0;
    thread_local juce::int64 pluginCallsMade = 0;

    // Marks the current thread as inside a plug-in call for the length of a scope. The depth is a
    // count, not a flag, so a nested mark does not end the outer one; the total of calls only
    // grows.
    struct PluginCallMark
    {
        PluginCallMark() noexcept { ++pluginCallDepth; ++pluginCallsMade; }
        ~PluginCallMark() { --pluginCallDepth; }
        JUCE_DECLARE_NON_COPYABLE (PluginCallMark)
    };

    // Under the real-time sanitizer the plug-in's part of a block runs as in a host's
    // audio callback: any allocation, lock or system call inside it is reported.
    void processAsAudioCallback (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                 juce::MidiBuffer& midi) QUILLMOX_NONBLOCKING
    {
        const PluginCallMark mark;
        processor.processBlock (buffer, midi);
    }

#if JUCE_LINUX || JUCE_BSD
    // The framework's LV2 hosting does work of its own around the plug-in's run call,
    // and not by those rules: it queues what the plug-in sends for an editor in a buffer
    // that grows until the message thread (which this host never runs) empties it. So for
    // an LV2 only the run call is the plug-in's part. The link has lilv's instantiation
    // come here first (--wrap, set on quillmox_host), and each instance gets a copy of its
    // descriptor whose run goes through a marked call. The copies live in slots, one per
    // descriptor address, so the marked run needs no lookup.
    constexpr size_t lv2Slots = 16;

    // The original pointer is both the slot's key and the way to the real run function. It is
    // atomic because markedLv2Run reads it without taking the slot lock.
    struct Lv2Slot
    {
        std::atomic<const LV2_Descriptor*> original { nullptr };
        LV2_Descriptor marked {};
    };

    std::array<Lv2Slot, lv2Slots> lv2SlotTable;
    std::mutex lv2SlotLock;

    // LV2 passes run nothing but the instance handle and a sample count, so the slot has to be
    // part of the function itself. Each slot number gives a separate function with the plain LV2
    // signature.
    template <size_t slot>
    void markedLv2Run (LV2_Handle instance, uint32_t numSamples) QUILLMOX_NONBLOCKING
    {
        const PluginCallMark mark;
        lv2SlotTable[slot].original.load (std::memory_order_relaxed)->run (instance, numSamples);
    }

    // Expands to one function pointer per slot in index order, so entry 3 is the function that
    // calls the original held in slot 3.
    template <size_t... slot>
    constexpr std::array<void (*) (LV2_Handle, uint32_t), lv2Slots> makeMarkedLv2Runs (std::index_sequence<slot...>)
    {
        return { &markedLv2Run<slot>... };
    }

    constexpr auto markedLv2Runs = makeMarkedLv2Runs (std::make_index_sequence<lv2Slots>());

    // The run pointer is left out because the copy's always differs from the original's. A change
    // in run alone needs no new copy, since the marked run reads it through the original pointer
    // at each call.
    bool sameButRun (const LV2_Descriptor& a, const LV2_Descriptor& b)
    {
        return a.URI == b.URI && a.instantiate == b.instantiate && a.connect_port == b.connect_port
               && a.activate == b.activate && a.deactivate == b.deactivate && a.cleanup == b.cleanup
               && a.extension_data == b.extension_data;
    }

    // Finds or makes the marked copy for a descriptor. Slots fill from the front and are not
    // emptied, so the first empty one proves that the address is not held further on: a third
    // distinct address passes slots 0 and 1 and takes slot 2. With all 16 taken by others, the
    // original comes back and the plug-in still runs, but without the mark.
    const LV2_Descriptor* markedLv2Descriptor (const LV2_Descriptor* original)
    {
        const std::lock_guard<std::mutex> lock (lv2SlotLock);
        for (size_t i = 0; i < lv2Slots; ++i)
        {
            auto& s = lv2SlotTable[i];
            const auto* held = s.original.load();
            if (held != nullptr && held != original)
                continue;

            // Once a binary is unloaded (its last instance gone), another one may be
            // loaded with its descriptor at the same address; no instance uses the old
            // copy then, and it is made again. An unchanged copy is left alone, since
            // live instances read it.
            if (held == nullptr || ! sameButRun (s.marked, *original))
            {
                s.marked = *original;
                s.marked.run = markedLv2Runs[i];
                s.original.store (original);
            }
            return &s.marked;
        }
        std::fprintf (stderr, "OfflineHost: more than %d LV2 plug-in binaries; this one runs unmarked\n", (int) lv2Slots);
        return original;
    }
#endif

    using Set = juce::AudioChannelSet;

    const char* layoutName (OfflineHost::Layout layout)
    {
        switch (layout)
        {
            case OfflineHost::Layout::stereo:       return "stereo -> stereo";
            case OfflineHost::Layout::mono:         return "mono -> mono";
            case OfflineHost::Layout::noneToMono:   return "no input -> mono";
            case OfflineHost::Layout::noneToStereo: return "no input -> stereo";
        }
        return "";
    }

    // Both layouts without input give the disabled set, which applyLayout uses to switch the input
    // bus off or to accept a processor that has none.
    Set inputSetOf (OfflineHost::Layout layout)
    {
        switch (layout)
        {
            case OfflineHost::Layout::stereo: return Set::stereo();
            case OfflineHost::Layout::mono:   return Set::mono();
            case OfflineHost::Layout::noneToMono:
            case OfflineHost::Layout::noneToStereo:
                break;
        }
        return Set::disabled();
    }

    Set outputSetOf (OfflineHost::Layout layout)
    {
        return layout == OfflineHost::Layout::mono || layout == OfflineHost::Layout::noneToMono ? Set::mono()
                                                                                                  : Set::stereo();
    }

    // Chooses by extension alone, ignoring case; null for anything else, which loadPlugin turns
    // into its error.
    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::File& bundle)
    {
        const auto extension = bundle.getFileExtension().toLowerCase();
        if (extension == ".vst3")
            return std::make_unique<juce::VST3PluginFormat>();
        if (extension == ".lv2")
            return std::make_unique<juce::LV2PluginFormat>();
        return {};
    }

    // The plug-in URI an LV2 bundle's manifest names: the subject of "a lv2:Plugin".
    juce::String lv2UriOf (const juce::File& bundle)
    {
        const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        const int plugin = text.indexOf ("lv2:Plugin");
        if (plugin < 0)
            return {};
        const auto before = text.substring (0, plugin);
        // A plain text search, not a Turtle parse: it takes the last bracketed name before the
        // first "lv2:Plugin". For "<urn:a> a lv2:Plugin" the brackets are at 0 and 6, which gives
        // "urn:a"; an empty or unclosed pair gives an empty string.
        const int open = before.lastIndexOfChar ('<');
        const int close = open < 0 ? -1 : before.indexOfChar (open, '>');
        return close > open + 1 ? before.substring (open + 1, close) : juce::String();
    }

    // VST3 reads the module in the bundle from its path. LV2 finds plug-ins by URI in
    // the world it has loaded: the bundle's folder is loaded and the manifest's URI looked
    // up, which the bundle path alone also reaches but with a warning from the RDF store
    // when the path is tried as a URI.
    void findTypes (juce::AudioPluginFormat& format, const juce::File& bundle,
                    juce::OwnedArray<juce::PluginDescription>& types)
    {
        if (dynamic_cast<juce::LV2PluginFormat*> (&format) != nullptr)
        {
            // Without a manifest there is nothing to load.
            if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
                return;

            const auto uri = lv2UriOf (bundle);
            // A name without a colon has no scheme and so is no absolute URI; it goes straight to
            // the lookup by path below.
            if (uri.containsChar (':'))
            {
                format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
                format.findAllTypesForFile (types, uri);
                if (! types.isEmpty())
                    return;
            }
        }
        // The only lookup for VST3, and the fallback for an LV2 whose URI was not usable or found
        // nothing.
        format.findAllTypesForFile (types, bundle.getFullPathName());
    }
}

#if JUCE_LINUX || JUCE_BSD
// With the linker's --wrap, calls to lilv's function land in the __wrap_ version and the __real_
// name reaches lilv's own. Both names are fixed by the linker and cannot be changed here.
extern "C" LilvInstance* __real_lilv_plugin_instantiate (const LilvPlugin*, double, const LV2_Feature* const*);
extern "C" LilvInstance* __wrap_lilv_plugin_instantiate (const LilvPlugin*, double, const LV2_Feature* const*);

extern "C" LilvInstance* __wrap_lilv_plugin_instantiate (const LilvPlugin* plugin, double sampleRate,
                                                         const LV2_Feature* const* features)
{
    auto* instance = __real_lilv_plugin_instantiate (plugin, sampleRate, features);
    // The swap comes after instantiation, so the instance is made with the plug-in's own
    // descriptor and later calls through it reach the marked copy. A failed instantiation is
    // passed back as null.
    if (instance != nullptr && instance->lv2_descriptor != nullptr && instance->lv2_descriptor->run != nullptr)
        instance->lv2_descriptor = markedLv2Descriptor (instance->lv2_descriptor);
    return instance;
}
#endif

//==============================================================================
OfflineHost::OfflineHost (std::unique_ptr<juce::AudioProcessor> processorToUse,
                          std::unique_ptr<juce::AudioPluginFormat> formatUsed)
    : format (std::move (formatUsed)),
      processor (std::move (processorToUse)),
      loaded (format != nullptr),
      loadedLv2 (dynamic_cast<juce::LV2PluginFormat*> (format.get()) != nullptr)
{
    // The hook holds a raw pointer to the processor this host owns, so it must not be called once
    // that is gone. For other processor types it stays unset, and ticks are then only counted.
    if (auto* ours = dynamic_cast<QuillmoxProcessor*> (processor.get()))
        tickHook = [ours] { ours->timerCallback(); };
}

OfflineHost::~OfflineHost()
{
    // Pairs with prepareToPlay, which start() calls just before it sets started.
    if (started)
        processor->releaseResources();
    // The play head points at this host's own transport, so the processor must let go of it before
    // the members are destroyed.
    processor->setPlayHead (nullptr);
}

bool OfflineHost::inPluginCall() noexcept
{
    // The depth is per thread: a call running on another thread does not show here.
    return pluginCallDepth > 0;
}

juce::int64 OfflineHost::pluginCallsOnThisThread() noexcept
{
    return pluginCallsMade;
}

QuillmoxProcessor* OfflineHost::quillmox() const
{
    return dynamic_cast<QuillmoxProcessor*> (processor.get());
}

std::unique_ptr<OfflineHost> OfflineHost::inProcess (bool lite)
{
    return inProcess (std::make_unique<QuillmoxProcessor> (lite));
}

std::unique_ptr<OfflineHost> OfflineHost::inProcess (std::unique_ptr<juce::AudioProcessor> processorToUse)
{
    // Refused here because the other methods use the processor without a null check.
    if (processorToUse == nullptr)
        return {};
    return std::unique_ptr<OfflineHost> (new OfflineHost (std::move (processorToUse), {}));
}

std::unique_ptr<OfflineHost> OfflineHost::loadPlugin (const juce::File& bundle, juce::String& error)
{
    const auto path = bundle.getFullPathName();
    if (! bundle.exists())
    {
        error = "no plug-in at " + path;
        return {};
    }

    auto pluginFormat = formatFor (bundle);
    if (pluginFormat == nullptr)
    {
        error = "not a .vst3 or .lv2 bundle: " + path;
        return {};
    }

    // Made on any other thread, the instance would wait for a message loop this host never runs.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread())
    {
        error = "plug-ins can only be loaded on the message thread";
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> types;
    findTypes (*pluginFormat, bundle, types);
    if (types.isEmpty())
    {
        error = "no " + pluginFormat->getName() + " plug-in found in " + path;
        return {};
    }

    juce::String why;
    // Only the first plug-in found in the bundle is opened. The 48000 Hz and 512 samples serve
    // just to create it; start() gives it the render's own rate and largest block before preparing
    // it.
    auto instance = pluginFormat->createInstanceFromDescription (*types[0], 48000.0, 512, why);
    if (instance == nullptr)
    {
        error = "could not open " + path + (why.isNotEmpty() ? ": " + why : juce::String());
        return {};
    }

    // Passing the format along is what marks the host as loaded, and its type decides which form
    // setState uses and where the plug-in call is marked.
    return std::unique_ptr<OfflineHost> (new OfflineHost (std::move (instance), std::move (pluginFormat)));
}

//==============================================================================
bool OfflineHost::applyLayout (Layout wanted, juce::String& error)
{
    // Starting from the current layout leaves further buses, such as a sidechain, as they are;
    // only the first input and the first output change.
    auto buses = processor->getBusesLayout();
    if (buses.outputBuses.isEmpty())
    {
        error = processor->getName() + " has no output bus";
        return false;
    }

    const auto in = inputSetOf (wanted);
    // Having no input bus is fine for the layouts without input and an error for the others.
    if (buses.inputBuses.isEmpty())
    {
        if (! in.isDisabled())
        {
            error = processor->getName() + " has no input bus for " + layoutName (wanted);
            return false;
        }
    }
    else
    {
        buses.inputBuses.getReference (0) = in;
    }
    buses.outputBuses.getReference (0) = outputSetOf (wanted);

    if (! processor->checkBusesLayoutSupported (buses) || ! processor->setBusesLayout (buses))
    {
        error = processor->getName() + " does not support " + layoutName (wanted);
        return false;
    }
    return true;
}

bool OfflineHost::setLayout (Layout wanted, juce::String& error)
{
    if (started)
    {
        error = "the layout cannot change once rendering has started";
        return false;
    }
    if (! applyLayout (wanted, error))
        return false;
    // Remembered only after the processor has accepted it, because start() applies the stored
    // layout again and a refused one would make every render fail.
    layout = wanted;
    return true;
}

bool OfflineHost::setSampleRate (double rate)
{
    // The negated comparison also refuses NaN, for which a plain test for zero or less would be
    // false.
    if (started || ! (rate > 0.0))
        return false;
    sampleRate = rate;
    return true;
}

bool OfflineHost::setBlockSize (int samples)
{
    return setBlockSizes ({ samples });
}

bool OfflineHost::setBlockSizes (std::vector<int> sizes)
{
    // Zeros are allowed as long as one size is positive, so { 512, 0, 64 } passes and gives the
    // plug-in an empty block now and then. A list of zeros would keep the loops in render() from
    // ever ending, and an empty one would leave nothing to index.
    const bool anyNegative = std::any_of (sizes.begin(), sizes.end(), [] (int s) { return s < 0; });
    const bool anyPositive = std::any_of (sizes.begin(), sizes.end(), [] (int s) { return s > 0; });
    if (started || anyNegative || ! anyPositive)
        return false;
    blockSizes = std::move (sizes);
    nextBlockIndex = 0;
    return true;
}

bool OfflineHost::setInput (juce::AudioBuffer<float> newInput)
{
    if (started)
        return false;
    input = std::move (newInput);
    return true;
}

bool OfflineHost::setNonRealtime (bool offline)
{
    if (started)
        return false;
    nonRealtime = offline;
    return true;
}

bool OfflineHost::setUsePlayHead (bool use)
{
    if (started)
        return false;
    usePlayHead = use;
    return true;
}

int OfflineHost::getMaxBlockSize() const
{
    // Dereferencing the result relies on the list not being empty, which setBlockSizes keeps true
    // for new lists.
    return *std::max_element (blockSizes.begin(), blockSizes.end());
}

//==============================================================================
juce::String OfflineHost::idOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    // Parameters without an ID of their own go by their index, written as a decimal number.
    return juce::String (parameter.getParameterIndex());
}

juce::AudioProcessorParameter* OfflineHost::findParameter (const juce::String& id) const
{
    if (id.isEmpty())
        return nullptr;

    // An in-process QuillmoxProcessor is asked first through its own lookup; the general search
    // follows if that finds nothing.
    if (auto* ours = quillmox())
        if (auto* p = ours->findParameter (id))
            return p;

    const auto& visible = processor->getParameters();
    for (auto* p : visible)
        if (idOf (*p) == id)
            return p;

    // Names are tried only after all IDs have failed, so a parameter's name cannot hide another
    // one's ID. The comparison ignores case, and the first match wins.
    for (auto* p : visible)
        if (p->getName (1024).equalsIgnoreCase (id))
            return p;

    return nullptr;
}

bool OfflineHost::schedule (Change change, const juce::String& id, juce::String& error)
{
    change.parameter = findParameter (id);
    if (change.parameter == nullptr)
    {
        error = "unknown parameter: " + id;
        return false;
    }

    // Sorted among the changes still to come; equal times keep their order.
    const auto first = changes.begin() + (std::ptrdiff_t) nextChange;
    // With changes waiting at 0, 480 and 960, a new one at 480 goes in after the first 480. The
    // search starts at nextChange, so applied entries are not disturbed and the index stays right;
    // a time already rendered goes ahead of later ones and is applied at the next block.
    const auto at = std::upper_bound (first, changes.end(), change.atSample,
                                      [] (juce::int64 s, const Change& c) { return s < c.atSample; });
    changes.insert (at, std::move (change));
    return true;
}

bool OfflineHost::scheduleText (juce::int64 atSample, const juce::String& id, const juce::String& text, juce::String& error)
{
    // The text is stored as it is and turned into a value only when the change falls due.
    return schedule ({ atSample, nullptr, text, 0.0f, true }, id, error);
}

bool OfflineHost::scheduleValue (juce::int64 atSample, const juce::String& id, float normalised, juce::String& error)
{
    return schedule ({ atSample, nullptr, {}, normalised, false }, id, error);
}

bool OfflineHost::setText (const juce::String& id, const juce::String& text, juce::String& error)
{
    auto* p = findParameter (id);
    if (p == nullptr)
    {
        error = "unknown parameter: " + id;
        return false;
    }
    // Takes effect at once, started or not, without passing through the queue. The clamp keeps a
    // parser's result within the normalised range.
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->getValueForText (text)));
    return true;
}

void OfflineHost::applyChangesDue()
{
    // Runs at block starts only, so a change takes effect at the first block that begins at or
    // after its time: with blocks of 512, one at sample 100 is heard from sample 512. Several due
    // together are applied in queue order, and the last one for a parameter stands.
    while (nextChange < changes.size() && changes[nextChange].atSample <= renderedSamples)
    {
        const auto& c = changes[nextChange++];
        const float value = c.fromText ? c.parameter->getValueForText (c.text) : c.normalised;
        c.parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    }
}

//==============================================================================
juce::MemoryBlock OfflineHost::getState()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

void OfflineHost::setState (const juce::MemoryBlock& state)
{
    // The framework's hosting reads only the states it writes itself; a state of the
    // plug-in's own goes in the form the plug-in's wrapper keeps for a host.
    if (loaded && HostedState::isOwnState (state.getData(), state.getSize()))
    {
        // The LV2 form is a preset that must name the plug-in it applies to, so the URI is taken
        // from the instance's description.
        const auto* instance = dynamic_cast<juce::AudioPluginInstance*> (processor.get());
        const auto hosted = ! loadedLv2 ? HostedState::forLoadedVst3 (state)
                          : HostedState::forLoadedLv2 (state, instance != nullptr ? instance->getPluginDescription().fileOrIdentifier
                                                                                  : juce::String());
        processor->setStateInformation (hosted.getData(), (int) hosted.getSize());
        return;
    }
    processor->setStateInformation (state.getData(), (int) state.getSize());
}

//==============================================================================
bool OfflineHost::start (juce::String& error)
{
    // Each render() comes through here, so a repeated call must not prepare the processor again
    // and reset what it is playing.
    if (started)
        return true;

    if (! applyLayout (layout, error))
        return false;

    const int maxBlock = getMaxBlockSize();
    // Processing is in place: the same buffer brings the input in and takes the output away, so it
    // needs the larger of the two channel counts. A mono input with a stereo output needs two.
    const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    if (processor->getTotalNumOutputChannels() <= 0)
    {
        error = processor->getName() + " has no output channels";
        return false;
    }

    // The play head, the offline flag and the sizes are set before prepareToPlay, so the processor
    // can already consult them while it prepares.
    transport.setSampleRate (sampleRate);
    processor->setPlayHead (usePlayHead ? &transport : nullptr);
    processor->setNonRealtime (nonRealtime);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);

    // Sized for the largest block in the list, so that no block needs it to grow.
    work.setSize (channels, maxBlock);
    midi.ensureSize (4096);
    output.setSize (processor->getTotalNumOutputChannels(), 0);
    // With tickSeconds at 0.033 and a rate of 48000, the first tick is due at sample 1584, not at
    // 0.
    nextTickSample = (juce::int64) std::llround (tickSeconds * sampleRate);
    started = true;
    return true;
}

int OfflineHost::nextBlockSize()
{
    // The position in the list survives from one render call to the next. With { 512, 64 }, a
    // render of 1000 runs 512, 64 and 424, the last cut short, and the next render begins with 64.
    const int size = blockSizes[nextBlockIndex];
    nextBlockIndex = (nextBlockIndex + 1) % blockSizes.size();
    return size;
}

void OfflineHost::tickWhenDue()
{
    // One call per 33 ms that has passed, as a message thread that kept up would make.
    while (renderedSamples >= nextTickSample)
    {
        if (tickHook)
            tickHook();
        ++numTicks;
        // Worked out from the tick count rather than by adding a rounded step, so rounding does
        // not build up. At 44100 Hz and 0.033 s the step is 1455.3 samples: the tenth tick falls
        // at 14553, where adding 1455 each time would give 14550.
        nextTickSample = (juce::int64) std::llround ((numTicks + 1) * tickSeconds * sampleRate);
    }
}

void OfflineHost::processOneBlock (int numSamples)
{
    const int ins = processor->getTotalNumInputChannels();
    const int outs = processor->getTotalNumOutputChannels();
    const int channels = work.getNumChannels();

    // A shorter input repeats its last channel on the rest, as a mono track feeds a
    // stereo insert.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples,
                                               (juce::int64) input.getNumSamples() - renderedSamples);
    // With 1000 input samples and 512 already rendered, a block of 512 copies 488 and clears the
    // other 24. Past the end of the input available is clamped to 0 and the block is silent.
    // Clearing matters because work still holds the last block's output.
    for (int ch = 0; ch < channels; ++ch)
    {
        if (ch < ins && input.getNumChannels() > 0 && available > 0)
        {
            const int source = juce::jmin (ch, input.getNumChannels() - 1);
            work.copyFrom (ch, 0, input, source, (int) renderedSamples, available);
            work.clear (ch, available, numSamples - available);
        }
        else
        {
            work.clear (ch, 0, numSamples);
        }
    }

    // The view shares work's memory but is only numSamples long, so the processor sees the true
    // length of a short block.
    view.setDataToReferTo (work.getArrayOfWritePointers(), channels, numSamples);
    midi.clear();
    blockSizesUsed.push_back (numSamples);

    {
        // Held across the suspended check and the processing, so code that takes the same lock to
        // change the processor cannot come between them. The observer is called inside it, before
        // and after.
        const juce::ScopedLock lock (processor->getCallbackLock());
        if (blockObserver)
            blockObserver (true);

        // A suspended processor is not called, yet its block counts as silence and time moves on.
        if (processor->isSuspended())
        {
            view.clear();
        }
        else if (loadedLv2)
        {
            processor->processBlock (view, midi); // the plug-in's run is marked inside
        }
        else
        {
            processAsAudioCallback (*processor, view, midi);
        }

        if (blockObserver)
            blockObserver (false);
    }

    // Reading outs channels from the view is within bounds because work has at least as many
    // channels as the processor has outputs.
    for (int ch = 0; ch < outs; ++ch)
        output.copyFrom (ch, (int) renderedSamples, view, ch, 0, numSamples);

    // Moves on only now, since the input and output copies above use the old value as their
    // offset.
    renderedSamples += numSamples;
    transport.advance (numSamples);
}

bool OfflineHost::render (juce::int64 numSamples, juce::String& error)
{
    if (numSamples < 0)
    {
        error = "cannot render a negative length";
        return false;
    }
    // Comes before the resize below, which takes its channel count from the output that start()
    // sets up. A length of 0 therefore still prepares the processor.
    if (! start (error))
        return false;

    const auto total = renderedSamples + numSamples;
    // Buffer lengths and offsets are int, so the limit applies to everything rendered so far, not
    // just to this call.
    if (total > INT_MAX)
    {
        error = "the render is too long";
        return false;
    }

    // Everything the block loop writes to is sized here, before any block runs.
    output.setSize (output.getNumChannels(), (int) total, true, true, true);

    // A dry run of the loop below to count its blocks, starting from the same place in the size
    // list. For 1000 samples and { 512, 64 } from the start, left goes 488, 424, -88: three
    // blocks. Zero sizes count too, as they are also recorded.
    size_t blocks = 0;
    for (juce::int64 left = numSamples, i = (juce::int64) nextBlockIndex; left > 0; ++blocks, ++i)
        left -= blockSizes[(size_t) i % blockSizes.size()];
    blockSizesUsed.reserve (blockSizesUsed.size() + blocks);

    for (juce::int64 left = numSamples; left > 0;)
    {
        const int size = (int) juce::jmin ((juce::int64) nextBlockSize(), left);

        // The order matters: changes are set before the tick, so the tick hook sees the new
        // values, and both come before the audio they apply to.
        transport.beginBlock();
        applyChangesDue();
        tickWhenDue();
        processOneBlock (size);
        left -= size;
    }
    return true;
}

juce::int64 OfflineHost::samplesForBars (double bars) const
{
    // At 48000 Hz and a tempo of 120 a quarter note lasts 24000 samples, so a bar of four is 96000
    // and 1.5 bars are 144000.
    const double samplesPerPpq = sampleRate * 60.0 / transport.getTempo();
    return (juce::int64) std::llround (bars * transport.ppqPerBar() * samplesPerPpq);
}

bool OfflineHost::renderBars (double bars, juce::String& error)
{
    // Also refuses NaN, which has no meaningful rounding to a sample count.
    if (! (bars >= 0.0))
    {
        error = "cannot render a negative length";
        return false;
    }
    return render (samplesForBars (bars), error);
}
