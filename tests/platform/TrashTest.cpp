/*
 * Checks that Trash::moveToTrash follows the layout file managers share: the item goes to
 * Trash/files and a .trashinfo file beside it in Trash/info records its old path and the time. The
 * fixture gives a test its own home and data folder through the environment, makes items in a work
 * folder, and looks into both trash folders after the call. Info files are read back by a parser
 * and decoder kept in this file. The refusal tests check that the item is untouched and, where an
 * info file could have been written, that none remains.
 */
#include "platform/Trash.h"

#include "ScopedEnv.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::string str (const juce::File& f) { return f.getFullPathName().toStdString(); }

    // Takes either case and gives -1 for a character that is no hex digit, which percentDecode
    // treats as a bad escape.
    int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    // Written apart from the code under test, so a shared mistake cannot hide.
    std::optional<juce::String> percentDecode (const std::string& text)
    {
        // Bytes are gathered first and read as UTF-8 at the end, because one character can span
        // several escapes: %C3%A9 is a single letter.
        std::string bytes;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '%')
            {
                bytes += text[i];
                continue;
            }
            // Two digits must follow the percent sign. For "%4" the sum is 2 and so is the size,
            // which is refused; "%41" has size 3 and passes.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue (text[i + 1]), lo = hexValue (text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // For %C3 this is 12 * 16 + 3 = 195. The loop's own step then passes the second
            // digit's place, after the two added below.
            bytes += static_cast<char> (hi * 16 + lo);
            i += 2;
        }
        return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    }

    // The path is kept twice: rawPath to check the encoding itself, path to compare with the
    // item's real place.
    struct TrashInfo
    {
        std::vector<std::string> lines;
        std::string rawPath;
        juce::String path; // decoded
        std::string date;
    };

    TrashInfo readInfo (const juce::File& infoFile)
    {
        TrashInfo info;
        juce::StringArray lines;
        lines.addLines (infoFile.loadFileAsString());
        for (const auto& l : lines)
        {
            const auto line = l.toStdString();
            info.lines.push_back (line);
            // rfind with position 0 looks only at the start of the line, so it is a prefix test; 5
            // and 13 below are the lengths of the two prefixes.
            if (line.rfind ("Path=", 0) == 0)
            {
                info.rawPath = line.substr (5);
                info.path = percentDecode (info.rawPath).value_or ("<bad escape>");
            }
            else if (line.rfind ("DeletionDate=", 0) == 0)
            {
                info.date = line.substr (13);
            }
        }
        return info;
    }

    // A fresh home and data folder for each test; items to trash live beside it.
    class TrashTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = TestHome::folder().getChildFile (juce::String ("trash-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            ASSERT_TRUE (root.createDirectory());
            home = root.getChildFile ("home");
            work = root.getChildFile ("work");
            ASSERT_TRUE (home.createDirectory());
            ASSERT_TRUE (work.createDirectory());
            setEnv ("HOME", str (home));
            setEnv ("XDG_DATA_HOME", str (home) + "/data");
            // Only the path is set here. The folder is not created, so moveToTrash has to make it
            // unless a test did so first.
            trash = home.getChildFile ("data/Trash");
        }

        void TearDown() override
        {
            // Last set, first restored: the older guard of a variable set twice holds the value
            // from before the test.
            while (! envs.empty())
                envs.pop_back();
            // Gives back the write permission that UnwritableFilesFolderLeavesItemAndNoInfo takes
            // away, without which the folder's contents could not be deleted. The result is
            // ignored, as some tests end with no such folder.
            chmod (trash.getChildFile ("files").getFullPathName().toRawUTF8(), 0700);
        }

        void setEnv (const char* name, const std::optional<std::string>& value)
        {
            envs.push_back (std::make_unique<ScopedEnv> (name, value));
        }

        juce::File makeFile (const juce::String& relative, const juce::String& text = "audio")
        {
            const auto f = work.getChildFile (relative);
            f.getParentDirectory().createDirectory();
            // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and do
            // not compile in a function that returns one.
            EXPECT_TRUE (f.replaceWithText (text));
            return f;
        }

        juce::File trashed (const juce::String& name) const { return trash.getChildFile ("files").getChildFile (name); }
        // The suffix is added to the full name, extension included: take.wav has
        // take.wav.trashinfo.
        juce::File infoOf (const juce::String& name) const { return trash.getChildFile ("info").getChildFile (name + ".trashinfo"); }

        int infoCount() const
        {
            // Counts any entry, whatever its extension, so a half-written or temporary file left
            // behind would show too. A folder that does not exist counts as 0.
            return trash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
        }

        juce::File root, home, work, trash;
        std::vector<std::unique_ptr<ScopedEnv>> envs;
    };

    mode_t permissions (const juce::File& f)
    {
        struct stat st {};
        stat (f.getFullPathName().toRawUTF8(), &st);
        // The mask drops the file type bits and keeps the permissions. If stat fails, the zeroed
        // struct gives 0, which does not match the expected 0700.
        return st.st_mode & 07777;
    }
}

