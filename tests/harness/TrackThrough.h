#pragma once

#include "host/OfflineHost.h"
#include "processor/PluginProcessor.h"

// Sets an in-process instance to let the host's track through untouched: MIX at 0 % (so
// nothing of the loop is heard and the ramp starts there) with the track chosen, and
// pinned, as its dry side.
inline QuillmoxProcessor& hearTrackOnly (OfflineHost& host)
{
    auto& proc = static_cast<QuillmoxProcessor&> (host.getProcessor());
    juce::String error;
    host.setText ("mix", "0%", error);
    proc.mixWithTrack = true;
    proc.mixWithPinned = true;
    return proc;
}
