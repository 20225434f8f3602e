#pragma once

#include <juce_core/juce_core.h>

// What quillmox-host does with its command line: load, set, render, write.
class HostTool
{
public:
    struct Outcome
    {
        int status = 0; // 0 done, 1 the render or the file failed, 2 bad arguments or input
        juce::String out, err;
    };

    // The arguments after the program name. Needs a message manager on this thread.
    static Outcome run (const juce::StringArray& args);
};