TEST_F (TrashTest, FileGoesToTrashWithInfo)
{
    const auto item = makeFile ("take.wav", "take one");
    ASSERT_TRUE (Trash::moveToTrash (item));

    EXPECT_FALSE (item.exists());
    EXPECT_EQ (trashed ("take.wav").loadFileAsString(), "take one");
    EXPECT_EQ (permissions (trash.getChildFile ("files")), 0700u);
    EXPECT_EQ (permissions (trash.getChildFile ("info")), 0700u);

    const auto raw = infoOf ("take.wav").loadFileAsString().toStdString();
    // The whole text has to match, so the three lines must come in this order with nothing before,
    // between or after them, and the last must end in a newline.
    EXPECT_TRUE (std::regex_match (raw, std::regex ("\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate="
                                                    "\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\n")))
        << raw;
    EXPECT_EQ (readInfo (infoOf ("take.wav")).path, item.getFullPathName());
}

TEST_F (TrashTest, FolderGoesToTrashWithItsContents)
{
    const auto folder = work.getChildFile ("Session.v1");
    makeFile ("Session.v1/a.wav", "a");
    makeFile ("Session.v1/sub/b.wav", "b");

    ASSERT_TRUE (Trash::moveToTrash (folder));

    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (trashed ("Session.v1").getChildFile ("sub/b.wav").loadFileAsString(), "b");
    EXPECT_EQ (readInfo (infoOf ("Session.v1")).path, folder.getFullPathName());
}

TEST_F (TrashTest, DeletionDateIsLocalTime)
{
    // In a TZ value the sign counts hours west of UTC, so -5 means east.
    setEnv ("TZ", "QMX-5"); // five hours east of UTC, whatever the machine uses
    tzset();

    // The second may tick over during the move, so any second from before to after is accepted.
    const auto before = std::time (nullptr);
    ASSERT_TRUE (Trash::moveToTrash (makeFile ("t.wav")));
    const auto after = std::time (nullptr);

    const auto date = readInfo (infoOf ("t.wav")).date;
    bool matched = false;
    for (auto t = before; t <= after && ! matched; ++t)
    {
        // Adding five hours and formatting as UTC gives the expected local time without the
        // library's time zone code: 12:00:00 UTC must be recorded as 17:00:00.
        const std::time_t shifted = t + 5 * 3600;
        std::tm utc {};
        gmtime_r (&shifted, &utc);
        char text[32];
        std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &utc);
        matched = date == text;
    }
    EXPECT_TRUE (matched) << date;

    // The TZ guard is the last one added, so this restores TZ alone. It is done here because
    // TearDown puts variables back but does not call tzset.
    envs.pop_back();
    tzset();
}

