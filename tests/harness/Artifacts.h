#pragma once

#include <juce_graphics/juce_graphics.h>

// Pictures the tests leave for people to look at, in build/test-artifacts/<topic>/.
namespace Artifacts
{
    inline juce::File folder (const juce::String& topic)
    {
       #ifdef QUILLMOX_TEST_ARTIFACTS
        const juce::File root (QUILLMOX_TEST_ARTIFACTS);
       #else
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quillmox-test-artifacts");
       #endif
        return root.getChildFile (topic);
    }

    // Writes the image as topic/name (a .png); true when the file was written.
    inline bool writePng (const juce::Image& image, const juce::String& topic, const juce::String& name)
    {
        const auto dir = folder (topic);
        if (! dir.createDirectory())
            return false;
        const auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}
