/*
 * Checks the log by writing to a throwaway file and reading the bytes back. The fixture aims the
 * static Log::fileForTests at a path in a folder that does not exist yet. The tests then call
 * Log::write, after filling the file to a chosen size where trimming is at stake, and compare what
 * is left on disk. Other tests look at Log::fmt alone, at the path Log::file() picks once the
 * override is empty, and at a move reaching the log. The helpers build bodies of known line width,
 * so expected cut positions can be worked out exactly.
 */
#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "platform/Folders.h"
#include "TestHome.h"

#include <gtest/gtest.h>

namespace
{
    class LogTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Only the names are chosen here. Neither the folder nor "nested" inside it is
            // created, so the first Log::write has to make both levels itself.
            folder = TestHome::folder().getChildFile ("logtest").getNonexistentSibling();
            Log::fileForTests = folder.getChildFile ("nested/test.log");
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        juce::String contents() const { return Log::fileForTests.loadFileAsString(); }

        juce::File folder;
    };

    // A line as the log writes it: "YYYY-MM-DD HH:MM:SS" and two spaces before the text.
    bool isStampedLine (const juce::String& line, const juce::String& text)
    {
        // 19 characters of stamp and two spaces make 21, so "first" needs a line of 26. Checking
        // the length first keeps the fixed positions below within the line.
        if (line.length() != 21 + text.length() || line.substring (19, 21) != "  " || line.substring (21) != text)
            return false;
        for (int i : { 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18 })
            if (! juce::CharacterFunctions::isDigit (line[i]))
                return false;
        return line[4] == '-' && line[7] == '-' && line[10] == ' ' && line[13] == ':' && line[16] == ':';
    }

    // Every line ends in CR LF, and no CR or LF stands anywhere else.
    void expectCrLfOnly (const juce::String& text)
    {
        const auto s = text.toStdString();
        // Stops here on a text shorter than two bytes, because s.size() - 2 is unsigned and would
        // wrap round to a huge offset.
        ASSERT_GE (s.size(), 2u);
        EXPECT_EQ (s.substr (s.size() - 2), "\r\n");
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] == '\r')
            {
                ASSERT_TRUE (i + 1 < s.size() && s[i + 1] == '\n') << "lone CR at byte " << i;
            }
            if (s[i] == '\n')
            {
                ASSERT_TRUE (i > 0 && s[i - 1] == '\r') << "bare LF at byte " << i;
            }
        }
    }

    // width counts six digits, the filler and a two-byte line end: 64 gives 6 + 56 + 2. With a
    // bare "\n" each line is one byte shorter, 63. A width below 8 would wrap the unsigned
    // subtraction.
    std::string linesOf (int count, int width, const char* end = "\r\n")
    {
        std::string s;
        s.reserve ((size_t) (count * width));
        for (int i = 0; i < count; ++i)
            s += juce::String (i).paddedLeft ('0', 6).toStdString() + std::string ((size_t) width - 8, 'x') + end;
        return s;
    }

    void writeBytes (const juce::File& f, const std::string& bytes)
    {
        // SetUp leaves the folder uncreated, so a test that fills the file before the first log
        // write must make it.
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
    }

    std::string bytesOf (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }
}

TEST_F (LogTest, WritesStampedCrLfLinesIntoANewFolder)
{
    Log::write ("first");
    Log::write ("Move: second");

    // Splitting at LF leaves the CR on each line, which is why it is trimmed before the stamp
    // check.
    auto lines = juce::StringArray::fromTokens (contents(), "\n", "");
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (isStampedLine (lines[0].trimCharactersAtEnd ("\r"), "first")) << lines[0];
    EXPECT_TRUE (isStampedLine (lines[1].trimCharactersAtEnd ("\r"), "Move: second")) << lines[1];
    expectCrLfOnly (contents());
}

TEST_F (LogTest, AnEmbeddedLineFeedStartsAnUnstampedLine)
{
    Log::write ("one\ntwo");
    // CR LF inside a text has to count as one break. If only its LF were widened, the file would
    // hold CR CR LF, and expectCrLfOnly would report the first CR as a lone one.
    Log::write ("three\r\nfour");

    const auto s = contents();
    expectCrLfOnly (s);
    auto lines = juce::StringArray::fromTokens (s.replace ("\r\n", "\n"), "\n", "");
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 4);
    EXPECT_TRUE (isStampedLine (lines[0], "one"));
    EXPECT_EQ (lines[1], "two");
    EXPECT_TRUE (isStampedLine (lines[2], "three"));
    EXPECT_EQ (lines[3], "four");
}

TEST_F (LogTest, AFileOfExactlyOneMebibyteIsLeftAlone)
{
    const auto body = linesOf (16384, 64); // 16384 lines of 64 bytes = 1 MiB
    writeBytes (Log::fileForTests, body);
    ASSERT_EQ (Log::fileForTests.getSize(), Log::trimAboveBytes);

    Log::write ("after");
    // Only the old length is compared, because the new line follows it.
    EXPECT_EQ (bytesOf (Log::fileForTests).substr (0, body.size()), body);
}

