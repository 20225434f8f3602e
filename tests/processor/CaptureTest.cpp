// The track history and its grabs, fed block by block as a host would.
#include "harness/AllocationCounter.h"
#include "harness/Steps.h"
#include "processor/Capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#if defined (__linux__)
 #include <sys/resource.h>
#endif

namespace
{
    using int64 = juce::int64;

    // Every input sample carries its host time: channel 0 holds index + 1, channel 1
    // its negative (a mono input leaves junk in channel 1 that must never be recorded).
    float rampAt (int64 index, int channel, int channels)
    {
        const auto v = (float) (index + 1);
        return channel == 1 && channels > 1 ? -v : v;
    }

    long minorFaults()
    {
       #if defined (__linux__)
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
       #else
        return 0;
       #endif
    }

    // A host playing a track into the Capture: a song clock, a transport, fixed blocks.
    struct Host
    {
        explicit Host (double sampleRate, int blockSize = 512)
            : rate (sampleRate), block (blockSize), buffer (2, blockSize)
        {
            capture = std::make_unique<Capture>();
            capture->prepare (rate);
        }

        double spb() const { return rate * 60.0 / bpm; }

        // The host prepares again: the song clock carries on from where it is.
        void setRate (double newRate)
        {
            anchorBeat = beatNow();
            anchorClock = clock;
            rate = newRate;
            capture->prepare (rate);
        }
        double beatNow() const { return anchorBeat + (double) (clock - anchorClock) / spb(); }

        void send (bool playing)
        {
            if (playing && ! rolling)
            {
                anchorClock = clock;
                rolling = true;
            }
            if (! playing && rolling)
            {
                anchorBeat = beatNow();
                rolling = false;
            }
            const double beat = rolling ? beatNow() : anchorBeat;

            if (cleared)
                buffer.clear();
            else
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto* out = buffer.getWritePointer (ch);
                    for (int i = 0; i < block; ++i)
                        out[i] = level >= 0.0f ? level
                                 : (ch == 1 && channels < 2 ? 777.0f : rampAt (clock + i, ch, channels));
                }

            const long faultsBefore = minorFaults();
            {
                AllocationCounter counter;
                capture->feed (buffer, block, channels, playing, beat, bpm, bpb, delayMs, rate);
                allocations += counter.count();
            }
            faults += minorFaults() - faultsBefore;
            clock += block;
        }

        // Plays until the song position at the end of a block reaches the beat.
        void playUntil (double beat)
        {
            while (rollingBeatAfterNextBlock() <= beat)
                send (true);
            send (true);
        }

        double rollingBeatAfterNextBlock() const
        {
            const double start = rolling ? beatNow() : anchorBeat;
            return start + block / spb();
        }

        void stopFor (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
                send (false);
        }

        void jumpTo (double beat)
        {
            anchorBeat = beat;
            anchorClock = clock;
        }

        void request (int bars, int back, bool wait, bool fromBeforeJump = false)
        {
            capture->beforeJump = fromBeforeJump;
            capture->waitForBars = wait;
            capture->requestBack = back;
            capture->requestBars = bars;
        }

        // Keeps the transport as it is until a result comes, at most maxBlocks blocks.
        std::optional<Capture::Result> result (bool playing, int maxBlocks = 4000)
        {
            for (int i = 0; i < maxBlocks && ! capture->resultReady.load(); ++i)
                send (playing);
            return capture->takeResult();
        }

