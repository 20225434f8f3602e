/*
 * Pins down the text form of a Shuffler's pattern, as PatternCodec reads and writes it. Bars
 * separate the step count, the source slices, the locked steps, the muted steps, and then
 * index:value entries for effect words, pitch, level and the never and always masks. The tests
 * restore a text into a fresh Shuffler and inspect its fields, write it out again, or feed in
 * damaged text. After a refused text expectUntouched must hold; after any other, expectValid.
 */
#include "DiceMaps.h"
#include "dice/PatternCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using DiceMaps::plainShuffler;

namespace
{
    // What a saved text may leave in a Shuffler of `steps` steps, whatever the text.
    void expectValid (const Shuffler& s, int steps)
    {
        // Runs over the whole arrays, because entries above the step count may be stored too; only
        // the sources are bounded by steps.
        for (int i = 0; i < Shuffler::maxSteps; ++i)
        {
            if (i < steps)
            {
                EXPECT_GE (s.pattern[0][i].load(), 0);
                EXPECT_LT (s.pattern[0][i].load(), steps);
            }
            EXPECT_EQ (s.stepFx[i].load() & ~StepFx::allBits, 0);
            EXPECT_GE (s.slicePitch[i].load(), -12);
            EXPECT_LE (s.slicePitch[i].load(), 12);
            EXPECT_GE (s.sliceDb[i].load(), -24);
            EXPECT_LE (s.sliceDb[i].load(), 12);
            EXPECT_EQ (s.sliceNever[i].load() & ~FxMask::all, 0);
            EXPECT_EQ (s.sliceAlways[i].load() & ~FxMask::all, 0);
            // An effect can't be both forbidden and forced for the same slice.
            EXPECT_EQ (s.sliceAlways[i].load() & s.sliceNever[i].load(), 0);
            EXPECT_LE (s.locked[i].load(), 1);
            EXPECT_LE (s.muted[i].load(), 1);
        }
    }

    // The state plainShuffler starts with: each step plays its own slice and nothing else is set.
    // A refused text must leave all of it, so the count has to be checked before anything is
    // stored.
    void expectUntouched (const Shuffler& s)
    {
        for (int i = 0; i < Shuffler::maxSteps; ++i)
        {
            EXPECT_EQ (s.pattern[0][i].load(), i);
            EXPECT_EQ (s.stepFx[i].load(), 0);
            EXPECT_EQ (s.locked[i].load(), 0);
            EXPECT_EQ (s.muted[i].load(), 0);
            EXPECT_EQ (s.slicePitch[i].load(), 0);
            EXPECT_EQ (s.sliceDb[i].load(), 0);
            EXPECT_EQ (s.sliceNever[i].load(), 0);
            EXPECT_EQ (s.sliceAlways[i].load(), 0);
        }
    }
}

TEST (PatternCodec, ReadsTheExampleText)
{
    auto s = plainShuffler (4);
    // By section: sources 0,2,2,3, step 1 locked, step 3 muted, effect word 1 on step 1, slice 2
    // down by 2, no levels, and never mask 16 with an empty always mask on slice 0.
    ASSERT_TRUE (PatternCodec::restore ("4|0,2,2,3|1|3|1:1|2:-2||0:16:0", 4, *s));
    EXPECT_EQ (s->pattern[0][0].load(), 0);
    EXPECT_EQ (s->pattern[0][1].load(), 2);
    EXPECT_EQ (s->pattern[0][2].load(), 2);
    EXPECT_EQ (s->pattern[0][3].load(), 3);
    EXPECT_EQ (s->locked[1].load(), 1);
    EXPECT_EQ (s->locked[0].load(), 0);
    EXPECT_EQ (s->muted[3].load(), 1);
    EXPECT_EQ (s->stepFx[1].load(), StepFx::reverse);
    EXPECT_EQ (s->slicePitch[2].load(), -2);
    EXPECT_EQ (s->sliceNever[0].load(), FxMask::filter);
    EXPECT_EQ (s->sliceAlways[0].load(), 0);
    EXPECT_EQ (s->inFill[0].load(), 0);
    EXPECT_EQ (s->rollCount.load(), 0);
    EXPECT_EQ (s->steps.load(), 4);
}

