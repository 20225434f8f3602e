#pragma once

#include <juce_core/juce_core.h>

// The addresses the About panels and the update check open or read, from the build's
// settings: pages on the maker's web site and the donation page. Empty when the build
// names no such host or page, and then nothing opens.
class Links
{
public:
    static juce::String siteHost();
    static juce::String donationPage();
    // "https://" + the site's host + path, or empty without a site.
    static juce::String onSite (const juce::String& path);

    // Tests: in place of the build's settings when not empty.
    static inline juce::String siteHostForTests;
    static inline juce::String donationPageForTests;
};