TEST_F (LogTest, ABiggerFileDropsItsOlderHalfAndThePartialLine)
{
    const auto body = linesOf (16384, 64) + "z\r\n"; // three bytes over
    writeBytes (Log::fileForTests, body);
    ASSERT_GT (Log::fileForTests.getSize(), Log::trimAboveBytes);

    Log::write ("after");

    const auto s = bytesOf (Log::fileForTests);
    expectCrLfOnly (juce::String (s));
    // The cut falls inside a line (of 64 bytes); the first kept line is the next whole one.
    const auto firstKept = body.find ('\n', body.size() / 2) + 1;
    // The body is 1048579 bytes, so its midpoint is 524289, one byte into the line that starts at
    // 524288. That line's LF is at 524351, so the kept part starts at 524352 and runs for 524227
    // bytes.
    EXPECT_EQ (s.substr (0, body.size() - firstKept), body.substr (firstKept));
    EXPECT_TRUE (juce::String (s).trimEnd().endsWith ("  after"));
    // The 200 bytes of slack leave room for the new line: 21 + 5 characters and CR LF, 28 bytes.
    EXPECT_LT (s.size(), (size_t) Log::trimAboveBytes / 2 + 200);
}

TEST_F (LogTest, TheCutCountsCharactersNotBytes)
{
    // The first half is two-byte characters, so the character midpoint lies well past the byte midpoint.
    std::string body;
    for (int i = 0; i < 9000; ++i)
        body += std::string (30, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\r\n";
    // These lines start with a running number, so the compared opening tells one from the next,
    // while the lines of the first half are all alike.
    const auto marker = linesOf (9000, 64);
    body += marker;
    writeBytes (Log::fileForTests, body);

    Log::write ("after");

    // Decoded as UTF-8, so length() counts characters and the midpoint below is a character
    // position.
    const auto text = juce::String (juce::CharPointer_UTF8 (body.c_str()));
    const int half = text.length() / 2;
    const auto expectedStart = text.substring (half).fromFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (juce::String (bytesOf (Log::fileForTests)).startsWith (expectedStart.substring (0, 200)));
}

TEST_F (LogTest, TrimmingALogWithBareLineFeedsGivesCrLf)
{
    // 20000 lines of 63 bytes are 1260000 bytes, above the 1048576 limit, so the next write trims.
    // The kept lines must get new line ends, not just be copied.
    writeBytes (Log::fileForTests, linesOf (20000, 64, "\n"));

    Log::write ("after");
    expectCrLfOnly (juce::String (bytesOf (Log::fileForTests)));
}

TEST_F (LogTest, FmtIsPrintfStyleAndCutsAt2047Bytes)
{
    EXPECT_EQ (Log::fmt ("Dice: CHAOS %d %%, fill %d %s", 42, 2, "beats"), "Dice: CHAOS 42 %, fill 2 beats");

    const std::string longText (3000, 'a');
    const auto cut = Log::fmt ("%s", longText.c_str());
    EXPECT_EQ (cut.length(), 2047);

    // A user's text with printf directives stays text when it goes in as an argument.
    EXPECT_EQ (Log::fmt ("Preset: %s", "100% %s %n"), "Preset: 100% %s %n");
}

TEST_F (LogTest, FmtNeverEndsInHalfACharacter)
{
    // 2046 ASCII bytes, then a two-byte character that would straddle the cut.
    const std::string text = std::string (2046, 'a') + "\xc3\xa9";
    // A plain cut at 2047 bytes would keep the first byte of the pair alone. The whole character
    // goes instead, leaving 2046.
    const auto cut = Log::fmt ("%s", text.c_str());
    EXPECT_EQ (cut.length(), 2046);
    EXPECT_TRUE (cut.toStdString().find ('\xc3') == std::string::npos);
}

TEST_F (LogTest, TheFileIsNamedAfterTheEditionInTheMakersLogFolder)
{
    // An empty override makes Log::file() build its path from the name and the log folder.
    Log::fileForTests = juce::File();
    Log::setName ("QUILLMOX LITE");
    EXPECT_EQ (Log::file(), Folders::makerLogs().getChildFile ("QUILLMOX LITE.log"));
    // Guards the test setup too: the log folder has to lie under the test home, not among the
    // user's own files.
    EXPECT_TRUE (Log::file().isAChildOf (TestHome::folder()));
}

TEST_F (LogTest, MoveWritesAMoveLineAtOnce)
{
    QuillmoxProcessor::move ("Roll");
    // The two spaces belong to the check: "Move:" has to follow the stamp directly.
    EXPECT_TRUE (contents().trimEnd().endsWith ("  Move: Roll"));
}
