// The pattern changing by itself as the song plays: automatic rolls every few loop
// passes, fills over the last beats of every Nth bar, fills brought back with a bone,
// the log of fills heard, and the loop hand-off they all play through.
#include "RampLoop.h"
#include "harness/EditionFixture.h"
#include "harness/Steps.h"
#include "loops/SliceMap.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

using AutoRolls = EditionFixture;
using Settings = std::vector<std::pair<const char*, const char*>>;

namespace
{
    // A ramp loop at a low rate keeps long songs quick; the host runs at the loop's rate.
    std::unique_ptr<OfflineHost> hostFor (std::shared_ptr<LoopData> loop, const Settings& settings, bool lite,
                                          double tempo = 120.0, int blockSize = 250)
    {
        auto h = OfflineHost::inProcess (lite);
        h->setSampleRate (loop->sampleRate);
        h->setBlockSize (blockSize);
        h->playHead().setTempo (tempo);
        juce::String error;
        for (const auto& [id, text] : settings)
            EXPECT_TRUE (h->setText (id, text, error)) << id << ": " << error;
        auto& proc = RampLoop::processorOf (*h);
        proc.timerCallback(); // the message thread takes the settings over before the loop comes
        proc.liteThru = false;
        proc.setLoop (std::move (loop), {});
        // The audio side alone: these tests read the fill log themselves, as the timer would.
        h->setTickHook ({});
        return h;
    }

    // What one block left behind, with the render positions it covered.
    struct Block
    {
        double start = 0.0, end = 0.0;
        int rolls = 0, version = 0, fillBar = -1;
        float chaos = 0.0f, transpose = 0.0f, shufflerTranspose = 0.0f;
        std::array<std::uint8_t, 64> inFill {};
    };

    class Watch
    {
    public:
        explicit Watch (OfflineHost& h) : host (h), proc (RampLoop::processorOf (h))
        {
            host.setBlockObserver ([this] (bool entering)
            {
                if (entering)
                    return;
                Block b;
                b.end = proc.nextRenderPosition();
                const int n = host.getBlockSizesUsed().empty() ? 0 : host.getBlockSizesUsed().back();
                b.start = b.end - n * proc.transport().playBpm.load() / 60.0 / proc.preparedSampleRate();
                b.rolls = proc.shuffler.rollCount.load();
                b.version = proc.patternVersion.load();
                b.fillBar = proc.plannedFillBar();
                b.chaos = proc.fillChaos.load();
                b.transpose = proc.fillTranspose.load();
                b.shufflerTranspose = proc.shuffler.fillTranspose.load();
                for (size_t i = 0; i < b.inFill.size(); ++i)
                    b.inFill[i] = proc.shuffler.inFill[i].load();
                blocks.push_back (b);
            });
        }

        ~Watch() { host.setBlockObserver (nullptr); }

        void render (juce::int64 samples)
        {
            juce::String error;
            ASSERT_TRUE (host.render (samples, error)) << error;
        }

        // Forgets the blocks so far; a fill planned before stays known as planned.
        void clear()
        {
            barBefore = blocks.empty() ? barBefore : blocks.back().fillBar;
            blocks.clear();
        }

        // The fill of every bar as it was planned: the block where fillBar moved on.
        std::vector<Block> fillsPlanned() const
        {
            std::vector<Block> out;
            int last = barBefore;
            for (const auto& b : blocks)
            {
                if (b.fillBar >= 0 && b.fillBar != last)
                    out.push_back (b);
                last = b.fillBar;
            }
            return out;
        }

        OfflineHost& host;
        QuillmoxProcessor& proc;
        std::vector<Block> blocks;
        int barBefore = -1;
    };

    std::vector<QuillmoxProcessor::LoggedFill> drain (QuillmoxProcessor& proc)
    {
        std::vector<QuillmoxProcessor::LoggedFill> out;
        while (auto f = proc.nextLoggedFill())
            out.push_back (*f);
        return out;
    }

    juce::int64 samplesForBeats (const OfflineHost& h, double beats, double tempo = 120.0)
    {
        return (juce::int64) std::llround (beats * 60.0 / tempo * h.getSampleRate());
    }
}

