#pragma once

#include <juce_core/juce_core.h>

// A plug-in's own saved state (what its getStateInformation writes) in the forms a host
// of each format keeps it in, so a state made in process can be handed to a built
// bundle, by this host or by another.
namespace HostedState
{
    // True when the bytes are a framework binary XML state of the plug-in's own, rather
    // than a state the framework's hosting wrote for a loaded VST3 or LV2.
    bool isOwnState (const void* data, size_t size);

    // The component state the framework's VST3 wrapper writes and reads: the plug-in's
    // state followed by an empty private section and its marker.
    juce::MemoryBlock vst3Component (const juce::MemoryBlock& own);

    // The text the framework's LV2 wrapper keeps under its "<URI>:StateString" property.
    juce::String lv2StateString (const juce::MemoryBlock& own);

    // What the framework's hosting expects from setStateInformation of a loaded bundle.
    juce::MemoryBlock forLoadedVst3 (const juce::MemoryBlock& own);
    juce::MemoryBlock forLoadedLv2 (const juce::MemoryBlock& own, const juce::String& pluginUri);
}
