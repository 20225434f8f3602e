/*
 * Checks what Shuffler's voices put out, sample by sample. Most tests build a loop, get a prepared
 * Shuffler, start voices by hand and pull one Sums per sample through renderVoices, then compare
 * it with values worked out from the loop. startVoice takes the start position, the end, the
 * position where the fade-out begins, the rate, a delay in samples, the fade-in length and the
 * effect word. prepare has to run before the voices start, since it sets the fade lengths the
 * tests pass in.
 */
#include "dice/Shuffler.h"

#include "harness/AllocationCounter.h"
#include "loops/LoopData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The pattern is the identity, so step i plays slice i. Only the loop's length is stored here;
    // the caller passes the loop itself to each render.
    std::unique_ptr<Shuffler> prepared (double rate, const LoopData& loop, int steps = 4)
    {
        auto s = std::make_unique<Shuffler>();
        s->prepare (rate);
        s->loopSamples = loop.audio.getNumSamples();
        s->steps.exchange (steps);
        for (int i = 0; i < steps; ++i)
            s->pattern[0][i].exchange (i);
        return s;
    }

    // A stereo loop whose channels differ and whose neighbours differ.
    std::unique_ptr<LoopData> noiseLoop (int length, int channels = 2)
    {
        auto loop = std::make_unique<LoopData>();
        loop->audio.setSize (channels, length);
        std::minstd_rand random (9);
        std::uniform_real_distribution<float> uniform (-0.9f, 0.9f);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                loop->audio.setSample (ch, i, uniform (random));
        return loop;
    }

    std::vector<Shuffler::Sums> render (Shuffler& s, const LoopData& loop, int samples, int slices = 4)
    {
        std::vector<Shuffler::Sums> out;
        for (int i = 0; i < samples; ++i)
            out.push_back (s.renderVoices (loop, slices));
        return out;
    }

    bool anyActive (const Shuffler& s)
    {
        for (const auto& v : s.voices)
            if (v.active)
                return true;
        return false;
    }

    // The envelope the voice's float steps make: 0 up to 1 over the fade-in, held,
    // then down over the fade-out that starts at fadeOutIndex.
    std::vector<float> envelope (int length, int fadeIn, int fadeOutIndex, int fadeOut)
    {
        std::vector<float> e ((size_t) length, 0.0f);
        float g = 0.0f;
        const float up = 1.0f / (float) fadeIn;
        int left = fadeIn;
        float step = up;
        for (int i = 0; i < length; ++i)
        {
            // The fade-out starts from whatever gain has been reached, so it can cut a running
            // fade-in short without a jump.
            if (i == fadeOutIndex)
            {
                step = -g / (float) fadeOut;
                left = fadeOut;
            }
            // The gain is stored before it is stepped. With fades of 4 and a fade-out at index 8
            // the values are 0, 0.25, 0.5, 0.75, then 1 up to and including index 8, then 0.75,
            // 0.5, 0.25 and silence.
            e[(size_t) i] = g;
            if (left > 0)
            {
                // These must stay repeated float additions: the tests compare exact values, and a
                // closed formula such as i / fadeIn could round differently.
                g = std::clamp (g + step, 0.0f, 1.0f);
                // When the steps are used up the gain is set outright, to 1 so that rounding
                // errors do not linger, or to -1 as an end mark. The clamp cannot give a negative
                // gain, so the mark is unambiguous.
                if (--left == 0)
                    g = i >= fadeOutIndex ? -1.0f : 1.0f;
            }
            if (g < 0.0f)
            {
                for (int k = i + 1; k < length; ++k)
                    e[(size_t) k] = 0.0f;
                break;
            }
        }
        return e;
    }

    struct RateCase
    {
        double rate;
        int shortFade, longFade;
    };
}