//==============================================================================
// One automatic roll every N passes, N the period of the CHAOS band in whole passes,
// each in the block where the render position crosses the loop's start.
TEST_F (AutoRolls, FullEditionRollsEveryFewPassesAtTheLoopStart)
{
    struct Case { int beats; const char* chaos; int passesBetween; };
    for (const auto& c : { Case { 4, "20%", 4 }, { 4, "35%", 2 }, { 4, "50%", 2 }, { 4, "70%", 1 }, { 4, "90%", 1 },
                           { 6, "10%", 3 }, { 6, "20%", 3 }, { 6, "50%", 1 }, { 6, "90%", 1 },
                           { 16, "20%", 1 }, { 16, "50%", 1 }, { 16, "90%", 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.beats << " beats at " << c.chaos);
        auto h = hostFor (RampLoop::make (c.beats, 120.0, 12000.0),
                          { { "chaos", c.chaos }, { "keep", "Off" }, { "fillevery", "Off" }, { "cut", "1/16" } }, false, 120.0, 300);
        Watch watch (*h);
        const int passes = c.passesBetween * 3 + 1;
        watch.render (samplesForBeats (*h, c.beats * passes - 0.5));

        std::vector<int> rolledAt;
        int rolls = watch.blocks.front().rolls;
        int version = watch.blocks.front().version;
        for (const auto& b : watch.blocks)
        {
            if (b.rolls != rolls)
            {
                EXPECT_EQ (b.rolls - rolls, 1);
                EXPECT_EQ (b.version - version, 1) << "each automatic roll repaints once";
                // The block holds a loop start: the roll came at the pass's first sample.
                const double pass = std::ceil (b.start / c.beats - 1.0e-9);
                EXPECT_LT (pass * c.beats, b.end);
                rolledAt.push_back ((int) pass);
            }
            rolls = b.rolls;
            version = b.version;
        }

        std::vector<int> expected;
        for (int p = c.passesBetween; p < passes; p += c.passesBetween)
            expected.push_back (p);
        EXPECT_EQ (rolledAt, expected);
    }
}

// KEEP on, or the LITE edition: the pattern stays, but fills still play.
TEST_F (AutoRolls, KeepOrLiteNeverRollsButStillFills)
{
    for (const bool lite : { false, true })
    {
        SCOPED_TRACE (lite ? "LITE" : "full, KEEP on");
        auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                          { { "chaos", "90%" }, { "keep", lite ? "Off" : "On" }, { "fillevery", "1 bar" }, { "cut", "1/16" } }, lite);
        auto& proc = RampLoop::processorOf (*h);
        const int rolls = proc.shuffler.rollCount.load();
        Watch watch (*h);
        watch.render (samplesForBeats (*h, 8 * 4.0));
        EXPECT_EQ (proc.shuffler.rollCount.load(), rolls);
        EXPECT_EQ (proc.passesSinceRoll(), 0);
        EXPECT_GE (watch.fillsPlanned().size(), 7u);
    }
}

//==============================================================================
// "fillevery" 2 bars, "filllength" 1 beat: bars 1, 3, 5 end with a fill over loop beats
// 3..4, switched off at the next bar line; bars are 4 beats whatever the host's metre.
TEST_F (AutoRolls, FillBarsEndWithTheirFillAndStopAtTheNextBarLine)
{
    struct Case { const char* name; int numerator, denominator; bool secondsOnly; };
    for (const auto& c : { Case { "4/4", 4, 4, false }, { "6/8", 6, 8, false }, { "seconds only", 4, 4, true } })
    {
        SCOPED_TRACE (c.name);
        auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                          { { "chaos", "50%" }, { "keep", "On" }, { "fillevery", "2 bars" }, { "filllength", "1 beat" },
                            { "cut", "1/16" }, { "pitch", "Off" } }, false);
        h->playHead().setTimeSignature (c.numerator, c.denominator);
        h->playHead().setSecondsOnly (c.secondsOnly);
        auto& proc = RampLoop::processorOf (*h);
        Watch watch (*h);
        watch.render (samplesForBeats (*h, 6 * 4.0 + 0.5));

        int inside = 0, lineBlocks = 0;
        for (size_t i = 1; i < watch.blocks.size(); ++i)
        {
            const auto& b = watch.blocks[i];
            const int barAtStart = (int) std::floor (b.start * 0.25 + 1.0e-9);
            const int barAtEnd = (int) std::floor ((b.end - 1.0e-9) * 0.25 + 1.0e-9);
            const bool fillBar = barAtEnd % 2 == 1;
            if (barAtStart == barAtEnd)
                ++inside;
            else if (! fillBar)
                ++lineBlocks; // a block over the bar line after a fill: already switched off

            for (int step = 0; step < 16; ++step)
                ASSERT_EQ (b.inFill[(size_t) step], fillBar && step >= 12 ? 1 : 0)
                    << "block ending at beat " << b.end << ", step " << step;
            if (fillBar)
            {
                EXPECT_GE (b.chaos, 0.75f);
            }
            else if (barAtEnd >= 2)
            {
                EXPECT_EQ (b.chaos, 0.0f);
            }
        }
        EXPECT_GT (inside, 100);
        EXPECT_EQ (lineBlocks, 3);

        // Each fill heard is filed once, with the values it played and the roll it belongs to.
        const auto planned = watch.fillsPlanned();
        ASSERT_EQ (planned.size(), 3u);
        const auto logged = drain (proc);
        ASSERT_EQ (logged.size(), 3u);
        for (size_t i = 0; i < logged.size(); ++i)
        {
            EXPECT_EQ (planned[i].fillBar, (int) (2 * i + 1));
            EXPECT_EQ (logged[i].fill.chaos, planned[i].chaos);
            EXPECT_EQ (logged[i].fill.transpose, 0.0f);
            EXPECT_EQ (logged[i].roll, proc.shuffler.rollCount.load());
        }
        EXPECT_NE (logged[0].fill.seed, logged[1].fill.seed);
    }
}

