#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

// For tests that start a program which opens windows on the test's display: what it
// gets to run with, and what its pictures hold.
namespace DisplayChild
{
    inline juce::String display()
    {
        const char* d = std::getenv ("DISPLAY");
        return d != nullptr ? juce::String (d) : juce::String();
    }

    // A home folder of its own (so it reads no settings but the test's), the display and
    // the display's key when there is one, a plain locale.
    inline juce::StringArray environment (const juce::File& home, bool withDisplay = true)
    {
        juce::StringArray env { "PATH=/usr/bin:/bin",
                                "HOME=" + home.getFullPathName(),
                                "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                                "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName(),
                                "XDG_STATE_HOME=" + home.getChildFile (".local/state").getFullPathName(),
                                "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName(),
                                "LANG=C.UTF-8",
                                "LC_ALL=C.UTF-8" };
        if (withDisplay && display().isNotEmpty())
        {
            env.add ("DISPLAY=" + display());
            if (const char* key = std::getenv ("XAUTHORITY"))
                env.add ("XAUTHORITY=" + juce::String (key));
        }
        return env;
    }

    // The part of the picture's pixels within tolerance (per channel) of the colour.
    inline double share (const juce::Image& image, juce::Colour colour, int tolerance = 3)
    {
        if (! image.isValid())
            return 0.0;
        int near = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                near += std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                        && std::abs (p.getBlue() - colour.getBlue()) <= tolerance;
            }
        return near / (double) (image.getWidth() * image.getHeight());
    }
}
