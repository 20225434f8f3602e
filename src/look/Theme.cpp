/*
 * Builds each colour set once, on first use, and hands out a reference that stays valid until
 * static objects are destroyed.
 */
#include "look/Theme.h"

namespace
{
    juce::Colour rgb (juce::uint32 value)
    {
        return juce::Colour (0xff000000u | value);
    }
}

const Theme& Theme::light()
{
    // Filled by position, so the order must follow the struct. A bar of 0.36 starting at 0.32
    // leaves 0.32 after it.
    static const Theme t {
        rgb (0xfcf0ed), rgb (0xf9ddd5), rgb (0xe5c3bc), rgb (0xfcf0ed), rgb (0x2e201c),
        rgb (0x4a2f29), rgb (0xd9775f), rgb (0x4a2f29), rgb (0xffffff), rgb (0x4a2f29),
        rgb (0xfcf0ed), rgb (0xa8553f), rgb (0xffffff), rgb (0xdedad9), rgb (0xa39d9b),
        0.32f, 0.36f
    };
    return t;
}

const Theme& Theme::dark()
{
    static const Theme t {
        rgb (0x222226), rgb (0x2b2b30), rgb (0x414148), rgb (0x2b2b30), rgb (0xcdc7bc),
        rgb (0x8f897f), rgb (0xf0a35e), rgb (0xf0a35e), rgb (0x222226), rgb (0xcdc7bc),
        rgb (0x2b2b30), rgb (0xb9773c), rgb (0x222226), rgb (0x35353b), rgb (0x67635c),
        0.2f, 0.6f
    };
    return t;
}
