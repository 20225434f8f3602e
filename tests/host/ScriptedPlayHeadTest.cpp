// What the processor sees of the scripted transport, block by block, through the host.
#include "RecordingProcessor.h"

#include "host/OfflineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    using Field = ScriptedPlayHead::Field;

    constexpr double rate = 48000.0;
    constexpr int block = 12000; // a quarter second: half a beat at 120 BPM

    // The processor belongs to the host, so recorder is a borrowed pointer: read it only while
    // host is alive.
    struct Rig
    {
        RecordingProcessor* recorder = nullptr;
        std::unique_ptr<OfflineHost> host;
    };

    Rig makeRig (double bpm = 120.0, int numerator = 4, int denominator = 4)
    {
        auto processor = std::make_unique<RecordingProcessor>();
        // Braced initialisers run left to right, so get() reads the pointer before the move
        // empties it. Swapping the two members of Rig would leave recorder null.
        Rig rig { processor.get(), OfflineHost::inProcess (std::move (processor)) };
        rig.host->setSampleRate (rate);
        rig.host->setBlockSize (block);
        rig.host->playHead().setTempo (bpm);
        rig.host->playHead().setTimeSignature (numerator, denominator);
        return rig;
    }

    // A failed assertion returns from this helper alone, and the calling test goes on. That is why
    // the tests check the number of recorded blocks before they index into them.
    void render (Rig& rig, int blocks)
    {
        juce::String error;
        // The cast comes before the multiplication, so the sample count is worked out in 64 bits.
        ASSERT_TRUE (rig.host->render ((juce::int64) blocks * block, error)) << error;
    }

    // One row of the table: a transport set-up and what the processor should then be told. The
    // length of ppqs also decides how many blocks are rendered, so an added position adds a block.
    struct Case
    {
        const char* name;
        double bpm;
        int numerator, denominator;
        // Runs after tempo and time signature are set and before the first block.
        std::function<void (ScriptedPlayHead&)> script;
        std::vector<double> ppqs; // at the start of each block
        bool playing = true;
        bool looping = false;
        double loopStart = 0.0, loopEnd = 0.0;
    };

    // steps (0.0, 0.5, 3) gives 0.0, 0.5, 1.0, and a step of zero repeats one position, as a
    // stopped transport does. Each value is multiplied out from the start, so rounding errors do
    // not add up.
    std::vector<double> steps (double from, double step, int count)
    {
        std::vector<double> v;
        for (int i = 0; i < count; ++i)
            v.push_back (from + step * i);
        return v;
    }

    std::vector<double> joined (std::vector<double> a, const std::vector<double>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    const auto nothing = [] (ScriptedPlayHead&) {};
}

