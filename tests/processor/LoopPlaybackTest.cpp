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
        const int latency = RampLoop::processorOf (*plain).driveLatency();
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
    ASSERT_GT (RampLoop::processorOf (*host).driveLatency(), 0);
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
        const int latency = RampLoop::processorOf (*driven).driveLatency();
        const auto want = SongCheck::drivenLikeTheProcessor (plain->getOutput(), length, latency, 1.1f, restarts);
        EXPECT_LT (SongCheck::largestDifference (driven->getOutput(), want, length, restarts), 1.0e-4f) << c.what;
    }
}

// The host's block size never changes what is heard: at every common rate, blocks of 1,
// 17 or 4096 samples, or sizes that change every block, give the audio of 512-sample
// blocks at that rate (Drive off, so no chunking of its level matching comes in), at a
// tempo that puts no step on a sample and at one that puts steps exactly on samples
// (where the position's last bits differ with the blocking). The tape delay is off: its modulation sines are worked out in stretches that follow
// the block, and the echo's slope turns their rounding into differences near 1e-4.
TEST_F (LoopPlayback, BlockSizeDoesNotChangeTheSound)
{
    auto render = [] (double rate, double tempo, const char* mix, std::vector<int> sizes, juce::AudioBuffer<float>& out)
    {
        auto host = RampLoop::host (RampLoop::make (2), { { "chaos", "50" }, { "fillevery", "Off" }, { "drive", "Off" },
                                                          { "delay", "Off" }, { "mix", mix } });
        host->setSampleRate (rate);
        host->playHead().setTempo (tempo);
        host->setBlockSizes (std::move (sizes));
        juce::String error;
        const bool done = host->render ((juce::int64) (rate * 1.4), error); // past the loop's end and a bar line
        out.makeCopyOf (host->getOutput());
        return done;
    };

    const std::vector<std::vector<int>> blockings { { 1 }, { 17 }, { 4096 }, { 3, 700, 0, 129, 2048 } };
    // MIX 50 with no track: the plain loop is the dry side and must wrap on the same sample too.
    struct Case { double tempo; const char* mix; };
    for (const auto& [tempo, mix] : { Case { 187.3, "100" }, Case { 120.0, "100" }, Case { 120.0, "50" } })
        for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            juce::AudioBuffer<float> want, got;
            ASSERT_TRUE (render (rate, tempo, mix, { 512 }, want));
            ASSERT_GT (want.getMagnitude (0, 0, want.getNumSamples()), 0.3f);
            for (const auto& sizes : blockings)
            {
                ASSERT_TRUE (render (rate, tempo, mix, sizes, got));
                EXPECT_LT (SongCheck::largestDifference (got, want, want.getNumSamples()), 1.0e-5f)
                    << tempo << " BPM, MIX " << mix << ", " << rate << " Hz, first block " << sizes.front();
            }
        }
}

// A host that rounds the song position it reports (a VST3 host giving 1920 ticks a
// quarter) must sound exactly like one that reports it exactly: a rounding far below a
// jump is not a move, and the loop runs on without a seam at the block boundaries. With
// every effect and Drive on, fills and rolls too, at a tempo whose blocks fall off the
// tick grid and at one whose blocks fall on it.
TEST_F (LoopPlayback, AHostsRoundedSongPositionLeavesNoSeam)
{
    auto render = [] (double tempo, double ticks, std::vector<int> sizes, const char* drive, juce::AudioBuffer<float>& out)
    {
        auto host = RampLoop::host (RampLoop::make (2), { { "chaos", "90" }, { "fillevery", "1 bar" }, { "drive", drive } },
                                    true);
        host->playHead().setTempo (tempo);
        host->playHead().setPpqTicks (ticks);
        host->setBlockSizes (std::move (sizes));
        juce::String error;
        const bool done = host->render (48000 * 8, error);
        out.makeCopyOf (host->getOutput());
        return done;
    };

    for (double tempo : { 120.0, 93.0 })
        for (const char* drive : { "Off", "On" })
            for (const auto& sizes : std::vector<std::vector<int>> { { 512 }, { 333, 1024, 17 } })
            {
                juce::AudioBuffer<float> exact, rounded;
                ASSERT_TRUE (render (tempo, 0.0, sizes, drive, exact));
                ASSERT_TRUE (render (tempo, 1920.0, sizes, drive, rounded));
                ASSERT_GT (exact.getMagnitude (0, 0, exact.getNumSamples()), 0.1f);
                EXPECT_EQ (SongCheck::largestDifference (rounded, exact, exact.getNumSamples()), 0.0f)
                    << tempo << " BPM, Drive " << drive << ", first block " << sizes.front();
            }
}