// Where each fill lies in the loop: the last "filllength" beats of its bar, never
// longer than the loop, ending at the loop's length when the bar ends on the loop start.
TEST_F (AutoRolls, FillWindowIsTheBarsLastBeatsCappedToTheLoop)
{
    struct Case { double loopBeats; const char* length; double bar, start, end, barStart; };
    for (const auto& c : { Case { 4, "1 beat", 1, 3, 4, 0 }, { 4, "2 beats", 1, 2, 4, 0 }, { 4, "1 bar", 2, 0, 4, 0 },
                           { 2, "1 bar", 0, 0, 2, 0 }, { 2, "1 bar", 5, 0, 2, 0 }, { 3, "1 bar", 0, 1, 1, 0 },
                           { 3, "1 beat", 1, 1, 2, 1 }, { 6, "1 beat", 1, 1, 2, 4 }, { 16, "1 bar", 3, 12, 16, 12 },
                           { 16, "2 beats", 0, 2, 4, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.loopBeats << " beats, " << c.length << ", bar " << c.bar);
        auto h = OfflineHost::inProcess (false);
        juce::String error;
        ASSERT_TRUE (h->setText ("fillevery", "1 bar", error)) << error;
        ASSERT_TRUE (h->setText ("filllength", c.length, error)) << error;
        juce::Random random (3);
        const auto f = RampLoop::processorOf (*h).fillFor (c.bar, c.loopBeats, random);
        ASSERT_TRUE (f.has_value());
        EXPECT_DOUBLE_EQ (f->start, c.start);
        EXPECT_DOUBLE_EQ (f->end, c.end);
        EXPECT_DOUBLE_EQ (f->barStart, c.barStart);
    }

    // Played: a whole-bar fill on a 3-beat loop fills every step but the bar's first.
    auto h = hostFor (RampLoop::make (3, 120.0, 12000.0),
                      { { "keep", "On" }, { "fillevery", "1 bar" }, { "filllength", "1 bar" }, { "cut", "1/16" } }, false);
    Watch watch (*h);
    watch.render (samplesForBeats (*h, 2.0));
    const auto& b = watch.blocks.back();
    for (int step = 0; step < 12; ++step)
        EXPECT_EQ (b.inFill[(size_t) step], step == 0 ? 0 : 1) << "step " << step;
}

TEST_F (AutoRolls, FillsFallOnTheLastBarOfEachGroup)
{
    struct Case { const char* every; std::set<int> bars; };
    // With every bar, bars before the song's start (a track delay plays there) have fills too.
    for (const auto& c : { Case { "Off", {} }, { "1 bar", { -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
                           { "2 bars", { 1, 3, 5, 7, 9, 11, 13, 15 } }, { "4 bars", { 3, 7, 11, 15 } }, { "8 bars", { 7, 15 } } })
    {
        SCOPED_TRACE (c.every);
        auto h = OfflineHost::inProcess (true);
        juce::String error;
        ASSERT_TRUE (h->setText ("fillevery", c.every, error)) << error;
        juce::Random random (5);
        std::set<int> bars;
        for (int bar = -4; bar < 16; ++bar)
            if (RampLoop::processorOf (*h).fillFor (bar, 4.0, random).has_value())
                bars.insert (bar);
        EXPECT_EQ (bars, c.bars);
        EXPECT_FALSE (RampLoop::processorOf (*h).fillFor (3, 0.0, random).has_value()) << "a loop of no beats has no fill";
    }
}

// A fill's CHAOS lies between halfway from the loop's CHAOS to 1 (never below 0.6) and 1.
TEST_F (AutoRolls, FillChaosIsNeverCalmerThanTheLoopsOrSixTenths)
{
    for (const auto& [chaos, floor] : { std::pair { "0%", 0.6 }, { "10%", 0.6 }, { "50%", 0.75 }, { "90%", 0.95 } })
    {
        SCOPED_TRACE (chaos);
        auto h = OfflineHost::inProcess (false);
        juce::String error;
        ASSERT_TRUE (h->setText ("chaos", chaos, error)) << error;
        ASSERT_TRUE (h->setText ("fillevery", "1 bar", error)) << error;
        juce::Random random (11);
        double lo = 2.0, hi = -1.0;
        for (int i = 0; i < 300; ++i)
        {
            const double v = RampLoop::processorOf (*h).fillFor (i, 4.0, random)->chaos;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
        EXPECT_GE (lo, floor - 1.0e-6);
        EXPECT_LT (hi, 1.0);
        EXPECT_GT (hi - lo, (1.0 - floor) * 0.8);
    }
}

// "pitch" off: the fill keeps the loop's transposition. On: a whole semitone -12..12 at
// least 1.5 away from it. Played fills carry the same value to the Shuffler and the log.
TEST_F (AutoRolls, FillTranspositionFollowsThePitchSwitch)
{
    for (const auto& [pitch, loopPitch, w] : { std::tuple { "Off", "3", 3.0f }, { "On", "3", 3.0f }, { "On", "12", 12.0f },
                                              { "On", "0.5", 0.5f }, { "Off", "-7.25", -7.25f } })
    {
        SCOPED_TRACE (testing::Message() << "pitch " << pitch << ", loop at " << loopPitch);
        auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                          { { "keep", "On" }, { "fillevery", "1 bar" }, { "cut", "1/16" }, { "pitch", pitch }, { "transpose", loopPitch } },
                          false);
        auto& proc = RampLoop::processorOf (*h);
        Watch watch (*h);
        watch.render (samplesForBeats (*h, 24 * 4.0));

        const auto planned = watch.fillsPlanned();
        const auto logged = drain (proc);
        ASSERT_GE (planned.size(), 23u);
        ASSERT_GE (logged.size(), 23u);
        std::set<float> seen;
        for (size_t i = 0; i < logged.size(); ++i)
        {
            const float t = logged[i].fill.transpose;
            EXPECT_EQ (planned[i].transpose, t);
            EXPECT_EQ (planned[i].shufflerTranspose, t);
            if (juce::String (pitch) == "Off")
            {
                EXPECT_EQ (t, w);
            }
            else
            {
                EXPECT_EQ (t, std::round (t));
                EXPECT_GE (std::abs (t - w), 1.5f);
                EXPECT_GE (t, -12.0f);
                EXPECT_LE (t, 12.0f);
            }
            seen.insert (t);
        }
        if (juce::String (pitch) == "On")
        {
            EXPECT_GE (seen.size(), 8u);
        }
    }
}

//==============================================================================
// LITE draws every fill of one roll from the same seed, so they all agree; a new roll
// draws another fill. The values are the first draws of a generator seeded by the roll.
TEST_F (AutoRolls, LiteFillsOfOneRollAgreeAndANewRollChangesThem)
{
    auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                      { { "chaos", "50%" }, { "fillevery", "1 bar" }, { "cut", "1/16" }, { "pitch", "On" } }, true);
    auto& proc = RampLoop::processorOf (*h);
    Watch watch (*h);

    std::vector<QuillmoxProcessor::LoggedFill> firsts;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        watch.clear();
        // Each round ends in the last beat of a bar, its fill heard, the next not planned.
        watch.render (samplesForBeats (*h, round == 0 ? 19.5 : 20.0));
        const int rolls = proc.shuffler.rollCount.load();
        const auto logged = drain (proc);
        ASSERT_GE (logged.size(), 4u);
        for (const auto& f : logged)
        {
            EXPECT_EQ (f.roll, rolls);
            EXPECT_EQ (f.fill.chaos, logged[0].fill.chaos);
            EXPECT_EQ (f.fill.transpose, logged[0].fill.transpose);
            EXPECT_EQ (f.fill.seed, logged[0].fill.seed);
        }
        for (const auto& b : watch.fillsPlanned())
        {
            EXPECT_EQ (b.chaos, logged[0].fill.chaos);
            EXPECT_EQ (b.transpose, logged[0].fill.transpose);
        }

        // CHAOS 50 %: at least 0.75, plus a quarter of the first draw of the generator
        // seeded roll x 7919 + 17 (7936, 15855, 23774, 31693, 39612 for rolls 1 to 5),
        // worked out by hand from its 48-bit step (x 0x5DEECE66D + 11, the upper 32 bits
        // over 2^32).
        const float firstDraws[] { 0.92772937f, 0.85507804f, 0.78242666f, 0.95977533f, 0.88712394f };
        ASSERT_GE (rolls, 1);
        ASSERT_LE (rolls, 5);
        EXPECT_FLOAT_EQ (logged[0].fill.chaos, firstDraws[rolls - 1]);
        firsts.push_back (logged[0]);

        // A roll of the user's, as the die makes it on the message thread.
        proc.shuffler.roll (proc.chaos01(), 0x1234u + (std::uint32_t) round, proc.slices.get(), true, proc.flavours());
    }
    EXPECT_NE (firsts[0].fill.seed, firsts[1].fill.seed);
    EXPECT_NE (firsts[1].fill.seed, firsts[2].fill.seed);
    EXPECT_NE (firsts[0].fill.chaos, firsts[1].fill.chaos);
}

//==============================================================================
// A bone brought back with three fills: the next fill bars replay them in turn, none is
// filed again; after the next roll, fills are drawn anew and filed.
TEST_F (AutoRolls, HeldFillsReplayInTurnUntilTheNextRoll)
{
    auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                      { { "keep", "On" }, { "fillevery", "1 bar" }, { "cut", "1/16" }, { "pitch", "On" } }, false);
    auto& proc = RampLoop::processorOf (*h);
    Watch watch (*h);
    watch.render (samplesForBeats (*h, 7.9)); // bar 1's own fill has been heard
    ASSERT_EQ (drain (proc).size(), 2u);

    const std::vector<QuillmoxProcessor::SavedFill> held { { 0.61f, -5.0f, 11 }, { 0.77f, 2.0f, 22 }, { 0.93f, 7.0f, 33 } };
    proc.holdFills (held, proc.shuffler.rollCount.load());
    watch.clear();
    watch.render (samplesForBeats (*h, 5 * 4.0));

    const auto replayed = watch.fillsPlanned();
    ASSERT_EQ (replayed.size(), 5u);
    for (size_t i = 0; i < replayed.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& want = held[i % 3];
        EXPECT_EQ (replayed[i].fillBar, (int) i + 2);
        EXPECT_EQ (replayed[i].chaos, want.chaos);
        EXPECT_EQ (replayed[i].transpose, want.transpose);
        EXPECT_EQ (replayed[i].shufflerTranspose, want.transpose);
    }
    EXPECT_TRUE (drain (proc).empty()) << "replayed fills are filed already";

    // Bringing the same bone back again starts over from its first fill.
    proc.holdFills (held, proc.shuffler.rollCount.load());
    watch.clear();
    watch.render (samplesForBeats (*h, 2 * 4.0));
    ASSERT_GE (watch.fillsPlanned().size(), 2u);
    EXPECT_EQ (watch.fillsPlanned()[0].chaos, held[0].chaos);
    EXPECT_EQ (watch.fillsPlanned()[1].chaos, held[1].chaos);

    proc.shuffler.roll (0.5f, 0xBEEFu, proc.slices.get(), true, proc.flavours());
    watch.clear();
    watch.render (samplesForBeats (*h, 3 * 4.0));
    const auto fresh = watch.fillsPlanned();
    ASSERT_EQ (fresh.size(), 3u);
    const auto logged = drain (proc);
    ASSERT_GE (logged.size(), 3u);
    for (size_t i = 0; i < fresh.size(); ++i)
    {
        for (const auto& f : held)
            EXPECT_NE (fresh[i].chaos, f.chaos);
        EXPECT_EQ (logged[logged.size() - fresh.size() + i].fill.chaos, fresh[i].chaos);
    }
}

