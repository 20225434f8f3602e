#pragma once

#include <atomic>

// Hands a thread its steps. One side gives step n; the other waits until step n (or a
// later one) has been given, or only looks. Steps count up from 1. A waiting thread
// sleeps until the step comes, however long that takes, so a test paced by steps never
// depends on how the machine schedules its threads.
class Steps
{
public:
    void give (int step) noexcept
    {
        reached.store (step);
        reached.notify_all();
    }

    void waitFor (int step) const noexcept
    {
        for (int now = reached.load(); now < step; now = reached.load())
            reached.wait (now);
    }

    bool given (int step) const noexcept { return reached.load() >= step; }

private:
    std::atomic<int> reached { 0 };
};