// A slice at rate 1 with no effects is its source, scaled only by the fades, whose
// lengths are exact at both rates; the voice frees itself at the slice end.
TEST (ShufflerVoice, ASliceAtRateOneIsItsSourceUpToTheFades)
{
    for (const auto& c : { RateCase { 44100.0, 31, 132 }, RateCase { 48000.0, 34, 144 } })
    {
        const auto loop = noiseLoop (48000);
        auto s = prepared (c.rate, *loop);
        ASSERT_EQ (s->shortFade, c.shortFade);
        ASSERT_EQ (s->longFade, c.longFade);

        const int start = 10000, end = 20000, length = end - start;
        // The fade-out is placed to finish at the slice end: at 48 kHz it starts at 20000 - 144 =
        // 19856. The max keeps it inside a slice shorter than the fade.
        s->startVoice (start, end, std::max<double> (end - s->longFade, start), 1.0, 0, s->shortFade, 0, 0);
        const auto out = render (*s, *loop, length + 50);
        EXPECT_FALSE (anyActive (*s));

        const auto env = envelope (length + 50, c.shortFade, length - c.longFade, c.longFade);
        int wrong = 0, steady = 0;
        for (int i = 0; i < length + 50; ++i)
        {
            const float l = i < length ? loop->audio.getSample (0, start + i) * env[(size_t) i] : 0.0f;
            const float r = i < length ? loop->audio.getSample (1, start + i) * env[(size_t) i] : 0.0f;
            // Exact equality works because a whole position at rate 1 gives the sample itself,
            // with no interpolation, and the expected value uses the same float multiplication.
            wrong += out[(size_t) i].dryL == l && out[(size_t) i].dryR == r ? 0 : 1;
            steady += env[(size_t) i] == 1.0f ? 1 : 0;
        }
        EXPECT_EQ (wrong, 0) << c.rate;
        // Full gain runs from index shortFade to index length - longFade, both included, hence the
        // + 1. At 48 kHz that is 34 to 9856, so 9823 samples.
        EXPECT_EQ (steady, length - c.shortFade - c.longFade + 1) << c.rate;
        EXPECT_EQ (out[0].dryL, 0.0f);                     // the fade-in starts from nothing
        EXPECT_NE (out[(size_t) length - 1].dryL, 0.0f);   // the last sample still sounds
        EXPECT_EQ (out[(size_t) length].dryL, 0.0f);
    }
}

TEST (ShufflerVoice, ReversePlaysTheSamplesBackwards)
{
    const auto loop = noiseLoop (30000);
    auto s = prepared (48000.0, *loop);
    const int start = 5000, end = 15000, fade = s->longFade;
    // As a reversed step starts it: from the slice end down to its start, fading in long.
    s->startVoice (end, start, start + fade, -1.0, 0, fade, StepFx::reverse, 0);
    const auto out = render (*s, *loop, end - start + 10);
    EXPECT_FALSE (anyActive (*s));

    const auto env = envelope (end - start + 10, fade, end - start - fade, fade);
    int wrong = 0;
    // Output i comes from sample end - i. The first read is at 15000, one past the slice, where
    // the gain is still 0, and the last one heard is 5001. The fade-out position 5144 is reached
    // after 9856 samples.
    for (int i = 0; i < end - start; ++i)
        wrong += out[(size_t) i].dryL == loop->audio.getSample (0, end - i) * env[(size_t) i] ? 0 : 1;
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (out[(size_t) (end - start)].dryL, 0.0f);
    // The word's reverse bit is not kept by the voice.
    EXPECT_EQ (s->voices[0].fx, 0);
}

