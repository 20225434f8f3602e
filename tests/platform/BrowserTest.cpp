#include "platform/Browser.h"

#include <gtest/gtest.h>

namespace
{
    struct Launches
    {
        Launches()
        {
            Browser::launchForTests = [this] (const juce::StringArray& arguments)
            {
                calls.push_back (arguments);
                return true;
            };
        }
        ~Launches() { Browser::launchForTests = nullptr; }

        std::vector<juce::StringArray> calls;
    };
}

TEST (Browser, AnHttpsAddressGoesToTheOpenerAsOneArgument)
{
    Launches launches;
    // Characters a shell would act on stay inside the one argument.
    for (const juce::String address : { "https://example.org/", "https://example.org/manuals/QUILLMOX-LITE-Manual.pdf",
                                        "https://example.org/a;b&c|d$(e)`f`'g'?q=1#top", "HTTPS://Example.org" })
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

TEST (Browser, AnythingButAnHttpsAddressIsRefusedAndNothingRuns)
{
    Launches launches;
    for (const juce::String address : { "", "http://example.org/", "file:///etc/passwd", "javascript:alert(1)",
                                        "https://", "https:///path", "https://:443/", "ftp://example.org",
                                        "https://example.org/a b", "https://example.org/\nrm", "-https://example.org",
                                        " https://example.org", "https://example.org/\xc3\xa9", "https//example.org" })
    {
        SCOPED_TRACE (address);
        EXPECT_FALSE (Browser::isOpenable (address));
        EXPECT_FALSE (Browser::open (address));
    }
    EXPECT_FALSE (Browser::open ("https://example.org/" + juce::String::repeatedString ("a", 3000)));
    EXPECT_TRUE (launches.calls.empty());
}
