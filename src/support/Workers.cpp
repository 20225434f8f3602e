/*
 * Counts detached job threads under one mutex, so a caller can block until none is left. launch
 * raises the count, and the ending job lowers it and wakes the waiters.
 */
#include "support/Workers.h"

std::mutex& Workers::lock()
{
    static std::mutex m;
    return m;
}

std::condition_variable& Workers::changed()
{
    static std::condition_variable c;
    return c;
}

bool Workers::launch (std::function<void()> job)
{
    {
        // Counted before the thread exists, so a waitForAll straight after launch cannot find zero
        // while the job has yet to start.
        const std::lock_guard<std::mutex> hold (lock());
        ++count;
    }

    const bool started = juce::Thread::launch ([job = std::move (job)]
    {
        job();
        const std::lock_guard<std::mutex> hold (lock());
        --count;
        changed().notify_all();
    });

    if (! started)
    {
        const std::lock_guard<std::mutex> hold (lock());
        --count;
        changed().notify_all();
    }
    return started;
}

int Workers::running()
{
    const std::lock_guard<std::mutex> hold (lock());
    return count;
}

bool Workers::waitForAll (int timeoutMs)
{
    std::unique_lock<std::mutex> hold (lock());
    return changed().wait_for (hold, std::chrono::milliseconds (timeoutMs), [] { return count == 0; });
}
