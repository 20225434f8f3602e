/*
 * Loads made-up loops of evenly spaced hits into a processor and checks that the slice map and the
 * patterns that index it change together. setLoop brings in a loop with an optional saved pattern
 * text, rebuildSlices cuts again after the cut parameter has changed, and expectConsistent then
 * holds both shufflers against the new map. Parameters are set before either call, because the
 * checks expect them to have taken effect in it. The restore cases settle between a saved pattern,
 * a fresh roll and the plain order.
 */
#include "harness/EditionFixture.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using Slicing = EditionFixture;

namespace
{
    // A hit falls every 3000 samples, so 48000 samples give 16 hits and 96000 give 32. Keep 12000
    // samples to a beat, as both callers do, and there are four hits per beat.
    std::shared_ptr<const LoopData> gridLoop (int beats = 4, int samples = 48000)
    {
        auto loop = std::make_shared<LoopData>();
        loop->audio.setSize (2, samples);
        // The fixed seed makes the same noise on each call. The first 300 samples after a hit are
        // ten times louder than the rest, which gives it a clear attack.
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                loop->audio.setSample (c, i, (random.nextFloat() - 0.5f) * ((i % 3000) < 300 ? 1.0f : 0.1f));
        loop->sampleRate = 48000.0;
        loop->beats = beats;
        loop->foundBeats = beats;
        for (int h = 0; h < samples; h += 3000)
        {
            loop->hits.push_back (h);
            loop->hitKinds.push_back ((h / 3000) % 4 == 0 ? Bone::kick : (h / 3000) % 4 == 2 ? Bone::snare : Bone::hat);
        }
        return loop;
    }

    // Every step names a slice of the map that is published with it.
    void expectConsistent (QuillmoxProcessor& p)
    {
        // Needs a published map: call this only after a loop has been set, since slices is read
        // without a null check.
        const int n = p.slices->size();
        for (const Shuffler* s : std::initializer_list<const Shuffler*> { &p.shuffler, &p.plainLoopShuffler() })
        {
            ASSERT_EQ (s->steps.load(), n);
            for (int m = 0; m < n; ++m)
            {
                EXPECT_GE (s->pattern[0][m].load(), 0);
                EXPECT_LT (s->pattern[0][m].load(), n);
            }
        }
        for (int m = 0; m < n; ++m)
            EXPECT_EQ (p.plainLoopShuffler().pattern[0][m].load(), m);
    }
}

TEST_F (Slicing, NullLoopChangesNothing)
{
    QuillmoxProcessor p (false);
    p.setLoop (nullptr, {});
    p.rebuildSlices ({});
    EXPECT_EQ (p.slices, nullptr);
    EXPECT_EQ (p.cutSlicedAt(), -1);
    EXPECT_EQ (p.pileVersion, 0);
    EXPECT_EQ (p.patternVersion.load(), 0);
    EXPECT_EQ (p.shuffler.rollCount.load(), 0);
}

TEST_F (Slicing, NewLoopIsCutRolledAndPublished)
{
    QuillmoxProcessor p (false);
    p.setPlain ("cut", 1.0f);
    p.setPlain ("chaos", 60.0f);
    // A bone from before the load, so that the empty pile checked below proves the load cleared
    // it.
    p.pile.push_back ({});
    const int versionBefore = p.patternVersion.load();

    auto loop = gridLoop();
    // Taken before the move, which leaves the local pointer null.
    const auto* raw = loop.get();
    p.setLoop (std::move (loop), {});
    EXPECT_EQ (loop, nullptr);
    ASSERT_NE (p.slices, nullptr);
    EXPECT_EQ (p.loop.get(), raw);
    EXPECT_EQ (p.slices->size(), 16);
    EXPECT_EQ (p.slices->id, 1);
    EXPECT_EQ (p.cutSlicedAt(), 1);
    EXPECT_EQ (p.cutPlayed(), 1);
    EXPECT_EQ (p.sensSlicedAt(), 50.0f);
    expectConsistent (p);

    // The roll used the roll counter's next seed.
    EXPECT_EQ (p.rollCounter(), 2);
    // Repeats the roll by hand from the plain order with the same inputs. The counter stands at 2
    // afterwards, so 2 is the factor in the seed.
    Shuffler expected;
    expected.steps.store (16);
    for (int i = 0; i < 256; ++i)
        expected.pattern[0][i].store (i);
    expected.roll (p.chaos01(), 2u * 0x9E3779B1u, p.slices.get(), p.grooveOn(), p.flavours());
    for (int m = 0; m < 16; ++m)
    {
        EXPECT_EQ (p.shuffler.pattern[0][m].load(), expected.pattern[0][m].load());
        EXPECT_EQ (p.shuffler.stepFx[m].load(), expected.stepFx[m].load());
    }

    EXPECT_TRUE (p.pile.empty());
    EXPECT_EQ (p.lastBoneNumberGiven(), 0);
    EXPECT_EQ (p.lastFiledRoll(), p.shuffler.rollCount.load() - 1);
    EXPECT_EQ (p.pileVersion, 1);
    EXPECT_EQ (p.patternVersion.load(), versionBefore + 1);

    // A second loop retires the first loop and its map.
    const auto oldMap = p.slices;
    p.setLoop (gridLoop (8, 96000), {});
    EXPECT_EQ (p.slices->size(), 32);
    EXPECT_EQ (p.slices->id, 2);
    EXPECT_EQ (p.retirePool().size(), 2u);
    EXPECT_TRUE (p.retirePool().holds (raw));
    EXPECT_TRUE (p.retirePool().holds (oldMap.get()));
}