TEST (ScriptedPlayHead, ReportsEachBlockStart)
{
    // Positions count quarter notes, so 6/8 at 120 moves by 0.5 a block just like 4/4, while 90
    // BPM moves by 0.375. In the loop from 1.0 to 2.25, the block at 2.0 would be followed by 2.5,
    // which is 0.25 past the end, so the next starts at 1.25. Later 1.75 leads to exactly 2.25 and
    // wraps to 1.0. The jump at 2 * 12000 + 6000 = 30000 samples falls inside the third block and
    // shows at the fourth, which starts at 36000.
    const std::vector<Case> cases {
        { "4/4 at 120", 120.0, 4, 4, nothing, steps (0.0, 0.5, 10) },
        { "3/4 at 90", 90.0, 3, 4, nothing, steps (0.0, 0.375, 10) },
        { "6/8 at 120", 120.0, 6, 8, nothing, steps (0.0, 0.5, 10) },
        { "stopped", 120.0, 4, 4, [] (ScriptedPlayHead& p) { p.setPlaying (false); }, steps (0.0, 0.0, 5), false },
        { "stopped after a locate", 120.0, 4, 4,
          [] (ScriptedPlayHead& p) { p.setPlaying (false); p.locate (6.0); }, steps (6.0, 0.0, 5), false },
        { "loop 1 to 3", 120.0, 4, 4, [] (ScriptedPlayHead& p) { p.setLoop (1.0, 3.0); },
          joined (steps (0.0, 0.5, 6), steps (1.0, 0.5, 4)), true, true, 1.0, 3.0 },
        { "loop end off the block grid keeps the overshoot", 120.0, 4, 4, [] (ScriptedPlayHead& p) { p.setLoop (1.0, 2.25); },
          { 0.0, 0.5, 1.0, 1.5, 2.0, 1.25, 1.75, 1.0, 1.5, 2.0 }, true, true, 1.0, 2.25 },
        { "loop not reached yet", 120.0, 4, 4, [] (ScriptedPlayHead& p) { p.setLoop (8.0, 10.0); },
          steps (0.0, 0.5, 8), true, true, 8.0, 10.0 },
        { "jump on a block start", 120.0, 4, 4, [] (ScriptedPlayHead& p) { p.addJump (3 * block, 16.0); },
          joined (steps (0.0, 0.5, 3), steps (16.0, 0.5, 4)) },
        { "jump inside a block lands on the next", 120.0, 4, 4, [] (ScriptedPlayHead& p) { p.addJump (2 * block + 6000, 16.0); },
          joined (steps (0.0, 0.5, 3), steps (16.0, 0.5, 4)) },
        { "two jumps at one time: the later wins", 120.0, 4, 4,
          [] (ScriptedPlayHead& p) { p.addJump (block, 8.0); p.addJump (block, 12.0); },
          joined ({ 0.0 }, steps (12.0, 0.5, 3)) },
        { "jump while stopped", 120.0, 4, 4, [] (ScriptedPlayHead& p) { p.setPlaying (false); p.addJump (2 * block, 8.0); },
          { 0.0, 0.0, 8.0, 8.0 }, false },
        { "jump into a loop, then wrap", 120.0, 4, 4,
          [] (ScriptedPlayHead& p) { p.setLoop (4.0, 6.0); p.addJump (block, 5.0); },
          { 0.0, 5.0, 5.5, 4.0, 4.5, 5.0, 5.5, 4.0 }, true, true, 4.0, 6.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each row, so no loop, jump or position carries over to the next one.
        auto rig = makeRig (c.bpm, c.numerator, c.denominator);
        c.script (rig.host->playHead());
        render (rig, (int) c.ppqs.size());

        const auto& seen = rig.recorder->positions;
        // Fatal, because the loop below indexes ppqs by the number of blocks seen.
        ASSERT_EQ (seen.size(), c.ppqs.size());

        // At 120 BPM this is 48000 * 60 / 120 = 24000 samples, two blocks to a quarter note.
        const double samplesPerPpq = rate * 60.0 / c.bpm;
        // The bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3, and 3/4 gives 3 as well.
        const double barLength = c.numerator * 4.0 / c.denominator;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            SCOPED_TRACE ("block " + std::to_string (i));
            ASSERT_TRUE (seen[i].hasValue());
            const auto& pos = *seen[i];
            const double ppq = c.ppqs[i];
            // The small addition keeps a position that rounding left just under a bar line in the
            // new bar. In 4/4, 3.5 is in bar 0 and 4.0 in bar 1, so bars count from zero.
            const auto bars = std::floor (ppq / barLength + 1.0e-9);

            ASSERT_TRUE (pos.getPpqPosition().hasValue());
            EXPECT_NEAR (*pos.getPpqPosition(), ppq, 1.0e-9);
            // The expected time is derived from the musical position, so a jump or a loop wrap has
            // to move the sample time too: ppq 16 at 120 BPM means sample 384000.
            EXPECT_EQ (*pos.getTimeInSamples(), (juce::int64) std::llround (ppq * samplesPerPpq));
            EXPECT_DOUBLE_EQ (*pos.getTimeInSeconds(), (double) *pos.getTimeInSamples() / rate);
            EXPECT_NEAR (*pos.getPpqPositionOfLastBarStart(), bars * barLength, 1.0e-9);
            EXPECT_EQ (*pos.getBarCount(), (juce::int64) bars);
            EXPECT_EQ (*pos.getBpm(), c.bpm);
            EXPECT_EQ (pos.getTimeSignature()->numerator, c.numerator);
            EXPECT_EQ (pos.getTimeSignature()->denominator, c.denominator);
            EXPECT_EQ (pos.getIsPlaying(), c.playing);
            EXPECT_EQ (pos.getIsLooping(), c.looping);
            // Loop points are expected only in the rows that loop; elsewhere they must be absent,
            // not zero.
            EXPECT_EQ (pos.getLoopPoints().hasValue(), c.looping);
            if (c.looping)
            {
                EXPECT_EQ (pos.getLoopPoints()->ppqStart, c.loopStart);
                EXPECT_EQ (pos.getLoopPoints()->ppqEnd, c.loopEnd);
            }
        }
    }
}

TEST (ScriptedPlayHead, TempoChangeKeepsPositionAndTime)
{
    auto rig = makeRig (120.0);
    render (rig, 2);
    rig.host->playHead().setTempo (60.0);
    render (rig, 3);

    const auto& seen = rig.recorder->positions;
    ASSERT_EQ (seen.size(), 5u);
    // Two blocks at 120 BPM reach 1.0. From there each block is worth a quarter of a beat at 60
    // BPM, and the third block still starts at the position reached under the old tempo.
    const double expected[] { 0.0, 0.5, 1.0, 1.25, 1.5 };
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_NEAR (*seen[i]->getPpqPosition(), expected[i], 1.0e-9) << "block " << i;
        // The time runs on evenly and is not worked out again from the new tempo. Block 4 is at
        // sample 48000, one second, though 1.5 beats at 60 BPM would alone make 1.5 seconds.
        EXPECT_EQ (*seen[i]->getTimeInSamples(), (juce::int64) i * block) << "block " << i;
    }
    EXPECT_EQ (*seen[1]->getBpm(), 120.0);
    EXPECT_EQ (*seen[2]->getBpm(), 60.0);
}

