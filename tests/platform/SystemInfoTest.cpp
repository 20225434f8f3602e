/*
 * Checks the facts SystemInfo reports about the machine and the user. The first tests ask the
 * running system, so they can mostly check only limits and shape. Outside macOS a fixture points
 * rootForTests at a folder of its own, where a case writes imitation system files and then
 * compares exact answers. A case that writes no file stands for a system that lacks it, and the
 * folder is emptied between the cases of a table.
 */
#include "platform/SystemInfo.h"

#include "ScopedEnv.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
    std::string repeat (char c, size_t n) { return std::string (n, c); }
}

// UTF-8 characters take one to four bytes, so a cut at a fixed byte count can land inside one. The
// character must then go as a whole, leaving the result shorter than the limit.
TEST (SystemInfoTest, CutNeverSplitsACharacter)
{
    const std::string e = "\xc3\xa9";             // 2 bytes
    const std::string euro = "\xe2\x82\xac";      // 3 bytes
    const std::string note = "\xf0\x9f\x8e\xb5";  // 4 bytes

    struct Case { std::string text; size_t expectedBytes; };
    // With the limit at 64, 62 letters and the three-byte character make 65 bytes, so 62 remain;
    // with 61 letters they make exactly 64 and nothing is cut.
    const Case cases[] {
        { "",                      0 },
        { "Short CPU",             9 },
        { repeat ('x', 64),        64 },
        { repeat ('x', 65),        64 },
        { repeat ('x', 62) + e,    64 },  // ends exactly at the limit
        { repeat ('x', 63) + e,    63 },  // would be split after its first byte
        { repeat ('x', 61) + euro, 64 },
        { repeat ('x', 62) + euro, 62 },  // split after two of three bytes
        { repeat ('x', 63) + euro, 63 },
        { repeat ('x', 60) + note, 64 },
        { repeat ('x', 61) + note, 61 },
        { repeat ('x', 63) + note, 63 },
        { repeat ('x', 63) + "y" + note, 64 }, // the limit falls just before the character
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String::fromUTF8 (c.text.data(), (int) c.text.size());
        const auto cut = SystemInfo::cutToUtf8Bytes (text, 64);
        EXPECT_EQ (cut.toStdString(), c.text.substr (0, c.expectedBytes));
        // Compares characters where the line above compares bytes; half a character at the end
        // would not match the original text.
        EXPECT_TRUE (text.startsWith (cut));
    }
}

TEST (SystemInfoTest, ValuesAreSane)
{
    EXPECT_EQ (SystemInfo::hostApplicationName(), "quillmox-tests");
    EXPECT_TRUE (SystemInfo::operatingSystem().isNotEmpty());
    EXPECT_GT (SystemInfo::memoryMegabytes(), 0);
    EXPECT_TRUE (SystemInfo::loginName().isNotEmpty());

    const auto model = SystemInfo::computerModel();
    // The model may be empty, as some machines name none, so only stray space around it is ruled
    // out.
    EXPECT_EQ (model, model.trim());

    const auto cpu = SystemInfo::cpuName();
    EXPECT_LE (cpu.getNumBytesAsUTF8(), SystemInfo::cpuNameMaxBytes);
    // A prefix is enough, because a long processor name may have been cut.
    EXPECT_TRUE (juce::SystemStats::getCpuModel().trim().startsWith (cpu));
}

TEST (SystemInfoTest, HomePathFollowsHomeWithoutTrailingSlash)
{
    const auto home = TestHome::folder().getFullPathName();
    EXPECT_EQ (SystemInfo::homePath(), home);

    // Declared after the first check, so the same folder is asked for once without and once with
    // the slash.
    const ScopedEnv slashed ("HOME", (home + "/").toStdString());
    EXPECT_EQ (SystemInfo::homePath(), home);
}

