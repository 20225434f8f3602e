#include "processor/Log.h"

#include "platform/Folders.h"

#include <cstdarg>
#include <cstdio>

namespace
{
    // Every line of the file ends in CR LF: bring any mix of CR LF and LF to LF first,
    // so a text that already had CR LF ends does not become CR CR LF.
    juce::String withCrLf (const juce::String& text)
    {
        return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    }

    // Drops the older half of the file and the partial line at the cut.
    void trimOlderHalf (const juce::File& f)
    {
        const auto s = f.loadFileAsString();
        const int n = s.length();
        const auto tail = n <= 1 ? s : s.substring (n / 2);
        const int lineFeed = tail.indexOfChar ('\n');
        const auto kept = lineFeed < 0 ? juce::String() : tail.substring (lineFeed + 1);
        f.replaceWithText (withCrLf (kept), false, false, nullptr);
    }

    // Backs off a cut that fell inside a multi-byte UTF-8 character.
    size_t completeUtf8Length (const char* text, size_t length)
    {
        size_t start = length;
        while (start > 0 && (static_cast<unsigned char> (text[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start == 0)
            return length;

        const auto lead = static_cast<unsigned char> (text[start - 1]);
        const size_t needed = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        const size_t have = length - (start - 1);
        return have >= needed ? length : start - 1;
    }
}

juce::File Log::file()
{
    if (fileForTests != juce::File())
        return fileForTests;
    return Folders::makerLogs().getChildFile (name + ".log");
}

void Log::write (const juce::String& text)
{
    static juce::CriticalSection lock;
    const juce::ScopedLock sl (lock);

    const auto f = file();
    if (f.getFullPathName().isEmpty())
        return;

    f.getParentDirectory().createDirectory();

    if (f.existsAsFile() && f.getSize() > trimAboveBytes)
        trimOlderHalf (f);

    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + "  " + text + "\n";

    juce::FileOutputStream out (f, 16384);
    if (out.openedOk())
        out.writeText (withCrLf (line), false, false, nullptr);
}

juce::String Log::fmt (const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start (args, format);
    const int written = std::vsnprintf (buffer, sizeof (buffer), format, args);
    va_end (args);

    if (written < 0)
        return {};

    const auto length = juce::jmin ((size_t) written, sizeof (buffer) - 1);
    return juce::String::fromUTF8 (buffer, (int) completeUtf8Length (buffer, length));
}
