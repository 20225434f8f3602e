#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

// Host blobs of the saved state, made and read the way a host keeps them.
namespace StateBlobs
{
    inline juce::MemoryBlock save (QuillmoxProcessor& proc)
    {
        juce::MemoryBlock blob;
        proc.getStateInformation (blob);
        return blob;
    }

    inline void restore (QuillmoxProcessor& proc, const juce::MemoryBlock& blob)
    {
        proc.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // The loop and slice map published now, copied under the lock as every reader does.
    inline std::shared_ptr<const LoopData> loopOf (const QuillmoxProcessor& p)
    {
        const juce::SpinLock::ScopedLockType sl (p.loopLock);
        return p.loop;
    }

    inline std::shared_ptr<const SliceMap> slicesOf (const QuillmoxProcessor& p)
    {
        const juce::SpinLock::ScopedLockType sl (p.loopLock);
        return p.slices;
    }

    // The XML text of a blob: what lies between the 8-byte header and the closing zero.
    inline std::string textOf (const juce::MemoryBlock& blob)
    {
        if (blob.getSize() < 9)
            return {};
        return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
    }

    // A blob around an XML text, as the framework wraps a state.
    inline juce::MemoryBlock fromXml (const juce::String& xmlText)
    {
        juce::MemoryBlock blob;
        if (auto xml = juce::parseXML (xmlText))
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    }

    // The state tree a blob holds (invalid when it holds none).
    inline juce::ValueTree treeOf (const juce::MemoryBlock& blob)
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
            return juce::ValueTree::fromXml (*xml);
        return {};
    }

    inline juce::StringArray propertyNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());
        return names;
    }
}
