/*
 * Takes each address from the test override when that is set, else from the build's settings.
 */
#include "support/Links.h"

#include "BuildSettings.h"

juce::String Links::siteHost()
{
    return siteHostForTests.isNotEmpty() ? siteHostForTests : juce::String (BuildSettings::siteHost);
}

juce::String Links::donationPage()
{
    return donationPageForTests.isNotEmpty() ? donationPageForTests : juce::String (BuildSettings::donationPage);
}

juce::String Links::onSite (const juce::String& path)
{
    const auto host = siteHost();
    // No slash is added, so path must begin with one.
    return host.isEmpty() ? juce::String() : "https://" + host + path;
}
