// Slice playback: Shuffler::render driven directly with a ramp loop, so
// the output says, sample by sample, which loop position plays.
//
// The tempo is chosen so that everything is exact: 2^15 output samples a beat at
// 48 kHz (87.890625 BPM) for a 4-beat loop of 2^17 samples recorded at 48 kHz. Beat
// positions, step boundaries and read positions are then binary fractions, the voices
// read whole samples at rate 1, and the ramp's values i / 2^17 are exact floats: where
// one voice sounds at full gain, the output times 2^17 is exactly the loop position.
#include "dice/Shuffler.h"

#include "harness/RampLoopData.h"
#include "loops/LoopData.h"
#include "loops/SliceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int perBeat = 32768;               // output samples a beat
    constexpr double bps = 1.0 / perBeat;        // beats a sample
    constexpr double bpm = 60.0 * hostRate / perBeat;
    constexpr int loopBeats = 4;
    constexpr int N = loopBeats * perBeat;       // loop samples
    constexpr int shortFade = 34;                // lround (0.0007 * 48000)
    constexpr int longFade = 144;                // lround (0.003 * 48000)
    constexpr int sixteenth = perBeat / 4;

    std::shared_ptr<LoopData> ramp()
    {
        auto loop = RampLoop::make (loopBeats, bpm, hostRate);
        EXPECT_EQ (loop->audio.getNumSamples(), N);
        return loop;
    }

    // Slices opening at the given beats, each with one hit (its start) and the given
    // kinds (kick where none is given).
    std::shared_ptr<SliceMap> mapAt (const std::vector<double>& beats, const std::vector<Bone>& kinds = {})
    {
        auto map = std::make_shared<SliceMap>();
        for (size_t k = 0; k < beats.size(); ++k)
        {
            const int start = (int) std::lround (beats[k] * perBeat);
            const int end = k + 1 < beats.size() ? (int) std::lround (beats[k + 1] * perBeat) : N;
            map->startBeats.push_back (beats[k]);
            map->starts.push_back (start);
            map->lengths.push_back (end - start);
            map->kinds.push_back (k < kinds.size() ? kinds[k] : Bone::kick);
            map->levels.push_back (0.5f);
            map->lowShares.push_back (0.3f);
            map->highShares.push_back (0.3f);
            map->firstSubHit.push_back ((int) map->subHits.size());
            map->subHits.push_back (start);
            map->subHitBeats.push_back (beats[k]);
        }
        map->firstSubHit.push_back ((int) map->subHits.size());
        map->lengthBeats = loopBeats;
        map->id = 1;
        // Exactly as large as the slices: nothing to read past the end by luck.
        map->startBeats.shrink_to_fit();
        map->starts.shrink_to_fit();
        map->lengths.shrink_to_fit();
        map->kinds.shrink_to_fit();
        map->firstSubHit.shrink_to_fit();
        map->subHits.shrink_to_fit();
        map->subHitBeats.shrink_to_fit();
        return map;
    }

    std::shared_ptr<SliceMap> grid (int count, const std::vector<Bone>& kinds = {})
    {
        std::vector<double> beats;
        for (int k = 0; k < count; ++k)
            beats.push_back ((double) k * loopBeats / count);
        return mapAt (beats, kinds);
    }

    // A prepared Shuffler of `steps` steps playing the slices in order.
    std::unique_ptr<Shuffler> shuffler (int steps)
    {
        auto s = std::make_unique<Shuffler>();
        s->prepare (hostRate);
        s->steps.store (steps);
        for (int k = 0; k < Shuffler::maxSteps; ++k)
            s->pattern[0][k].store (k < steps ? k : 0);
        return s;
    }

    // Renders `samples` samples from `beat` into `out` from `at` on, in spans of `span`.
    void playInto (Shuffler& s, juce::AudioBuffer<float>& out, int at, int samples, double beat,
                   const LoopData& loop, const SliceMap& map, int span = 512)
    {
        for (int done = 0; done < samples; done += span)
        {
            const int n = std::min (span, samples - done);
            s.render (out, at + done, n, beat + done * bps, bps, loop, map);
        }
    }

    juce::AudioBuffer<float> play (Shuffler& s, int samples, double beat, const LoopData& loop,
                                   const SliceMap& map, int span = 512, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, samples);
        out.clear();
        playInto (s, out, 0, samples, beat, loop, map, span);
        return out;
    }

    double pos (const juce::AudioBuffer<float>& out, int i, int channel = 0)
    {
        return (channel == 0 ? 1.0 : -1.0) * (double) out.getSample (channel, i) * N;
    }

    // How many samples of [from, to) do not hear loop position first + dir * (i - from).
    int offLine (const juce::AudioBuffer<float>& out, int from, int to, double first, int dir = 1, int channel = 0)
    {
        int wrong = 0;
        for (int i = from; i < to; ++i)
            wrong += pos (out, i, channel) == first + dir * (i - from) ? 0 : 1;
        return wrong;
    }

    int nonZero (const juce::AudioBuffer<float>& out, int from, int to)
    {
        int count = 0;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = from; i < to; ++i)
                count += out.getSample (ch, i) != 0.0f ? 1 : 0;
        return count;
    }

    // Where, in [from, to), a voice started on material beginning at loop position
    // `origin` (forward at rate 1): for every stretch of at least 16 samples heard at
    // full gain, the output sample at which that voice would have read `origin`. A
    // stutter retrigger shows as a new entry; a voice carried on shows as none.
    std::vector<int> startsOf (const juce::AudioBuffer<float>& out, int from, int to, int origin, int originEnd)
    {
        std::set<int> found;
        int runStart = -1;
        for (int i = from; i <= to; ++i)
        {
            const bool steady = i < to && i > from && pos (out, i) == std::floor (pos (out, i))
                                && pos (out, i) - pos (out, i - 1) == 1.0;
            if (steady && runStart < 0)
                runStart = i - 1;
            if (! steady && runStart >= 0)
            {
                const double p = pos (out, runStart);
                if (i - runStart >= 16 && p >= origin && p < originEnd)
                    found.insert (runStart - (int) (p - origin));
                runStart = -1;
            }
        }
        return { found.begin(), found.end() };
    }

    int activeVoices (const Shuffler& s)
    {
        int n = 0;
        for (const auto& v : s.voices)
            n += v.active ? 1 : 0;
        return n;
    }

    // The swing map, written out independently.
    double swung (double x, double swing, double unit)
    {
        const double pair = 2.0 * unit, share = swing * pair;
        const double base = std::floor (x / pair) * pair, d = x - base;
        return base + (d < share ? unit * d / share : unit + (d - share) * unit / (pair - share));
    }

    bool allZero (const std::vector<float>& v)
    {
        return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; });
    }

    bool sendLinesClear (const ChaosFx& fx)
    {
        bool clear = allZero (fx.delayL.samples) && allZero (fx.delayR.samples) && allZero (fx.predelay.samples);
        for (int h = 0; h < 2; ++h)
            clear = clear && allZero (fx.tankDelay1[h].samples) && allZero (fx.tankDelay2[h].samples)
                    && allZero (fx.tankMod[h].line.samples) && allZero (fx.tankAllpass[h].line.samples);
        for (const auto& d : fx.diffusers)
            clear = clear && allZero (d.line.samples);
        return clear;
    }
}

