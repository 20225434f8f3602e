#include "loops/StarterLoops.h"

#include "loops/LoopFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // No starter folder: every make() synthesises.
    class Synthesised : public testing::Test
    {
    protected:
        void SetUp() override { StarterLoops::folderForTests = juce::File ("/nonexistent/quillmox starter loops"); }
        void TearDown() override { StarterLoops::folderForTests = juce::File(); }
    };
}

TEST_F (Synthesised, SixDefinitions)
{
    struct Case
    {
        const char* name;
        const char* genre;
        double bpm;
        int samples;
    };
    const Case cases[] = {
        { "Dusty Funk Break", "Breaks", 96, 120000 }, { "Boom Bap Kit", "Hip-hop", 90, 128000 },
        { "Techno Rumble", "Techno", 128, 90000 },    { "Jungle Roller", "DnB", 172, 66977 },
        { "Trap Hat Run", "Trap", 140, 82286 },       { "Garage Shuffle", "UKG", 132, 87273 },
    };
    const float loudest = std::tanh (1.2f) * 0.75f;

    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE (cases[k].name);
        const auto loop = StarterLoops::make (k);
        EXPECT_EQ (loop->name, cases[k].name);
        EXPECT_EQ (loop->tag, cases[k].genre);
        EXPECT_EQ (loop->index, k);
        EXPECT_TRUE (loop->file.isEmpty());
        EXPECT_EQ (loop->sampleRate, 48000.0);
        EXPECT_EQ (loop->audio.getNumChannels(), 2);
        EXPECT_EQ (loop->audio.getNumSamples(), cases[k].samples);
        EXPECT_EQ (loop->beats, 4);
        EXPECT_EQ (loop->foundBeats, 4);
        EXPECT_EQ (loop->bpm, 0.0);
        EXPECT_NEAR (loop->ownTempo(), cases[k].bpm, 0.01);
        EXPECT_EQ (loop->peaks.size(), 8192u);
        EXPECT_EQ (loop->fullPeaks.size(), 16384u);
        ASSERT_NE (loop->full, nullptr);
        EXPECT_EQ (loop->regionEnd, cases[k].samples);
        ASSERT_GE (loop->hits.size(), 4u);
        EXPECT_EQ (loop->hits.front(), 0);
        EXPECT_EQ (loop->hits.size(), loop->hitKinds.size());
        EXPECT_EQ (loop->hitKinds.front(), Bone::kick); // every bar opens with a kick

        const float peak = std::max (loop->audio.getMagnitude (0, 0, cases[k].samples),
                                     loop->audio.getMagnitude (1, 0, cases[k].samples));
        EXPECT_NEAR (peak, loudest, 1e-6f);
    }

    const auto jungle = StarterLoops::make (3);
    EXPECT_LT (jungle->ownTempo(), 172.0);
    EXPECT_GT (jungle->ownTempo(), 171.99);
}

TEST_F (Synthesised, RepeatableToTheSample)
{
    for (int k : { 0, 4 })
        EXPECT_TRUE (LoopFixtures::identicalAudio (StarterLoops::make (k)->audio, StarterLoops::make (k)->audio)) << k;
    EXPECT_TRUE (LoopFixtures::identicalAudio (StarterLoops::make (6)->audio, StarterLoops::make (0)->audio));
    EXPECT_TRUE (LoopFixtures::identicalAudio (StarterLoops::make (-1)->audio, StarterLoops::make (5)->audio));
    EXPECT_FALSE (LoopFixtures::identicalAudio (StarterLoops::make (1)->audio, StarterLoops::make (0)->audio));
}