// A bone keeps at most eight fills: of ten handed over, the first eight replay in turn.
TEST_F (AutoRolls, AtMostEightHeldFillsReplay)
{
    auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                      { { "keep", "On" }, { "fillevery", "1 bar" }, { "cut", "1/16" } }, false);
    auto& proc = RampLoop::processorOf (*h);
    Watch watch (*h);
    std::vector<QuillmoxProcessor::SavedFill> held;
    for (int i = 0; i < 10; ++i)
        held.push_back ({ 0.6f + 0.01f * (float) i, (float) i, i + 100 });
    proc.holdFills (held, proc.shuffler.rollCount.load());
    watch.render (samplesForBeats (*h, 10 * 4.0 - 0.5));

    const auto replayed = watch.fillsPlanned();
    ASSERT_EQ (replayed.size(), 10u);
    for (size_t i = 0; i < replayed.size(); ++i)
        EXPECT_EQ (replayed[i].transpose, held[i % 8].transpose) << "bar " << i;
    EXPECT_TRUE (drain (proc).empty());
}

// Fills held for another roll than the one playing are ignored.
TEST_F (AutoRolls, HeldFillsOfAnotherRollAreNotReplayed)
{
    auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                      { { "keep", "On" }, { "fillevery", "1 bar" }, { "cut", "1/16" } }, false);
    auto& proc = RampLoop::processorOf (*h);
    Watch watch (*h);
    proc.holdFills ({ { 0.61f, -5.0f, 11 } }, proc.shuffler.rollCount.load() + 1);
    watch.render (samplesForBeats (*h, 11.5));
    ASSERT_EQ (watch.fillsPlanned().size(), 3u);
    for (const auto& b : watch.fillsPlanned())
        EXPECT_NE (b.chaos, 0.61f);
    EXPECT_EQ (drain (proc).size(), 3u);
}