// The slice is 0.5 throughout; everything around it is a loud marker.
TEST (ShufflerVoice, AVoiceReadsPastItsEndOnlyInTheFadeOutOfACut)
{
    auto loop = std::make_unique<LoopData>();
    loop->audio.setSize (2, 6000);
    const int start = 1000, end = 3000;
    // The marker of 100 stays visible right through a fade: the last fade-out sample has a gain of
    // about 1 / 144, which gives 0.69, still above 0.5.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6000; ++i)
            loop->audio.setSample (ch, i, i >= start && i < end ? 0.5f : 100.0f);

    // Material that ends first fades out to end exactly at its end.
    {
        auto s = prepared (48000.0, *loop);
        s->startVoice (start, end, std::max<double> (end - s->longFade, start), 1.0, 0, s->shortFade, 0, 0);
        const auto out = render (*s, *loop, end - start + 200);
        EXPECT_FALSE (anyActive (*s));
        for (const auto& o : out)
            ASSERT_LE (o.dryL, 0.5f);
    }

    // A voice the next event cuts runs on by at most its fade-out.
    {
        auto s = prepared (48000.0, *loop);
        const int cutAt = end - start - 5;
        // With the fade-out placed beyond the end, the voice does not fade by itself inside the
        // slice, and the cut has to start the fade.
        s->startVoice (start, end, end + 2.0, 1.0, 0, s->shortFade, 0, 0);
        const auto before = render (*s, *loop, cutAt);
        for (const auto& o : before)
            ASSERT_LE (o.dryL, 0.5f);
        s->cutLastVoice();
        const auto after = render (*s, *loop, s->longFade + 100);
        int sounding = 0, past = 0;
        for (size_t i = 0; i < after.size(); ++i)
        {
            sounding += after[i].dryL != 0.0f ? 1 : 0;
            past += after[i].dryL > 0.5f ? 1 : 0;
            if (i >= (size_t) s->longFade)
            {
                ASSERT_EQ (after[i].dryL, 0.0f);
            }
        }
        EXPECT_EQ (sounding, s->longFade);
        // The cut comes with 5 samples of the slice left, so of the 144 in the fade 5 stay within
        // 0.5 and 139 read the marker.
        EXPECT_EQ (past, s->longFade - 5);
        EXPECT_FALSE (anyActive (*s));
    }
}

TEST (ShufflerVoice, AMonoLoopPlaysOnBothChannels)
{
    const auto loop = noiseLoop (8000, 1);
    auto s = prepared (48000.0, *loop);
    s->startVoice (100.25, 5000, 4000, 0.97, 0, s->shortFade, 0, 0);
    for (const auto& o : render (*s, *loop, 3000))
        ASSERT_EQ (o.dryL, o.dryR);
}

struct WrapCase
{
    bool plain;
    int nextSlice;
    int nextWord;
    int voiceWord;
    bool wraps;

    // GoogleTest finds this through argument-dependent lookup and prints a failing case with it
    // instead of dumping raw bytes.
    friend void PrintTo (const WrapCase& c, std::ostream* os)
    {
        *os << (c.plain ? "plain" : "diced") << ", next slice " << c.nextSlice << ", next word " << c.nextWord
            << ", voice word " << c.voiceWord;
    }
};

class ShufflerVoiceWrap : public testing::TestWithParam<WrapCase> {};

// A forward voice past the loop end reads on from the start in plain mode, and
// otherwise only when the next step plainly plays slice 0 and the voice has no
// effect; otherwise it reads backwards from the last sample.
TEST_P (ShufflerVoiceWrap, PastTheLoopEnd)
{
    const auto c = GetParam();
    const int n = 4000;
    auto loop = std::make_unique<LoopData>();
    loop->audio.setSize (2, n);
    // With a ramp of i / n a sample's value tells its index, 0.25 being sample 1000, so the output
    // shows where the voice read.
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            loop->audio.setSample (ch, i, (float) i / n);
    auto s = prepared (48000.0, *loop);
    s->plain = c.plain;
    s->startedStep = 3;                 // the next step is 0
    s->pattern[0][0].exchange (c.nextSlice);
    s->stepFx[0].exchange (c.nextWord);

    // Starting 200 samples before the end makes out[199] the last sample, 3999, and out[200] the
    // first read beyond it: sample 0 when wrapping, 3998 when mirrored. The fade-out lies far past
    // this point, so the gain is steady.
    s->startVoice (n - 200, n + 1000, n + 1000, 1.0, 0, s->shortFade, c.voiceWord, 0);
    const auto out = render (*s, *loop, 203);
    const float gain = s->voices[0].level * (c.voiceWord != 0 ? s->voices[0].gainL : 1.0f);
    const float last = out[199].dryL, next = out[200].dryL, after = out[201].dryL;
    EXPECT_FLOAT_EQ (last, (float) (n - 1) / n * gain);
    if (c.wraps)
    {
        EXPECT_EQ (next, 0.0f);
        EXPECT_FLOAT_EQ (after, 1.0f / n * gain);
    }
    else
    {
        EXPECT_FLOAT_EQ (next, (float) (n - 2) / n * gain);
        EXPECT_FLOAT_EQ (after, (float) (n - 3) / n * gain);
    }
    EXPECT_EQ (s->voices[0].wraps, c.wraps ? 1 : 0);
}