        double rate;
        int block;
        juce::AudioBuffer<float> buffer;
        std::unique_ptr<Capture> capture;
        int64 clock = 0, anchorClock = 0;
        double anchorBeat = 0.0, bpm = 120.0, bpb = 4.0, delayMs = 0.0;
        bool rolling = false, cleared = false;
        float level = -1.0f;
        int channels = 2;
        std::size_t allocations = 0;
        long faults = 0;
    };

    // Sample index (in the result's audio) of the first mismatch with a ramp that
    // starts at host index first, or -1 when every sample matches.
    int64 rampMismatch (const Capture::Result& r, int64 first, int channels, int64 from = 0, int64 to = -1)
    {
        if (to < 0)
            to = r.audio.getNumSamples();
        for (int ch = 0; ch < r.audio.getNumChannels(); ++ch)
        {
            const auto* data = r.audio.getReadPointer (ch);
            for (int64 i = from; i < to; ++i)
                if (data[i] != rampAt (first + i, ch, channels))
                    return i;
        }
        return -1;
    }

    // Host index that audio sample 0 of the result carries.
    int64 firstIndex (const Capture::Result& r, int64 at = 0)
    {
        return (int64) r.audio.getSample (0, (int) at) - 1 - at;
    }

    struct WindowCase
    {
        double rate, bpm, bpb, startBeat, delayMs;
        int bars, back;
    };

    class CaptureWindow : public testing::TestWithParam<WindowCase> {};
}

// The window proper begins at the bar line bars + back bars before the last one, shifted by
// the track delay, and every sample of it and its margins is the track as it came in.
TEST_P (CaptureWindow, EndsOnABarLineShiftedByTheDelay)
{
    const auto c = GetParam();
    Host host (c.rate);
    host.bpm = c.bpm;
    host.bpb = c.bpb;
    host.delayMs = c.delayMs;
    host.jumpTo (c.startBeat);
    const double lastBar = c.startBeat + (c.bars + c.back + 1) * c.bpb;
    host.playUntil (lastBar + 0.5 * c.bpb);
    host.request (c.bars, c.back, false);
    auto r = host.result (true);
    ASSERT_TRUE (r.has_value());
    ASSERT_TRUE (r->error.isEmpty()) << r->error;

    const double spb = c.rate * 60.0 / c.bpm;
    const int delay = (int) std::lround (c.delayMs * 0.001 * c.rate);
    const double startBar = lastBar - (c.bars + c.back) * c.bpb;
    const double expectedStart = (startBar - c.startBeat) * spb + delay; // host index of the window's first sample
    EXPECT_NEAR ((double) (firstIndex (*r) + r->fade), expectedStart, 1.0);
    EXPECT_EQ (rampMismatch (*r, firstIndex (*r), 2), -1);

    EXPECT_EQ (r->length, (int) std::llround (c.bpb * spb * c.bars));
    EXPECT_EQ (r->fade, (int) std::min (spb * 0.45, c.rate * 0.25));
    EXPECT_EQ (r->audio.getNumSamples(), r->length + 2 * r->fade);
    EXPECT_EQ (r->audio.getNumChannels(), 2);
    EXPECT_EQ (r->beats, (int) std::lround (c.bpb * c.bars));
    EXPECT_EQ (r->sampleRate, c.rate);
    EXPECT_EQ (r->bpm, c.bpm);
    EXPECT_EQ (r->barsAsked, c.bars);
    EXPECT_EQ (r->delaySamples, delay);
    EXPECT_DOUBLE_EQ (r->barLine, lastBar - c.back * c.bpb);
    EXPECT_EQ (r->beatsPerBar, c.bpb);
    EXPECT_TRUE (r->playing);
    EXPECT_FALSE (host.capture->takeResult().has_value());
}

INSTANTIATE_TEST_SUITE_P (Windows, CaptureWindow, testing::Values (
    WindowCase { 48000.0, 120.0, 4.0, 0.0, 0.0, 2, 0 },
    WindowCase { 48000.0, 120.0, 4.0, 0.0, 10.0, 2, 0 },   // 480 samples later in the ring
    WindowCase { 48000.0, 120.0, 4.0, 8.0, -20.0, 1, 2 },
    WindowCase { 44100.0, 97.0, 3.0, 6.0, 3.3, 3, 1 },
    WindowCase { 96000.0, 173.0, 7.0, 14.0, 0.0, 2, 0 },
    WindowCase { 48000.0, 40.0, 4.0, 0.0, 0.0, 1, 0 }));    // a quarter second of margin at most