// A drawn fill whose window holds no step is never heard; when a replayed fill follows
// and sounds, the unheard one must not be filed in its place.
TEST_F (AutoRolls, AReplayDoesNotFileAnEarlierFillNeverHeard)
{
    // Clicks at beats 0, 2, 4.2 and 7.2 of an 8-beat loop cut at its hits: bar 0's fill
    // window (beats 3..4) starts no step, bar 1's (7..8) starts one.
    auto loop = std::make_shared<LoopData>();
    const double rate = 12000.0;
    const int perBeat = 6000;
    loop->audio.setSize (2, 8 * perBeat);
    loop->audio.clear();
    juce::Random noise (1);
    for (double beat : { 0.0, 2.0, 4.2, 7.2 })
        for (int i = 0; i < 600; ++i)
            for (int ch = 0; ch < 2; ++ch)
                loop->audio.setSample (ch, (int) (beat * perBeat) + i, (noise.nextFloat() - 0.5f) * 1.6f * std::exp (-i / 120.0f));
    loop->sampleRate = rate;
    loop->beats = 8;
    loop->foundBeats = 8;
    loop->hits = loop->findHits (50.0f); // as loading analyses a loop
    loop->hitKinds = loop->classify (loop->hits);

    auto h = hostFor (loop, { { "keep", "On" }, { "fillevery", "1 bar" }, { "filllength", "1 beat" }, { "cut", "Hits" } }, false);
    auto& proc = RampLoop::processorOf (*h);
    ASSERT_EQ (proc.slices->size(), 4);
    const std::array<double, 4> hits { 0.0, 2.0, 4.2, 7.2 };
    for (size_t i = 0; i < hits.size(); ++i)
        ASSERT_NEAR (proc.slices->startBeats[i], hits[i], 0.05);

    Watch watch (*h);
    watch.render (samplesForBeats (*h, 2.0));
    ASSERT_EQ (proc.plannedFillBar(), 0);
    const std::vector<QuillmoxProcessor::SavedFill> held { { 0.61f, -5.0f, 11 } };
    proc.holdFills (held, proc.shuffler.rollCount.load());
    watch.render (samplesForBeats (*h, 5.8));
    ASSERT_EQ (proc.plannedFillBar(), 1);
    EXPECT_EQ (proc.fillChaos.load(), 0.61f);
    EXPECT_EQ (proc.shuffler.inFill[3].load(), 1);
    EXPECT_TRUE (drain (proc).empty());
}