//==============================================================================
// The pattern in order with no words: one voice carries straight on from slice to
// slice (no fade at any step) and, because step 0 plays slice 0 plainly, on across
// the loop end.
TEST (ShufflerPlay, SlicesInOrderCarryOnInOneVoiceWithoutAFade)
{
    const auto loop = ramp();
    // By hand, and as slicing cuts the loop on the sixteenth grid.
    for (const auto& map : { grid (16), SliceMap::build (*loop, 1, 50.0f, 1) })
    {
        ASSERT_EQ (map->size(), 16);
        auto s = shuffler (16);
        const auto out = play (*s, N + 4096, 0.0, *loop, *map);
        EXPECT_EQ (offLine (out, shortFade, N, shortFade), 0);
        EXPECT_EQ (offLine (out, N, N + 4096, 0.0), 0);
        EXPECT_EQ (offLine (out, shortFade, N, shortFade, 1, 1), 0); // right: -i / N
        EXPECT_EQ (s->lastVoice, 0);
        EXPECT_EQ (activeVoices (*s), 1);
    }
}

// A hit inside a slice retriggers the slice there: played an octave up, the slice's
// first part ends at the hit (and fades out to end there) long before the step reaches
// the hit, and the hit starts again from its own sample.
TEST (ShufflerPlay, AHitInsideTheSliceRetriggersAtItsBeat)
{
    const auto loop = ramp();
    auto map = grid (4);
    // Slice 1 (1 .. 2 beats) gets a hit a quarter beat in.
    map->firstSubHit = { 0, 1, 3, 4, 5 };
    map->subHits = { 0, 32768, 40960, 65536, 98304 };
    map->subHitBeats = { 0.0, 1.0, 1.25, 2.0, 3.0 };
    auto s = shuffler (4);
    s->slicePitch[1].store (12);

    const auto out = play (*s, 2 * 32768, 0.0, *loop, *map);
    const auto near = [&] (int from, int to, double first)
    {
        double worst = 0.0;
        for (int i = from; i < to; ++i)
            worst = std::max (worst, std::abs (pos (out, i) - (first + 2.0 * (i - from))));
        return worst;
    };
    // From the slice start at twice the speed, up to the fade-out that ends at the hit.
    EXPECT_LT (near (32768 + longFade, 32768 + 3952, 32768 + 2 * longFade), 0.05);
    EXPECT_EQ (nonZero (out, 32768 + 4096, 40960), 0);
    // At the hit's beat, from the hit's sample, to the slice end.
    EXPECT_LT (near (40960 + shortFade, 40960 + 12144, 40960 + 2 * shortFade), 0.05);
    EXPECT_EQ (nonZero (out, 40960 + 12288, 2 * 32768), 0);
    EXPECT_EQ (s->startedSubHit, 2);
}

// The same carrying on needs the same level and word: a slice level or a pan step on
// one step starts a fresh voice there, crossfaded with the old one.
TEST (ShufflerPlay, ADifferentLevelOrWordStartsAFreshVoice)
{
    const auto loop = ramp();
    const auto map = grid (16);
    const int at = 5 * sixteenth;

    auto level = shuffler (16);
    level->sliceDb[5].store (-6);
    const auto a = play (*level, 7 * sixteenth, 0.0, *loop, *map);
    EXPECT_EQ (offLine (a, shortFade, at, shortFade), 0);
    EXPECT_GT (offLine (a, at, at + longFade, at), longFade / 2); // crossfade
    EXPECT_NEAR (a.getSample (0, at + 1000) * N, (at + 1000) * std::pow (10.0, -6.0 / 20.0), 0.05);

    auto pan = shuffler (16);
    pan->stepFx[5].store (StepFx::withPan (0, 3));
    const auto b = play (*pan, 7 * sixteenth, 0.0, *loop, *map);
    EXPECT_GT (offLine (b, at, at + longFade, at), longFade / 2);
    EXPECT_NEAR (b.getSample (0, at + 1000) * N, (at + 1000) * std::cos (0.375 * 3.14159265358979 / 2.0), 0.05);
    EXPECT_EQ (offLine (b, at + longFade, at + sixteenth, at + longFade, 1, 1), 0);
}