#if ! JUCE_MAC
namespace
{
    // A system root of the test's own, holding only the files a case writes.
    class SystemRoot : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A sibling name not yet in use, so leftovers of an earlier run cannot be mistaken for
            // a case's files.
            root = TestHome::folder().getChildFile ("sysroot").getNonexistentSibling();
            root.createDirectory();
            SystemInfo::rootForTests = root;
        }
        void TearDown() override
        {
            // rootForTests is shared by the whole program and would otherwise go on naming a
            // folder that is deleted next.
            SystemInfo::rootForTests = juce::File();
            root.deleteRecursively();
        }

        // Takes a std::string with its length, so a zero byte inside the content reaches the file.
        // The folders above the file are made as needed.
        void write (const char* relative, const std::string& bytes) const
        {
            const auto f = root.getChildFile (relative);
            f.getParentDirectory().createDirectory();
            ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
        }
        void clear() const
        {
            // The root comes back under the same path, so rootForTests stays valid.
            root.deleteRecursively();
            root.createDirectory();
        }

        juce::File root;
    };

    // These paths have no leading slash: getChildFile takes an absolute path as it is, and the
    // write would land in the real system.
    constexpr const char* osRelease = "etc/os-release";
    constexpr const char* osReleaseLib = "usr/lib/os-release";
    constexpr const char* cpuinfo = "proc/cpuinfo";
    constexpr const char* meminfo = "proc/meminfo";
    constexpr const char* dmiProduct = "sys/devices/virtual/dmi/id/product_name";
    constexpr const char* deviceTreeModel = "proc/device-tree/model";

    // The two processors carry different model names, which shows whose name is taken.
    const std::string twoCores =
        "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\nflags\t\t: fpu sse\n\n"
        "processor\t: 1\nvendor_id\t: AuthenticAMD\nmodel name\t: Some Other Core\nflags\t\t: fpu sse\n";
}

TEST_F (SystemRoot, FactsAreWhatTheSystemsFilesSay)
{
    write (osRelease, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nVERSION_ID=\"13\"\n");
    write (cpuinfo, twoCores);
    write (meminfo, "MemTotal:       16314412 kB\nMemFree:         1000000 kB\n");
    write (dmiProduct, "ThinkPad X1 Carbon Gen 9\n");

    EXPECT_EQ (SystemInfo::operatingSystem(), "Debian GNU/Linux 13 (trixie)");
    EXPECT_EQ (SystemInfo::cpuName(), "AMD Ryzen 7 5800X 8-Core Processor"); // the first processor's
    EXPECT_EQ (SystemInfo::memoryMegabytes(), 15932);                          // 16314412 KiB, rounded down
    EXPECT_EQ (SystemInfo::computerModel(), "ThinkPad X1 Carbon Gen 9");
}

