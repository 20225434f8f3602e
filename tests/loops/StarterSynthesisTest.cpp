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

namespace
{
    // The master stage maps x to tanh (1.2 x / peak) × 0.75, so atanh (y / 0.75) is x
    // over one scale shared by every sample of the bar: ratios of samples before that
    // stage can be read back from the bar.
    double beforeMaster (float y)
    {
        return std::atanh ((double) y / 0.75);
    }

    constexpr double twoPi = 6.283185307179586476925286766559;

    // The noise of definition k after `skipped` earlier draws.
    LoopFixtures::Noise noiseOf (int k, int skipped)
    {
        LoopFixtures::Noise noise ((std::uint32_t) (k + 1) * 0x9E3779B1u);
        for (int i = 0; i < skipped; ++i)
            noise.next();
        return noise;
    }

    // The first `count` values of a kick, from the voice table.
    std::vector<double> kickValues (LoopFixtures::Noise noise, int count)
    {
        std::vector<double> v;
        double phase = 0.0;
        for (int j = 0; j < count; ++j)
        {
            const double t = j / 48000.0;
            const double n = noise.next();
            phase += twoPi * (46.0 + 120.0 * std::exp (-t / 0.03)) / 48000.0;
            double w = std::exp (-t / 0.26) * std::sin (phase);
            if (t < 0.003)
                w += (1.0 - t / 0.003) * 0.4 * n;
            v.push_back (std::tanh (1.6 * w));
        }
        return v;
    }

    // The first `count` values of a closed hat.
    std::vector<double> hatValues (LoopFixtures::Noise noise, int count)
    {
        std::vector<double> v;
        double y = 0.0, previous = 0.0;
        for (int j = 0; j < count; ++j)
        {
            const double n = noise.next();
            y = (n - previous) - 0.2 * y;
            previous = n;
            v.push_back (0.35 * y * std::exp (-(j / 48000.0) / 0.03));
        }
        return v;
    }
}

// Silence where the pattern has no voice sounding: every hit starts at
// lround (p × s × 48000) and lasts its voice's length, so these gaps pin the start
// samples, the voice lengths and that nothing runs on past its end.
TEST_F (Synthesised, SilentBetweenHitsWhereThePatternSaysSo)
{
    struct Gap
    {
        int k, from, to;
        const char* what;
    };
    const Gap gaps[] = {
        { 0, 52200, 53400, "kick at 3.12 (from 23400) until the ghost at 7.12" },
        { 0, 59160, 60000, "ghost at 7.12 until the hat at 8" },
        { 0, 65760, 68400, "hat at 8 until the ghost at 9.12" },
        { 0, 74160, 75000, "ghost at 9.12 until the kick and hat at 10" },
        { 0, 104400, 105000, "snare at 12 until the hats at 14" },
        { 1, 28800, 32000, "kick at 0 until the snare and hat at 4" },
        { 1, 46400, 48000, "snare at 4 until the hat at 6" },
        { 1, 53760, 57440, "hat at 6 until the kick at 7.18" },
        { 1, 110400, 112000, "snare at 12 until the hat at 14" },
        { 1, 117760, 121440, "hat at 14 until the rim at 15.18" },
        { 1, 127200, 128000, "rim at 15.18 until the bar's end" },
        { 4, 28800, 30857, "kick at 0 until the kick and hat at 6" },
        { 5, 38487, 39818, "hat at 6 until the kick and hat at 7.3" },
        { 5, 83345, 83455, "kick at 10 until the hat at 15.3" },
    };
    for (const auto& g : gaps)
    {
        SCOPED_TRACE (juce::String (g.k) + ": " + g.what);
        const auto loop = StarterLoops::make (g.k);
        const auto& a = loop->audio;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (a.getMagnitude (c, g.from, g.to - g.from), 0.0f) << "channel " << c;
        EXPECT_NE (a.getSample (0, g.from - 1), 0.0f);
        if (g.to < a.getNumSamples())
        {
            EXPECT_NE (a.getSample (0, g.to), 0.0f);
        }
    }
}