// Plain mode plays the slices in order whatever the pattern and the swing, and the
// last slice runs over the loop end into the first without a break.
TEST (ShufflerPlay, PlainModeRunsOverTheLoopEndWithoutABreak)
{
    const auto loop = ramp();
    const auto map = grid (16);
    auto s = shuffler (16);
    s->plain = true;
    s->swing = 0.75;
    for (int k = 0; k < 16; ++k)
        s->pattern[0][k].store (15 - k);
    s->stepFx[0].store (StepFx::reverse); // words are not read in plain mode

    const auto out = play (*s, 2 * N + 1000, 0.0, *loop, *map);
    EXPECT_EQ (offLine (out, shortFade, N, shortFade), 0);
    EXPECT_EQ (offLine (out, N, 2 * N, 0.0), 0);
    EXPECT_EQ (offLine (out, 2 * N, 2 * N + 1000, 0.0), 0);
    EXPECT_EQ (pos (out, N - 1), N - 1);
    EXPECT_EQ (pos (out, N), 0.0);
    EXPECT_EQ (s->lastVoice, 0);
    EXPECT_EQ (activeVoices (*s), 1);
    EXPECT_EQ (s->playingStep.load(), 0);
    EXPECT_EQ (s->playingSlice.load(), 0);
}

//==============================================================================
// Swing 0.5005 or less, a swing unit of 0, or plain mode play the pattern straight;
// just above 0.5005 it moves.
TEST (ShufflerPlay, NoSwingAtOrBelowTheThresholdOrInPlainMode)
{
    const auto loop = ramp();
    const auto map = grid (16);

    const auto withSwing = [&] (double swing, double unit, bool plain)
    {
        auto s = shuffler (16);
        s->swing = swing;
        s->swingUnit = unit;
        s->plain = plain;
        return play (*s, N, 0.0, *loop, *map);
    };

    const auto straight = withSwing (0.5, 0.25, false);
    const auto equal = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    };
    EXPECT_TRUE (equal (straight, withSwing (0.5005, 0.25, false)));
    EXPECT_TRUE (equal (straight, withSwing (0.75, 0.0, false)));
    EXPECT_TRUE (equal (straight, withSwing (0.75, 0.25, true)));
    EXPECT_FALSE (equal (straight, withSwing (0.5006, 0.25, false)));
}

// Swing 0.75 on sixteenths: the first sixteenth of each eighth takes three quarters of
// it, so the second sixteenth's slice begins three quarters into the eighth; the
// first sixteenth's slice ends after its own length and leaves a gap.
TEST (ShufflerPlay, SwingMovesTheSecondSixteenthToThreeQuartersOfTheEighth)
{
    const auto loop = ramp();
    const auto map = grid (16);
    auto s = shuffler (16);
    s->swing = 0.75;
    s->swingUnit = 0.25;

    const auto out = play (*s, N, 0.0, *loop, *map);
    const int eighth = 2 * sixteenth;
    for (int e = 0; e < 8; ++e)
    {
        SCOPED_TRACE (e);
        const int first = e * eighth;                       // step 2e
        const int second = first + 3 * eighth / 4;          // step 2e + 1
        const int firstSlice = 2 * e * sixteenth, secondSlice = firstSlice + sixteenth;

        // The first sixteenth plays its slice at the eighth's start (after the
        // crossfade with the step before, except on the loop's first step).
        const int settle = e == 0 ? shortFade : longFade;
        EXPECT_EQ (offLine (out, first + settle, first + sixteenth, firstSlice + settle), 0);
        // Its material ends (two samples over, then the long fade) and silence follows.
        EXPECT_EQ (nonZero (out, first + sixteenth + 2 + longFade, second), 0);
        // The second slice's audio begins exactly three quarters into the eighth.
        EXPECT_EQ (out.getSample (0, second - 1), 0.0f);
        EXPECT_GT (out.getSample (0, second + 1), 0.0f);
        EXPECT_EQ (offLine (out, second + shortFade, first + eighth, secondSlice + shortFade), 0);
    }
}

//==============================================================================
// Every slice skipped: the step starts nothing, the sounding voice fades out over the
// long fade from the step's first sample, and nothing is published as playing. A
// flavoured step with nothing to play starts nothing either.
TEST (ShufflerPlay, AStepWhoseSlicesAreAllSkippedFadesOutAndStartsNothing)
{
    const auto loop = ramp();
    const auto map = grid (16);
    auto s = shuffler (16);
    s->stepFx[3].store (StepFx::reverse);

    juce::AudioBuffer<float> out (2, 5 * sixteenth);
    out.clear();
    playInto (*s, out, 0, 3 * sixteenth / 2, 0.0, *loop, *map);
    for (int k = 0; k < 16; ++k)
        s->muted[k].store (1); // mid-step: the step that sounds plays on

    const int step2 = 2 * sixteenth;
    playInto (*s, out, 3 * sixteenth / 2, step2 + 100 - 3 * sixteenth / 2, 1.5 * 0.25, *loop, *map);
    EXPECT_EQ (s->playingStep.load(), 2);
    EXPECT_EQ (s->playingSlice.load(), -1);
    EXPECT_EQ (s->playingBeat.load(), -1.0);
    playInto (*s, out, step2 + 100, 5 * sixteenth - step2 - 100, (step2 + 100) * bps, *loop, *map);

    EXPECT_EQ (offLine (out, shortFade, step2, shortFade), 0);
    // The fade: gain 1 at the step's first sample, down by 1/144 a sample.
    for (int m = 0; m < longFade; ++m)
    {
        const double gain = pos (out, step2 + m) / (step2 + m);
        ASSERT_NEAR (gain, 1.0 - (double) m / longFade, 1e-4) << m;
        ASSERT_GT (gain, 0.0) << m;
    }
    EXPECT_EQ (nonZero (out, step2 + longFade, 5 * sixteenth), 0);
    EXPECT_EQ (activeVoices (*s), 0);
    EXPECT_EQ (s->playingStep.load(), 4);
    EXPECT_EQ (s->playingSlice.load(), -1);
}

