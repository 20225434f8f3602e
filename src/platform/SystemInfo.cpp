#include "platform/SystemInfo.h"

#include "platform/Folders.h"
#include "platform/ShellValue.h"

#if ! JUCE_MAC
 #include <algorithm>
 #include <cstdio>
 #include <limits>
 #include <string>
#endif

namespace
{
   #if ! JUCE_MAC
    // Enough for every field we read: the first processor's lines of cpuinfo, the top of meminfo.
    constexpr size_t procFileBytes = 64 * 1024;
    constexpr size_t smallFileBytes = 512;

    std::string systemPath (const char* absolutePath)
    {
        if (SystemInfo::rootForTests == juce::File())
            return absolutePath;
        return (SystemInfo::rootForTests.getFullPathName() + absolutePath).toStdString();
    }

    // /proc and sysfs report sizes they do not have, so read up to a bound rather than by size.
    juce::String readSystemFile (const char* absolutePath, size_t maxBytes)
    {
        std::FILE* f = std::fopen (systemPath (absolutePath).c_str(), "rb");
        if (f == nullptr)
            return {};

        std::string data;
        char buffer[4096];
        while (data.size() < maxBytes)
        {
            const auto n = std::fread (buffer, 1, std::min (sizeof (buffer), maxBytes - data.size()), f);
            if (n == 0)
                break;
            data.append (buffer, n);
        }
        std::fclose (f);
        // Text that is not UTF-8 is read as Windows-1252 rather than kept broken; a device
        // tree string ends at its NUL.
        return juce::String::createStringFromData (data.data(), (int) data.size());
    }

    // The value after the first "key : value" line whose key is `key` (cpuinfo, meminfo).
    juce::String colonField (const juce::String& text, const juce::String& key)
    {
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.containsChar (':') && line.upToFirstOccurrenceOf (":", false, false).trim() == key)
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return {};
    }

    // One KEY=value of os-release, whose values follow the shell's quoting. The last
    // assignment wins.
    juce::String osReleaseField (const juce::String& text, const juce::String& key)
    {
        juce::String found;
        for (const auto& rawLine : juce::StringArray::fromLines (text))
        {
            const auto line = rawLine.trim();
            if (! line.startsWith (key + "="))
                continue;

            found = ShellValue::unquote (line.substring (key.length() + 1));
        }
        return found.trim();
    }

    juce::String cpuinfo() { return readSystemFile ("/proc/cpuinfo", procFileBytes); }
   #endif
}

juce::String SystemInfo::hostApplicationName()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
}

juce::String SystemInfo::operatingSystem()
{
   #if JUCE_MAC
    return juce::SystemStats::getOperatingSystemName();
   #else
    // The distribution's own name for itself; /usr/lib holds it where /etc does not.
    auto release = readSystemFile ("/etc/os-release", procFileBytes);
    if (release.isEmpty())
        release = readSystemFile ("/usr/lib/os-release", procFileBytes);

    const auto pretty = osReleaseField (release, "PRETTY_NAME");
    if (pretty.isNotEmpty())
        return pretty;

    const auto named = (osReleaseField (release, "NAME") + " " + osReleaseField (release, "VERSION")).trim();
    return named.isNotEmpty() ? named : juce::String ("Linux");
   #endif
}

juce::String SystemInfo::computerModel()
{
   #if JUCE_MAC
    return juce::SystemStats::getDeviceDescription().trim();
   #else
    // The firmware's product name says far more than the CPU's "Hardware" line; boards
    // without firmware tables name themselves in the device tree.
    for (const auto* path : { "/sys/devices/virtual/dmi/id/product_name", "/proc/device-tree/model" })
    {
        const auto model = readSystemFile (path, smallFileBytes).trim();
        if (model.isNotEmpty())
            return model;
    }
    return colonField (cpuinfo(), "Hardware");
   #endif
}

juce::String SystemInfo::cpuName()
{
   #if JUCE_MAC
    return cutToUtf8Bytes (juce::SystemStats::getCpuModel().trim(), cpuNameMaxBytes);
   #else
    return cutToUtf8Bytes (colonField (cpuinfo(), "model name"), cpuNameMaxBytes);
   #endif
}

int SystemInfo::memoryMegabytes()
{
   #if JUCE_MAC
    const int mb = juce::SystemStats::getMemorySizeInMegabytes();
    return mb > 0 ? mb : 0;
   #else
    // "MemTotal:  24678064 kB": the kernel counts in KiB.
    const auto total = colonField (readSystemFile ("/proc/meminfo", procFileBytes), "MemTotal");
    const auto digits = total.initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty() || digits.length() > 15)
        return 0;
    const auto kib = digits.getLargeIntValue();
    const auto unit = total.substring (digits.length()).trim();
    const auto bytes = unit == "kB" ? kib * 1024 : kib;
    return (int) std::min<juce::int64> (bytes / 1048576, std::numeric_limits<int>::max());
   #endif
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
