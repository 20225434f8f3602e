// The diced loop as a host hears it, read through a ramp loop that shows which loop
// position plays at every output sample.
#include "RampLoop.h"
#include "SongTrace.h"
#include "harness/EditionFixture.h"

#include <gtest/gtest.h>

using LoopPlayback = EditionFixture;

namespace
{
    // Distance between two loop positions, around the loop.
    double around (double a, double b, int n)
    {
        const double d = std::abs (a - b);
        return std::min (d, std::abs (d - n));
    }
}

// CHAOS 0 with fills off plays the loop in order: after the first fade-in every output
// sample is the loop sample under the song position, over the loop's end too.
TEST_F (LoopPlayback, PlainLoopHasNoSeam)
{
    auto loop = RampLoop::make();
    const int n = loop->audio.getNumSamples();
    auto host = RampLoop::host (loop, { { "chaos", "0" }, { "fillevery", "Off" }, { "drive", "Off" } });
    juce::String error;
    ASSERT_TRUE (host->render (n * 3, error)) << error;

    const auto p = RampLoop::positions (host->getOutput(), n);
    const int fadeIn = 64;
    for (int i = fadeIn; i < n * 3; ++i)
        ASSERT_LT (around (p[(size_t) i], i % n, n), 0.01) << "sample " << i;
}

namespace
{
    // CHAOS at the top drives the loop hard; KEEP holds the loop's own order (no roll at
    // all), so the ramp still shows the song position through Drive.
    std::unique_ptr<OfflineHost> hardDriven (std::shared_ptr<LoopData> loop, const char* drive, const char* delayMs)
    {
        return RampLoop::host (std::move (loop), { { "chaos", "100" }, { "keep", "On" }, { "fillevery", "Off" },
                                                   { "drive", drive }, { "trackdelay", delayMs } });
    }
}

// A track delay plays the loop that much later (earlier when negative). With Drive on the
// loop is rendered ahead by Drive's latency and Drive is primed at the start, so what
// comes out is Drive's own sound of the loop at the song position, from the first sample.
TEST_F (LoopPlayback, TrackDelayMovesTheLoopAndDriveStaysOnTheSong)
{
    struct Case { const char* ms; double laterBeats; };
    const Case cases[] { { "100", 0.2 }, { "-50", -0.1 }, { "0", 0.0 } };
    const int length = 48000 * 3;
    for (const auto& c : cases)
    {
        auto loop = RampLoop::make();
        const int n = loop->audio.getNumSamples();
        juce::String error;

        auto plain = hardDriven (loop, "Off", c.ms);
        SongTrace song (*plain);
        ASSERT_TRUE (plain->render (length + 2048, error)) << error;
        const int latency = RampLoop::processorOf (*plain).drive.latency();
        ASSERT_GT (latency, 0);
        EXPECT_EQ (SongCheck::firstOffSong (plain->getOutput(), song, { n, 4.0, c.laterBeats }), -1) << c.ms << " ms";

        auto driven = hardDriven (loop, "On", c.ms);
        auto& proc = RampLoop::processorOf (*driven);
        ASSERT_TRUE (driven->render (length, error)) << error;
        ASSERT_FLOAT_EQ (proc.driveAmount(), 1.1f);
        const auto want = SongCheck::drivenLikeTheProcessor (plain->getOutput(), length, latency, 1.1f, { 0 });
        EXPECT_LT (SongCheck::largestDifference (driven->getOutput(), want, length), 1.0e-4f) << c.ms << " ms";
        // Drive really changed the sound: this is no accident of a dry pass.
        EXPECT_GT (SongCheck::largestDifference (driven->getOutput(), plain->getOutput(), length), 0.05f) << c.ms << " ms";
    }
}

// A one-channel block gives Drive nothing to work on, so the loop is not rendered ahead:
// a mono insert hears the loop at the song position, Drive switched on or not.
TEST_F (LoopPlayback, AMonoInsertIsNotRenderedAheadForDrive)
{
    auto loop = RampLoop::make();
    const int n = loop->audio.getNumSamples();
    auto host = hardDriven (loop, "On", "100");
    juce::String error;
    ASSERT_TRUE (host->setLayout (OfflineHost::Layout::mono, error)) << error;
    SongTrace song (*host);
    ASSERT_TRUE (host->render (48000 * 3, error)) << error;
    ASSERT_GT (RampLoop::processorOf (*host).drive.latency(), 0);
    EXPECT_EQ (SongCheck::firstOffSong (host->getOutput(), song, { n, 4.0, 0.2 }), -1);
}

// A jump of the song or the host's loop coming round restarts the pattern where the song
// now is: the very next samples play the loop at the new position, with Drive on too.
TEST_F (LoopPlayback, AJumpOrAHostLoopRestartsAtTheNewSongPosition)
{
    struct Case { const char* what; juce::int64 jumpAt; double toBeat; double loopEnd; size_t restarts; };
    const Case cases[] {
        { "forward 2.5 beats", 512 * 60, 512 * 60 / 24000.0 + 2.5, 0.0, 2 },
        { "back into the last bar", 512 * 130, 1.3, 0.0, 2 },
        { "host loop of 6 beats", 0, 0.0, 6.0, 2 },
    };
    const int length = 48000 * 5;
    for (const auto& c : cases)
    {
        auto loop = RampLoop::make();
        const int n = loop->audio.getNumSamples();
        auto script = [&c] (OfflineHost& h)
        {
            if (c.loopEnd > 0.0)
                h.playHead().setLoop (0.0, c.loopEnd);
            else
                h.playHead().addJump (c.jumpAt, c.toBeat);
        };
        juce::String error;

        auto plain = hardDriven (loop, "Off", "0");
        script (*plain);
        SongTrace song (*plain);
        ASSERT_TRUE (plain->render (length + 2048, error)) << error;
        const auto restarts = song.restarts();
        EXPECT_EQ (restarts.size(), c.restarts) << c.what;
        EXPECT_EQ (SongCheck::firstOffSong (plain->getOutput(), song, { n }), -1) << c.what;

        auto driven = hardDriven (loop, "On", "0");
        script (*driven);
        ASSERT_TRUE (driven->render (length, error)) << error;
        const int latency = RampLoop::processorOf (*driven).drive.latency();
        const auto want = SongCheck::drivenLikeTheProcessor (plain->getOutput(), length, latency, 1.1f, restarts);
        EXPECT_LT (SongCheck::largestDifference (driven->getOutput(), want, length, restarts), 1.0e-4f) << c.what;
    }
}