//==============================================================================
// Stutter pieces, found where the output's positions jump back to the slice start.
class ShufflerStutter : public ::testing::Test
{
protected:
    // Steps of 0.75, 1, 1 and 1.25 beats; the stuttered steps play slice 2.
    std::shared_ptr<LoopData> loop = ramp();
    std::shared_ptr<SliceMap> map = mapAt ({ 0.0, 0.75, 1.75, 2.75 });
    const int sliceStart = 57344, sliceEnd = 90112;
};

TEST_F (ShufflerStutter, TwoPiecesOnAThreeQuarterBeatStepAreAQuarterBeatApart)
{
    auto s = shuffler (4);
    s->pattern[0][0].store (2);
    s->stepFx[0].store (StepFx::withStutter (0, 1));

    const auto out = play (*s, 57344, 0.0, *loop, *map);
    EXPECT_EQ (startsOf (out, 0, 24576, sliceStart, sliceEnd), (std::vector<int> { 0, 8192 }));
    EXPECT_EQ (offLine (out, shortFade, 8192, sliceStart + shortFade), 0);
    EXPECT_EQ (offLine (out, 8192 + longFade, 24576, sliceStart + longFade), 0);
    // The next step plays its own slice.
    EXPECT_EQ (offLine (out, 24576 + longFade, 57344, 24576 + longFade), 0);
}

TEST_F (ShufflerStutter, FourPiecesOnAOneBeatStepAreAQuarterBeatApart)
{
    auto s = shuffler (4);
    s->pattern[0][1].store (2);
    s->stepFx[1].store (StepFx::withStutter (0, 2));

    const auto out = play (*s, 57344 + 4096, 0.0, *loop, *map);
    EXPECT_EQ (startsOf (out, 24576, 57344, sliceStart, sliceEnd),
               (std::vector<int> { 24576, 32768, 40960, 49152 }));
    for (int piece = 0; piece < 4; ++piece)
    {
        const int at = 24576 + piece * 8192;
        EXPECT_EQ (offLine (out, at + longFade, at + 8192, sliceStart + longFade), 0) << piece;
    }
    EXPECT_EQ (s->retriggersLeft, 0);
}

TEST_F (ShufflerStutter, FourPiecesOnATenthOfABeatPlayNoRetrigger)
{
    const auto shortStep = mapAt ({ 0.0, 1.0, 1.1, 2.0 });
    auto s = shuffler (4);
    s->pattern[0][1].store (3);
    s->stepFx[1].store (StepFx::withStutter (0, 2));

    juce::AudioBuffer<float> out (2, 40960);
    out.clear();
    playInto (*s, out, 0, 32768 + 1, 0.0, *loop, *shortStep);
    EXPECT_EQ (s->retriggersLeft, 0);
    EXPECT_EQ (s->retriggerSpacing, 0.0);
    playInto (*s, out, 32768 + 1, 40960 - 32768 - 1, (32768 + 1) * bps, *loop, *shortStep);

    // Step 1 lasts 0.1 beat: samples 32768 .. 36044.
    EXPECT_EQ (startsOf (out, 32768, 36045, 65536, N), (std::vector<int> { 32768 }));
    EXPECT_EQ (offLine (out, 32768 + longFade, 36045, 65536 + longFade), 0);
}

// Entered more than a quarter piece late, the step plays on from where it would be and
// never stutters; entered less late, the remaining pieces still come on the grid.
TEST_F (ShufflerStutter, AStepEnteredLateStuttersOnlyWithinAQuarterPiece)
{
    {
        auto s = shuffler (4);
        s->pattern[0][1].store (2);
        s->stepFx[1].store (StepFx::withStutter (0, 2));
        const double late = 0.75 + 0.125; // half a piece
        const auto out = play (*s, 28672, late, *loop, *map);
        EXPECT_EQ (startsOf (out, 0, 28672, sliceStart, sliceEnd), (std::vector<int> { -4096 }));
        EXPECT_EQ (offLine (out, shortFade, 28672, sliceStart + 4096 + shortFade), 0);
        EXPECT_EQ (s->retriggersLeft, 0);
    }
    {
        auto s = shuffler (4);
        s->pattern[0][1].store (2);
        s->stepFx[1].store (StepFx::withStutter (0, 2));
        const double late = 0.75 + 0.078125; // 0.3125 of a piece: just over a quarter
        const auto out = play (*s, 30208, late, *loop, *map);
        EXPECT_EQ (startsOf (out, 0, 30208, sliceStart, sliceEnd), (std::vector<int> { -2560 }));
        EXPECT_EQ (s->retriggersLeft, 0);
    }
    {
        auto s = shuffler (4);
        s->pattern[0][1].store (2);
        s->stepFx[1].store (StepFx::withStutter (0, 2));
        const double late = 0.75 + 0.03125; // an eighth of a piece
        const auto out = play (*s, 24576, late, *loop, *map);
        EXPECT_EQ (startsOf (out, 0, 24576, sliceStart, sliceEnd), (std::vector<int> { -1024, 7168, 15360, 23552 }));
    }
}

