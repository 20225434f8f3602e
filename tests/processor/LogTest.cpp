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
        if (line.length() != 21 + text.length() || line.substring (19, 21) != "  " || line.substring (21) != text)
            return false;
        for (int i : { 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18 })
            if (! juce::CharacterFunctions::isDigit (line[i]))
                return false;
        return line[4] == '-' && line[7] == '-' && line[10] == ' ' && line[13] == ':' && line[16] == ':';
    }

    // Every line ends in CR LF, and no CR stands anywhere else.
    void expectCrLfOnly (const juce::String& s)
    {
        ASSERT_TRUE (s.endsWith ("\r\n"));
        EXPECT_FALSE (s.contains ("\r\r"));
        EXPECT_EQ (s.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);
    }

    juce::String linesOf (int count, int width)
    {
        juce::String s;
        for (int i = 0; i < count; ++i)
            s << juce::String (i).paddedLeft ('0', 6) << juce::String::repeatedString ("x", width - 8) << "\r\n";
        return s;
    }
}

TEST_F (LogTest, WritesStampedCrLfLinesIntoANewFolder)
{
    Log::write ("first");
    Log::write ("Move: second");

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
    Log::fileForTests.getParentDirectory().createDirectory();
    const auto body = linesOf (16384, 64); // 16384 lines of 64 bytes = 1 MiB
    ASSERT_TRUE (Log::fileForTests.replaceWithText (body, false, false, nullptr));
    ASSERT_EQ (Log::fileForTests.getSize(), Log::trimAboveBytes);

    Log::write ("after");
    EXPECT_TRUE (contents().startsWith (body));
}

TEST_F (LogTest, ABiggerFileDropsItsOlderHalfAndThePartialLine)
{
    Log::fileForTests.getParentDirectory().createDirectory();
    const auto body = linesOf (16384, 64) + "z\r\n"; // one byte over after the extra line
    ASSERT_TRUE (Log::fileForTests.replaceWithText (body, false, false, nullptr));
    ASSERT_GT (Log::fileForTests.getSize(), Log::trimAboveBytes);

    Log::write ("after");

    const auto s = contents();
    expectCrLfOnly (s);
    // The cut falls inside line 8192 (of 64-byte lines); the first kept line is the next whole one.
    const int half = body.length() / 2;
    const int firstKept = body.indexOfChar (half, '\n') + 1;
    EXPECT_TRUE (s.startsWith (body.substring (firstKept, firstKept + 64)));
    EXPECT_TRUE (s.trimEnd().endsWith ("  after"));
    EXPECT_LT (Log::fileForTests.getSize(), Log::trimAboveBytes / 2 + 200);
}

TEST_F (LogTest, TrimmingALogWithBareLineFeedsGivesCrLf)
{
    Log::fileForTests.getParentDirectory().createDirectory();
    ASSERT_TRUE (Log::fileForTests.replaceWithText (linesOf (20000, 64).replace ("\r\n", "\n"), false, false, nullptr));

    Log::write ("after");
    expectCrLfOnly (contents());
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
    const auto cut = Log::fmt ("%s", text.c_str());
    EXPECT_EQ (cut.length(), 2046);
    EXPECT_TRUE (cut.toStdString().find ('\xc3') == std::string::npos);
}

TEST_F (LogTest, TheFileIsNamedAfterTheEditionInTheMakersLogFolder)
{
    Log::fileForTests = juce::File();
    Log::name = "QUILLMOX LITE";
    EXPECT_EQ (Log::file(), Folders::makerLogs().getChildFile ("QUILLMOX LITE.log"));
    EXPECT_TRUE (Log::file().isAChildOf (TestHome::folder()));
}

TEST_F (LogTest, MoveWritesAMoveLineAtOnce)
{
    QuillmoxProcessor::move ("Roll");
    EXPECT_TRUE (contents().trimEnd().endsWith ("  Move: Roll"));
}