TEST_F (TrashTest, CollidingNamesGetNumbered)
{
    struct Case { const char* name; bool folder; const char* second; const char* third; };
    // Numbers start at 2 and go before the last extension, so mix.tar.gz becomes mix.tar.2.gz. A
    // leading dot starts no extension, and a folder's name is taken as having none, so there the
    // number goes at the end.
    const Case cases[] {
        { "a.wav",          false, "a.2.wav",          "a.3.wav" },
        { "noext",          false, "noext.2",          "noext.3" },
        { ".hidden",        false, ".hidden.2",        ".hidden.3" },
        { "mix.tar.gz",     false, "mix.tar.2.gz",     "mix.tar.3.gz" },
        { "Takes.v1",       true,  "Takes.v1.2",       "Takes.v1.3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::File> originals;
        for (int i = 0; i < 3; ++i)
        {
            // Items of one name need different parents: from0, from1 and from2.
            const auto dir = "from" + juce::String (i) + "/";
            // A folder is made through a file inside it, and the parent is what gets trashed.
            const auto item = c.folder ? makeFile (dir + c.name + "/inside", juce::String (i)).getParentDirectory()
                                       : makeFile (dir + c.name, juce::String (i));
            originals.push_back (item);
            ASSERT_TRUE (Trash::moveToTrash (item));
        }

        const char* names[] = { c.name, c.second, c.third };
        for (int i = 0; i < 3; ++i)
        {
            const auto content = c.folder ? trashed (names[i]).getChildFile ("inside") : trashed (names[i]);
            // The content is the item's index, which shows that the first kept its name and that
            // later ones did not overwrite it.
            EXPECT_EQ (content.loadFileAsString(), juce::String (i)) << names[i];
            EXPECT_EQ (readInfo (infoOf (names[i])).path, originals[(size_t) i].getFullPathName()) << names[i];
        }
    }
}

TEST_F (TrashTest, NameTakenInEitherFolderIsSkippedAndLeftAlone)
{
    // A leftover in files/ with no info, and a stale info with nothing in files/.
    ASSERT_TRUE (trash.getChildFile ("files").createDirectory());
    ASSERT_TRUE (trash.getChildFile ("info").createDirectory());
    ASSERT_TRUE (trashed ("k.wav").replaceWithText ("older"));
    ASSERT_TRUE (infoOf ("k.2.wav").replaceWithText ("[Trash Info]\nPath=/stale\n", false, false, "\n"));

    const auto item = makeFile ("k.wav", "newer");
    // k.wav is taken in files and k.2.wav in info, so the first name free in both is k.3.wav.
    ASSERT_TRUE (Trash::moveToTrash (item));

    EXPECT_EQ (trashed ("k.wav").loadFileAsString(), "older");
    EXPECT_EQ (infoOf ("k.2.wav").loadFileAsString(), "[Trash Info]\nPath=/stale\n");
    // The leftover must not be given an info file, which would tie it to this item's path.
    EXPECT_FALSE (infoOf ("k.wav").exists());
    EXPECT_EQ (trashed ("k.3.wav").loadFileAsString(), "newer");
    EXPECT_EQ (readInfo (infoOf ("k.3.wav")).path, item.getFullPathName());
}

TEST_F (TrashTest, PathIsPercentEncodedByteWise)
{
    struct Case { const char* name; const char* encoded; };
    // Letters, digits and - . _ ~ stay as they are; other bytes of a name become % and two capital
    // hex digits. A character of several bytes therefore gives several escapes.
    const Case cases[] {
        { "two words.wav",    "two%20words.wav" },
        { "100% mix.wav",     "100%25%20mix.wav" },
        { "a+b=c&d#e?f.wav",  "a%2Bb%3Dc%26d%23e%3Ff.wav" },
        { "keep-._~.wav",     "keep-._~.wav" },
        { "caf\xc3\xa9.wav",  "caf%C3%A9.wav" },
        { "\xe2\x9c\x93 \xf0\x9f\x8e\xb5.wav", "%E2%9C%93%20%F0%9F%8E%B5.wav" },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name);
        SCOPED_TRACE (c.name);
        const auto item = makeFile ("odd dir/" + name);
        ASSERT_TRUE (Trash::moveToTrash (item));

        const auto info = readInfo (infoOf (name));
        // The test folder's own path is plain unreserved ASCII, so it stays as it is.
        EXPECT_EQ (info.rawPath, str (work) + "/odd%20dir/" + c.encoded);
        EXPECT_EQ (info.path, item.getFullPathName());
    }
}

TEST_F (TrashTest, MissingItemIsRefused)
{
    EXPECT_FALSE (Trash::moveToTrash (work.getChildFile ("nothing.wav")));
    EXPECT_FALSE (Trash::moveToTrash (juce::File()));
    // A refusal must come before an info file is written or be followed by its removal.
    EXPECT_EQ (infoCount(), 0);
}

