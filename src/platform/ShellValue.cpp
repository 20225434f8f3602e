/*
 * Removes shell quoting according to the first character after trimming; text after a closing
 * quote is dropped.
 */
#include "platform/ShellValue.h"

juce::String ShellValue::unquote (const juce::String& valueSide)
{
    const auto rest = valueSide.trim();
    if (rest.startsWithChar ('\''))
        return rest.substring (1).upToFirstOccurrenceOf ("'", false, false);
    if (! rest.startsWithChar ('"'))
        return rest;

    juce::String value;
    for (auto p = rest.getCharPointer() + 1; ! p.isEmpty(); ++p)
    {
        auto c = *p;
        if (c == '"')
            break;
        // Taking the escaped character here skips the quote test above, so "a\"b" gives a"b.
        if (c == '\\' && ! (p + 1).isEmpty())
            c = *++p;
        value += juce::String::charToString (c);
    }
    return value;
}
