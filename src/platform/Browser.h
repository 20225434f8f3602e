#pragma once

#include <juce_core/juce_core.h>

// Opens web pages in the user's default browser.
class Browser
{
public:
    // Opens an https address on one of the allowed hosts. Anything else (another
    // scheme, another host, a port or user name, blanks, control or non-ASCII
    // characters) is refused and nothing runs. The system's opener gets the address as
    // one argument of its own, never through a shell (ProgramLauncher). Returns true
    // when the opener was started; whether a browser then shows the page is not known.
    static bool open (const juce::String& address);

    // Whether open() would accept the address.
    static bool isOpenable (const juce::String& address);

    // The argument vector open() runs for an accepted address: the opener, the address.
    static juce::StringArray commandFor (const juce::String& address);

    // The hosts pages may open on, lower case: the build's web site and store, and the
    // hosts of its contact and donation pages (BuildSettings.h). Empty when the build
    // names none, and then no page opens.
    static juce::StringArray allowedHosts();

    // Tests: replaces the build's hosts when not empty.
    static inline juce::StringArray hostsForTests;
};