// A song started within a quarter beat after a bar line counts from that bar line; the part of
// the first bar before the song started comes out as silence.
TEST (Capture, SongStartNearABarLine)
{
    struct Case { double offset; int readyAfterOneBar, readyAfterTwoBars; };
    for (const auto c : { Case { 0.0, 1, 2 }, Case { 0.1, 1, 2 }, Case { 0.3, 0, 1 } })
    {
        SCOPED_TRACE (c.offset);
        Host host (48000.0);
        host.jumpTo (4.0 + c.offset);
        host.playUntil (8.5);
        EXPECT_EQ (host.capture->readyBars.load(), c.readyAfterOneBar);
        host.playUntil (12.5);
        EXPECT_EQ (host.capture->readyBars.load(), c.readyAfterTwoBars);

        host.request (1, 0, false);
        auto r = host.result (true);
        ASSERT_TRUE (r.has_value());
        ASSERT_TRUE (r->error.isEmpty());
        // One bar asked: the bar from beat 8 to 12, whatever the start.
        const int64 bar8 = (int64) std::llround ((8.0 - 4.0 - c.offset) * host.spb());
        EXPECT_EQ (rampMismatch (*r, bar8 - r->fade, 2), -1);

        if (c.offset > 0.0 && c.offset < 0.25)
        {
            // Asking for two bars reaches back to bar line 4, before the song started.
            host.request (2, 0, false);
            host.playUntil (16.5);
            auto two = host.capture->takeResult();
            ASSERT_TRUE (two.has_value());
            ASSERT_TRUE (two->error.isEmpty());
            EXPECT_EQ (two->length, (int) std::llround (8 * host.spb()));
            const auto runStart = r->fade + (int64) std::llround (c.offset * host.spb());
            EXPECT_EQ (two->audio.getMagnitude (0, 0, (int) runStart), 0.0f);
            EXPECT_EQ (rampMismatch (*two, -runStart, 2, runStart), -1);
        }
    }
}

// A host loop coming round (whole bars back) keeps counting; a jump by 1.5 bars restarts it.
TEST (Capture, HostLoopKeepsCountingAJumpRestarts)
{
    struct Case { double jumpBy; int readyAfter; };
    for (const auto c : { Case { -8.0, 3 }, Case { 4.0, 3 }, Case { 6.0, 0 }, Case { -2.0, 0 } })
    {
        SCOPED_TRACE (c.jumpBy);
        Host host (48000.0);
        host.playUntil (8.5);
        ASSERT_EQ (host.capture->readyBars.load(), 2);
        host.jumpTo (host.beatNow() + c.jumpBy);
        // Play 4 beats more: ends half a bar past the bar line it reached.
        host.playUntil (host.beatNow() + 4.0);
        EXPECT_EQ (host.capture->readyBars.load(), c.readyAfter);
    }
}

TEST (Capture, FailedGrabsSayWhy)
{
    {
        SCOPED_TRACE ("asked while stopped with nothing recorded");
        Host host (48000.0);
        host.stopFor (3);
        host.request (2, 0, false);
        host.send (false);
        auto r = host.capture->takeResult();
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, "Play the song, then capture");
        EXPECT_EQ (r->barsAsked, 2);
        EXPECT_FALSE (r->playing);
        EXPECT_EQ (r->audio.getNumSamples(), 0);
        EXPECT_EQ (r->length, 0);
    }
    {
        SCOPED_TRACE ("less than a bar played");
        Host host (48000.0);
        host.playUntil (3.0);
        host.request (1, 0, false);
        auto r = host.result (true, 1);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, "Play a whole bar, then capture");
        EXPECT_TRUE (r->playing);
        EXPECT_NEAR (r->secondsPlayed, 1.5, 0.02);
    }
    {
        SCOPED_TRACE ("from before a jump when none happened");
        Host host (48000.0);
        host.playUntil (9.0);
        host.request (1, 0, false, true);
        auto r = host.result (true, 1);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, "Play a whole bar, then capture");
        EXPECT_EQ (r->barsAsked, 1);
    }
}

// A silent track (blocks marked clear, or quieter than 0.00001) gives no capture.
TEST (Capture, SilenceIsNotCaptured)
{
    struct Case { bool cleared; float level; bool fails; };
    for (const auto c : { Case { true, 0.0f, true }, Case { false, 0.000009f, true }, Case { false, 0.0001f, false } })
    {
        SCOPED_TRACE (c.level);
        Host host (48000.0);
        host.cleared = c.cleared;
        host.level = c.level;
        host.playUntil (8.5);
        host.request (1, 0, false);
        auto r = host.result (true);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->error, c.fails ? "Nothing came in to capture" : "");
        EXPECT_EQ (r->audio.getNumSamples(), c.fails ? 0 : r->length + 2 * r->fade);
    }
}

