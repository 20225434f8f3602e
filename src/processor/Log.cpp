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

    // Drops the older half of the file (by characters) and the partial line at the cut.
    // Works on the bytes: the file is about 1 MiB and is trimmed while the lock is held.
    void trimOlderHalf (const juce::File& f)
    {
        juce::MemoryBlock data;
        if (! f.loadFileAsData (data))
            return;

        const auto* bytes = static_cast<const unsigned char*> (data.getData());
        const size_t size = data.getSize();

        auto isLead = [] (unsigned char b) { return (b & 0xC0) != 0x80; };
        size_t characters = 0;
        for (size_t i = 0; i < size; ++i)
            characters += isLead (bytes[i]) ? 1 : 0;

        // The byte where character n / 2 starts; with 0 or 1 characters the whole text is the tail.
        size_t start = 0;
        if (characters > 1)
        {
            for (size_t seen = 0; start < size; ++start)
                if (isLead (bytes[start]) && seen++ == characters / 2)
                    break;
        }

        size_t lineFeed = start;
        while (lineFeed < size && bytes[lineFeed] != '\n')
            ++lineFeed;

        // Every line feed kept is written as CR LF, whether or not a CR stood before it.
        juce::MemoryOutputStream kept (size / 2 + 64);
        for (size_t i = lineFeed + 1; i < size; ++i)
        {
            if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
                continue;
            if (bytes[i] == '\n')
                kept.writeByte ('\r');
            kept.writeByte ((char) bytes[i]);
        }
        f.replaceWithData (kept.getData(), kept.getDataSize());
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

void Log::setName (const juce::String& newName)
{
    const juce::ScopedLock sl (lock());
    name = newName;
}

juce::String Log::currentName()
{
    const juce::ScopedLock sl (lock());
    return name;
}

juce::File Log::file()
{
    if (fileForTests != juce::File())
        return fileForTests;
    return Folders::makerLogs().getChildFile (currentName() + ".log");
}

// One lock for every instance in the process: lines never mix, and a new name never
// lands while a line is being written to the old file.
juce::CriticalSection& Log::lock()
{
    static juce::CriticalSection processWide;
    return processWide;
}

void Log::write (const juce::String& text)
{
    const juce::ScopedLock sl (lock());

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
