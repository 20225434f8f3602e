// The report document from a home of known files: the log's tail, the crash reports
// that count, the limits in characters, the members in their order.
#include "TestHome.h"
#include "platform/Folders.h"
#include "platform/ScopedEnv.h"
#include "platform/SystemInfo.h"
#include "processor/Log.h"
#include "support/Report.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
    constexpr juce::int64 dayMs = 24 * 60 * 60 * 1000LL;
    constexpr const char* stamp = "2026-12-26 18:04:05  ";

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Exactly `length` characters: the text, then middle dots.
    juce::String padded (const juce::String& text, int length)
    {
        return text + juce::String::repeatedString (utf8 ("\xc2\xb7"), length - text.length());
    }

    juce::StringArray namesOf (const juce::var& object)
    {
        juce::StringArray names;
        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                names.add (p.name.toString());
        return names;
    }

    class ReportHome : public testing::Test
    {
    protected:
        void SetUp() override
        {
            dir = TestHome::folder().getChildFile ("report").getNonexistentSibling();
            crashes = dir.getChildFile ("CrashReports");
            Folders::redirectForTests (Folders::Kind::crashReports, crashes);
            Log::fileForTests = dir.getChildFile ("logs/QUILLMOX.log");
            SystemInfo::rootForTests = dir.getChildFile ("root");
            write (dir.getChildFile ("root/etc/os-release"), "PRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\n");
            write (dir.getChildFile ("root/proc/cpuinfo"), "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n");
            write (dir.getChildFile ("root/proc/meminfo"), "MemTotal:       16314412 kB\n");
            write (dir.getChildFile ("root/sys/devices/virtual/dmi/id/product_name"), "ThinkPad X1 Carbon Gen 9\n");
        }
        void TearDown() override { dir.deleteRecursively(); }

        static void write (const juce::File& f, const juce::String& text)
        {
            f.getParentDirectory().createDirectory();
            ASSERT_TRUE (f.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        // A crash report of the given age (days before now), dated by its file time.
        juce::File crash (const juce::String& name, const juce::String& text, double days) const
        {
            const auto f = crashes.getChildFile (name);
            write (f, text);
            EXPECT_TRUE (f.setLastModificationTime (juce::Time (now - (juce::int64) (days * (double) dayMs))));
            return f;
        }

        juce::var document (const juce::String& plugin = "QUILLMOX", const juce::String& format = "VST3",
                            const juce::String& message = "It stopped") const
        {
            const auto text = Report::build (plugin, format, message);
            EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "one line";
            return juce::JSON::parse (text);
        }

        juce::File dir, crashes;
        const juce::int64 now = juce::Time::currentTimeMillis();
        const juce::String home = SystemInfo::homePath();
        const ScopedEnv login { "USER", std::string ("kestrel") };
    };
}

// 7000 lines of 100 characters each with letters of two, three and four UTF-8 bytes:
// the last 614400 characters are kept and then scrubbed, so a line the scrub shortens
// takes in nothing from before the cut. A line the cut falls into goes whole.
TEST_F (ReportHome, TheLogIsItsLast614400CharactersScrubbed)
{
    struct Case { const char* what; int lastLineLonger; int firstKept; };
    const Case cases[] {
        { "the cut falls on a line end", 0, 856 },
        { "the cut falls 30 characters into a line", 30, 857 },
    };
    constexpr int lines = 7000;
    constexpr int body = 100 - 21 - 2; // stamp and CR LF

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream raw, kept;
        for (int i = 0; i < lines; ++i)
        {
            auto text = padded ("Line " + juce::String (i) + utf8 (" \xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xb5 steps"), body);
            auto scrubbed = text;
            if (i == 856)
            {
                const juce::String facts = " (120.00 BPM, 8 beats, 2.00 s)";
                text = "Loaded file: " + padded ("Deep Secret Loop", body - 13 - facts.length()) + facts;
                scrubbed = "Loaded file: <name> (120.00 BPM, 8 beats, 2.00 s)";
            }
            if (i >= 3000 && i < 3010) // together some lines shorter once scrubbed
            {
                text = padded ("Loop at " + home + "/Music/Mine.wav ", body);
                scrubbed = "Loop at ~/<path>";
            }
            if (i == 5000)
            {
                text = padded ("Move: Save preset: Mine ", body);
                scrubbed = "Move: Save preset: <name>";
            }
            if (i == lines - 1)
                text = scrubbed = text + juce::String::repeatedString ("z", c.lastLineLonger);

            raw << stamp << text << "\r\n";
            if (i >= c.firstKept)
                kept << stamp << scrubbed << "\r\n";
        }
        const auto log = raw.toUTF8();
        ASSERT_EQ (log.length(), 700000 + c.lastLineLonger);
        ASSERT_GT ((int) log.getNumBytesAsUTF8(), log.length() + 6 * lines);
        write (Log::fileForTests, log);

        const auto sent = document()["log"].toString();
        EXPECT_TRUE (sent == kept.toUTF8()) << "sent " << sent.length() << " characters, from: " << sent.substring (0, 60);
        EXPECT_FALSE (sent.contains ("Deep Secret"));
    }
}

