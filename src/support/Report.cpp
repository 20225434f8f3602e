#include "support/Report.h"

#include "platform/Folders.h"
#include "platform/SystemInfo.h"
#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "support/Scrub.h"

#include <algorithm>
#include <vector>

namespace
{
    constexpr const char* productName = "QUILLMOX";
    constexpr const char* crashPatterns = "*.ips;*.crash";

    // A code point of UTF-8 takes at most 4 bytes, so the last logLength characters of
    // a text lie within its last 4 × logLength bytes.
    constexpr juce::int64 logTailBytes = 4LL * Report::logLength;

    bool isSurrogate (juce::juce_wchar c) { return c >= 0xD800 && c <= 0xDFFF; }

    // Text decoded code unit by code unit from UTF-16 carries its pairs as two surrogate
    // code points, and an unpaired one as it stood; neither is a character that UTF-8 or
    // JSON may carry. Pairs become their character, strays U+FFFD.
    juce::String withWholeCharacters (const juce::String& text)
    {
        auto p = text.getCharPointer();
        bool any = false;
        for (auto q = p; ! q.isEmpty(); ++q)
            any = any || isSurrogate (*q);
        if (! any)
            return text;

        juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8());
        while (! p.isEmpty())
        {
            auto c = p.getAndAdvance();
            if (c >= 0xD800 && c <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (p.getAndAdvance() - 0xDC00);
            else if (isSurrogate (c))
                c = 0xFFFD;
            out << juce::String::charToString (c);
        }
        return out.toUTF8();
    }

    // Text in any of the encodings the framework recognises: UTF-8, UTF-16 with its byte
    // order mark, else Windows-1252.
    juce::String decode (const juce::MemoryBlock& data)
    {
        return withWholeCharacters (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
    }

    juce::String readText (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            return {};
        return decode (data);
    }

    // The last logLength characters of the log, or the whole log when it is shorter. The
    // start of a line cut off with the rest before it goes too: it may be the end of a
    // name whose line began before the cut, which could not be told from other text.
    juce::String logTail (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};

        juce::String text;
        const auto size = file.getSize();
        if (size <= logTailBytes)
        {
            text = readText (file);
        }
        else
        {
            // The log stays near 1 MiB; a larger one is read from its tail only.
            juce::FileInputStream in (file);
            if (! in.openedOk() || ! in.setPosition (size - logTailBytes))
                return {};
            juce::MemoryBlock data;
            in.readIntoMemoryBlock (data, (juce::pointer_sized_int) logTailBytes);

            // Start on a character, not inside one.
            const auto* bytes = static_cast<const unsigned char*> (data.getData());
            size_t skip = 0;
            while (skip < data.getSize() && skip < 3 && (bytes[skip] & 0xC0) == 0x80)
                ++skip;
            data.removeSection (0, skip);
            text = decode (data);
        }

        const auto length = text.length();
        if (length <= Report::logLength)
            return text;

        const bool cutInsideLine = text[length - Report::logLength - 1] != '\n';
        auto kept = text.getLastCharacters (Report::logLength);
        if (cutInsideLine)
            if (const auto lineEnd = kept.indexOfChar ('\n'); lineEnd >= 0)
                kept = kept.substring (lineEnd + 1);
        return kept;
    }

    juce::var systemFacts (const juce::String& format)
    {
        juce::DynamicObject::Ptr facts = new juce::DynamicObject();
        facts->setProperty ("host", SystemInfo::hostApplicationName());
        facts->setProperty ("format", format);
        facts->setProperty ("os", SystemInfo::operatingSystem());
        facts->setProperty ("model", SystemInfo::computerModel());
        facts->setProperty ("cpu", SystemInfo::cpuName());
        facts->setProperty ("memoryMB", SystemInfo::memoryMegabytes());
        return juce::var (facts.get());
    }

    struct CrashFile
    {
        juce::File file;
        juce::Time modified;
    };

    // The crash reports of the last 14 days, newest first, as the folder's listing dates them.
    std::vector<CrashFile> recentCrashFiles()
    {
        const auto oldest = juce::Time::currentTimeMillis() - Report::crashMaxAgeMs;
        std::vector<CrashFile> files;
        for (const auto& entry : juce::RangedDirectoryIterator (Folders::crashReports(), false, crashPatterns,
                                                                juce::File::findFiles))
            if (entry.getModificationTime().toMilliseconds() > oldest)
                files.push_back ({ entry.getFile(), entry.getModificationTime() });

        std::sort (files.begin(), files.end(), [] (const CrashFile& a, const CrashFile& b) { return a.modified > b.modified; });
        return files;
    }

    juce::var crashReports()
    {
        juce::Array<juce::var> sent;
        for (const auto& crash : recentCrashFiles())
        {
            if (sent.size() >= Report::crashesSent)
                break;

            // One that cannot be read counts as one that does not name us.
            if (crash.file.getSize() > Report::crashFileMaxBytes)
                continue;
            const auto text = readText (crash.file);
            if (! text.containsIgnoreCase (productName))
                continue;

            juce::DynamicObject::Ptr report = new juce::DynamicObject();
            report->setProperty ("file", crash.file.getFileName());
            report->setProperty ("text", Scrub::personal (text.substring (0, Report::crashTextLength)));
            sent.add (juce::var (report.get()));
        }
        return sent;
    }
}

juce::String Report::build (const juce::String& plugin, const juce::String& format, const juce::String& message)
{
    juce::DynamicObject::Ptr document = new juce::DynamicObject();
    document->setProperty ("plugin", plugin);
    document->setProperty ("version", QuillmoxProcessor::version);
    document->setProperty ("message", message.substring (0, messageLength));
    document->setProperty ("system", systemFacts (format));
    // Cut first, then scrubbed: the limit is on what the log holds, not on what is sent.
    document->setProperty ("log", Scrub::log (logTail (Log::file())));
    document->setProperty ("crashes", crashReports());
    return juce::JSON::toString (juce::var (document.get()), true);
}

juce::String Report::formatName (int wrapperType)
{
    static const char* const names[] = { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
    return wrapperType >= 0 && wrapperType < (int) std::size (names) ? juce::String (names[wrapperType]) : juce::String();
}
