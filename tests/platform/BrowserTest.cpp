/*
 * Checks which addresses Browser::open hands to the system's opener. LaunchRecorder collects the
 * argument lists of launches, so a test can see both that a page was passed on and that nothing
 * ran. The first two tests replace the allowed hosts through Hosts; the last one works with those
 * of the build.
 */
#include "platform/Browser.h"

#include "harness/LaunchRecorder.h"

#include <BuildSettings.h>
#include <gtest/gtest.h>

namespace
{
    // Pages may open on these hosts for the test's lifetime.
    struct Hosts
    {
        // Keep this in a named variable, as a temporary would clear the list again at the end of
        // its statement. The destructor empties the list and does not bring back an earlier one,
        // so two of these must not overlap.
        explicit Hosts (juce::StringArray hosts) { Browser::hostsForTests = std::move (hosts); }
        ~Hosts() { Browser::hostsForTests = {}; }
    };
}

TEST (Browser, AnHttpsAddressOnAnAllowedHostGoesToTheOpenerAsOneArgument)
{
    LaunchRecorder launches;
    // The host may end at a slash, a question mark, a hash or the end of the text, and its case
    // does not matter. The address is still passed on exactly as written.
    const Hosts hosts ({ "example.org", "shop.example.net" });
    // Characters a shell would act on stay inside the one argument.
    for (const juce::String address : { "https://example.org/", "https://example.org/manuals/QUILLMOX-LITE-Manual.pdf",
                                        "https://example.org/a;b&c|d$(e)`f`'g'?q=1#top", "HTTPS://Example.org",
                                        "https://shop.example.net?x=1", "https://example.org#top" })
    {
        SCOPED_TRACE (address);
        launches.calls.clear();
        EXPECT_TRUE (Browser::open (address));
        ASSERT_EQ (launches.calls.size(), 1u);
        const auto& argv = launches.calls.front();
        ASSERT_EQ (argv.size(), 2);
        EXPECT_EQ (argv[1], address);
        EXPECT_FALSE (argv[0].contains ("sh")) << "never a shell";
       #if JUCE_MAC
        EXPECT_EQ (argv[0], "/usr/bin/open");
       #else
        EXPECT_EQ (argv[0], "xdg-open");
       #endif
    }
}

TEST (Browser, AnythingButAnHttpsAddressOnAnAllowedHostIsRefusedAndNothingRuns)
{
    LaunchRecorder launches;
    const Hosts hosts ({ "example.org" });
    // The host must match as a whole, so neither a subdomain nor a longer name that begins with it
    // will do. User names, ports (even 443) and a trailing dot are refused too. Browsers read a
    // backslash as a slash, so the host in the last line is evil.com both times, although
    // example.org follows the @.
    for (const juce::String address : { "", "http://example.org/", "file:///etc/passwd", "javascript:alert(1)",
                                        "https://", "https:///path", "https://:443/", "ftp://example.org",
                                        "https://example.org/a b", "https://example.org/\nrm", "-https://example.org",
                                        " https://example.org", "https://example.org/\xc3\xa9", "https//example.org",
                                        // other hosts, and ways of dressing one up as an allowed one
                                        "https://example.com/", "https://evil.example.org/", "https://example.org.evil.com/",
                                        "https://example.org@evil.com/", "https://user@example.org/",
                                        "https://example.org:8443/", "https://example.org:443/", "https://example.org./",
                                        "https://evil.com\\@example.org/", "https://evil.com?@example.org" })
    {
        SCOPED_TRACE (address);
        EXPECT_FALSE (Browser::isOpenable (address));
        EXPECT_FALSE (Browser::open (address));
    }
    // Host and characters are fine here, so only the length can be the reason for refusing.
    EXPECT_FALSE (Browser::open ("https://example.org/" + juce::String::repeatedString ("a", 3000)));
    // The calls are not cleared between addresses, so this one check covers them all.
    EXPECT_TRUE (launches.calls.empty());
}

TEST (Browser, TheBuildsHostsAreTheOnlyOnesAndWithNoneNoPageOpens)
{
    LaunchRecorder launches;
    juce::StringArray expected;
    // Built in the order allowedHosts() must return, because comparing two StringArrays depends on
    // order. Repeated hosts count once.
    for (const juce::String host : { BuildSettings::siteHost, BuildSettings::storeHost })
        if (host.isNotEmpty())
            expected.addIfNotAlreadyThere (host);
    for (const juce::String page : { BuildSettings::contactPage, BuildSettings::donationPage })
        if (page.isNotEmpty())
            expected.addIfNotAlreadyThere (page.fromFirstOccurrenceOf ("https://", false, false)
                                               .upToFirstOccurrenceOf ("/", false, false)
                                               .upToFirstOccurrenceOf ("?", false, false)
                                               .upToFirstOccurrenceOf ("#", false, false));
    EXPECT_EQ (Browser::allowedHosts(), expected);

    if (expected.isEmpty())
    {
        // A build without the maker's settings opens nothing at all.
        EXPECT_FALSE (Browser::open ("https://example.org/"));
        EXPECT_TRUE (launches.calls.empty());
    }
    else
    {
        EXPECT_TRUE (Browser::open ("https://" + expected[0] + "/"));
        // The allowed host is still the ending of this one, so a comparison of endings would let
        // it through.
        EXPECT_FALSE (Browser::open ("https://not-" + expected[0] + "/"));
    }
}
