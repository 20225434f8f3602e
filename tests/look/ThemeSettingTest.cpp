/*
 * Exercises the saved appearance settings against a real file, which each test gets from its own
 * SettingsFolder. The first tests cover defaults, parsing and writing, including the keys shared
 * with Loops. The cache tests then write the file behind the reader's back and set its
 * modification time by hand, to pin down when a read parses again. The order there matters: write
 * first and stamp second, since writing gives the file a new time.
 */
#include "look/ThemeSetting.h"

#include "harness/SettingsFolder.h"
#include "loops/Loops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace
{
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;

    fs::path pathOf (const juce::File& f) { return fs::path (f.getFullPathName().toStdString()); }

    // A settings file as the framework writes it, holding "dark" only.
    juce::String darkFile (const char* value)
    {
        // The values "1" and "0" give files of equal length, which the cache tests need in order
        // to change the content without changing the size.
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"dark\" val=\"")
             + value + "\"/>\n</PROPERTIES>\n";
    }

    // An ASSERT macro can only be used in a function returning void, and it leaves just this
    // helper, not the calling test.
    void write (const juce::File& f, const juce::String& text)
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text));
    }

    void setModified (const juce::File& f, fs::file_time_type t)
    {
        // The error_code overload reports a failure as a test message instead of throwing.
        std::error_code ec;
        fs::last_write_time (pathOf (f), t, ec);
        ASSERT_FALSE (ec) << ec.message();
    }

    fs::file_time_type modified (const juce::File& f) { return fs::last_write_time (pathOf (f)); }

    // Taken once at start-up, so stamps set from it are identical. It is also old enough that the
    // reader relies on its cached copy, unlike a file written moments ago.
    const auto anHourAgo = fs::file_time_type::clock::now() - 1h;
}

TEST (ThemeSetting, WithoutAFileEverythingHasItsDefault)
{
    SettingsFolder dir;
    ASSERT_FALSE (dir.file().exists());
    EXPECT_FALSE (ThemeSetting::dark());
    EXPECT_TRUE (ThemeSetting::showTips());
    EXPECT_DOUBLE_EQ (ThemeSetting::scale(), 1.0);
    EXPECT_EQ (ThemeSetting::lastFolder(), "");
    // Comparing addresses shows that theme() hands out the shared colour set itself, not a copy.
    EXPECT_EQ (&ThemeSetting::theme(), &Theme::light());
    EXPECT_FALSE (dir.file().exists()) << "reading never creates the file";
}