// While the message thread writes set after set, every fill replayed is one entry of one
// set, never the CHAOS of one with the pitch of another. The bars take turns: before a quiet
// bar the message thread writes one set and waits, so that bar's render replays that set; through
// a busy bar it writes sets without pause until the bar has been rendered.
TEST_F (AutoRolls, AReplayNeverMixesTwoHeldSets)
{
    // Drawn fills have transposition 0 ("pitch" off, loop at 0); held entry `code` has
    // CHAOS 0.6 + code x 1e-5 and a transposition that code fixes.
    auto h = hostFor (RampLoop::make (4, 120.0, 8000.0),
                      { { "keep", "On" }, { "fillevery", "1 bar" }, { "cut", "1/16" }, { "pitch", "Off" } }, false, 480.0, 16);
    auto& proc = RampLoop::processorOf (*h);
    auto transposeOf = [] (int code) { return (float) (code % 11 + 1); };
    auto chaosOf = [] (int code) { return 0.6f + (float) code * 1.0e-5f; };

    constexpr int bars = 300;
    auto quiet = [] (int bar) { return bar % 2 == 0; };
    std::array<int, bars> quietSet {}; // the set written before each quiet bar
    Steps barDue, barRendered, writerDone;
    std::atomic<int> written { 0 };

    std::thread writer ([&]
    {
        std::vector<QuillmoxProcessor::SavedFill> set (3);
        int s = 0;
        auto writeOne = [&]
        {
            set.resize ((size_t) (1 + s % 3));
            for (size_t j = 0; j < set.size(); ++j)
            {
                const int code = s * 3 + (int) j;
                set[j] = { chaosOf (code), transposeOf (code), code };
            }
            proc.holdFills (set, proc.shuffler.rollCount.load());
            written.fetch_add (1);
            s = (s + 1) % 3000;
        };

        for (int bar = 0; bar < bars; ++bar)
        {
            barDue.waitFor (bar + 1);
            if (quiet (bar))
            {
                quietSet[(size_t) bar] = s;
                writeOne();
            }
            else
            {
                do
                    writeOne();
                while (! barRendered.given (bar + 1));
            }
            writerDone.give (bar + 1);
        }
    });

    // A fill is planned a block ahead of its bar, so a bar's render plans the next bar's fill
    // (the first render plans two); a quiet bar's render sees no set but the one written before it.
    struct Planned
    {
        int bar;
        Block block;
    };
    std::vector<Planned> planned;
    Watch watch (*h);
    const auto barSamples = samplesForBeats (*h, 4.0, 480.0);
    for (int bar = 0; bar < bars; ++bar)
    {
        barDue.give (bar + 1);
        if (quiet (bar))
            writerDone.waitFor (bar + 1);
        watch.render (barSamples);
        barRendered.give (bar + 1);
        writerDone.waitFor (bar + 1);
        for (const auto& b : watch.fillsPlanned())
            planned.push_back ({ bar, b });
        watch.clear();
    }
    writer.join();

    int replays = 0;
    ASSERT_GE (planned.size(), 290u);
    for (const auto& [bar, b] : planned)
    {
        const int code = (int) std::lround ((b.chaos - 0.6f) / 1.0e-5f);
        if (quiet (bar))
        {
            EXPECT_NE (b.transpose, 0.0f) << "bar " << bar;
            EXPECT_EQ (code / 3, quietSet[(size_t) bar]) << "bar " << bar; // entry code % 3 of set code / 3
        }
        if (b.transpose == 0.0f)
            continue; // drawn: no set was ready
        ++replays;
        ASSERT_EQ (b.transpose, transposeOf (code)) << "CHAOS " << b.chaos;
        ASSERT_EQ (b.shufflerTranspose, b.transpose);
    }
    EXPECT_GT (written.load(), 100);
    EXPECT_GT (replays, 50);
}

