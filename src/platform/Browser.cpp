/*
 * Decides whether an address may reach the desktop's opener, and starts the opener if so. open()
 * asks isOpenable() first, which compares the address's host with a list rebuilt on each call.
 * Only then does commandFor() build the argument vector for ProgramLauncher; commandFor() itself
 * checks nothing.
 */
#include "platform/Browser.h"

#include "platform/ProgramLauncher.h"

#include <BuildSettings.h>

namespace
{
    constexpr const char* scheme = "https://";
    constexpr int maxAddressLength = 2048;

   #if JUCE_MAC
    constexpr const char* opener = "/usr/bin/open";
   #else
    constexpr const char* opener = "xdg-open";
   #endif

    bool isPlainAsciiWithoutBlanks (const juce::String& s)
    {
        // Browsers read a backslash in a web address as a slash, which would end the host
        // elsewhere than authorityOf() does.
        for (const auto c : s)
            if (c <= 0x20 || c >= 0x7f || c == '\\')
                return false;
        return true;
    }

    // What follows the scheme up to the path, query or fragment.
    juce::String authorityOf (const juce::String& address)
    {
        return address.substring (juce::String (scheme).length())
                      .upToFirstOccurrenceOf ("/", false, false)
                      .upToFirstOccurrenceOf ("?", false, false)
                      .upToFirstOccurrenceOf ("#", false, false);
    }

    void addHost (juce::StringArray& hosts, const juce::String& host)
    {
        if (host.isNotEmpty())
            hosts.addIfNotAlreadyThere (host.toLowerCase());
    }
}

juce::StringArray Browser::allowedHosts()
{
    if (! hostsForTests.isEmpty())
        return hostsForTests;

    juce::StringArray hosts;
    addHost (hosts, BuildSettings::siteHost);
    addHost (hosts, BuildSettings::storeHost);
    for (const juce::String page : { BuildSettings::contactPage, BuildSettings::donationPage })
        if (page.startsWith (scheme))
            addHost (hosts, authorityOf (page));
    return hosts;
}

bool Browser::isOpenable (const juce::String& address)
{
    if (address.length() > maxAddressLength || ! address.startsWithIgnoreCase (scheme))
        return false;
    if (! isPlainAsciiWithoutBlanks (address))
        return false;

    // The host alone: no user name, no port, exactly one of the allowed names.
    const auto host = authorityOf (address).toLowerCase();
    if (host.isEmpty() || host.containsAnyOf ("@:"))
        return false;
    // The match is exact and case-sensitive, so entries in hostsForTests must be lower case, and a
    // subdomain of a listed host is refused.
    return allowedHosts().contains (host);
}

juce::StringArray Browser::commandFor (const juce::String& address)
{
    return { opener, address };
}

bool Browser::open (const juce::String& address)
{
    return isOpenable (address) && ProgramLauncher::startDetached (commandFor (address));
}