// Preview with the song stopped plays the loop as it came at its own tempo from its
// start: no dicing, no swing, no Drive and nothing rendered ahead. When the song plays
// the preview follows it; when the song stops again, preview ends.
TEST_F (LoopPlayback, PreviewPlaysThePlainLoopUntilTheSongStops)
{
    auto loop = RampLoop::make (4, 100.0); // slower than the song's 120
    const int n = loop->audio.getNumSamples();
    auto host = RampLoop::host (loop, { { "chaos", "85" }, { "swing", "75" }, { "drive", "On" }, { "fillevery", "1 bar" } });
    auto& proc = RampLoop::processorOf (*host);
    ASSERT_GT (proc.driveAmount(), 0.0f);
    host->playHead().setPlaying (false);
    proc.preview = true;
    juce::String error;
    const int stopped = n + n / 2;
    ASSERT_TRUE (host->render (stopped, error)) << error;
    EXPECT_TRUE (proc.previewing.load());
    EXPECT_DOUBLE_EQ (proc.transport().playBpm.load(), 100.0);
    const auto p = RampLoop::positions (host->getOutput(), n);
    for (int i = 64; i < stopped; ++i)
        ASSERT_LT (SongCheck::around (p[(size_t) i], i % n, n), 0.01) << "sample " << i;

    // The song starts: the preview now plays the slices in order at the song's tempo,
    // each step starting on the song's beat grid with no Drive offset.
    host->playHead().setPlaying (true);
    const int playing = 96000;
    ASSERT_TRUE (host->render (playing, error)) << error;
    EXPECT_TRUE (proc.preview.load());
    EXPECT_DOUBLE_EQ (proc.transport().playBpm.load(), 120.0);
    const auto q = RampLoop::positions (host->getOutput(), n);
    const int stepSamples = 12000, sliceSamples = n / 8;
    for (int step = 1; step < 8; ++step)
    {
        const int at = stopped + step * stepSamples + 200;
        EXPECT_LT (SongCheck::around (q[(size_t) at], step * sliceSamples + 200, n), 0.01) << "step " << step;
    }

    host->playHead().setPlaying (false);
    ASSERT_TRUE (host->render (4096, error)) << error;
    EXPECT_FALSE (proc.preview.load());
    EXPECT_FALSE (proc.previewing.load());
    const auto& out = host->getOutput();
    EXPECT_EQ (out.getMagnitude (stopped + playing + 512, 4096 - 512), 0.0f);
}

// THRU of the full edition hands the track through untouched and stops the engine; when
// it ends the loop comes back at the song position.
TEST_F (LoopPlayback, ThruPassesTheTrackExactly)
{
    auto loop = RampLoop::make();
    const int n = loop->audio.getNumSamples();
    auto host = RampLoop::host (loop, { { "chaos", "0" }, { "fillevery", "Off" }, { "drive", "On" }, { "mix", "50%" } });
    auto& proc = RampLoop::processorOf (*host);
    proc.mixWithTrack = true;
    proc.mixWithPinned = true;
    juce::AudioBuffer<float> input (2, 48000 * 2);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    host->setInput (input);
    SongTrace song (*host);
    juce::String error;
    ASSERT_TRUE (host->render (512 * 20, error)) << error;
    ASSERT_TRUE (proc.previewing.load());

    proc.thru = true;
    proc.preview = true;
    ASSERT_TRUE (host->render (512 * 40, error)) << error;
    EXPECT_FALSE (proc.previewing.load());
    EXPECT_FALSE (proc.preview.load());
    const auto& out = host->getOutput();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 512 * 20; i < 512 * 60; ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i)) << "sample " << i;

    // Back: the loop at the song position again (the track beside it at MIX 50 %).
    proc.thru = false;
    ASSERT_TRUE (host->render (512 * 20, error)) << error;
    EXPECT_TRUE (proc.previewing.load());
    const int back = 512 * 60 + 64;
    for (int i = back; i < 512 * 80; i += 97)
    {
        const double heard = (out.getSample (0, i) - input.getSample (0, i) * 0.5946036f) / 0.5946036f * n;
        ASSERT_LT (SongCheck::around (heard, std::fmod (song.beatAt (i), 4.0) / 4.0 * n, n), 0.5) << "sample " << i;
    }
}

// Segments and fills keep to 4-beat bars whatever the host says of its bars: a 6/8 song
// or a host that gives only seconds still has each new fill bar planned at the segment
// that starts on the 4-beat line, inside a long block.
TEST_F (LoopPlayback, FillBarsAreFourBeatsWhateverTheHostsBars)
{
    struct Case { const char* what; int num, den; bool secondsOnly; };
    const Case cases[] { { "4/4", 4, 4, false }, { "6/8", 6, 8, false }, { "seconds only", 4, 4, true },
                         { "seconds only, 6/8", 6, 8, true } };
    for (const auto& c : cases)
    {
        // A 6-beat loop, so the bar lines are not all the loop's ends.
        auto host = RampLoop::host (RampLoop::make (6), { { "chaos", "0" }, { "keep", "On" }, { "fillevery", "1 bar" },
                                                          { "filllength", "1 beat" }, { "drive", "Off" } });
        host->setBlockSize (4096);
        host->playHead().setTimeSignature (c.num, c.den);
        host->playHead().setSecondsOnly (c.secondsOnly);
        auto& proc = RampLoop::processorOf (*host);
        std::vector<int> fillBars;
        std::vector<double> lastBeats;
        host->setBlockObserver ([&] (bool entering)
        {
            if (entering)
                return;
            fillBars.push_back (proc.plannedFillBar());
            // The render position of the block's last sample: the song plus Drive's lead.
            const double b = 2.0 / 48000.0;
            const int last = host->getBlockSizesUsed().back() - 1;
            lastBeats.push_back (proc.transport().songBeat.load() + (proc.driveLatency() + last) * b);
        });
        juce::String error;
        ASSERT_TRUE (host->render (48000 * 9, error)) << error;

        int bars = 0;
        for (size_t k = 0; k < fillBars.size(); ++k)
        {
            const int bar = (int) std::floor (lastBeats[k] / 4.0);
            ASSERT_EQ (fillBars[k], bar) << c.what << ", block " << k;
            bars = std::max (bars, bar);
        }
        EXPECT_EQ (bars, 4) << c.what;
    }
}
