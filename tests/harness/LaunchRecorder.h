#pragma once

#include "platform/ProgramLauncher.h"

#include <vector>

// Takes every program start for its lifetime and records the argument vectors, so no
// browser or file manager opens during a test.
struct LaunchRecorder
{
    LaunchRecorder()
    {
        ProgramLauncher::startForTests = [this] (const juce::StringArray& arguments)
        {
            calls.push_back (arguments);
            return true;
        };
    }
    ~LaunchRecorder() { ProgramLauncher::startForTests = nullptr; }

    LaunchRecorder (const LaunchRecorder&) = delete;
    LaunchRecorder& operator= (const LaunchRecorder&) = delete;

    std::vector<juce::StringArray> calls;
};
