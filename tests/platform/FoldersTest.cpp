/*
 * Checks which path Folders gives for a kind of folder, from environment variables, the
 * user-dirs.dirs file, built-in defaults and test redirects. The fixture points HOME and the XDG
 * variables into a folder of the test's own; a test then changes variables, writes the file or
 * redirects a kind before it asks for the path. Environment and redirects belong to the whole
 * process, so TearDown has to undo both. Answers are compared as path text, and the folders asked
 * for need not exist.
 */
#include "platform/Folders.h"

#include "ScopedEnv.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    std::string str (const juce::File& f) { return f.getFullPathName().toStdString(); }

    // Each test gets its own empty home with the XDG folders pointed inside it.
    class FoldersTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // NothingIsCreated, for example, works in folders-NothingIsCreated. If an ASSERT fails
            // in here, gtest skips the test body but still runs TearDown.
            home = TestHome::folder().getChildFile (juce::String ("folders-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            ASSERT_TRUE (home.createDirectory());
            setEnv ("HOME", str (home));
            setEnv ("XDG_CONFIG_HOME", str (home) + "/cfg");
            setEnv ("XDG_DATA_HOME", str (home) + "/data");
            setEnv ("XDG_STATE_HOME", str (home) + "/state");
            // Unset, so that the user-dirs.dirs file or the default decides until a test sets
            // them.
            setEnv ("XDG_MUSIC_DIR", std::nullopt);
            setEnv ("XDG_DESKTOP_DIR", std::nullopt);
        }

        void TearDown() override
        {
            Folders::clearRedirects();
            // A variable may be set more than once, and a guard holds the value it found. If HOME
            // went from X to A to B, popping the last first gives A and then X; the other way
            // round would end on A.
            while (! envs.empty())
                envs.pop_back(); // restore in reverse order
        }

        void setEnv (const char* name, const std::optional<std::string>& value)
        {
            envs.push_back (std::make_unique<ScopedEnv> (name, value));
        }

        void writeUserDirs (const juce::File& configHome, const juce::String& text)
        {
            ASSERT_TRUE (configHome.createDirectory());
            // The line ending is given because JUCE would write \r\n by default.
            ASSERT_TRUE (configHome.getChildFile ("user-dirs.dirs").replaceWithText (text, false, false, "\n"));
        }

        // In Kind order.
        static std::vector<std::string> allFolders()
        {
            // RedirectReplacesOneKindOnly matches these positions to its kinds array by index, so
            // a change of order here must be made there too.
            return { str (Folders::home()), str (Folders::music()), str (Folders::desktop()),
                     str (Folders::makerAppSupport()), str (Folders::makerLogs()), str (Folders::makerSettings()),
                     str (Folders::crashReports()), str (Folders::systemMakerData()) };
        }

        juce::File home;
        std::vector<std::unique_ptr<ScopedEnv>> envs;
    };

    struct MakerCase
    {
        const char* label;
        // A function rather than a ready path, because it has to be called after the variable has
        // been changed.
        std::function<juce::File()> folder;
        const char* variable;
        const char* defaultBase; // relative to home
        const char* suffix;      // below the base
    };

    const std::vector<MakerCase> makerCases {
        { "appSupport",   [] { return Folders::makerAppSupport(); }, "XDG_DATA_HOME",   ".local/share", "Pelderwin" },
        { "logs",         [] { return Folders::makerLogs(); },       "XDG_STATE_HOME",  ".local/state", "Pelderwin" },
        { "settings",     [] { return Folders::makerSettings(); },   "XDG_CONFIG_HOME", ".config",      "Pelderwin" },
        { "crashReports", [] { return Folders::crashReports(); },    "XDG_STATE_HOME",  ".local/state", "Pelderwin/CrashReports" },
    };
}

TEST_F (FoldersTest, HomeFollowsHomeVariableOnEveryCall)
{
    EXPECT_EQ (str (Folders::home()), str (home));

    // This folder is not created: home() is expected to follow the variable whether or not the
    // path exists.
    const auto other = home.getChildFile ("elsewhere");
    setEnv ("HOME", str (other));
    EXPECT_EQ (str (Folders::home()), str (other));
}