// Where only centred voices sound both sides are the same to the bit; where only voices
// of one pan sound, the sides keep √((1 − pan) / 2) against √((1 + pan) / 2).
TEST_F (Synthesised, PanLawWhereOnePanSounds)
{
    struct Stretch
    {
        int k, from, to;
        double pan;
    };
    const Stretch stretches[] = {
        { 0, 5760, 15000, 0.0 },    // the kick at 0 alone
        { 1, 5760, 16000, 0.0 },    // the kick at 0 alone
        { 2, 0, 5625, 0.0 },        // the kick at 0 alone
        { 4, 5760, 10286, 0.0 },    // the kick at 0 alone
        { 5, 5760, 7091, 0.0 },     // the kick at 0 alone
        { 0, 60000, 65760, 0.3 },   // the hat at 8 alone
        { 1, 48000, 53760, -0.2 },  // the hat at 6 alone
        { 3, 35062, 37674, 0.2 },   // hats alone, between the ghost at 7 and the ghost at 9
        { 5, 36218, 38487, -0.25 }, // the hat at 6 alone
    };
    for (const auto& s : stretches)
    {
        SCOPED_TRACE (juce::String (s.k) + " from " + juce::String (s.from));
        const auto loop = StarterLoops::make (s.k);
        const auto& a = loop->audio;
        const double sides = std::sqrt ((1.0 - s.pan) / (1.0 + s.pan));
        int compared = 0;
        for (int i = s.from; i < s.to; ++i)
        {
            const float left = a.getSample (0, i), right = a.getSample (1, i);
            if (s.pan == 0.0)
            {
                ASSERT_EQ (left, right) << "sample " << i;
            }
            else if (std::abs (right) > 1e-4f)
            {
                ASSERT_NEAR (beforeMaster (left) / beforeMaster (right), sides, 1e-5 * sides) << "sample " << i;
                ++compared;
            }
        }
        if (s.pan != 0.0)
        {
            EXPECT_GT (compared, (s.to - s.from) / 4);
        }
    }
}

// The opening samples as the voice table makes them: the Techno bar opens with its kick
// alone; the Breaks bar with a kick and a hat whose noise runs on after the 132480 draws
// of the kicks, snares and ghosts added before it (3 × 28800 + 2 × 14400 + 3 × 5760).
TEST_F (Synthesised, OpeningSamplesFollowTheVoiceTable)
{
    constexpr int count = 400; // past the 3 ms click of the kick
    {
        const auto loop = StarterLoops::make (2);
        const auto kick = kickValues (noiseOf (2, 0), count);
        const double scale = beforeMaster (loop->audio.getSample (0, 0)) / kick[0];
        for (int j = 0; j < count; ++j)
            ASSERT_NEAR (beforeMaster (loop->audio.getSample (0, j)), scale * kick[(size_t) j], 1e-5 * std::abs (scale))
                << "sample " << j;
    }
    {
        const auto loop = StarterLoops::make (0);
        const auto kick = kickValues (noiseOf (0, 0), count);
        const auto hat = hatValues (noiseOf (0, 132480), count);
        // Kick (0.9, centred) and hat (0.9, pan +0.3) on each side.
        const auto side = [&] (int j, double hatShare)
        {
            return 0.9 * kick[(size_t) j] * std::sqrt (0.5) + 0.9 * hat[(size_t) j] * hatShare;
        };
        const double left = std::sqrt ((1.0 - 0.3) / 2.0), right = std::sqrt ((1.0 + 0.3) / 2.0);
        const double scale = beforeMaster (loop->audio.getSample (1, 0)) / side (0, right);
        for (int j = 0; j < count; ++j)
        {
            ASSERT_NEAR (beforeMaster (loop->audio.getSample (0, j)), scale * side (j, left), 1e-5 * std::abs (scale))
                << "left sample " << j;
            ASSERT_NEAR (beforeMaster (loop->audio.getSample (1, j)), scale * side (j, right), 1e-5 * std::abs (scale))
                << "right sample " << j;
        }
    }
}