// Four bars asked after two were played: two now, or four once they are there.
TEST (Capture, FewerBarsThanAsked)
{
    for (const bool wait : { false, true })
    {
        SCOPED_TRACE (wait);
        Host host (48000.0);
        host.playUntil (8.5);
        host.request (4, 0, wait);
        host.send (true);
        host.playUntil (10.0);
        auto early = host.capture->takeResult();
        EXPECT_EQ (early.has_value(), ! wait);
        if (! wait)
        {
            EXPECT_EQ (early->length, (int) std::llround (8 * host.spb()));
            EXPECT_EQ (rampMismatch (*early, -early->fade, 2, early->fade), -1);
            continue;
        }
        host.playUntil (15.0);
        EXPECT_FALSE (host.capture->resultReady.load());
        host.playUntil (16.5);
        auto r = host.result (true);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->length, (int) std::llround (16 * host.spb()));
        EXPECT_EQ (rampMismatch (*r, -r->fade, 2, r->fade), -1);
    }
}

// A jump that is not whole bars: a waiting request is served at once from the bars before it,
// and a later request can still ask for them.
TEST (Capture, BarsBeforeAJump)
{
    {
        SCOPED_TRACE ("pending request at the jump");
        Host host (48000.0);
        host.playUntil (6.0);
        host.request (2, 0, true); // only one bar is there: it waits
        host.send (true);
        EXPECT_FALSE (host.capture->resultReady.load());
        host.jumpTo (13.0);
        auto r = host.result (true);
        ASSERT_TRUE (r.has_value());
        ASSERT_TRUE (r->error.isEmpty()) << r->error;
        EXPECT_EQ (r->length, (int) std::llround (4 * host.spb()));
        EXPECT_DOUBLE_EQ (r->barLine, 4.0);
        EXPECT_EQ (rampMismatch (*r, -r->fade, 2, r->fade, r->fade + r->length), -1);
    }
    {
        SCOPED_TRACE ("asked after the jump");
        Host host (48000.0);
        host.playUntil (9.0);
        host.jumpTo (21.5);
        host.playUntil (30.5);
        host.request (2, 0, false, true);
        auto r = host.result (true);
        ASSERT_TRUE (r.has_value());
        ASSERT_TRUE (r->error.isEmpty()) << r->error;
        EXPECT_EQ (r->length, (int) std::llround (8 * host.spb()));
        EXPECT_DOUBLE_EQ (r->barLine, 8.0);
        EXPECT_NEAR (r->songBeat, 9.0, 0.02);
        EXPECT_NEAR (r->secondsPlayed, 4.5, 0.02);
        EXPECT_EQ (rampMismatch (*r, -r->fade, 2, r->fade, r->fade + r->length), -1);
        // Recording went on after the jump: the live state is back.
        EXPECT_GE (host.capture->readyBars.load(), 1);
    }
}

// Window samples older than the ring holds come out as silence, never stale audio.
TEST (Capture, OlderThanTheRingIsSilence)
{
    Host host (48000.0);
    host.playUntil (120.5); // 60 s, so the ring has wrapped
    host.request (30, 1, false);
    host.send (true);
    const int64 capacity = (int64) std::ceil (45.0 * 48000.0);
    const int64 oldest = host.clock - capacity; // the margin is there, so the copy starts in this block
    auto r = host.result (true);
    ASSERT_TRUE (r.has_value());
    ASSERT_TRUE (r->error.isEmpty()) << r->error;
    EXPECT_EQ (r->length, (int) std::llround (22 * 4 * host.spb())); // whole bars the ring can hold

    const int64 windowFirst = (int64) std::llround (116.0 * host.spb()) - r->length - r->fade;
    const int64 zeros = oldest - windowFirst;
    ASSERT_GT (zeros, 0);
    EXPECT_EQ (r->audio.getMagnitude (0, (int) zeros), 0.0f);
    EXPECT_EQ (rampMismatch (*r, windowFirst, 2, zeros), -1);
}