// Plain mode wraps although every other condition speaks against it. The second case meets all
// three conditions of diced mode, and the later ones each break one: the next slice, the next
// step's word, the voice's own word.
INSTANTIATE_TEST_SUITE_P (Cases, ShufflerVoiceWrap, testing::Values (
    WrapCase { true, 2, StepFx::hold, StepFx::withPan (0, 2), true },
    WrapCase { false, 0, 0, 0, true },
    WrapCase { false, 1, 0, 0, false },
    WrapCase { false, 0, StepFx::withPan (0, 1), 0, false },
    WrapCase { false, 0, 0, StepFx::withPan (0, 1), false }));

TEST (ShufflerVoice, SetMixTakesPanLevelSendsAndFilterFromTheWord)
{
    auto s = std::make_unique<Shuffler>();
    s->prepare (44100.0);
    Shuffler::Voice v;

    struct Pan
    {
        int field;
        double left, right;
    };
    // The side panned towards stays at 1 while the other follows a cosine: field 4 leaves cos(pi /
    // 4), about 0.707, on the left. Field -8 takes the right down to zero, but 7, the top of the
    // range, still leaves about 0.195 on the left.
    for (const auto& p : { Pan { -8, 1.0, std::cos (pi / 2) }, Pan { -4, 1.0, std::cos (pi / 4) }, Pan { 0, 1.0, 1.0 },
                           Pan { 4, std::cos (pi / 4), 1.0 }, Pan { 7, std::cos (7.0 / 8.0 * pi / 2), 1.0 } })
    {
        s->setMix (v, StepFx::withPan (0, p.field), 0);
        EXPECT_FLOAT_EQ (v.gainL, (float) p.left) << p.field;
        EXPECT_FLOAT_EQ (v.gainR, (float) p.right) << p.field;
    }

    for (int q = 0; q < 4; ++q)
    {
        s->setMix (v, StepFx::withVolume (0, q), -6);
        EXPECT_FLOAT_EQ (v.level, Shuffler::quieter[q] * (float) std::pow (10.0, -0.3));
    }
    // Converting -100 dB by the formula alone would give 0.00001; the level must be exactly zero.
    s->setMix (v, 0, -100);
    EXPECT_EQ (v.level, 0.0f);
    s->setMix (v, StepFx::reverbSend | StepFx::delaySend, 0);
    EXPECT_EQ (v.level, 1.0f);
    EXPECT_EQ (v.reverbSend, 0.55f);
    EXPECT_EQ (v.delaySend, 0.5f);
    // A dropped step has to silence its sends as well as its dry signal, even with both send bits
    // set.
    s->setMix (v, StepFx::dropped | StepFx::reverbSend | StepFx::delaySend, 0);
    EXPECT_EQ (v.level + v.reverbSend + v.delaySend, 0.0f);

    // Strength 0 filters like strength 1; at 44.1 kHz no cutoff meets the 0.45 limit.
    Shuffler::Voice one, zero;
    s->setMix (one, StepFx::withFilter (0, 1, 1), 0);
    s->setMix (zero, StepFx::withFilter (0, 1, 0), 0);
    EXPECT_EQ (one.filterOn, 1);
    EXPECT_EQ (zero.b0, one.b0);
    EXPECT_EQ (zero.a1, one.a1);
    const double w = 2.0 * pi * 2800.0 / 44100.0;
    EXPECT_FLOAT_EQ (one.a1, (float) (-2.0 * std::cos (w) / (1.0 + std::sin (w) / 1.8)));
    s->setMix (v, 0, 0);
    EXPECT_EQ (v.filterOn, 0);
    EXPECT_EQ (v.b0, 1.0f);

    // At a low rate the cutoff is held at 0.45 of it.
    auto slow = std::make_unique<Shuffler>();
    slow->prepare (4000.0);
    slow->setMix (v, StepFx::withFilter (0, 1, 1), 0);
    const double wl = 2.0 * pi * 1800.0 / 4000.0;
    EXPECT_FLOAT_EQ (v.a1, (float) (-2.0 * std::cos (wl) / (1.0 + std::sin (wl) / 1.8)));
}