//==============================================================================
// A reversed slice ends at its start exactly when its step ends: one shorter than the
// step first waits in silence, one longer begins inside the slice.
TEST (ShufflerPlay, AReversedSliceEndsAtItsStartExactlyAtTheNextStep)
{
    const auto loop = ramp();
    // Slices: 0..1 beat, 1..1.25, 1.25..2, 2..3, 3..4.
    const auto map = mapAt ({ 0.0, 1.0, 1.25, 2.0, 3.0 });
    auto s = shuffler (5);
    const int order[] { 1, 3, 2, 3, 4 };
    for (int k = 0; k < 5; ++k)
        s->pattern[0][k].store (order[k]);
    s->stepFx[0].store (StepFx::reverse);
    s->stepFx[1].store (StepFx::reverse);

    juce::AudioBuffer<float> out (2, 45056);
    out.clear();
    playInto (*s, out, 0, 100, 0.0, *loop, *map);
    ASSERT_EQ (activeVoices (*s), 1);
    EXPECT_EQ (s->voices[s->lastVoice].delay, 24576 - 100);
    playInto (*s, out, 100, 45056 - 100, 100 * bps, *loop, *map);

    // Step 0 (one beat) plays slice 1 (a quarter beat, 32768 .. 40960) backwards: silent
    // for three quarters of a beat, then from its end down to its start at sample 32768.
    EXPECT_EQ (nonZero (out, 0, 24576), 0);
    EXPECT_GT (out.getSample (0, 24577), 0.0f);
    EXPECT_EQ (offLine (out, 24576 + longFade, 32624, 40960 - longFade, -1), 0);
    // The fade-out runs over the last 144 positions, still on the line to the start.
    for (int i = 32624; i < 32768; ++i)
        ASSERT_NEAR (pos (out, i) / (65536 - i), 1.0 - (i - 32624) / (double) longFade, 1e-4) << i;

    // Step 1 (a quarter beat) plays slice 3 (one beat, 65536 .. 98304) backwards from
    // inside the slice, reaching its start at the step's end, sample 40960.
    EXPECT_GT (pos (out, 32768 + longFade), 65536);
    EXPECT_LT (pos (out, 32768 + longFade), 98304 - 8192);
    EXPECT_EQ (offLine (out, 32768 + longFade, 40960 - longFade, 73728 - longFade, -1), 0);
    for (int i = 40960 - longFade; i < 40960; ++i)
        ASSERT_NEAR (pos (out, i) / (106496 - i), 1.0 - (i - 40816) / (double) longFade, 1e-4) << i;

    // Step 2 plays slice 2 forwards.
    EXPECT_EQ (offLine (out, 40960 + shortFade, 45056, 40960 + shortFade), 0);
}

//==============================================================================
// Held steps after a slice's last hit: it plays on into the following slices that open
// without a hit, by at most half its own length, then fades out to end there.
TEST (ShufflerPlay, HeldStepsLetASlicePlayOnByAtMostHalfItsLength)
{
    const auto loop = ramp();
    const int half = 16384; // of the 32768-sample slices
    auto s = shuffler (4);
    s->stepFx[1].store (StepFx::hold);
    s->stepFx[2].store (StepFx::hold);

    // Slices 1 and 2 open without a hit: slice 0 may go on into them, by half its length.
    const auto openMap = grid (4, { Bone::kick, Bone::none, Bone::none, Bone::snare });
    const auto open = play (*s, N, 0.0, *loop, *openMap);
    EXPECT_EQ (offLine (open, shortFade, 32768 + half - longFade, shortFade), 0);
    EXPECT_EQ (nonZero (open, 32768 + half - longFade, 32768 + half - longFade + 8), 16);
    EXPECT_EQ (nonZero (open, 32768 + half, 3 * 32768), 0);
    EXPECT_EQ (offLine (open, 3 * 32768 + shortFade, N, 3 * 32768 + shortFade), 0);

    // Slice 1 opens with a hit: slice 0 stops at its own end.
    auto t = shuffler (4);
    t->stepFx[1].store (StepFx::hold);
    t->stepFx[2].store (StepFx::hold);
    const auto hitMap = grid (4, { Bone::kick, Bone::snare, Bone::none, Bone::snare });
    const auto hit = play (*t, N, 0.0, *loop, *hitMap);
    EXPECT_EQ (offLine (hit, shortFade, 32768 - longFade, shortFade), 0);
    EXPECT_GT (nonZero (hit, 32768 - longFade, 32768), 0);
    EXPECT_EQ (nonZero (hit, 32768, 3 * 32768), 0);
}

