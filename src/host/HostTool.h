#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class OfflineHost;

// What quillmox-host does with its command line: load, set, hand over a loop, render, write.
class HostTool
{
public:
    struct Outcome
    {
        int status = 0; // 0 done, 1 the render or the file failed, 2 bad arguments or input
        juce::String out, err;
    };

    // The arguments after the program name. Needs a message manager on this thread; with
    // --editor-shot it runs that thread's message loop and ends it (see EditorShot).
    // beforeRender, when given, sees the host set up and about to render.
    static Outcome run (const juce::StringArray& args, const std::function<void (OfflineHost&)>& beforeRender = {});
};
