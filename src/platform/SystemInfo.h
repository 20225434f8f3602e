#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Facts about the machine and the session, for reports and logs. Each returns ""
// (or 0) when the system does not say.
//
// On Linux the machine's facts are what the system's own files report: the
// distribution from os-release, the model from the firmware (DMI) or the device
// tree, the processor and memory from /proc.
class SystemInfo
{
public:
    // The program that loaded us, e.g. the DAW, without its extension.
    static juce::String hostApplicationName();
    static juce::String operatingSystem();
    static juce::String computerModel();
    // At most cpuNameMaxBytes of UTF-8.
    static juce::String cpuName();
    static int memoryMegabytes();
    // The home folder's full path, no trailing slash (except for "/" itself).
    static juce::String homePath();
    static juce::String loginName();

    static constexpr size_t cpuNameMaxBytes = 64;

    // The longest start of text that fits in maxBytes of UTF-8 without splitting a character.
    static juce::String cutToUtf8Bytes (const juce::String& text, size_t maxBytes);

    // When set, the system's files (etc/os-release, proc/cpuinfo, proc/meminfo, the
    // firmware's sys/ entries) are read under this folder instead of "/".
    static inline juce::File rootForTests;
};
