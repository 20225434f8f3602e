#pragma once

#include "host/OfflineHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The plug-ins this build made, for the tests that load them the way a DAW does.
namespace BuiltBundles
{
    struct Bundle
    {
        const char* label;
        const char* path;
        bool lite;
        bool lv2;
    };

    // Empty where the build makes no VST3 and LV2 bundles.
    inline std::vector<Bundle> all()
    {
        return {
#if defined(QUILLMOX_LITE_VST3)
            { "LITE VST3", QUILLMOX_LITE_VST3, true, false },
            { "LITE LV2", QUILLMOX_LITE_LV2, true, true },
            { "full VST3", QUILLMOX_FULL_VST3, false, false },
            { "full LV2", QUILLMOX_FULL_LV2, false, true },
#endif
        };
    }

    inline std::unique_ptr<OfflineHost> load (const Bundle& b)
    {
        juce::String error;
        auto host = OfflineHost::loadPlugin (juce::File (b.path), error);
        EXPECT_NE (host, nullptr) << b.path << ": " << error;
        return host;
    }

    // The framework's LV2 client resizes its own buffer to every block keeping its
    // content, which allocates whenever a block is longer than the one before it; so
    // LV2s play in steady 512-sample blocks, as LV2 hosts mostly give them, and VST3s in
    // the sizes asked for.
    inline void setBlockSizes (OfflineHost& host, const Bundle& b, std::vector<int> sizes)
    {
        if (b.lv2)
            sizes = { 512 };
        EXPECT_TRUE (host.setBlockSizes (std::move (sizes)));
    }

    // LV2 gives the host an "enabled" port beside the plug-in's own parameters; the
    // framework's LV2 hosting shows it as one more (bypass) parameter.
    inline bool isLv2EnabledPort (const juce::AudioProcessorParameter& p)
    {
        return OfflineHost::idOf (p) == "sym:enabled";
    }

    // A host-visible parameter of the plug-in by the name it shows.
    inline juce::AudioProcessorParameter* named (OfflineHost& host, const juce::String& name)
    {
        for (auto* p : host.getProcessor().getParameters())
            if (! isLv2EnabledPort (*p) && p->getName (1024) == name)
                return p;
        return nullptr;
    }
}
