#pragma once

#include <juce_core/juce_core.h>

// Takes personal data out of texts before a problem report carries them off the machine.
class Scrub
{
public:
    // The home folder's full path becomes "~", then every occurrence of the login name
    // "<user>", even inside a longer word. Both matches are exact, letter case counting;
    // a login of one or two characters is left, as it would hit ordinary words everywhere.
    static juce::String personal (const juce::String& text);

    // The log: first the user's own loop, preset, folder and file names in the lines that
    // carry them become "<name>" (the starter loops' names are ours and stay), then
    // personal(), then every absolute path left becomes "<path>" ("~/<path>" for one
    // inside the home folder), so no name of the user's leaves with the log.
    static juce::String log (const juce::String& text);

    static constexpr const char* home = "~";
    static constexpr const char* user = "<user>";
    static constexpr const char* name = "<name>";
    static constexpr const char* path = "<path>";

    static constexpr int shortestLogin = 3;
};