// A hold that comes while the slice already sounds (its voice set to be cut by the next
// step) makes the voice fade out to end at the end of its material instead: here it is
// there already, so the fade runs from the held step's first sample.
TEST (ShufflerPlay, AHeldStepLetsTheSoundingVoiceFadeOutAtItsMaterialEnd)
{
    const auto loop = ramp();
    const auto map = grid (16);
    auto s = shuffler (16);
    juce::AudioBuffer<float> out (2, 3 * sixteenth);
    out.clear();
    playInto (*s, out, 0, 4096, 0.0, *loop, *map);
    EXPECT_GT (s->voices[s->lastVoice].fadeOutAt, s->voices[s->lastVoice].end);
    s->stepFx[1].store (StepFx::hold);
    playInto (*s, out, 4096, 3 * sixteenth - 4096, 4096 * bps, *loop, *map);

    EXPECT_EQ (offLine (out, shortFade, sixteenth, shortFade), 0);
    for (int m = 0; m < longFade; ++m)
        ASSERT_NEAR (pos (out, sixteenth + m) / (sixteenth + m), 1.0 - (double) m / longFade, 1e-4) << m;
    EXPECT_EQ (nonZero (out, sixteenth + longFade, 2 * sixteenth), 0);
    // The step after the hold starts afresh.
    EXPECT_EQ (offLine (out, 2 * sixteenth + shortFade, 3 * sixteenth, 2 * sixteenth + shortFade), 0);
}

//==============================================================================
// The send effects: a step that sends wakes them; after its last non-zero send the
// tails sound for 5 seconds, then stop with every line cleared; the next send starts
// them from silence, so it sounds exactly as a send into freshly prepared effects.
TEST (ShufflerPlay, SendTailsLastFiveSecondsThenTheEffectsStartClean)
{
    const auto loop = ramp();
    const auto map = grid (16);
    constexpr int sends = StepFx::reverbSend | StepFx::delaySend;
    const auto sendingShuffler = [] (bool send)
    {
        auto s = shuffler (16);
        s->chaosFx.amount = 0.6f;
        s->stepFx[0].store (send ? sends : StepFx::dropped);
        for (int k = 1; k < 16; ++k)
            s->stepFx[k].store (StepFx::dropped);
        return s;
    };

    auto s = sendingShuffler (true);
    const int total = 4 * N;
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    playInto (*s, out, 0, N, 0.0, *loop, *map);
    EXPECT_GT (s->fxTail, 0);
    s->stepFx[0].store (StepFx::dropped);

    // The last sample that sent, from the tail count: 5 s at it, one less per sample.
    const int tail = (int) (5 * hostRate);
    int lastSend = -1;
    for (int at = N; at < total; at += 512)
    {
        playInto (*s, out, at, 512, at * bps, *loop, *map);
        if (s->fxTail > 0)
            lastSend = at + 511 - (tail - 1) + s->fxTail;
    }
    // Step 0's voice sends until its fade-out ends in step 1.
    EXPECT_GE (lastSend, sixteenth);
    EXPECT_LT (lastSend, sixteenth + longFade);
    EXPECT_EQ (s->fxTail, 0);
    EXPECT_TRUE (sendLinesClear (s->chaosFx));

    // Only the effects sound after the step (every other step is dropped): the tail is
    // there, and it stops 5 s after the last send.
    EXPECT_GT (nonZero (out, lastSend + 1, lastSend + tail), 1000);
    EXPECT_GT (nonZero (out, lastSend + tail - 48000, lastSend + tail), 0);
    EXPECT_EQ (nonZero (out, lastSend + tail, total), 0);

    // The next send, one loop later, sounds like the first send of a fresh Shuffler.
    s->stepFx[0].store (sends);
    const auto again = play (*s, N, 0.0, *loop, *map);
    auto fresh = sendingShuffler (true);
    const auto first = play (*fresh, N, 0.0, *loop, *map);
    int differ = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < N; ++i)
            differ += again.getSample (ch, i) == first.getSample (ch, i) ? 0 : 1;
    EXPECT_EQ (differ, 0);
    EXPECT_GT (nonZero (first, 0, N), 10000);

    // Sending again while the tail still runs does not sound the same (the test would see it).
    const auto onTop = play (*fresh, N, 0.0, *loop, *map);
    int changed = 0;
    for (int i = 0; i < N; ++i)
        changed += onTop.getSample (0, i) == first.getSample (0, i) ? 0 : 1;
    EXPECT_GT (changed, 1000);
}

// While the effects run (here a tail with nothing left to send, on clean lines), the
// dry sound goes through the send blocks and comes out exactly where and as it would
// have without them, whatever the spans.
TEST (ShufflerPlay, TheDrySoundKeepsItsPlaceWhileTheEffectsRun)
{
    const auto loop = ramp();
    const auto map = grid (16);
    auto direct = shuffler (16);
    const auto expected = play (*direct, N, 0.0, *loop, *map);
    for (int span : { 512, 97, 300 })
    {
        auto s = shuffler (16);
        s->chaosFx.amount = 0.5f;
        s->fxTail = 200000;
        const auto out = play (*s, N, 0.0, *loop, *map, span);
        int differ = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < N; ++i)
                differ += out.getSample (ch, i) == expected.getSample (ch, i) ? 0 : 1;
        EXPECT_EQ (differ, 0) << span;
        EXPECT_EQ (s->fxTail, 200000 - N);
        EXPECT_EQ (s->sendFill, 0);
    }
}

// With the effects awake, span boundaries do not move the sound: one long span and
// spans of every size give the same output.
TEST (ShufflerPlay, SendsSoundTheSameWhateverTheSpans)
{
    const auto loop = ramp();
    const auto map = grid (16);
    const auto render = [&] (int span)
    {
        auto s = shuffler (16);
        s->chaosFx.amount = 0.4f;
        s->stepFx[2].store (StepFx::reverbSend);
        s->stepFx[9].store (StepFx::delaySend | StepFx::withPan (0, -5));
        return play (*s, N, 0.0, *loop, *map, span);
    };
    const auto whole = render (N);
    for (int span : { 1, 97, 256, 511 })
    {
        const auto pieces = render (span);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < N; ++i)
                worst = std::max (worst, std::abs (pieces.getSample (ch, i) - whole.getSample (ch, i)));
        // The effects see the same samples; only their block grouping differs.
        EXPECT_LT (worst, 1e-5f) << span;
    }
}