TEST_F (FoldersTest, MakerFoldersUseXdgBaseOrItsDefault)
{
    // Each value of the variable, and whether it counts.
    const std::vector<std::pair<std::optional<std::string>, bool>> values {
        { "/abs/base", true },
        { std::nullopt, false },
        { "", false },
        { "relative/base", false },
    };

    for (const auto& c : makerCases)
    {
        for (const auto& [value, used] : values)
        {
            SCOPED_TRACE (std::string (c.label) + " with " + c.variable + "=" + value.value_or ("<unset>"));
            setEnv (c.variable, value);
            // For logs, /abs/base gives /abs/base/Pelderwin, while an unset, empty or relative
            // value gives .local/state/Pelderwin under home. The value is dereferenced only when
            // it counts, so the unset case is never read.
            const auto base = used ? juce::File (*value) : home.getChildFile (c.defaultBase);
            EXPECT_EQ (str (c.folder()), str (base.getChildFile (c.suffix)));
        }
    }
}

TEST_F (FoldersTest, MusicAndDesktopFromEnvironmentFileOrDefault)
{
    struct Case
    {
        const char* label;
        std::optional<std::string> variable; // XDG_MUSIC_DIR / XDG_DESKTOP_DIR
        const char* userDirs;                // nullptr: no file
        const char* music;                   // expected, "~" = home
        const char* desktop;
    };

    // In the $HOMEWORK row the name merely begins with $HOME. It must not become home plus WORK,
    // and as it is no absolute path either, the default applies.
    const std::vector<Case> cases {
        { "no file, nothing set", std::nullopt, nullptr, "~/Music", "~/Desktop" },
        { "home-relative entries",
          std::nullopt, "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"$HOME/Tunes/Mixes\"\n",
          "~/Tunes/Mixes", "~/Schreibtisch" },
        { "absolute entries with spacing", std::nullopt, "  XDG_MUSIC_DIR = \"/srv/music\"  \n",
          "/srv/music", "~/Desktop" },
        { "entry equal to home means not set", std::nullopt,
          "XDG_MUSIC_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n", "~/Music", "~/Desktop" },
        { "relative entry ignored", std::nullopt, "XDG_MUSIC_DIR=\"Tunes\"\n", "~/Music", "~/Desktop" },
        { "other names and comments ignored", std::nullopt,
          "# XDG_MUSIC_DIR=\"$HOME/Commented\"\nXDG_MUSIC_DIR_OLD=\"$HOME/Old\"\nMY_XDG_MUSIC_DIR=\"$HOME/Mine\"\n",
          "~/Music", "~/Desktop" },
        { "last assignment wins", std::nullopt,
          "XDG_MUSIC_DIR=\"$HOME/First\"\nXDG_MUSIC_DIR=\"$HOME/Second\"\n", "~/Second", "~/Desktop" },
        { "escaped quote and spaces", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/My \\\"Mix\\\" Tapes\"\n",
          "~/My \"Mix\" Tapes", "~/Desktop" },
        { "$HOME only at the start", std::nullopt, "XDG_MUSIC_DIR=\"$HOMEWORK\"\n", "~/Music", "~/Desktop" },
        { "environment wins over file", "/env/folder", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n",
          "/env/folder", "/env/folder" },
        { "relative environment value ignored", "env/folder", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n",
          "~/Tunes", "~/Desktop" },
        { "empty environment value ignored", "", nullptr, "~/Music", "~/Desktop" },
    };

    const auto expected = [this] (const char* path)
    {
        const juce::String p (path);
        // "~/Tunes/Mixes" loses its first two characters and becomes Tunes/Mixes under the test's
        // home; an absolute path such as /srv/music is compared as it stands.
        return p.startsWith ("~/") ? str (home.getChildFile (p.substring (2))) : p.toStdString();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto config = home.getChildFile ("cfg");
        // Removes the previous row's file, or a row without one would still read the old entries.
        config.getChildFile ("user-dirs.dirs").deleteFile();
        if (c.userDirs != nullptr)
            writeUserDirs (config, c.userDirs);

        // Both variables take the row's one value, which is why the row where the environment wins
        // expects /env/folder twice.
        setEnv ("XDG_MUSIC_DIR", c.variable);
        setEnv ("XDG_DESKTOP_DIR", c.variable);

        EXPECT_EQ (str (Folders::music()), expected (c.music));
        EXPECT_EQ (str (Folders::desktop()), expected (c.desktop));
    }
}