// What the writer makes of a pattern is what the reader takes back: the example text, a
// pattern with every section filled, and no steps at all.
TEST (PatternCodec, WritesWhatItReads)
{
    struct Case { int steps; const char* read; const char* written; };
    // In the second case 1:3:7 comes back as 1:3:4, because 7 without the never bits of 3 leaves
    // 4. With 6 steps, lock 9, mute 6 and the entries for 6, 7 and 8 are not written.
    const Case cases[] {
        { 4, "4|0,2,2,3|1|3|1:1|2:-2||0:16:0", "4|0,2,2,3|1|3|1:1|2:-2||0:16:0" },
        // Masks as the reader leaves them (always loses the never bits), entries beyond the
        // steps not written, numbers in their plain form.
        { 6, "6|5,+4,3,2,1,0|0,5,9|2,6|0:4194303,3:7,7:1|1:12,5:-12,6:3|2:-24,4:12|1:3:7,2:0:5,5:511:511,8:1:1",
             "6|5,4,3,2,1,0|0,5|2|0:4194303,3:7|1:12,5:-12|2:-24,4:12|1:3:4,2:0:5,5:511:0" },
        { 0, "", "0|||||||" },
    };
    for (const auto& c : cases)
    {
        auto s = plainShuffler (c.steps);
        // Empty text is refused by restore, so the case without steps writes the plain Shuffler
        // directly.
        if (*c.read != 0)
            ASSERT_TRUE (PatternCodec::restore (c.read, c.steps, *s)) << c.read;
        EXPECT_EQ (PatternCodec::write (*s), juce::String (c.written));

        // The written text must be a fixed point: read into a fresh Shuffler, it is written the
        // same again.
        auto again = plainShuffler (c.steps);
        if (c.steps > 0)
            ASSERT_TRUE (PatternCodec::restore (c.written, c.steps, *again));
        EXPECT_EQ (PatternCodec::write (*again), juce::String (c.written));
    }
}

TEST (PatternCodec, TextThatDoesNotFitWritesNothing)
{
    // The leading count must equal the 12 steps. 4294967308 is 2^32 + 12 and would pass if it
    // wrapped to 32 bits. The last text is the one that is accepted: its count reads as 12 despite
    // the sign and the trailing letter.
    for (const char* text : { "", "16", "16|1,2,3|1||||2:5|", "12x", "abc|1", "4294967308|1,2|1", "+12a|3" })
    {
        auto s = plainShuffler (12);
        EXPECT_EQ (PatternCodec::restore (text, 12, *s), juce::String (text) == "+12a|3") << text;
        if (juce::String (text) != "+12a|3")
            expectUntouched (*s);
    }
}

struct CodecCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    std::function<void (const Shuffler&)> check;
};

class PatternCodecCases : public testing::TestWithParam<CodecCase> {};

// Every case has to start with a count of 8 to match this Shuffler, and must leave valid values
// besides passing its own check.
TEST_P (PatternCodecCases, Reads)
{
    auto s = plainShuffler (8);
    ASSERT_TRUE (PatternCodec::restore (GetParam().text, 8, *s));
    GetParam().check (*s);
    expectValid (*s, 8);
}

INSTANTIATE_TEST_SUITE_P (PatternCodec, PatternCodecCases, testing::Values (
    CodecCase { "never_only", "8|||||||3:16", [] (const Shuffler& s) {
        EXPECT_EQ (s.sliceNever[3].load(), 16);
        EXPECT_EQ (s.sliceAlways[3].load(), 0);
    } },
    CodecCase { "always_loses_the_never_bits", "8|||||||3:17:49,4:1023:1023,5", [] (const Shuffler& s) {
        // 49 is 32 + 16 + 1; taking away the never bits 17 leaves 32.
        EXPECT_EQ (s.sliceNever[3].load(), 17);
        EXPECT_EQ (s.sliceAlways[3].load(), 32);
        // 1023 is cut to the nine bits 0x1ff in both masks, and the never mask then clears the
        // always mask entirely. The entry 5 has no colon and sets nothing.
        EXPECT_EQ (s.sliceNever[4].load(), 0x1ff);
        EXPECT_EQ (s.sliceAlways[4].load(), 0);
        EXPECT_EQ (s.sliceNever[5].load(), 0);
    } },
    CodecCase { "few_sources_clamped", "8|3,99,-4", [] (const Shuffler& s) {
        // Sources are clamped to 0..7, so 99 becomes 7 and -4 becomes 0. Steps the list doesn't
        // reach keep their own slice.
        EXPECT_EQ (s.pattern[0][0].load(), 3);
        EXPECT_EQ (s.pattern[0][1].load(), 7);
        EXPECT_EQ (s.pattern[0][2].load(), 0);
        for (int j = 3; j < 8; ++j)
            EXPECT_EQ (s.pattern[0][j].load(), j);
    } },
    CodecCase { "empty_lock_entry_locks_nothing", "8||2,,5", [] (const Shuffler& s) {
        // The gap between the two commas must not be read as the number 0.
        EXPECT_EQ (s.locked[0].load(), 0);
        EXPECT_EQ (s.locked[2].load(), 1);
        EXPECT_EQ (s.locked[5].load(), 1);
    } },
    CodecCase { "words_masked_and_indices_limited", "8||||300:5,3:8388609,-1:4,200:2,6", [] (const Shuffler& s) {
        // 8388609 is 2^23 + 1, and the mask keeps only the 1.
        EXPECT_EQ (s.stepFx[3].load(), 1);
        EXPECT_EQ (s.stepFx[200].load(), 2); // above the steps but inside the arrays
        // Stays 0, so the entry for 300 is not pulled back to this slot.
        EXPECT_EQ (s.stepFx[255].load(), 0);
        EXPECT_EQ (s.stepFx[6].load(), 0);
    } },
    CodecCase { "pitch_and_db_clamped", "8|||||2:-40,3:+5,4:7:9|2:40,3:-99", [] (const Shuffler& s) {
        // Pitch is held to -12..12 and level to -24..12. In 4:7:9 the 7 is the value and the 9 is
        // ignored.
        EXPECT_EQ (s.slicePitch[2].load(), -12);
        EXPECT_EQ (s.slicePitch[3].load(), 5);
        EXPECT_EQ (s.slicePitch[4].load(), 7);
        EXPECT_EQ (s.sliceDb[2].load(), 12);
        EXPECT_EQ (s.sliceDb[3].load(), -24);
    } },
    CodecCase { "overlong_numbers_are_skipped_not_wrapped", "8|4294967297,2|4294967297,1|||2:4294967300,3:-2|4294967297:1|5:99999999999", [] (const Shuffler& s) {
        // 4294967297 is 2^32 + 1 and would wrap to 1. The skipped number still uses up its place
        // in the list, so the 2 lands on step 1.
        EXPECT_EQ (s.pattern[0][0].load(), 0);
        EXPECT_EQ (s.pattern[0][1].load(), 2);
        EXPECT_EQ (s.locked[1].load(), 1);
        EXPECT_EQ (s.locked[0].load(), 0);
        EXPECT_EQ (s.slicePitch[2].load(), 0);
        EXPECT_EQ (s.slicePitch[3].load(), -2);
        EXPECT_EQ (s.sliceDb[1].load(), 0);
        EXPECT_EQ (s.stepFx[5].load(), 0);
    } },
    CodecCase { "white_space_and_trailing_text", "  8 | 1x, 2 |3 ", [] (const Shuffler& s) {
        // The x after the number is ignored and 1x reads as 1; spaces around numbers and bars do
        // no harm.
        EXPECT_EQ (s.pattern[0][0].load(), 1);
        EXPECT_EQ (s.pattern[0][1].load(), 2);
        EXPECT_EQ (s.locked[3].load(), 1);
    } }),
    [] (const testing::TestParamInfo<CodecCase>& p) { return std::string (p.param.name); });

