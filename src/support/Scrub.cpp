#include "support/Scrub.h"

#include "platform/SystemInfo.h"

#include <string>

namespace
{
    // Stands in for "<name>" while personal() runs, so that a login such as "name" or "ame"
    // cannot turn the marks into something else. A private-use character.
    const juce::String namePlaceholder = juce::String::charToString ((juce::juce_wchar) 0xE000);

    // Every occurrence of `from`, exactly. On UTF-8 bytes, where a match of whole
    // characters can only start at a character, in one pass: the log is 600 KB and the
    // home folder may stand on every line.
    juce::String replaceAll (const juce::String& text, const juce::String& from, const juce::String& to)
    {
        const std::string haystack = text.toStdString();
        const std::string needle = from.toStdString();
        const std::string insert = to.toStdString();
        if (needle.empty() || haystack.find (needle) == std::string::npos)
            return text;

        std::string out;
        out.reserve (haystack.size());
        size_t at = 0;
        for (auto found = haystack.find (needle); found != std::string::npos; found = haystack.find (needle, at))
        {
            out.append (haystack, at, found - at);
            out += insert;
            at = found + needle.size();
        }
        out.append (haystack, at, std::string::npos);
        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }

    // Calls `edit` on every line without its line end (LF or CR LF) and puts the lines
    // back together with the ends they had.
    template <typename Edit>
    juce::String eachLine (const juce::String& text, Edit&& edit)
    {
        juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 64);
        auto p = text.getCharPointer();
        while (! p.isEmpty())
        {
            const auto start = p;
            while (! p.isEmpty() && *p != '\n')
                ++p;

            auto line = juce::String (start, p);
            const bool crlf = line.endsWithChar ('\r');
            if (crlf)
                line = line.dropLastCharacters (1);

            out << edit (line);
            if (crlf)
                out << "\r";
            if (! p.isEmpty())
            {
                out << "\n";
                ++p;
            }
        }
        return out.toUTF8();
    }

    //==============================================================================
    // Names. Each line the engine and the editors write with a name of the user's in it,
    // by how the line begins; the log's time stamp is not part of it.

    // The name runs to the end of the line.
    constexpr const char* namedToTheEnd[] {
        "Loaded preset ",
        "Move: Save preset: ",
        "Move: Delete preset ",
        "Shown: Missing: ",
        "Shown: No sounds in ",
        "Shown: No sounds open in ",
        "Shown: Can't read preset ",
        "Shown: Can't open ",
    };

    // The saved default preset is ours, not a name the user gave.
    constexpr const char* defaultPresetLine = "Loaded preset .Default";

    // A loop's name, then its facts: " (%.2f BPM, %d beats, %.2f s)".
    constexpr const char* namedLoops[] { "Loaded file: ", "Loaded capture: " };

    // "Shown: " and a file's name, then what was wrong with it.
    constexpr const char* shownPrefix = "Shown: ";
    constexpr const char* complaints[] { " is empty", " is too short", " is silent" };

    // The capture's file name follows the figures.
    constexpr const char* captureDone = "CAPTURE done: ";
    constexpr const char* captureSavedAs = " dB, saved ";

    constexpr int stampLength = 21; // "YYYY-MM-DD HH:MM:SS" and two blanks

    bool hasStamp (const juce::String& line)
    {
        if (line.length() < stampLength)
            return false;
        for (int i = 0; i < stampLength; ++i)
        {
            const auto c = line[i];
            const bool ok = i == 4 || i == 7 ? c == '-'
                          : i == 10 || i == 19 || i == 20 ? c == ' '
                          : i == 13 || i == 16 ? c == ':'
                          : juce::CharacterFunctions::isDigit (c);
            if (! ok)
                return false;
        }
        return true;
    }

    bool isFigure (const juce::String& s)
    {
        return s.isNotEmpty() && s.containsOnly ("0123456789.-+einfa"); // "inf" and "nan" too
    }

    // " (120.00 BPM, 8 beats, 2.00 s)"
    bool areLoopFacts (const juce::String& tail)
    {
        if (! tail.startsWith (" (") || ! tail.endsWith (" s)"))
            return false;
        const auto inner = tail.substring (2, tail.length() - 3);
        const auto afterBpm = inner.fromFirstOccurrenceOf (" BPM, ", false, false);
        const auto seconds = afterBpm.fromFirstOccurrenceOf (" beats, ", false, false);
        return inner.contains (" BPM, ") && afterBpm.contains (" beats, ")
            && isFigure (inner.upToFirstOccurrenceOf (" BPM, ", false, false))
            && isFigure (afterBpm.upToFirstOccurrenceOf (" beats, ", false, false))
            && isFigure (seconds);
    }

    juce::String withoutNames (const juce::String& text)
    {
        if (text == defaultPresetLine)
            return text;

        for (const auto* prefix : namedToTheEnd)
            if (text.startsWith (prefix))
                return prefix + namePlaceholder;

        for (const auto* prefix : namedLoops)
        {
            if (! text.startsWith (prefix))
                continue;
            // Everything before the facts goes, a name with brackets of its own included;
            // a line whose facts cannot be read loses all of its rest.
            const auto factsAt = text.lastIndexOf (" (");
            const auto facts = factsAt >= 0 ? text.substring (factsAt) : juce::String();
            return prefix + namePlaceholder + (areLoopFacts (facts) ? facts : juce::String());
        }

        if (text.startsWith (captureDone))
        {
            const auto at = text.indexOf (captureSavedAs);
            if (at < 0)
                return captureDone + namePlaceholder;
            return text.substring (0, at + (int) std::char_traits<char>::length (captureSavedAs)) + namePlaceholder;
        }

        if (text.startsWith (shownPrefix))
            for (const auto* complaint : complaints)
                if (text.endsWith (complaint))
                    return shownPrefix + namePlaceholder + complaint;

        return text;
    }

    juce::String lineWithoutNames (const juce::String& line)
    {
        if (! hasStamp (line))
            return withoutNames (line);
        return line.substring (0, stampLength) + withoutNames (line.substring (stampLength));
    }

    //==============================================================================
    // Paths. One starts at a "/" (or the "~/" the home scrub left, or a file URL) at the
    // start of a word and runs to the end of the line: names hold blanks, so nothing
    // shorter is safe. When a quote or bracket stood before it, it ends at the last
    // matching closer instead, which is kept. "1/16", "2 in / 2 out" and web addresses
    // are no paths.
    using Chars = std::basic_string<juce::juce_wchar>;

    bool opensWord (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isWhitespace (c) || juce::String ("\"'([{<=").containsChar (c);
    }

    juce::juce_wchar closerFor (juce::juce_wchar c)
    {
        switch (c)
        {
            case '"':  return '"';
            case '\'': return '\'';
            case '(':  return ')';
            case '[':  return ']';
            case '{':  return '}';
            case '<':  return '>';
            default:   return 0;
        }
    }

    bool startsAt (const Chars& s, size_t i, const char* ascii)
    {
        for (size_t k = 0; ascii[k] != 0; ++k)
            if (i + k >= s.size() || s[i + k] != (juce::juce_wchar) ascii[k])
                return false;
        return true;
    }

    juce::String lineWithoutPaths (const juce::String& line)
    {
        if (! line.containsChar ('/'))
            return line;

        Chars s;
        for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
            s += *p;

        const Chars pathMark = juce::String (Scrub::path).toUTF32().getAddress();
        const Chars homePathMark = juce::String (juce::String (Scrub::home) + "/" + Scrub::path).toUTF32().getAddress();

        Chars out;
        out.reserve (s.size());
        size_t i = 0;
        while (i < s.size())
        {
            const juce::juce_wchar before = i == 0 ? 0 : s[i - 1];
            const bool wordStart = i == 0 || opensWord (before);
            const bool slash = s[i] == '/' && i + 1 < s.size() && ! juce::CharacterFunctions::isWhitespace (s[i + 1]);
            const bool inHome = startsAt (s, i, "~/");
            const bool fileUrl = startsAt (s, i, "file:///") || startsAt (s, i, "file://~/");

            if (! (wordStart && (slash || inHome || fileUrl)))
            {
                out += s[i++];
                continue;
            }

            size_t end = s.size();
            if (const auto closer = closerFor (before); closer != 0)
                if (const auto last = s.rfind (closer); last != Chars::npos && last > i)
                    end = last;

            out += inHome ? homePathMark : pathMark;
            i = end;
        }
        return juce::String (juce::CharPointer_UTF32 (out.c_str()));
    }
}

juce::String Scrub::personal (const juce::String& text)
{
    auto result = text;

    // "/" (or nothing) is no folder of the user's: replacing it would garble every path.
    const auto homeFolder = SystemInfo::homePath();
    if (homeFolder.length() > 1)
        result = replaceAll (result, homeFolder, home);

    const auto login = SystemInfo::loginName();
    if (login.length() >= shortestLogin)
        result = replaceAll (result, login, user);

    return result;
}

juce::String Scrub::log (const juce::String& text)
{
    // Names first, on the lines as they were written: a login inside the fixed words of a
    // line ("beats") would otherwise keep the line from being recognised.
    auto result = eachLine (text, lineWithoutNames);
    result = personal (result);
    result = eachLine (result, lineWithoutPaths);
    return replaceAll (result, namePlaceholder, name);
}