//==============================================================================
// The song leaves a fill bar before the fill's steps: that fill is never filed. Landing
// in a fill bar plans it again: the full edition with new values, LITE with the same.
TEST_F (AutoRolls, AFillNeverHeardIsNotFiled)
{
    struct Case { const char* name; bool lite; double to; bool sameValues; };
    for (const auto& c : { Case { "back to bar 0", false, 0.5, false }, { "within the fill bar", false, 4.5, false },
                           { "LITE, within the fill bar", true, 4.5, true } })
    {
        SCOPED_TRACE (c.name);
        auto h = hostFor (RampLoop::make (4, 120.0, 12000.0),
                          { { "keep", "On" }, { "fillevery", "2 bars" }, { "filllength", "1 beat" }, { "cut", "1/16" } }, c.lite);
        auto& proc = RampLoop::processorOf (*h);
        const auto jumpAt = samplesForBeats (*h, 5.5);
        h->playHead().addJump (jumpAt, c.to);
        Watch watch (*h);
        watch.render (jumpAt);
        ASSERT_EQ (proc.plannedFillBar(), 1);
        const float unheard = proc.fillChaos.load();
        watch.render (samplesForBeats (*h, 7.8 - c.to));

        const auto logged = drain (proc);
        ASSERT_EQ (logged.size(), 1u);
        EXPECT_EQ (logged[0].fill.chaos, proc.fillChaos.load());
        EXPECT_EQ (logged[0].fill.chaos == unheard, c.sameValues);
    }
}

// At most 31 fills wait to be filed; later ones are dropped until the timer drains them.
TEST_F (AutoRolls, TheFillLogDropsFillsWhenThirtyOneWait)
{
    auto h = hostFor (RampLoop::make (4, 120.0, 8000.0),
                      { { "keep", "On" }, { "fillevery", "1 bar" }, { "cut", "1/16" } }, false, 480.0, 64);
    auto& proc = RampLoop::processorOf (*h);
    Watch watch (*h);
    watch.render (samplesForBeats (*h, 40 * 4.0 - 0.5, 480.0));

    auto planned = watch.fillsPlanned();
    ASSERT_EQ (planned.size(), 40u);
    auto logged = drain (proc);
    ASSERT_EQ (logged.size(), 31u);
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ (logged[i].fill.chaos, planned[i].chaos) << i;

    watch.clear();
    watch.render (samplesForBeats (*h, 2 * 4.0, 480.0));
    planned = watch.fillsPlanned();
    logged = drain (proc);
    ASSERT_EQ (planned.size(), 2u);
    ASSERT_EQ (logged.size(), 2u);
    EXPECT_EQ (logged[0].fill.chaos, planned[0].chaos);
    EXPECT_EQ (logged[1].fill.chaos, planned[1].chaos);
}

//==============================================================================
// While the message thread holds the lock, blocks go on with the old loop without
// waiting; the first block after a new loop is published takes it with its map.
TEST_F (AutoRolls, ALoopSwapUnderTheLockKeepsThePlayingLoopUntilReleased)
{
    auto old = RampLoop::make (4, 120.0, 12000.0);
    const int n = old->audio.getNumSamples();
    auto h = hostFor (old, { { "chaos", "0" }, { "fillevery", "Off" }, { "drive", "Off" }, { "cut", "1/16" } }, false);
    auto& proc = RampLoop::processorOf (*h);
    juce::String error;
    ASSERT_TRUE (h->render (n / 2, error)) << error;

    auto fresh = std::make_shared<LoopData>();
    fresh->audio.setSize (2, n);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (fresh->audio.getWritePointer (ch), -0.25f, n);
    fresh->sampleRate = old->sampleRate;
    fresh->beats = old->beats;
    fresh->foundBeats = old->foundBeats;

    // The message thread holds the lock for a whole loop's length, then publishes.
    const auto before = h->getRenderedSamples();
    // The message thread is busy holding the lock: no timer tick runs meanwhile.
    h->setTickHook ({});
    {
        const juce::SpinLock::ScopedLockType held (proc.loopLock);
        // This thread holds the lock: a block that waited for it would never come back.
        ASSERT_TRUE (h->render (n, error)) << error;
        EXPECT_EQ (proc.playedLoop(), old);
    }
    h->setTickHook ([&proc] { proc.timerCallback(); });
    proc.setLoop (fresh, {});
    const auto freshMap = proc.slices;
    // Still the old ramp, sample for sample (CHAOS 0 plays it in order).
    const auto p = RampLoop::positions (h->getOutput(), n);
    for (auto i = before; i < before + n; ++i)
    {
        const double want = (double) (i % n);
        const double d = std::abs (p[(size_t) i] - want);
        ASSERT_LT (std::min (d, std::abs (d - n)), 0.01) << "sample " << i;
    }

    ASSERT_TRUE (h->render (256, error)) << error;
    EXPECT_EQ (proc.playedLoop(), fresh);
    EXPECT_EQ (proc.playedSlices(), freshMap);
    ASSERT_TRUE (h->render (n / 2, error)) << error;
    const auto& out = h->getOutput();
    for (int i = out.getNumSamples() - n / 4; i < out.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i), -0.25f, 1.0e-3f) << "sample " << i;
}