TEST (Capture, CutTakesTheWindowAtAnOffset)
{
    Capture::Result r;
    r.fade = 50;
    r.length = 400;
    r.audio.setSize (2, r.length + 2 * r.fade);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < r.audio.getNumSamples(); ++i)
            r.audio.setSample (ch, i, rampAt (i, ch, 2));

    for (const int offset : { 0, 50, -50, 51, -51, 123, -300, 500, -500 })
    {
        SCOPED_TRACE (offset);
        const auto out = Capture::cut (r, offset);
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), r.length);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < r.length; ++j)
            {
                const int source = offset + r.fade + j;
                const float expected = source >= 0 && source < r.audio.getNumSamples() ? rampAt (source, ch, 2) : 0.0f;
                ASSERT_EQ (out.getSample (ch, j), expected) << "channel " << ch << " sample " << j;
            }
    }

    Capture::Result failed;
    failed.error = "Nothing came in to capture";
    EXPECT_EQ (Capture::cut (failed, 0).getNumSamples(), 0);
}

// A result waiting across prepare keeps its own rate and audio, whatever the new rate;
// afterwards the Capture records at the new rate.
TEST (Capture, AWaitingResultSurvivesPrepare)
{
    for (const auto& [from, to] : { std::pair { 48000.0, 96000.0 }, { 48000.0, 48000.0 }, { 44100.0, 192000.0 } })
    {
        SCOPED_TRACE (juce::String (from) + " to " + juce::String (to));
        Host host (from);
        host.playUntil (12.5);
        host.request (2, 0, false);
        host.send (true);
        while (! host.capture->resultReady.load())
            host.send (true);

        host.setRate (to);
        host.playUntil (host.beatNow() + 2.0); // the new recording must not overwrite the result

        auto r = host.capture->takeResult();
        ASSERT_TRUE (r.has_value());
        ASSERT_TRUE (r->error.isEmpty());
        EXPECT_EQ (r->sampleRate, from);
        EXPECT_EQ (r->length, (int) std::llround (8 * from / 2.0));
        EXPECT_EQ (r->audio.getNumSamples(), r->length + 2 * r->fade);
        EXPECT_EQ (rampMismatch (*r, firstIndex (*r), 2), -1);
        EXPECT_EQ (firstIndex (*r) + r->fade, (int64) std::llround (4 * from / 2.0));

        host.playUntil (host.beatNow() + 8.0);
        host.request (1, 0, false);
        auto next = host.result (true);
        ASSERT_TRUE (next.has_value());
        ASSERT_TRUE (next->error.isEmpty()) << next->error;
        EXPECT_EQ (next->sampleRate, to);
        EXPECT_EQ (next->length, (int) std::llround (4 * to / 2.0));
        EXPECT_EQ (rampMismatch (*next, firstIndex (*next), 2), -1);
    }
}

// A window being copied when the host prepares again is dropped, not delivered half-copied.
TEST (Capture, PrepareDropsAWindowBeingCopied)
{
    Host host (192000.0);
    host.playUntil (44.5);
    host.request (8, 0, false);
    host.send (true);
    ASSERT_FALSE (host.capture->resultReady.load()); // a 16 s window takes more than one block

    host.setRate (192000.0);
    host.playUntil (host.beatNow() + 2.0);
    EXPECT_FALSE (host.capture->takeResult().has_value());

    host.playUntil (host.beatNow() + 8.0);
    host.request (1, 0, false);
    auto r = host.result (true);
    ASSERT_TRUE (r.has_value());
    ASSERT_TRUE (r->error.isEmpty()) << r->error;
    EXPECT_EQ (rampMismatch (*r, firstIndex (*r), 2), -1);
}

