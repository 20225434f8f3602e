/*
 * Checks the command line that FileReveal::reveal launches, as collected by LaunchRecorder, for an
 * existing file, an existing folder and items it must refuse.
 */
#include "platform/FileReveal.h"

#include "TestHome.h"
#include "harness/LaunchRecorder.h"

#include <gtest/gtest.h>

TEST (FileReveal, AnExistingItemGoesToTheOpenerAsOneArgumentNeverItself)
{
    LaunchRecorder launches;
    // A shell would split or expand the spaces, quotes and $( ), so the comparison below holds
    // only if the path is passed on as one untouched argument.
    const auto folder = TestHome::folder().getChildFile ("reveal").getChildFile ("a b; $(rm -rf x) 'q'");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Loop 120 BPM roll 3.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    for (const auto& item : { file, folder })
    {
        SCOPED_TRACE (item.getFullPathName());
        // Calls pile up across passes, so without this the folder's pass would count two.
        launches.calls.clear();
        EXPECT_TRUE (FileReveal::reveal (item));
        ASSERT_EQ (launches.calls.size(), 1u);
        const auto& argv = launches.calls.front();
       #if JUCE_MAC
        EXPECT_EQ (argv, (juce::StringArray { juce::String ("/usr/bin/open"), juce::String ("-R"), item.getFullPathName() }));
       #else
        // The folder it lies in: the opener would open the file itself with its application.
        EXPECT_EQ (argv, (juce::StringArray { juce::String ("xdg-open"), item.getParentDirectory().getFullPathName() }));
       #endif
    }
    folder.getParentDirectory().deleteRecursively();
}

TEST (FileReveal, AMissingItemOrAnythingButAFullPathRunsNothing)
{
    LaunchRecorder launches;
    // The root folder exists but is refused as well.
    for (const auto& item : { juce::File(), TestHome::folder().getChildFile ("missing.wav"), juce::File ("/") })
    {
        SCOPED_TRACE (item.getFullPathName());
        EXPECT_FALSE (FileReveal::reveal (item));
    }
    EXPECT_TRUE (launches.calls.empty());
}
