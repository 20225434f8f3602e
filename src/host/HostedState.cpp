#include "host/HostedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <limits>

namespace
{
    // The framework's marker at the end of a VST3 component state.
    constexpr const char* vst3PrivateMarker = "JUCEPrivateData";
    constexpr const char* vst3HostingRoot = "VST3PluginState";
}

bool HostedState::isOwnState (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return false;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    return xml != nullptr && ! xml->hasTagName (vst3HostingRoot);
}

juce::MemoryBlock HostedState::vst3Component (const juce::MemoryBlock& own)
{
    // The wrapper appends a zero, its private data (none: the plug-in has a bypass
    // parameter of its own), that data's size and the marker.
    juce::MemoryOutputStream out;
    out << own;
    out.writeInt64 (0);
    out.writeInt64 (0);
    out.write (vst3PrivateMarker, std::strlen (vst3PrivateMarker));
    return out.getMemoryBlock();
}

juce::String HostedState::lv2StateString (const juce::MemoryBlock& own)
{
    return own.toBase64Encoding();
}

juce::MemoryBlock HostedState::forLoadedVst3 (const juce::MemoryBlock& own)
{
    juce::XmlElement state (vst3HostingRoot);
    state.createNewChildElement ("IComponent")->addTextElement (vst3Component (own).toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (state, out);
    return out;
}

juce::MemoryBlock HostedState::forLoadedLv2 (const juce::MemoryBlock& own, const juce::String& pluginUri)
{
    // A preset in Turtle as lilv reads it: the state's one property and no port values,
    // so the ports keep what the state itself restores.
    juce::String text;
    text << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
         << "<" << pluginUri << "/savedState>\n"
         << "\ta pset:Preset ;\n"
         << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
         << "\tstate:state [\n"
         << "\t\t<" << pluginUri << ":StateString> \"" << lv2StateString (own) << "\"\n"
         << "\t] .\n";
    const auto utf8 = text.toStdString();
    return { utf8.data(), utf8.size() };
}