// prepare on the host's thread and takeResult on the message thread, one after the other
// either way round or both at once: every result is taken once, whole, and labelled with the
// rate it was recorded at. Each round waits until its result has been taken.
TEST (Capture, PrepareAndTakeResultOnTwoThreads)
{
    constexpr int rounds = 12;
    const auto rateOf = [] (int round) { return round % 2 == 0 ? 44100.0 : 48000.0; };
    enum Order { takeThenPrepare, prepareThenTake, atOnce };

    struct Taken
    {
        bool some = false, whole = false;
        double rate = 0.0;
    };
    std::array<Taken, rounds> taken {};
    std::array<bool, rounds> waited {};
    Steps resultWaits, resultTaken;

    Host host (rateOf (0), 4096);
    std::thread message ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            resultWaits.waitFor (round + 1);
            if (auto r = host.capture->takeResult())
                taken[(size_t) round] = { true,
                                          r->error.isEmpty() && r->length == (int) std::llround (2 * r->sampleRate)
                                              && r->audio.getNumSamples() == r->length + 2 * r->fade
                                              && rampMismatch (*r, firstIndex (*r), 2) == -1,
                                          r->sampleRate };
            resultTaken.give (round + 1);
        }
    });

    for (int round = 0; round < rounds; ++round)
    {
        host.playUntil (host.beatNow() + 9.0);
        host.request (1, 0, false);
        for (int i = 0; i < 8 && ! host.capture->resultReady.load(); ++i)
            host.send (true);
        waited[(size_t) round] = host.capture->resultReady.load();

        // The host prepares for the next round's rate while this round's result waits or is taken.
        const double next = rateOf (round + 1);
        switch (static_cast<Order> (round % 3))
        {
            case takeThenPrepare:
                resultWaits.give (round + 1);
                resultTaken.waitFor (round + 1);
                host.setRate (next);
                break;
            case prepareThenTake:
                host.setRate (next);
                resultWaits.give (round + 1);
                resultTaken.waitFor (round + 1);
                break;
            case atOnce:
                resultWaits.give (round + 1);
                host.setRate (next);
                resultTaken.waitFor (round + 1);
                break;
        }
    }
    message.join();

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto& t = taken[(size_t) round];
        EXPECT_TRUE (waited[(size_t) round]);
        EXPECT_TRUE (t.some);
        EXPECT_TRUE (t.whole);
        EXPECT_EQ (t.rate, rateOf (round));
    }
    EXPECT_FALSE (host.capture->resultReady.load());
    EXPECT_FALSE (host.capture->takeResult().has_value());
}

// The result's channel count is the one of its grab, not of the blocks that came after it.
TEST (Capture, ResultKeepsTheChannelsOfItsGrab)
{
    for (const auto& [grabbedWith, laterWith] : { std::pair { 2, 1 }, { 1, 2 } })
    {
        SCOPED_TRACE (grabbedWith);
        Host host (48000.0);
        host.channels = grabbedWith;
        host.playUntil (8.5);
        host.request (1, 0, false);
        while (! host.capture->resultReady.load())
            host.send (true);
        host.channels = laterWith;
        host.playUntil (host.beatNow() + 4.0);

        auto r = host.capture->takeResult();
        ASSERT_TRUE (r.has_value());
        ASSERT_EQ (r->audio.getNumChannels(), grabbedWith);
        EXPECT_EQ (rampMismatch (*r, (int64) std::llround (4 * host.spb()) - r->fade, grabbedWith), -1);
    }
}