TEST (ShufflerVoice, TheStepFilterCutsWhatItShould)
{
    struct Case
    {
        int type, strength;
        double hz;
        bool passes;
    };
    for (const auto& c : { Case { 1, 1, 200.0, true }, Case { 1, 1, 12000.0, false }, Case { 1, 3, 4000.0, false },
                           Case { 2, 3, 8000.0, true }, Case { 2, 3, 150.0, false }, Case { 3, 1, 60.0, false } })
    {
        const int n = 48000;
        auto loop = std::make_unique<LoopData>();
        loop->audio.setSize (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                loop->audio.setSample (ch, i, 0.5f * (float) std::sin (2.0 * pi * c.hz * i / n));
        auto s = prepared (48000.0, *loop);
        s->startVoice (0, n, n, 1.0, 0, s->shortFade, StepFx::withFilter (0, c.type, c.strength), 0);
        const auto out = render (*s, *loop, 20000);
        double sum = 0.0;
        // The first 10000 samples are left out so that the fade-in and the filter's start-up do
        // not count. The RMS of the rest is divided by that of a 0.5 sine, about 0.354, so a gain
        // of 1 means unchanged.
        for (size_t i = 10000; i < 20000; ++i)
            sum += (double) out[i].dryL * out[i].dryL;
        const double gain = std::sqrt (sum / 10000.0) / (0.5 / std::sqrt (2.0));
        if (c.passes)
            EXPECT_GT (gain, 0.9) << c.type << "/" << c.strength << " at " << c.hz;
        else
            EXPECT_LT (gain, 0.25) << c.type << "/" << c.strength << " at " << c.hz;
    }
}

TEST (ShufflerVoice, SendsCarryTheVoiceAtTheirAmounts)
{
    const auto loop = noiseLoop (4000);
    auto s = prepared (48000.0, *loop);
    s->startVoice (100, 3000, 3000, 1.0, 0, 1, StepFx::reverbSend, 0);
    s->startVoice (100, 3000, 3000, 1.0, 0, 1, StepFx::delaySend | StepFx::withVolume (0, 2), 0);
    // A fade-in of 1 silences just the first sample, so after samples 100 and 101 the next one,
    // 102, is read at full gain.
    render (*s, *loop, 2);
    const auto o = s->renderVoices (*loop, 4);
    const float x = loop->audio.getSample (0, 102), y = loop->audio.getSample (1, 102);
    EXPECT_FLOAT_EQ (o.reverbL, x * 0.55f);
    // Sends are taken after the voice level: volume field 2 halves the voice and the delay amount
    // halves it again. One voice feeds each send here, while the dry output adds both.
    EXPECT_FLOAT_EQ (o.delayR, y * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ (o.dryL, x + x * 0.5f);
    EXPECT_FLOAT_EQ (o.reverbR, y * 0.55f);
}

TEST (ShufflerVoice, AWaitingVoiceIsSilentAndACutFreesIt)
{
    const auto loop = noiseLoop (4000);
    auto s = prepared (48000.0, *loop);
    const int v = s->startVoice (500, 3000, 3000, -1.0, 10, s->longFade, 0, 0);
    const auto out = render (*s, *loop, 10);
    for (const auto& o : out)
        EXPECT_EQ (o.dryL, 0.0f);
    // Waiting counts the delay down without moving the position, so the voice still starts from
    // 500.
    EXPECT_EQ (s->voices[v].pos, 500.0);
    EXPECT_EQ (s->voices[v].delay, 0);

    const int w = s->startVoice (500, 3000, 3000, -1.0, 10, s->longFade, 0, 0);
    // The last voice has not sounded yet, so the cut frees it at once without a fade and leaves
    // the earlier one alone.
    s->cutLastVoice();
    EXPECT_EQ (s->voices[w].active, 0);
    EXPECT_EQ (s->voices[v].active, 1);
}

// The returned numbers show three slots. When all are busy, a start takes the slot after the last
// one used, so 0 and then 1. Once slot 0 is freed it is chosen before slot 2, which would have
// been next in turn.
TEST (ShufflerVoice, VoicesAreChosenFreeFirstThenAfterTheLast)
{
    const auto loop = noiseLoop (4000);
    auto s = prepared (48000.0, *loop);
    EXPECT_EQ (s->startVoice (0, 100, 100, 1.0, 0, 8, 0, 0), 0);
    EXPECT_EQ (s->startVoice (0, 100, 100, 1.0, 0, 8, 0, 0), 1);
    EXPECT_EQ (s->startVoice (0, 100, 100, 1.0, 0, 8, 0, 0), 2);
    EXPECT_EQ (s->startVoice (0, 100, 100, 1.0, 0, 8, 0, 0), 0);
    EXPECT_EQ (s->startVoice (0, 100, 100, 1.0, 0, 8, 0, 0), 1);
    s->voices[0].active = 0;
    EXPECT_EQ (s->startVoice (0, 100, 100, 1.0, 0, 8, 0, 0), 0);
}

TEST (ShufflerVoice, BrokenNumbersNeverReachAnIndex)
{
    const auto loop = noiseLoop (4000);
    auto s = prepared (48000.0, *loop);
    EXPECT_EQ (s->startVoice (std::nan (""), 100, 100, 1.0, 0, 8, 0, 0), -1);
    EXPECT_EQ (s->startVoice (0, 100, 100, (double) INFINITY, 0, 8, 0, 0), -1);
    EXPECT_FALSE (anyActive (*s));

    const int v = s->startVoice (10, 100, 100, 1.0, 0, 8, 0, 0);
    // A rate that goes bad after the start has to be caught by the render, which stays silent and
    // frees the voice.
    s->voices[v].rate = std::nan ("");
    const auto o = s->renderVoices (*loop, 4);
    EXPECT_EQ (o.dryL, 0.0f);
    EXPECT_FALSE (anyActive (*s));

    // A loop longer than its audio, or none at all, reads nothing out of range.
    s->startVoice (3990, 100000, 100000, 1.0, 0, 8, 0, 0);
    // The voice reaches the end of the 4000 samples after ten steps, so reads must be bounded by
    // the audio and not by this length.
    s->loopSamples = 1 << 30;
    for (const auto& r : render (*s, *loop, 100))
        ASSERT_TRUE (std::isfinite (r.dryL));
    LoopData empty;
    EXPECT_EQ (s->renderVoices (empty, 4).dryL, 0.0f);
}

TEST (ShufflerVoice, RenderingAllocatesNothing)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator";
    const auto loop = noiseLoop (48000);
    auto s = prepared (48000.0, *loop);
    // The three voices take different paths: an interpolated read with a filter, a read at rate 4
    // with a send, and a backward read with pan. None reaches its fade-out within 4000 samples;
    // the one at rate 4 gets to about 18000.
    s->startVoice (1000.5, 40000, 40000, 0.97, 0, s->shortFade, StepFx::withFilter (0, 2, 2), 0);
    s->startVoice (2000.25, 40000, 40000, 4.0, 0, s->shortFade, StepFx::reverbSend, 0);
    s->startVoice (47900, 100, 200, -2.0, 0, s->longFade, StepFx::withPan (0, -3), 0);
    AllocationCounter counter;
    for (int i = 0; i < 4000; ++i)
        s->renderVoices (*loop, 4);
    s->cutLastVoice();
    s->reset();
    EXPECT_EQ (counter.count(), 0u);
}