TEST (ThemeSetting, FileContentsAreReadOrFallBackToDefaults)
{
    struct Case { const char* what; juce::String text; bool dark, tips; double scale; };
    // The "another root" row is well-formed and holds dark=1, yet counts for nothing because the
    // root is not PROPERTIES. Tips default to on, so only the last row's 0 can show that this key
    // is read.
    const Case cases[] = {
        { "empty file", "", false, true, 1.0 },
        { "not XML", "dark=1", false, true, 1.0 },
        { "another root", "<SETTINGS><VALUE name=\"dark\" val=\"1\"/></SETTINGS>", false, true, 1.0 },
        { "dark on", darkFile ("1"), true, true, 1.0 },
        { "keys are case-sensitive", "<PROPERTIES><VALUE name=\"Dark\" val=\"1\"/></PROPERTIES>", false, true, 1.0 },
        { "every key", "<PROPERTIES><VALUE name=\"dark\" val=\"1\"/><VALUE name=\"tips\" val=\"0\"/>"
                       "<VALUE name=\"scale\" val=\"1.25\"/></PROPERTIES>", true, false, 1.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsFolder dir;
        write (dir.file(), c.text);
        EXPECT_EQ (ThemeSetting::dark(), c.dark);
        EXPECT_EQ (ThemeSetting::showTips(), c.tips);
        EXPECT_DOUBLE_EQ (ThemeSetting::scale(), c.scale);
    }
}

TEST (ThemeSetting, SetDarkWritesAtOnceAndALaterReaderSeesIt)
{
    SettingsFolder dir;
    ThemeSetting::setDark (true);

    // On disk straight away, in the framework's XML form: no save delay holds it back.
    const auto xml = juce::parseXML (dir.file());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    const auto* value = xml->getChildByAttribute ("name", "dark");
    ASSERT_NE (value, nullptr);
    EXPECT_TRUE (value->hasTagName ("VALUE"));
    EXPECT_EQ (value->getStringAttribute ("val"), "1");

    // An editor opened afterwards starts dark, however it reads.
    EXPECT_TRUE (ThemeSetting::file()->getBoolValue ("dark", false));
    EXPECT_TRUE (ThemeSetting::dark());
    EXPECT_EQ (&ThemeSetting::theme(), &Theme::dark());

    ThemeSetting::setDark (false);
    // Switching off stores "0" instead of removing the key.
    EXPECT_EQ (juce::parseXML (dir.file())->getChildByAttribute ("name", "dark")->getStringAttribute ("val"), "0");
    EXPECT_FALSE (ThemeSetting::dark());
    EXPECT_EQ (&ThemeSetting::theme(), &Theme::light());
}

TEST (ThemeSetting, WritingTheValueAlreadySavedLeavesTheFileAlone)
{
    SettingsFolder dir;
    ThemeSetting::setDark (true);
    // Backdated so that a rewrite would show as a jump of about an hour; two quick writes could
    // otherwise share one time.
    setModified (dir.file(), anHourAgo);
    // Read back instead of reusing anHourAgo, since the file system may store the time with less
    // precision.
    const auto before = modified (dir.file());

    ThemeSetting::setDark (true);
    EXPECT_EQ (modified (dir.file()), before);
}

TEST (ThemeSetting, EachSwitchKeepsTheOtherKeysOfTheSharedFile)
{
    SettingsFolder dir;
    const auto loops = dir.get().getChildFile ("My Loops");
    ASSERT_TRUE (loops.createDirectory());
    // The three keys are written by separate calls through two classes. A writer that saved only
    // its own key, or an outdated copy of the file, would lose one that an earlier call had
    // stored.
    Loops::rememberFolder (loops);

    ThemeSetting::setShowTips (false);
    ThemeSetting::setDark (true);

    EXPECT_FALSE (ThemeSetting::showTips());
    EXPECT_TRUE (ThemeSetting::dark());
    EXPECT_EQ (ThemeSetting::lastFolder(), loops.getFullPathName());
    EXPECT_EQ (Loops::settings()->getValue ("lastFolder"), loops.getFullPathName());
    EXPECT_EQ (ThemeSetting::file()->getFile(), Loops::settingsFile());
}

// The reader parses the file again only when its stamp (modification time, size)
// changed, which is what lets every paint and tick ask for "dark".
TEST (ThemeSettingCache, ASameSizeRewriteWithANewTimeShowsAtTheNextRead)
{
    SettingsFolder dir;
    write (dir.file(), darkFile ("1"));
    setModified (dir.file(), anHourAgo);
    EXPECT_TRUE (ThemeSetting::dark());

    // Another editor switches dark mode off: one byte changes, the size stays.
    const auto size = dir.file().getSize();
    write (dir.file(), darkFile ("0"));
    // Proves that the size cannot give the change away, so the new time alone has to.
    ASSERT_EQ (dir.file().getSize(), size);
    setModified (dir.file(), anHourAgo + 1s);
    EXPECT_FALSE (ThemeSetting::dark());
}

TEST (ThemeSettingCache, AnUnchangedStampIsNotParsedAgain)
{
    SettingsFolder dir;
    write (dir.file(), darkFile ("1"));
    setModified (dir.file(), anHourAgo);
    EXPECT_TRUE (ThemeSetting::dark());

    // Same size, same time: the reader cannot tell, and does not read.
    write (dir.file(), darkFile ("0"));
    setModified (dir.file(), anHourAgo);
    // The file now says 0, but the answer is still the cached one. This is the accepted price of
    // not parsing at each read.
    EXPECT_TRUE (ThemeSetting::dark());

    // One millisecond is enough to count as a change, so the stamps must be compared more finely
    // than in whole seconds.
    setModified (dir.file(), anHourAgo + 1ms);
    EXPECT_FALSE (ThemeSetting::dark());
}

TEST (ThemeSettingCache, AFileWrittenMomentsAgoIsReadAgainEvenWithTheSameStamp)
{
    // Two writes within the file system's time resolution share a stamp; a file that
    // new is not trusted yet. A stamp in the future is as new as it gets.
    SettingsFolder dir;
    // An hour ahead keeps the file "new" however slowly the test runs.
    const auto justNow = fs::file_time_type::clock::now() + 1h;
    write (dir.file(), darkFile ("1"));
    setModified (dir.file(), justNow);
    EXPECT_TRUE (ThemeSetting::dark());

    write (dir.file(), darkFile ("0"));
    setModified (dir.file(), justNow);
    // Time and size are the same as at the previous read, so this holds only if the stamp is
    // ignored for so new a file.
    EXPECT_FALSE (ThemeSetting::dark());
}

TEST (ThemeSettingCache, AFileThatAppearsOrGoesIsNoticed)
{
    SettingsFolder dir;
    // This read finds no file; the default it returns must not stick once one appears.
    EXPECT_FALSE (ThemeSetting::dark());

    write (dir.file(), darkFile ("1"));
    setModified (dir.file(), anHourAgo);
    EXPECT_TRUE (ThemeSetting::dark());

    ASSERT_TRUE (dir.file().deleteFile());
    // Back to the default: the cached true must not outlive the file it came from.
    EXPECT_FALSE (ThemeSetting::dark());
}
