#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
    // The framework's own step of its message loop (juce_Messaging_linux.cpp).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Delivers what has been posted to the message thread, without waiting for anything
// to be posted later. Message thread only.
namespace MessageLoop
{
    inline void runPending()
    {
       #if JUCE_LINUX || JUCE_BSD
        // Bounded, so a message that posts itself again cannot keep the test here.
        for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
       #endif
    }
}