TEST_F (FoldersTest, UserDirsFileIsFoundThroughConfigHomeOrItsDefault)
{
    // Both files exist and name different folders, so the answer tells which of the two was read.
    writeUserDirs (home.getChildFile ("cfg"), "XDG_MUSIC_DIR=\"$HOME/FromCfg\"\n");
    writeUserDirs (home.getChildFile (".config"), "XDG_MUSIC_DIR=\"$HOME/FromDotConfig\"\n");

    EXPECT_EQ (str (Folders::music()), str (home.getChildFile ("FromCfg")));

    setEnv ("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ (str (Folders::music()), str (home.getChildFile ("FromDotConfig")));

    setEnv ("XDG_CONFIG_HOME", "cfg"); // relative: ignored
    EXPECT_EQ (str (Folders::music()), str (home.getChildFile ("FromDotConfig")));
}

TEST_F (FoldersTest, NothingIsCreated)
{
    // SetUp's values are dropped so that the lookups go through the defaults, such as
    // .local/share, where a folder made on the way would show up in the count below.
    setEnv ("XDG_CONFIG_HOME", std::nullopt);
    setEnv ("XDG_DATA_HOME", std::nullopt);
    setEnv ("XDG_STATE_HOME", std::nullopt);

    allFolders(); // every default lies inside home
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (FoldersTest, RedirectReplacesOneKindOnly)
{
    // With every variable set, nothing derives from home, so each redirect stands alone.
    setEnv ("XDG_MUSIC_DIR", "/set/music");
    setEnv ("XDG_DESKTOP_DIR", "/set/desktop");
    const auto before = allFolders();
    // Index 7 is systemMakerData, the one maker folder here that lies outside the user's home and
    // variables.
    EXPECT_EQ (before[7], "/usr/share/pelderwin");

    using K = Folders::Kind;
    const K kinds[] = { K::home, K::music, K::desktop, K::makerAppSupport, K::makerLogs,
                        K::makerSettings, K::crashReports, K::systemMakerData };

    for (size_t i = 0; i < std::size (kinds); ++i)
    {
        SCOPED_TRACE (i);
        const auto target = "/redirected/" + std::to_string (i);
        Folders::redirectForTests (kinds[i], juce::File (target));

        // Comparing the whole list catches a redirect that leaks into another kind: at index 1
        // only music may turn into /redirected/1, and the other seven must keep their earlier
        // paths.
        auto expected = before;
        expected[i] = target;
        EXPECT_EQ (allFolders(), expected);

        // An empty File lifts the redirect of that kind, so the next pass starts from the same
        // list.
        Folders::redirectForTests (kinds[i], juce::File());
        EXPECT_EQ (allFolders(), before);
    }

    // Two redirects are set at once to show that a single clearRedirects() lifts both.
    Folders::redirectForTests (K::music, juce::File ("/a"));
    Folders::redirectForTests (K::makerLogs, juce::File ("/b"));
    Folders::clearRedirects();
    EXPECT_EQ (allFolders(), before);
}

TEST_F (FoldersTest, RedirectedHomeCarriesDefaultsButNotSetVariables)
{
    // Without its variable the data folder derives from home, as music does here with no variable
    // and no user-dirs.dirs file. Both must therefore move with the redirect.
    setEnv ("XDG_DATA_HOME", std::nullopt);
    const auto other = juce::File ("/other/home");
    Folders::redirectForTests (Folders::Kind::home, other);

    EXPECT_EQ (str (Folders::makerAppSupport()), str (other.getChildFile (".local/share/Pelderwin")));
    EXPECT_EQ (str (Folders::music()), str (other.getChildFile ("Music")));
    EXPECT_EQ (str (Folders::makerLogs()), str (home.getChildFile ("state/Pelderwin"))); // XDG_STATE_HOME still set
}

TEST_F (FoldersTest, RedirectsAreSafeAcrossThreads)
{
    const auto a = juce::File ("/thread/a/with/a/long/enough/path/to/not/fit/inline");
    const auto b = juce::File ("/thread/b");
    std::atomic<bool> stop { false };
    // Set before the writer starts, so that even the first read finds a redirect; the default
    // music folder would be counted as bad.
    Folders::redirectForTests (Folders::Kind::music, a);

    std::thread writer ([&]
    {
        // Each redirect brings a path text of its own, so the one it replaces is freed at once:
        // a reader that copied the old one unguarded would be left holding freed memory.
        for (int i = 0; i < 20000; ++i)
            Folders::redirectForTests (Folders::Kind::music, juce::File (juce::String (((i & 1) ? a : b).getFullPathName().toRawUTF8())));
        stop = true;
    });

    // A plain int is enough, as only this thread touches it; stop is shared with the writer and
    // has to be atomic.
    int bad = 0;
    while (! stop)
    {
        const auto f = Folders::music();
        // Either path is a right answer, whichever redirect came last. A mixture of both or the
        // default is not.
        if (f != a && f != b)
            ++bad;
    }
    // The writer uses locals of this test by reference, and destroying a thread that was not
    // joined ends the program.
    writer.join();
    EXPECT_EQ (bad, 0);
}
