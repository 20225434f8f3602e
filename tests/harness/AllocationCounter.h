#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a scope is open, by
// standing in for the C allocator (operator new and JUCE's HeapBlock both end there).
class AllocationCounter
{
public:
    // With onlyInPluginCalls, only what the plug-in's own part of a hosted block
    // allocates counts (OfflineHost::inPluginCall), not the hosting around it.
    explicit AllocationCounter (bool onlyInPluginCalls = false);
    ~AllocationCounter();

    std::size_t count() const;

    // The most heap bytes this thread held at once while the scope was open, over what
    // it held when it opened (not counted with onlyInPluginCalls).
    long long peakBytes() const;

    // False in builds where a sanitizer owns the allocator; tests then skip.
    static bool available();

private:
    std::size_t startCount;
    const bool pluginCallsOnly;
    long long startHeld, outerMost;
};