TEST_F (Slicing, ChangingCutKeepsPatternAndMapInStep)
{
    QuillmoxProcessor p (false);
    p.setPlain ("chaos", 100.0f);
    p.setLoop (gridLoop(), {});
    // Goes both up and down, and reaches cut 1 from two sides: a pattern left over from a finer
    // cut would name slices past the end of a coarser one.
    for (float cut : { 3.0f, 1.0f, 0.0f, 2.0f, 1.0f, 3.0f })
    {
        p.setPlain ("cut", cut);
        p.rebuildSlices ({});
        expectConsistent (p);
        EXPECT_EQ (p.cutPlayed(), (int) cut);
    }
}

struct RestoreCase
{
    const char* name;
    // Sections are split by bars: the slice count, the pattern, the locked steps, and in the fifth
    // the step effects as step:bits.
    const char* text;
    bool keep;
    bool restored;
};

class SlicingRestore : public EditionFixture, public testing::WithParamInterface<RestoreCase> {};

TEST_P (SlicingRestore, SavedPatternOnlyWhenItFits)
{
    const auto& row = GetParam();
    QuillmoxProcessor p (false);
    p.setPlain ("cut", 1.0f);
    p.setPlain ("chaos", 80.0f);
    p.setPlain ("keep", row.keep ? 1.0f : 0.0f);
    p.shuffler.sliceDb[3].store (-6); // from the old slices: reset either way

    p.setLoop (gridLoop(), row.text);
    expectConsistent (p);
    EXPECT_EQ (p.shuffler.sliceDb[3].load(), 0);

    // Keep only matters when the text does not fit: it then leaves the plain order where a roll
    // would otherwise happen.
    const bool rolled = ! row.restored && ! row.keep;
    EXPECT_EQ (p.shuffler.rollCount.load(), rolled ? 1 : 0);
    EXPECT_EQ (p.lastFiledRoll(), p.shuffler.rollCount.load() - 1);
    if (row.restored)
    {
        // From "5,99" the 5 is taken as it is, while 99 is past the last of 16 slices and comes
        // out as 15.
        EXPECT_EQ (p.shuffler.pattern[0][0].load(), 5);
        EXPECT_EQ (p.shuffler.pattern[0][1].load(), 15);
        EXPECT_EQ (p.shuffler.locked[2].load(), 1);
        EXPECT_EQ (p.shuffler.stepFx[4].load(), StepFx::reverse);
    }
    else if (! rolled)
    {
        for (int m = 0; m < 16; ++m)
        {
            EXPECT_EQ (p.shuffler.pattern[0][m].load(), m);
            EXPECT_EQ (p.shuffler.stepFx[m].load(), 0);
            EXPECT_EQ (p.shuffler.locked[m].load(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Slicing, SlicingRestore, testing::Values (
    RestoreCase { "fits", "16|5,99|2||4:1|||", false, true },
    RestoreCase { "fits_under_keep", "16|5,99|2||4:1|||", true, true },
    RestoreCase { "other_slice_count_rolls", "12|5,99|2||4:1|||", false, false },
    RestoreCase { "other_slice_count_under_keep", "12|5,99|2||4:1|||", true, false },
    RestoreCase { "one_section_rolls", "16", false, false },
    RestoreCase { "empty_under_keep", "", true, false }),
    [] (const testing::TestParamInfo<RestoreCase>& p) { return std::string (p.param.name); });
