#include "platform/SystemInfo.h"

#include "ScopedEnv.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    std::string repeat (char c, size_t n) { return std::string (n, c); }
}

TEST (SystemInfoTest, CutNeverSplitsACharacter)
{
    const std::string e = "\xc3\xa9";             // 2 bytes
    const std::string euro = "\xe2\x82\xac";      // 3 bytes
    const std::string note = "\xf0\x9f\x8e\xb5";  // 4 bytes

    struct Case { std::string text; size_t expectedBytes; };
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
    EXPECT_EQ (model, model.trim());

    const auto cpu = SystemInfo::cpuName();
    EXPECT_LE (cpu.getNumBytesAsUTF8(), SystemInfo::cpuNameMaxBytes);
    EXPECT_TRUE (juce::SystemStats::getCpuModel().trim().startsWith (cpu));
}

TEST (SystemInfoTest, HomePathFollowsHomeWithoutTrailingSlash)
{
    const auto home = TestHome::folder().getFullPathName();
    EXPECT_EQ (SystemInfo::homePath(), home);

    const ScopedEnv slashed ("HOME", (home + "/").toStdString());
    EXPECT_EQ (SystemInfo::homePath(), home);
}
