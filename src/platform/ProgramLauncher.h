#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Starts a helper program of the desktop (the opener of web pages and folders) with an
// argument vector: each argument reaches the program as it is, never through a shell.
class ProgramLauncher
{
public:
    // Runs arguments[0] (a full path, or a name looked up in PATH) with the rest as its
    // arguments, detached, so it never stays behind as a child of the host. True when
    // the program was started; what it then does is not known.
    static bool startDetached (const juce::StringArray& arguments);

    // Tests: receives every argument vector in place of starting it and answers for it;
    // an empty function means the real start.
    static std::function<bool (const juce::StringArray& arguments)> startForTests;
};
