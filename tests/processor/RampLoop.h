#pragma once

#include "harness/RampLoopData.h"
#include "host/OfflineHost.h"
#include "loops/LoopData.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

// The ramp loop itself (RampLoop::make, RampLoop::positions) lives in
// harness/RampLoopData.h; these helpers play it through the whole processor.
namespace RampLoop
{
    // The full edition, in-process, settings applied before the loop is given (the
    // loop's first roll uses them), playing from bar 1.
    inline std::unique_ptr<OfflineHost> host (std::shared_ptr<LoopData> loop,
                                              std::initializer_list<std::pair<const char*, const char*>> settings,
                                              bool lite = false)
    {
        auto h = OfflineHost::inProcess (lite);
        h->setSampleRate (48000.0);
        h->setBlockSize (512);
        h->playHead().setTempo (120.0);
        juce::String error;
        for (const auto& [id, text] : settings)
            h->setText (id, text, error);
        auto& proc = static_cast<QuillmoxProcessor&> (h->getProcessor());
        proc.timerCallback(); // the message thread takes the settings over before the loop comes
        proc.liteThru = false;
        proc.setLoop (std::move (loop), {});
        return h;
    }

    inline QuillmoxProcessor& processorOf (OfflineHost& h) { return static_cast<QuillmoxProcessor&> (h.getProcessor()); }
}
