#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The system's dialog for choosing one file or one folder. It never waits: open()
// returns at once and the answer comes later, on the message thread.
class FileChoice
{
public:
    struct Request
    {
        juce::String title;
        juce::File start;
        juce::String patterns;   // "*.wav;*.aif", empty for any
        bool folders = false;    // choose a folder instead of a file
    };

    // Called once: the chosen file or folder, or an empty File when the dialog was
    // cancelled.
    using Answer = std::function<void (const juce::File&)>;

    // Opens the dialog. holder keeps it open; a new one replaces (and so ends) the
    // one before, and destroying holder's owner ends it unanswered.
    static void open (std::unique_ptr<juce::FileChooser>& holder, const Request& request, Answer answer);

    // Tests: takes every request in place of the system's dialog and answers it when
    // it likes through the Answer; an empty function means the real dialog.
    using Opener = std::function<void (const Request&, Answer)>;
    static Opener openForTests;
};