TEST (PatternCodec, ForEachPairInTextOrder)
{
    std::vector<std::pair<int, int>> seen;
    // An entry needs a colon, so x and 9 are passed over. A missing number on either side of it
    // counts as 0: :4 gives 0, 4 and +6: gives 6, 0. Indices are not limited to a step count here.
    PatternCodec::forEachPair ("3:5:7,x,10:-2,:4,+6:,9", [&] (int i, int v) { seen.emplace_back (i, v); });
    const std::vector<std::pair<int, int>> expected { { 3, 5 }, { 10, -2 }, { 0, 4 }, { 6, 0 } };
    EXPECT_EQ (seen, expected);

    int calls = 0;
    PatternCodec::forEachPair ("", [&] (int, int) { ++calls; });
    EXPECT_EQ (calls, 0);
}

TEST (PatternCodec, RandomAndTruncatedTextsAreReadSafely)
{
    const juce::String valid = "16|0,2,2,3,15,14,1,1,0,9,9,9,12,13,14,15|1,4,9|3,7|1:1,4:2097152,9:1048576|2:-2,5:12"
                               "|0:-24,3:6|0:16:0,4:1:511,15:511:511";
    std::mt19937 random (12345);
    const char alphabet[] = "0123456789|,:-+ x\t";

    // A third of the rounds each: a valid text cut short, random characters from the format's own
    // alphabet, and random bytes. The fixed seed repeats the same texts on every run.
    for (int round = 0; round < 3000; ++round)
    {
        juce::String text;
        switch (round % 3)
        {
            case 0: text = valid.substring (0, (int) (random() % (unsigned) (valid.length() + 1))); break;
            case 1:
            {
                // Starting with the right count gives the text a chance to get past the first
                // check and reach the sections.
                text = "16";
                const int length = (int) (random() % 200);
                for (int i = 0; i < length; ++i)
                    text += juce::String::charToString ((juce::juce_wchar) alphabet[random() % (sizeof (alphabet) - 1)]);
                break;
            }
            default:
            {
                std::vector<char> bytes ((size_t) (random() % 300));
                for (auto& b : bytes)
                    b = (char) (random() & 0xff);
                text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
                if (round % 2 == 0)
                    text = "16" + text;
                break;
            }
        }

        auto s = plainShuffler (16);
        // The result is ignored on purpose: refused or accepted, the Shuffler must hold valid
        // values afterwards.
        PatternCodec::restore (text, 16, *s);
        expectValid (*s, 16);
        PatternCodec::forEachPair (text, [] (int, int) {});
    }
}