// Crash reports of 1, 2, 3, 4, 13 and 15 days, the 2-day one about another program: the
// 1, 3 and 4-day ones go, newest first, the product named in any letter case; the 13-day
// one would be the fourth; the 15-day one is too old. The 3-day one holds 200,000
// characters: its first 153600 go, cut before the home folder in it is replaced.
TEST_F (ReportHome, TheThreeNewestCrashReportsThatNameUsGoCutThenScrubbed)
{
    const auto dayOne = crash ("QUILLMOX LITE_2026-12-25-101500_mac.ips",
                               "{\"procName\":\"QUILLMOX LITE\"}\nPath: " + home + "/Library/x\nUser: kestrel\n", 1.0);
    crash ("Logic Pro_2026-12-24-090000_mac.ips", "Logic Pro crashed in its own code\n", 2.0);

    const auto head = "Thread 0 crashed in quillmox.vst3 at " + home + "/Plugins\n";
    const int cutInHome = 5;
    const auto filler = juce::String::repeatedString (utf8 ("\xc3\xa9"), Report::crashTextLength - head.length() - cutInHome);
    auto big = head + filler + home;
    big += juce::String::repeatedString ("x", 200000 - big.length());
    ASSERT_EQ (big.length(), 200000);
    const auto dayThree = crash ("Host_2026-12-23.crash", big, 3.0);

    const auto dayFour = crash ("quillmox.crash", "Crashed Thread: QuillMox Engine\n", 4.0);
    crash ("QUILLMOX_2026-12-13.ips", "QUILLMOX, 13 days ago\n", 13.0);
    crash ("QUILLMOX_2026-12-11.ips", "QUILLMOX, 15 days ago\n", 15.0);

    // Neither another kind of file, nor a folder, nor what lies inside one.
    crash ("QUILLMOX_2026-12-26.txt", "QUILLMOX\n", 0.1);
    const auto folder = crashes.getChildFile ("Folder.ips");
    folder.createDirectory();
    crash ("Folder.ips/QUILLMOX_inner.ips", "QUILLMOX\n", 0.1);
    EXPECT_TRUE (folder.setLastModificationTime (juce::Time (now - dayMs / 10)));

    const auto sent = document()["crashes"];
    ASSERT_TRUE (sent.isArray());
    ASSERT_EQ (sent.size(), 3);

    EXPECT_EQ (namesOf (sent[0]), juce::StringArray ({ "file", "text" }));
    EXPECT_EQ (sent[0]["file"].toString(), dayOne.getFileName());
    EXPECT_TRUE (sent[0]["text"].toString() == "{\"procName\":\"QUILLMOX LITE\"}\nPath: ~/Library/x\nUser: <user>\n")
        << sent[0]["text"].toString().substring (0, 80);

    EXPECT_EQ (sent[1]["file"].toString(), dayThree.getFileName());
    const auto text = sent[1]["text"].toString();
    EXPECT_EQ (text.length(), Report::crashTextLength - home.length() + 1); // the whole home became "~"
    EXPECT_TRUE (text == "Thread 0 crashed in quillmox.vst3 at ~/Plugins\n" + filler + home.substring (0, cutInHome));

    EXPECT_EQ (sent[2]["file"].toString(), dayFour.getFileName());
    EXPECT_TRUE (sent[2]["text"].toString() == "Crashed Thread: QuillMox Engine\n") << sent[2]["text"].toString().substring (0, 80);
}

// A crash report written as UTF-16 arrives as its characters; a file far too big to be
// a crash report is not read, and does not count.
TEST_F (ReportHome, CrashReportsAreReadAsTextAndHugeFilesSkipped)
{
    const auto words = utf8 ("QUILLMOX \xf0\x9f\x8e\xb5 stopped");
    juce::MemoryOutputStream utf16;
    utf16.writeShort ((short) 0xFEFF);
    for (auto* unit = words.toUTF16().getAddress(); *unit != 0; ++unit)
        utf16.writeShort ((short) *unit);
    const auto wide = crash ("wide.ips", "-", 1.0);
    ASSERT_TRUE (wide.replaceWithData (utf16.getData(), utf16.getDataSize()));
    ASSERT_TRUE (wide.setLastModificationTime (juce::Time (now - dayMs)));

    const auto huge = crash ("huge.ips", "QUILLMOX", 0.5);
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) Report::crashFileMaxBytes + 1);
    ASSERT_TRUE (huge.setLastModificationTime (juce::Time (now - dayMs / 2)));

    const auto sent = document()["crashes"];
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0]["file"].toString(), "wide.ips");
    EXPECT_EQ (sent[0]["text"].toString(), words);
}