TEST_F (SystemRoot, TheSystemsNameFollowsOsReleaseQuoting)
{
    struct Case { const char* what; const char* etc; const char* lib; const char* expected; };
    // A nullptr means the file is not written, while "" writes an empty one. Without PRETTY_NAME,
    // NAME and VERSION are joined by a space, and NAME stands alone if there is no VERSION, as in
    // the Void row.
    const Case cases[] {
        { "double quotes with escapes", "PRETTY_NAME=\"Arch \\\"Linux\\\" \\\\ rolling\"\n", nullptr, "Arch \"Linux\" \\ rolling" },
        { "single quotes as they stand", "PRETTY_NAME='Fedora \\ 41'\n", nullptr, "Fedora \\ 41" },
        { "a bare word", "PRETTY_NAME=Gentoo\n", nullptr, "Gentoo" },
        { "the last assignment", "PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"\n", nullptr, "Second" },
        { "no pretty name", "NAME=\"Ubuntu\"\nVERSION=\"24.04 LTS (Noble Numbat)\"\n", nullptr, "Ubuntu 24.04 LTS (Noble Numbat)" },
        { "a longer key is another key", "PRETTY_NAME_X=\"No\"\nNAME=Void\n", nullptr, "Void" },
        { "only under /usr/lib", nullptr, "PRETTY_NAME=\"openSUSE Tumbleweed\"\n", "openSUSE Tumbleweed" },
        { "/etc comes first", "PRETTY_NAME=\"Etc\"\n", "PRETTY_NAME=\"Lib\"\n", "Etc" },
        { "no os-release at all", nullptr, nullptr, "Linux" },
        { "an empty one", "", nullptr, "Linux" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clear();
        if (c.etc != nullptr)
            write (osRelease, c.etc);
        if (c.lib != nullptr)
            write (osReleaseLib, c.lib);
        EXPECT_EQ (SystemInfo::operatingSystem(), c.expected);
    }
}

TEST_F (SystemRoot, TheModelComesFromTheFirmwareElseTheDeviceTreeElseTheHardwareLine)
{
    struct Case { const char* what; const char* dmi; std::string deviceTree; const char* cpu; const char* expected; };
    // Device tree text ends in a zero byte, which the explicit lengths keep: the second model has
    // 30 characters and is given as 31. The expected name is without it, and a firmware name of
    // nothing but white space counts as none.
    const Case cases[] {
        { "firmware", "  Standard PC (Q35 + ICH9, 2009)\n", std::string ("Board\0", 6), "Hardware\t: BCM2835\n", "Standard PC (Q35 + ICH9, 2009)" },
        { "blank firmware name", " \n", std::string ("Raspberry Pi 4 Model B Rev 1.4\0", 31), "Hardware\t: BCM2835\n", "Raspberry Pi 4 Model B Rev 1.4" },
        { "no firmware or device tree", nullptr, {}, "processor\t: 0\nHardware\t: BCM2835\n", "BCM2835" },
        { "nothing says", nullptr, {}, "processor\t: 0\n", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clear();
        if (c.dmi != nullptr)
            write (dmiProduct, c.dmi);
        if (! c.deviceTree.empty())
            write (deviceTreeModel, c.deviceTree);
        write (cpuinfo, c.cpu);
        EXPECT_EQ (SystemInfo::computerModel(), c.expected);
    }
}

TEST_F (SystemRoot, ProcessorAndMemoryThatCannotBeReadGiveNothing)
{
    struct Case { const char* what; const char* cpu; const char* mem; const char* cpuName; int mb; };
    // Memory is KiB divided by 1024 and rounded down, so 1048575 gives 1023. The last row comes to
    // 976562499999 MiB, beyond an int, and is held at the largest int instead of wrapping round.
    const Case cases[] {
        { "no files", nullptr, nullptr, "", 0 },
        { "no such lines", "processor\t: 0\n", "MemFree: 5 kB\n", "", 0 },
        { "exactly 1 GiB", "model name : Plain\n", "MemTotal: 1048576 kB\n", "Plain", 1024 },
        { "one KiB short of 1 GiB", "model name:Tight\n", "MemTotal:1048575 kB\n", "Tight", 1023 },
        { "not a number", "model name\t:\n", "MemTotal: lots kB\n", "", 0 },
        { "more than an int holds", nullptr, "MemTotal: 999999999999999 kB\n", "", std::numeric_limits<int>::max() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clear();
        if (c.cpu != nullptr)
            write (cpuinfo, c.cpu);
        if (c.mem != nullptr)
            write (meminfo, c.mem);
        EXPECT_EQ (SystemInfo::cpuName(), c.cpuName);
        EXPECT_EQ (SystemInfo::memoryMegabytes(), c.mb);
    }
}

TEST_F (SystemRoot, ALongProcessorNameIsCutOnACharacter)
{
    // The three-byte character would end at byte 65, past the limit, so it goes along with the
    // text after it.
    write (cpuinfo, "model name\t: " + repeat ('x', 62) + "\xe2\x82\xac and more\n");
    EXPECT_EQ (SystemInfo::cpuName().toStdString(), repeat ('x', 62));
}
#endif
