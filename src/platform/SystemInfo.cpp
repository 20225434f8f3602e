#include "platform/SystemInfo.h"

#include "platform/Folders.h"

#if ! JUCE_MAC
 #include <cstdio>
#endif

namespace
{
   #if ! JUCE_MAC
    // sysfs reports a size it does not have, so read up to a bound rather than by size.
    juce::String readSmallFile (const char* path)
    {
        std::FILE* f = std::fopen (path, "rb");
        if (f == nullptr)
            return {};

        char buffer[512];
        const auto n = std::fread (buffer, 1, sizeof (buffer), f);
        std::fclose (f);
        return juce::String::fromUTF8 (buffer, static_cast<int> (n));
    }
   #endif
}

juce::String SystemInfo::hostApplicationName()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
}

juce::String SystemInfo::operatingSystem()
{
    return juce::SystemStats::getOperatingSystemName();
}

juce::String SystemInfo::computerModel()
{
   #if ! JUCE_MAC
    // The firmware's product name says far more than the CPU's "Hardware" line.
    const auto product = readSmallFile ("/sys/devices/virtual/dmi/id/product_name").trim();
    if (product.isNotEmpty())
        return product;
   #endif
    return juce::SystemStats::getDeviceDescription().trim();
}

juce::String SystemInfo::cpuName()
{
    return cutToUtf8Bytes (juce::SystemStats::getCpuModel().trim(), cpuNameMaxBytes);
}

int SystemInfo::memoryMegabytes()
{
    const int mb = juce::SystemStats::getMemorySizeInMegabytes();
    return mb > 0 ? mb : 0;
}

juce::String SystemInfo::homePath()
{
    // juce::File already drops a trailing separator.
    return Folders::home().getFullPathName();
}

juce::String SystemInfo::loginName()
{
    return juce::SystemStats::getLogonName();
}

juce::String SystemInfo::cutToUtf8Bytes (const juce::String& text, size_t maxBytes)
{
    const auto* bytes = text.toRawUTF8();
    const auto total = text.getNumBytesAsUTF8();
    if (total <= maxBytes)
        return text;

    // Step back over continuation bytes so the cut lands on the start of a character.
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char> (bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return juce::String::fromUTF8 (bytes, static_cast<int> (cut));
}