// No log, a folder where the log should be, no crash folder, a file where it should be,
// no system facts: still every member, in order.
TEST_F (ReportHome, NothingToReadStillGivesAllSixMembers)
{
    struct Case { const char* what; bool logIsFolder; bool crashesIsFile; };
    const Case cases[] {
        { "nothing there", false, false },
        { "a folder for the log, a file for the crash folder", true, true },
    };
    SystemInfo::rootForTests = dir.getChildFile ("empty root");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dir.getChildFile ("logs").deleteRecursively();
        crashes.deleteRecursively();
        if (c.logIsFolder)
        {
            ASSERT_TRUE (Log::fileForTests.createDirectory());
        }
        if (c.crashesIsFile)
            write (crashes, "QUILLMOX");

        const auto doc = document ("QUILLMOX LITE", "AU", "");
        EXPECT_EQ (namesOf (doc), juce::StringArray ({ "plugin", "version", "message", "system", "log", "crashes" }));
        EXPECT_EQ (doc["plugin"].toString(), "QUILLMOX LITE");
        EXPECT_EQ (doc["version"].toString(), "1.0.0");
        EXPECT_EQ (doc["message"].toString(), "");
        EXPECT_TRUE (doc["log"].isString());
        EXPECT_EQ (doc["log"].toString(), "");
        EXPECT_TRUE (doc["crashes"].isArray());
        EXPECT_EQ (doc["crashes"].size(), 0);

        const auto system = doc["system"];
        EXPECT_EQ (namesOf (system), juce::StringArray ({ "host", "format", "os", "model", "cpu", "memoryMB" }));
        EXPECT_EQ (system["host"].toString(), "quillmox-tests");
        EXPECT_EQ (system["format"].toString(), "AU");
        EXPECT_EQ (system["os"].toString(), "Linux");
        EXPECT_EQ (system["model"].toString(), "");
        EXPECT_EQ (system["cpu"].toString(), "");
        EXPECT_TRUE (system["memoryMB"].isInt());
        EXPECT_EQ ((int) system["memoryMB"], 0);
    }
}

TEST_F (ReportHome, TheMessageIsCutTo8000CharactersAndNotScrubbed)
{
    const auto wide = juce::String::repeatedString (utf8 ("\xc3\xa9\xf0\x9f\x8e\xb5"), 4500);
    struct Case { const char* what; juce::String message; juce::String expected; };
    const Case cases[] {
        { "9000 letters", juce::String::repeatedString ("a", 9000), juce::String::repeatedString ("a", 8000) },
        { "9000 characters of 2 and 4 bytes", wide, wide.substring (0, 8000) },
        { "exactly 8000", juce::String::repeatedString ("b", 8000), juce::String::repeatedString ("b", 8000) },
        { "short, with the home and login", "kestrel here, " + home + "/x", "kestrel here, " + home + "/x" },
        { "empty", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto message = document ("QUILLMOX", "VST3", c.message)["message"].toString();
        EXPECT_EQ (message.length(), c.expected.length());
        EXPECT_TRUE (message == c.expected);
    }
}

// The text itself: one line with the members in their order, the system's facts in theirs,
// line breaks of the message and the log escaped.
TEST_F (ReportHome, TheDocumentIsOneLineOfJsonInMemberOrder)
{
    write (Log::fileForTests, juce::String (stamp) + "Move: one\r\n" + stamp + "Move: \"two\"\r\n");
    crash ("QUILLMOX.ips", "QUILLMOX\n", 1.0);

    const auto text = Report::build ("QUILLMOX LITE", "LV2", "Line one\nline \"two\"");
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{\"plugin\": \"QUILLMOX LITE\", \"version\": \"1.0.0\", "
                                  "\"message\": \"Line one\\nline \\\"two\\\"\", "
                                  "\"system\": {\"host\": \"quillmox-tests\", \"format\": \"LV2\", "
                                  "\"os\": \"Debian GNU/Linux 13 (trixie)\", \"model\": \"ThinkPad X1 Carbon Gen 9\", "
                                  "\"cpu\": \"AMD Ryzen 7 5800X 8-Core Processor\", \"memoryMB\": 15932}, "
                                  "\"log\": \"2026-12-26 18:04:05  Move: one\\r\\n2026-12-26 18:04:05  Move: \\\"two\\\"\\r\\n\", "
                                  "\"crashes\": [{\"file\": \"QUILLMOX.ips\", \"text\": \"QUILLMOX\\n\"}]}"))
        << text;
}