//==============================================================================
// A one-channel buffer receives the left channel, exactly as a stereo buffer's left.
TEST (ShufflerPlay, AOneChannelBufferReceivesTheLeftChannel)
{
    const auto loop = ramp();
    const auto map = grid (16);
    const auto setUp = []
    {
        auto s = shuffler (16);
        s->chaosFx.amount = 0.5f;
        for (int k = 0; k < 16; ++k)
            s->pattern[0][k].store ((k * 5) % 16);
        s->stepFx[1].store (StepFx::withPan (0, -6));
        s->stepFx[3].store (StepFx::reverse);
        s->stepFx[6].store (StepFx::reverbSend | StepFx::withPan (0, 5));
        s->stepFx[10].store (StepFx::withStutter (StepFx::withPitch (0, 3), 1));
        return s;
    };

    auto stereo = setUp();
    auto mono = setUp();
    const auto two = play (*stereo, N, 0.0, *loop, *map, 512, 2);
    const auto one = play (*mono, N, 0.0, *loop, *map, 512, 1);
    ASSERT_EQ (one.getNumChannels(), 1);
    int differ = 0;
    for (int i = 0; i < N; ++i)
        differ += one.getSample (0, i) == two.getSample (0, i) ? 0 : 1;
    EXPECT_EQ (differ, 0);
    // And that is not the right channel (which the ramp makes negative).
    EXPECT_GT (nonZero (two, 0, N), 0);
    EXPECT_GT (one.getSample (0, 1000), 0.0f);
    EXPECT_LT (two.getSample (1, 1000), 0.0f);
}

