#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>

// The support services' worker threads: the report's sender and the update check. Each
// runs detached and refers to no editor; they are counted here, so a test (or a host
// unloading the plug-in) can wait until none is left running.
class Workers
{
public:
    // Runs the job on a new thread of its own and returns at once. False when no thread
    // could be started; the job has then not run.
    static bool launch (std::function<void()> job);

    // How many workers are running now.
    static int running();

    // Waits until no worker runs, at most the given time; true when none is left.
    static bool waitForAll (int timeoutMs);

private:
    static std::mutex& lock();
    static std::condition_variable& changed();
    static inline int count = 0;
};