// CUT made finer while the song plays: the pattern grows before the new map is taken.
// Until then playback reads only the slices of the map it holds.
TEST_F (AutoRolls, APatternLargerThanTheHeldMapPlaysOnlyItsSlices)
{
    auto loop = RampLoop::make (16, 120.0, 12000.0);
    auto h = hostFor (loop, { { "chaos", "90%" }, { "fillevery", "1 bar" }, { "filllength", "1 bar" }, { "cut", "1/4" } }, false);
    auto& proc = RampLoop::processorOf (*h);
    juce::String error;
    ASSERT_TRUE (h->render (12000, error)) << error;
    const auto held = proc.playedSlices();
    ASSERT_EQ (held->size(), 16);

    // The message thread is busy holding the lock: no timer tick runs meanwhile.
    h->setTickHook ({});
    {
        const juce::SpinLock::ScopedLockType lock (proc.loopLock);
        // What a re-cut at 1/16 writes before it publishes its map: 64 steps, sources to 63.
        proc.shuffler.steps.exchange (64);
        for (int i = 0; i < 64; ++i)
        {
            proc.shuffler.pattern[0][i].exchange (63 - i);
            proc.shuffler.pattern[1][i].exchange (63 - i);
        }

        for (int block = 0; block < 400; ++block)
        {
            ASSERT_TRUE (h->render (250, error)) << error;
            ASSERT_EQ (proc.playedSlices(), held);
            const int slice = proc.shuffler.playingSlice.load();
            ASSERT_LT (slice, 16);
            ASSERT_LT (proc.shuffler.playingStep.load(), 16);
        }
    }
    h->setTickHook ([&proc] { proc.timerCallback(); });
    const auto& out = h->getOutput();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_LT (std::abs (out.getSample (ch, i)), 4.0f) << "sample " << i;

    // The re-cut publishes its map once the lock is free.
    proc.setPlain ("cut", 1.0f);
    proc.rebuildSlices ({});
    ASSERT_TRUE (h->render (250, error)) << error;
    EXPECT_EQ (proc.playedSlices()->size(), 64);
    proc.rebuildSlices ({});
    ASSERT_TRUE (h->render (48000, error)) << error;
}

//==============================================================================
// A loop of no beats counts as no loop: nothing divides by its length, and only MIX's
// dry side is heard.
TEST_F (AutoRolls, ALoopOfNoBeatsIsSilentApartFromTheDrySide)
{
    auto loop = RampLoop::make (4, 120.0, 12000.0);
    loop->beats = 0;
    loop->foundBeats = 0;

    juce::AudioBuffer<float> input (2, 48000);
    juce::Random random (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    for (const auto& [mix, dry] : { std::pair { "100%", 0.0f }, { "50%", 0.5946f }, { "0%", 1.0f } })
    {
        SCOPED_TRACE (mix);
        auto h = OfflineHost::inProcess (false);
        h->setSampleRate (12000.0);
        h->setInput (input);
        juce::String error;
        ASSERT_TRUE (h->setText ("mix", mix, error)) << error;
        ASSERT_TRUE (h->setText ("fillevery", "1 bar", error)) << error;
        ASSERT_TRUE (h->setText ("chaos", "90%", error)) << error;
        auto& proc = RampLoop::processorOf (*h);
        proc.mixWithTrack = true;
        proc.mixWithPinned = true;
        proc.setLoop (loop, {});
        ASSERT_TRUE (h->render (36000, error)) << error;

        const auto& out = h->getOutput();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), input.getSample (ch, i) * dry, 1.0e-3f) << "sample " << i;
        EXPECT_EQ (proc.plannedFillBar(), -1);
        EXPECT_EQ (proc.passesSinceRoll(), 0);
    }
}
