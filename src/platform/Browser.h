#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens web pages in the user's default browser.
class Browser
{
public:
    // Opens an https address. Anything else (another scheme, no host, blanks, control
    // or non-ASCII characters) is refused and nothing runs. The system's opener gets
    // the address as one argument of its own, never through a shell. Returns true when
    // the opener was started; whether a browser then shows the page is not known.
    static bool open (const juce::String& address);

    // Whether open() would accept the address.
    static bool isOpenable (const juce::String& address);

    // The argument vector open() runs for an accepted address: the opener, the address.
    static juce::StringArray commandFor (const juce::String& address);

    // Tests: receives the argument vector in place of starting it and answers for it;
    // an empty function means the real opener.
    static std::function<bool (const juce::StringArray& arguments)> launchForTests;
};
