// Lining a grabbed window up with the song's grid, on drum tracks with known hits; the
// capture file's name and level.
#include "harness/DrumTrack.h"
#include "loops/LoopFixtures.h"
#include "processor/CaptureTake.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The window a grab of `bars` bars from bar 1 of the track would give, with its margins.
    Capture::Result windowOf (const juce::AudioBuffer<float>& track, double rate, double bpm, int bars)
    {
        const double samplesPerBeat = rate * 60.0 / bpm;
        Capture::Result r;
        r.sampleRate = rate;
        r.bpm = bpm;
        r.beats = 4 * bars;
        r.length = (int) std::llround (r.beats * samplesPerBeat);
        r.fade = (int) std::min (samplesPerBeat * 0.45, rate * 0.25);
        r.audio.setSize (2, r.length + 2 * r.fade);
        r.audio.clear();
        const int start = (int) std::llround (4 * samplesPerBeat); // bar 2 onwards: a whole bar of margin behind it
        for (int ch = 0; ch < 2; ++ch)
            r.audio.copyFrom (ch, 0, track, ch, start - r.fade, r.length + 2 * r.fade);
        return r;
    }
}

TEST (CaptureLineUp, ShiftsHitsOntoTheGridFromLaterAudioOnly)
{
    struct Case { const char* what; double rate, bpm; int late; int shift; };
    const Case cases[] {
        { "12 ms late", 48000.0, 120.0, 576, 576 },
        { "12 ms late at 44.1 kHz", 44100.0, 120.0, 529, 529 },
        { "12 ms late at 90 BPM", 48000.0, 90.0, 576, 576 },
        { "8 ms late", 48000.0, 120.0, 384, 384 },
        { "on the grid", 48000.0, 120.0, 0, 0 },
        { "3 ms late: within the grid's tolerance", 48000.0, 120.0, 144, 0 },
        { "4.8 ms late: below the smallest shift", 48000.0, 120.0, 230, 0 },
        // A track delay set 12 ms too high: the best later shift is almost a whole 1/16,
        // which would put each hit on the step after its own.
        { "12 ms early", 48000.0, 120.0, -576, 0 },
        { "30 ms early", 48000.0, 120.0, -1440, 0 },
    };
    for (const auto& c : cases)
    {
        const auto track = DrumTrack::make (c.rate, c.bpm, 4, c.late);
        EXPECT_EQ (CaptureTake::lineUpShift (windowOf (track, c.rate, c.bpm, 2)), c.shift) << c.what;
    }
}

TEST (CaptureLineUp, NeedsFourHitsAndAWholeWindow)
{
    constexpr double rate = 48000.0;
    // Three hits, 12 ms late: too few to judge a grid by.
    juce::AudioBuffer<float> sparse (2, 4 * 96000);
    sparse.clear();
    std::uint32_t seed = 5;
    for (int beat : { 4, 5, 6 })
        DrumTrack::addHit (sparse, { beat * 24000 + 576, DrumTrack::Voice::kick }, rate, seed++);
    EXPECT_EQ (CaptureTake::lineUpShift (windowOf (sparse, rate, 120.0, 2)), 0);

    const auto track = DrumTrack::make (rate, 120.0, 4, 576);
    auto noBeats = windowOf (track, rate, 120.0, 2);
    noBeats.beats = 0;
    EXPECT_EQ (CaptureTake::lineUpShift (noBeats), 0);
    auto noMargin = windowOf (track, rate, 120.0, 2);
    noMargin.fade = 0;
    EXPECT_EQ (CaptureTake::lineUpShift (noMargin), 0);
    EXPECT_EQ (CaptureTake::lineUpShift (Capture::Result {}), 0);
}

TEST (CaptureLineUp, CountsDrumHitsInTheShiftedAudio)
{
    constexpr double rate = 48000.0;
    const auto track = DrumTrack::make (rate, 120.0, 2);
    EXPECT_GE (CaptureTake::drumHits (track, rate), 12); // 16 hits, kicks, snares and hats

    // A steady tone has no drum hit in it.
    juce::AudioBuffer<float> tone (2, 96000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.5f * (float) std::sin (i * 0.05));
    EXPECT_LT (CaptureTake::drumHits (tone, rate), 2);
}

TEST (CaptureFileName, DateTimeAndTempoAndUniqueWithinOneSecond)
{
    LoopFixtures::TempFolder folder;
    const juce::Time when (2024, 4, 1, 12, 30, 5); // months count from 0: 1 May
    struct Case { double bpm; const char* name; };
    const Case cases[] {
        { 120.0, "Capture 2024-05-01 12.30.05 120 BPM.wav" },
        { 120.5, "Capture 2024-05-01 12.30.05 120 BPM.wav" }, // halves to even
        { 121.5, "Capture 2024-05-01 12.30.05 122 BPM.wav" },
        { 99.6, "Capture 2024-05-01 12.30.05 100 BPM.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CaptureTake::newFile (folder.get(), when, c.bpm).getFileName(), juce::String (c.name)) << c.bpm;

    const auto first = CaptureTake::newFile (folder.get(), when, 120.0);
    ASSERT_TRUE (first.create());
    const auto second = CaptureTake::newFile (folder.get(), when, 120.0);
    EXPECT_NE (second, first);
    EXPECT_FALSE (second.exists());
    EXPECT_EQ (second.getParentDirectory(), folder.get());
    EXPECT_TRUE (second.getFileName().startsWith ("Capture 2024-05-01 12.30.05 120 BPM"));
    EXPECT_TRUE (second.hasFileExtension ("wav"));
}

TEST (CaptureLevel, PeakInDecibelsWithAFloor)
{
    juce::AudioBuffer<float> audio (2, 100);
    audio.clear();
    EXPECT_EQ (CaptureTake::levelDb (audio), -120.0);
    audio.setSample (1, 50, -0.5f);
    EXPECT_NEAR (CaptureTake::levelDb (audio), -6.02, 0.01);
    audio.setSample (1, 50, 1.0e-9f);
    EXPECT_EQ (CaptureTake::levelDb (audio), -120.0);
}
