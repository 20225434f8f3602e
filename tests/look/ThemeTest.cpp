/*
 * Pins the colours and bar proportions of the two themes, so that a changed value has to be
 * changed here as well. A table pairs each role with a pointer to its Theme member, and one loop
 * checks both sets through it.
 */
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
    struct Role
    {
        const char* name;
        // A pointer to member: the same row can read its colour from either set with the .*
        // operator.
        juce::Colour Theme::* member;
        juce::uint32 light, dark;
    };

    // The two colour sets, role by role, as RGB.
    const Role roles[] = {
        { "background",    &Theme::background,    0xfcf0ed, 0x222226 },
        { "panel",         &Theme::panel,         0xf9ddd5, 0x2b2b30 },
        { "line",          &Theme::line,          0xe5c3bc, 0x414148 },
        { "button",        &Theme::button,        0xfcf0ed, 0x2b2b30 },
        { "ink",           &Theme::ink,           0x2e201c, 0xcdc7bc },
        { "inkSoft",       &Theme::inkSoft,       0x4a2f29, 0x8f897f },
        { "accent",        &Theme::accent,        0xd9775f, 0xf0a35e },
        { "buttonOn",      &Theme::buttonOn,      0x4a2f29, 0xf0a35e },
        { "inkOn",         &Theme::inkOn,         0xffffff, 0x222226 },
        { "wave",          &Theme::wave,          0x4a2f29, 0xcdc7bc },
        { "knob",          &Theme::knob,          0xfcf0ed, 0x2b2b30 },
        { "accentDeep",    &Theme::accentDeep,    0xa8553f, 0xb9773c },
        { "accentDeepInk", &Theme::accentDeepInk, 0xffffff, 0x222226 },
        { "extra",         &Theme::extra,         0xdedad9, 0x35353b },
        { "dim",           &Theme::dim,           0xa39d9b, 0x67635c },
    };
}

TEST (Theme, EveryRoleHasItsOpaqueColourInBothSets)
{
    for (const auto& r : roles)
    {
        SCOPED_TRACE (r.name);
        // The table leaves out alpha, so it is added here: 0xfcf0ed becomes 0xfffcf0ed. A colour
        // that is not fully opaque fails.
        EXPECT_EQ (Theme::light().*r.member, juce::Colour (0xff000000u | r.light));
        EXPECT_EQ (Theme::dark().*r.member, juce::Colour (0xff000000u | r.dark));
    }
}

TEST (Theme, BarGeometryDiffersBetweenTheSets)
{
    // Start plus half the width is 0.5 in both sets: 0.32 + 0.18 and 0.2 + 0.3. Changing one
    // number alone moves the bar off that middle.
    EXPECT_FLOAT_EQ (Theme::light().barStart, 0.32f);
    EXPECT_FLOAT_EQ (Theme::light().barWidth, 0.36f);
    EXPECT_FLOAT_EQ (Theme::dark().barStart, 0.2f);
    EXPECT_FLOAT_EQ (Theme::dark().barWidth, 0.6f);
}