// A window of 43 s and more is copied over several blocks while the song goes on; it comes
// out exactly as a copy made in one block, even when it nearly fills the ring.
TEST (Capture, SpreadCopyGivesTheWholeWindow)
{
    struct Case { double rate; int bars; };
    for (const auto c : { Case { 48000.0, 21 }, Case { 192000.0, 21 }, Case { 192000.0, 22 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bars) + " bars");
        std::optional<Capture::Result> results[2];
        int blocksTaken[2] {};
        for (const int pace : { 0, Capture::defaultCopyPace })
        {
            Host host (c.rate);
            host.capture->setCopyPace (pace);
            host.playUntil (100.5); // past 45 s: the window crosses the ring's wrap
            host.request (c.bars, 0, true);
            int blocks = 0;
            for (; blocks < 2000 && ! host.capture->resultReady.load(); ++blocks)
                host.send (true);
            auto& r = results[pace == 0 ? 0 : 1];
            r = host.capture->takeResult();
            blocksTaken[pace == 0 ? 0 : 1] = blocks;
            ASSERT_TRUE (r.has_value());
            ASSERT_TRUE (r->error.isEmpty()) << r->error;
            EXPECT_EQ (r->length, (int) std::llround (c.bars * 4 * host.spb()));
            const int64 expectedFirst = (int64) std::llround ((100.0 - 4 * c.bars) * host.spb()) - r->fade;
            EXPECT_EQ (rampMismatch (*r, expectedFirst, 2), -1);
            EXPECT_EQ (host.allocations, 0u);
        }
        EXPECT_EQ (blocksTaken[0], 1);
        EXPECT_GT (blocksTaken[1], 4);
        ASSERT_EQ (results[0]->audio.getNumSamples(), results[1]->audio.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (results[0]->audio.getReadPointer (ch), results[1]->audio.getReadPointer (ch),
                                    sizeof (float) * (size_t) results[0]->audio.getNumSamples()), 0);
    }
}

// Blocks that grow while a window is copied can outrun the ring's spare seconds: the samples
// overwritten before their turn come out as silence, never as newer audio.
TEST (Capture, SlowCopyNeverDeliversStaleAudio)
{
    Host host (48000.0);
    host.capture->setCopyPace (1);
    host.playUntil (100.5);
    host.request (22, 0, true);
    host.send (true);
    ASSERT_FALSE (host.capture->resultReady.load());
    host.buffer.setSize (2, 32768);
    host.block = 32768;
    auto r = host.result (true);
    ASSERT_TRUE (r.has_value());
    ASSERT_TRUE (r->error.isEmpty());
    const int64 first = (int64) std::llround ((100.0 - 88.0) * host.spb()) - r->fade;

    // Each sample is the track as it came in, or silence; the silence is one run.
    int64 zeros = 0, stale = 0, runs = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < r->audio.getNumSamples(); ++i)
        {
            const float v = r->audio.getSample (ch, i);
            const bool silent = v == 0.0f;
            zeros += silent ? 1 : 0;
            stale += ! silent && v != rampAt (first + i, ch, 2) ? 1 : 0;
            runs += silent && (i == 0 || r->audio.getSample (ch, i - 1) != 0.0f) ? 1 : 0;
        }
    EXPECT_GT (zeros, 0);                     // the fallback was needed here
    EXPECT_EQ (stale, 0);
    EXPECT_EQ (runs, 2);                      // one per channel
}

// Once prepared, feed allocates nothing on any path: song start mid-bar, host loops, jumps,
// stops, mono input, cleared blocks, waiting and failing requests, copies.
TEST (Capture, FeedNeverAllocates)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator";

    Host host (44100.0, 256);
    host.jumpTo (2.1);
    host.playUntil (9.0);
    host.request (4, 0, true);
    host.playUntil (12.0);
    host.jumpTo (4.0);                       // a host loop
    host.playUntil (11.0);
    host.jumpTo (30.5);                      // a jump serves the waiting request
    host.playUntil (33.0);
    host.capture->takeResult();
    host.request (1, 0, false, true);
    host.playUntil (34.0);
    host.capture->takeResult();
    host.channels = 1;
    host.playUntil (44.0);
    host.stopFor (10);
    host.request (2, 1, false);
    host.stopFor (3);
    host.capture->takeResult();
    host.cleared = true;
    host.playUntil (60.0);
    host.request (1, 0, false);
    host.playUntil (62.0);
    host.capture->takeResult();
    host.request (1, 0, false, true);
    host.stopFor (2);
    host.capture->takeResult();

    EXPECT_EQ (host.allocations, 0u);
}

#if defined (__linux__)
// prepare writes every page of both buffers, so the first grab's copy takes no page faults.
TEST (Capture, FirstGrabTakesNoPageFaults)
{
    Host host (48000.0);
    host.capture->setCopyPace (0);
    host.playUntil (88.5); // 44 s
    host.faults = 0;
    host.request (21, 0, false);
    host.send (true);
    ASSERT_TRUE (host.capture->resultReady.load());
    EXPECT_LE (host.faults, 4);
}
#endif
