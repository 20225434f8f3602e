#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <ostream>

// Painting headless into images and reading their pixels back.
namespace Pixels
{
    inline juce::Image blank (int w, int h)
    {
        return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    }

    // A component and its children, painted as a window would show them.
    inline juce::Image of (juce::Component& c, juce::Colour under = juce::Colours::transparentBlack)
    {
        auto image = blank (juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()));
        juce::Graphics g (image);
        g.fillAll (under);
        c.paintEntireComponent (g, true);
        return image;
    }

    // Every channel within tolerance (alpha included).
    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
            && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
    }

    inline juce::Colour at (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt ((int) p.x, (int) p.y);
    }

    inline std::string hex (juce::Colour c)
    {
        return c.toDisplayString (true).toStdString();
    }
}