TEST (ScriptedPlayHead, SecondsOnlyHostGivesTimeAlone)
{
    auto rig = makeRig();
    rig.host->playHead().setSecondsOnly (true);
    rig.host->playHead().setLoop (0.0, 1.0); // it loops, but only the time going back shows
    render (rig, 3);

    const auto& seen = rig.recorder->positions;
    ASSERT_EQ (seen.size(), 3u);
    // The loop is one beat, 24000 samples or two blocks, so the third block is back at zero.
    const juce::int64 times[] { 0, block, 0 };
    for (size_t i = 0; i < seen.size(); ++i)
    {
        const auto& pos = *seen[i];
        // Comparing with a filled Optional checks in one go that the time is present and that it
        // is right.
        EXPECT_EQ (pos.getTimeInSamples(), juce::makeOptional (times[i]));
        EXPECT_EQ (pos.getTimeInSeconds(), juce::makeOptional ((double) times[i] / rate));
        EXPECT_TRUE (pos.getIsPlaying());
        EXPECT_FALSE (pos.getBpm().hasValue());
        EXPECT_FALSE (pos.getTimeSignature().hasValue());
        EXPECT_FALSE (pos.getPpqPosition().hasValue());
        EXPECT_FALSE (pos.getPpqPositionOfLastBarStart().hasValue());
        EXPECT_FALSE (pos.getBarCount().hasValue());
        EXPECT_FALSE (pos.getLoopPoints().hasValue());
        EXPECT_FALSE (pos.getIsLooping());
    }
}

TEST (ScriptedPlayHead, EachFieldCanBeMissing)
{
    // Maps each Field to the matching question on the position, so one loop can check them all.
    const auto present = [] (const juce::AudioPlayHead::PositionInfo& p, Field f)
    {
        switch (f)
        {
            case Field::timeInSamples: return p.getTimeInSamples().hasValue();
            case Field::timeInSeconds: return p.getTimeInSeconds().hasValue();
            case Field::bpm:           return p.getBpm().hasValue();
            case Field::timeSignature: return p.getTimeSignature().hasValue();
            case Field::ppqPosition:   return p.getPpqPosition().hasValue();
            case Field::barStart:      return p.getPpqPositionOfLastBarStart().hasValue();
            case Field::barCount:      return p.getBarCount().hasValue();
            case Field::loopPoints:    return p.getLoopPoints().hasValue();
        }
        // Reached only by a value that is none of the listed enumerators.
        return false;
    };
    const Field all[] { Field::timeInSamples, Field::timeInSeconds, Field::bpm, Field::timeSignature,
                        Field::ppqPosition, Field::barStart, Field::barCount, Field::loopPoints };

    for (const auto missing : all)
    {
        SCOPED_TRACE ((int) missing);
        ScriptedPlayHead head;
        // Without a loop the loop points would be absent anyway, and the check that they are
        // present while another field is missing would fail.
        head.setLoop (0.0, 4.0);
        head.setMissing (missing);
        const auto pos = head.getPosition();
        ASSERT_TRUE (pos.hasValue());
        // Each field is compared with all the others, so leaving out one must not take a related
        // one with it, such as the bar start along with the ppq position.
        for (const auto f : all)
            EXPECT_EQ (present (*pos, f), f != missing) << "field " << (int) f;
    }
}

TEST (ScriptedPlayHead, NoPositionOrNoPlayHead)
{
    // The first rig has a playhead that gives no position, the second has no playhead at all. Both
    // leave positions empty, so the test reads hadPlayHead to see the difference.
    auto rig = makeRig();
    rig.host->playHead().setNoPosition (true);
    render (rig, 2);
    ASSERT_EQ (rig.recorder->positions.size(), 2u);
    EXPECT_TRUE (rig.recorder->hadPlayHead[0]);
    EXPECT_FALSE (rig.recorder->positions[0].hasValue());

    auto bare = makeRig();
    ASSERT_TRUE (bare.host->setUsePlayHead (false));
    render (bare, 2);
    ASSERT_EQ (bare.recorder->hadPlayHead.size(), 2u);
    EXPECT_FALSE (bare.recorder->hadPlayHead[0]);
}