TEST_F (TrashTest, DanglingLinkIsTrashedAsTheLink)
{
    const auto link = work.getChildFile ("link.wav");
    // exists() follows a link and says no for this one, so a check based on it alone would refuse
    // the item as missing.
    ASSERT_EQ (symlink ("/no/such/target", link.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (Trash::moveToTrash (link));
    // Asks for the link itself, for the same reason: its target is still missing after the move.
    EXPECT_TRUE (trashed ("link.wav").isSymbolicLink());
    EXPECT_FALSE (link.isSymbolicLink());
}

TEST_F (TrashTest, TrashThatCannotBeMadeLeavesItemInPlace)
{
    struct Case { const char* label; const char* blocker; };
    const Case cases[] {
        { "Trash is a file", "Trash" },
        { "files is a file", "Trash/files" },
        { "info is a file",  "Trash/info" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Clears the previous case's blocker, which may sit where this case needs a folder.
        trash.deleteRecursively();
        const auto blocker = home.getChildFile ("data").getChildFile (c.blocker);
        ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
        ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

        const auto item = makeFile ("keep.wav", "precious");
        EXPECT_FALSE (Trash::moveToTrash (item));
        EXPECT_EQ (item.loadFileAsString(), "precious");
        // The file in the way belongs to the user and must be neither replaced nor removed.
        EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    }
}

TEST_F (TrashTest, ItemOnAnotherFilesystemStaysAndLeavesNoInfo)
{
    const auto other = juce::File ("/dev/shm");
    struct stat a {}, b {};
    // A rename cannot cross filesystems, so the test needs two of them, told apart by their device
    // numbers. If both paths lie on one, the move would succeed, and the test is skipped.
    if (stat ("/dev/shm", &a) != 0 || stat (work.getFullPathName().toRawUTF8(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second filesystem at /dev/shm";

    const auto item = other.getNonexistentChildFile ("quillmox-trash-test", ".wav");
    ASSERT_TRUE (item.replaceWithText ("elsewhere"));

    EXPECT_FALSE (Trash::moveToTrash (item));
    EXPECT_EQ (item.loadFileAsString(), "elsewhere");
    EXPECT_EQ (infoCount(), 0);
    // This item lies outside the test's home, so nothing else here would remove it.
    item.deleteFile();
}

TEST_F (TrashTest, UnwritableFilesFolderLeavesItemAndNoInfo)
{
    // The folder's mode would not stop root, and the move would succeed.
    if (getuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";

    ASSERT_TRUE (trash.getChildFile ("files").createDirectory());
    // Mode 0500 allows listing and entering but no new entries. The info folder is not blocked, so
    // an info file could be written before the move fails and would then have to go again.
    ASSERT_EQ (chmod (trash.getChildFile ("files").getFullPathName().toRawUTF8(), 0500), 0);

    const auto item = makeFile ("keep.wav", "precious");
    EXPECT_FALSE (Trash::moveToTrash (item));
    EXPECT_EQ (item.loadFileAsString(), "precious");
    EXPECT_EQ (infoCount(), 0);
}

TEST_F (TrashTest, DataHomeDefaultsUnderHome)
{
    const std::optional<std::string> ignored[] = { std::nullopt, "", "relative/data" };
    for (const auto& value : ignored)
    {
        SCOPED_TRACE (value.value_or ("<unset>"));
        setEnv ("XDG_DATA_HOME", value);
        const auto item = makeFile ("d.wav");
        // Empties the default trash before each pass; otherwise the second d.wav would be stored
        // as d.2.wav and the checks below would find the first one.
        home.getChildFile (".local").deleteRecursively();

        ASSERT_TRUE (Trash::moveToTrash (item));
        EXPECT_TRUE (home.getChildFile (".local/share/Trash/files/d.wav").existsAsFile());
        EXPECT_TRUE (home.getChildFile (".local/share/Trash/info/d.wav.trashinfo").existsAsFile());
    }
}

TEST_F (TrashTest, InfoFileRestoresTheOriginal)
{
    const auto item = makeFile (juce::String::fromUTF8 ("Proj\xc3\xa9 1/Take 100%.wav"), "original");
    ASSERT_TRUE (Trash::moveToTrash (item));
    ASSERT_FALSE (item.exists());

    // What a file manager does: every info file names its item and where it came from.
    for (const auto& infoFile : trash.getChildFile ("info").findChildFiles (juce::File::findFiles, false, "*.trashinfo"))
    {
        const auto info = readInfo (infoFile);
        ASSERT_FALSE (info.lines.empty());
        EXPECT_EQ (info.lines.front(), "[Trash Info]");

        const auto destination = juce::File (info.path);
        // Takes off just the last extension: "Take 100%.wav.trashinfo" leads back to "Take
        // 100%.wav" in files.
        const auto stored = trashed (infoFile.getFileNameWithoutExtension());
        // Only the file was trashed, so its old folder still stands and a plain rename can put it
        // back. This works only if the decoded path is exact, including the accented letter and
        // the percent sign.
        ASSERT_EQ (std::rename (stored.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()), 0);
        ASSERT_TRUE (infoFile.deleteFile());
    }

    EXPECT_EQ (item.loadFileAsString(), "original");
    EXPECT_EQ (infoCount(), 0);
}