//==============================================================================
// No slices, an empty loop or a tempo of zero or less: nothing sounds, nothing is
// published and the playback state stays as it was.
TEST (ShufflerPlay, DegenerateInputIsANoOpThatPublishesNothing)
{
    const auto loop = ramp();
    const auto map = grid (16);
    LoopData empty;
    empty.audio.setSize (2, 0);
    SliceMap noSlices;
    noSlices.lengthBeats = loopBeats;

    struct Case
    {
        const char* what;
        const LoopData& loop;
        const SliceMap& map;
        double beatsPerSample;
    };
    const Case cases[] {
        { "empty loop", empty, *map, bps },
        { "no slices", *loop, noSlices, bps },
        { "tempo 0", *loop, *map, 0.0 },
        { "tempo < 0", *loop, *map, -bps },
        { "tempo not a number", *loop, *map, std::nan ("") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = shuffler (16);
        s->playingStep.store (77);
        s->playingSlice.store (78);
        s->playingBeat.store (79.0);
        juce::AudioBuffer<float> out (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, 512);

        s->render (out, 0, 512, 1.0, c.beatsPerSample, c.loop, c.map);
        EXPECT_EQ (s->playingStep.load(), 77);
        EXPECT_EQ (s->playingSlice.load(), 78);
        EXPECT_EQ (s->playingBeat.load(), 79.0);
        EXPECT_EQ (s->startedStep, -1);
        EXPECT_EQ (s->loopSamples, 0);
        EXPECT_EQ (activeVoices (*s), 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.25f);
    }
}

// A span of no samples only publishes: the step that sounds, its slice and the position
// of the span's start, with the voices and the buffer left alone.
TEST (ShufflerPlay, AnEmptySpanOnlyPublishes)
{
    const auto loop = ramp();
    const auto map = grid (16);
    auto s = shuffler (16);
    s->pattern[0][3].store (6);

    juce::AudioBuffer<float> out (2, 8 * sixteenth);
    out.clear();
    playInto (*s, out, 0, 3 * sixteenth + 500, 0.0, *loop, *map);
    const auto before = s->voices[s->lastVoice];
    const float sample = out.getSample (0, 3 * sixteenth + 600);
    s->playingStep.store (77);
    s->playingSlice.store (78);
    s->playingBeat.store (79.0);

    s->render (out, 3 * sixteenth + 600, 0, 0.8, bps, *loop, *map);
    EXPECT_EQ (s->playingStep.load(), 3);
    EXPECT_EQ (s->playingSlice.load(), 6);
    EXPECT_DOUBLE_EQ (s->playingBeat.load(), 0.8 - 0.75 + 1.5);
    EXPECT_EQ (s->voices[s->lastVoice].pos, before.pos);
    EXPECT_EQ (s->voices[s->lastVoice].gain, before.gain);
    EXPECT_EQ (out.getSample (0, 3 * sixteenth + 600), sample);

    // The start position is taken modulo the loop.
    s->render (out, 0, 0, 0.8 + 2 * loopBeats, bps, *loop, *map);
    EXPECT_NEAR (s->playingBeat.load(), 0.8 - 0.75 + 1.5, 1e-12);
    s->render (out, 0, 0, 0.8 - loopBeats, bps, *loop, *map);
    EXPECT_NEAR (s->playingBeat.load(), 0.8 - 0.75 + 1.5, 1e-12);
}

//==============================================================================
// After every span: the step sounding, its main-bank slice (after skipping; also while
// a fill plays) and the played position inside that slice.
TEST (ShufflerPlay, PublishesTheStepSliceAndBeatAfterASpan)
{
    const auto loop = ramp();
    const auto map = grid (16);
    auto s = shuffler (16);
    s->swing = 0.75;
    s->swingUnit = 0.25;
    for (int k = 0; k < 16; ++k)
        s->pattern[0][k].store (15 - k);
    s->muted[12].store (1);       // step 3 names slice 12: 13 is played and shown
    s->inFill[6].store (1);       // step 6 plays the fill's slice 1; the editors see bank 0
    s->pattern[1][6].store (1);

    juce::AudioBuffer<float> out (2, N);
    out.clear();
    for (int end : { 700, 14000, 3 * sixteenth + 300, 30000, 6 * sixteenth + 5000, N - 1 })
    {
        SCOPED_TRACE (end);
        s->reset();
        s->inFill[6].store (1);
        playInto (*s, out, 0, end, 0.0, *loop, *map, 333);
        const double w = swung ((end - 1) * bps, 0.75, 0.25);
        const int step = std::min (15, (int) std::floor (w / 0.25));
        int slice = 15 - step;
        if (slice == 12)
            slice = 13;
        EXPECT_EQ (s->playingStep.load(), step);
        EXPECT_EQ (s->playingSlice.load(), slice);
        EXPECT_NEAR (s->playingBeat.load(), w - step * 0.25 + slice * 0.25, 1e-12);
    }

    // Plain mode: the step is the slice and the beat the position itself.
    auto p = shuffler (16);
    p->plain = true;
    p->swing = 0.75;
    p->pattern[0][5].store (9);
    playInto (*p, out, 0, 5 * sixteenth + 1234, 0.0, *loop, *map);
    EXPECT_EQ (p->playingStep.load(), 5);
    EXPECT_EQ (p->playingSlice.load(), 5);
    EXPECT_DOUBLE_EQ (p->playingBeat.load(), (5 * sixteenth + 1233) * bps);
}

//==============================================================================
// The guard: a pattern written for a larger map (8 steps) over a map of 4 slices. The
// steps that name slices 4..7 are skipped, never read: they sound nothing and show
// nothing, on every path (plain, reversed, stuttered, held, skipped by a mute).
TEST (ShufflerPlay, PatternEntriesBeyondTheMapAreSkippedNeverRead)
{
    const auto loop = ramp();
    const auto map = grid (4);
    constexpr int beat = perBeat;

    {
        SCOPED_TRACE ("plain words");
        auto s = shuffler (8);
        const int order[] { 0, 5, 2, 7, 4, 1, 6, 3 };
        for (int k = 0; k < 8; ++k)
            s->pattern[0][k].store (order[k]);

        juce::AudioBuffer<float> out (2, N);
        out.clear();
        playInto (*s, out, 0, beat + 1000, 0.0, *loop, *map);
        EXPECT_EQ (s->playingStep.load(), 1);
        EXPECT_EQ (s->playingSlice.load(), -1);
        EXPECT_EQ (s->playingBeat.load(), -1.0);
        playInto (*s, out, beat + 1000, N - beat - 1000, (beat + 1000) * bps, *loop, *map);

        EXPECT_EQ (offLine (out, shortFade, beat, shortFade), 0);
        EXPECT_EQ (nonZero (out, beat + longFade, 2 * beat), 0);
        EXPECT_EQ (offLine (out, 2 * beat + shortFade, 3 * beat, 2 * beat + shortFade), 0);
        EXPECT_EQ (nonZero (out, 3 * beat + longFade, N), 0);
        EXPECT_EQ (s->playingStep.load(), 3);
        EXPECT_EQ (s->playingSlice.load(), -1);
    }
    {
        SCOPED_TRACE ("every path");
        auto s = shuffler (8);
        const int order[] { 0, 5, 3, 7, 6, 4, 5, 6 };
        for (int k = 0; k < 8; ++k)
            s->pattern[0][k].store (order[k]);
        s->muted[3].store (1); // step 2: the first unmuted from 3 is 4, beyond the map
        s->muted[7].store (1); // step 3 names 7: skipped, though skipping 7 would reach 0
        s->stepFx[1].store (StepFx::reverse | StepFx::withStutter (0, 2));
        s->stepFx[2].store (StepFx::withPitch (0, -5));
        s->stepFx[3].store (StepFx::withStutter (0, 1) | StepFx::reverbSend);
        s->chaosFx.amount = 0.5f;

        juce::AudioBuffer<float> out (2, 2 * N);
        out.clear();
        playInto (*s, out, 0, 3 * beat + 1000, 0.0, *loop, *map, 256);
        EXPECT_EQ (s->playingStep.load(), 3);
        EXPECT_EQ (s->playingSlice.load(), -1);
        playInto (*s, out, 3 * beat + 1000, 2 * N - 3 * beat - 1000, (3 * beat + 1000) * bps, *loop, *map, 256);
        EXPECT_EQ (offLine (out, shortFade, beat, shortFade), 0);
        EXPECT_EQ (nonZero (out, beat + longFade, N), 0);
        EXPECT_EQ (offLine (out, N + longFade, N + beat, longFade), 0);
        EXPECT_EQ (nonZero (out, N + beat + longFade, 2 * N), 0);
        EXPECT_EQ (s->fxTail, 0);
    }
    {
        SCOPED_TRACE ("nothing in the map");
        auto s = shuffler (8);
        for (int k = 0; k < 8; ++k)
            s->pattern[0][k].store ((k + 4) % 8);
        s->stepFx[2].store (StepFx::hold);
        const auto out = play (*s, N, 0.0, *loop, *map);
        EXPECT_EQ (nonZero (out, 0, N), 0);
        EXPECT_EQ (activeVoices (*s), 0);
        EXPECT_EQ (s->playingStep.load(), 3);
        EXPECT_EQ (s->playingSlice.load(), -1);
        EXPECT_EQ (s->playingBeat.load(), -1.0);
    }
}
