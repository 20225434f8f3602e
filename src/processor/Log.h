#pragma once

#include <juce_core/juce_core.h>

// The plain-text log of one edition: one timestamped line per event, CR LF line
// ends, kept near 1 MiB. Any thread but the audio thread may write to it.
class Log
{
public:
    // Names the log file and the opening line; LITE construction renames it. Changed
    // and read under the log's lock (setName, currentName), as other instances may be
    // writing at the time.
    static inline juce::String name { "QUILLMOX" };
    static void setName (const juce::String& newName);
    static juce::String currentName();
    // When set, the log goes to this file instead.
    static inline juce::File fileForTests;

    static juce::File file();
    static void write (const juce::String& text);

    // printf-style formatting, cut off at 2047 bytes. Text from users goes in only as a %s argument.
    static juce::String fmt (const char* format, ...)
       #if defined (__GNUC__) || defined (__clang__)
        __attribute__ ((format (printf, 1, 2)))
       #endif
        ;

    static constexpr juce::int64 trimAboveBytes = 1048576;

private:
    static juce::CriticalSection& lock();
};
