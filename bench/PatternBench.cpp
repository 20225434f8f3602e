// Rolling a pattern and re-slicing a loop: both may run while the song plays.
#include "dice/Shuffler.h"
#include "loops/SliceMap.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
    // Makes a map of sixteenth-note slices without any audio. The vectors run in parallel, one
    // entry per slice in each, so an index means the same slice in all of them.
    std::shared_ptr<SliceMap> drumMap (int count)
    {
        auto map = std::make_shared<SliceMap>();
        for (int k = 0; k < count; ++k)
        {
            // In a bar of 16, slices 0 and 8 are kicks, 4 and 12 snares, the remaining even ones
            // hats and the odd ones other.
            const int inBar = k % 16;
            const Bone kind = inBar % 8 == 0 ? Bone::kick : inBar % 8 == 4 ? Bone::snare
                            : inBar % 2 == 0 ? Bone::hat : Bone::other;
            map->startBeats.push_back (k * 0.25);
            map->starts.push_back (k * 3000);
            map->lengths.push_back (3000);
            map->kinds.push_back (kind);
            map->levels.push_back (kind == Bone::kick ? 0.9f : kind == Bone::snare ? 0.8f : 0.3f);
            map->lowShares.push_back (kind == Bone::kick ? 0.8f : 0.2f);
            map->highShares.push_back (kind == Bone::snare ? 0.5f : 0.3f);
        }
        map->lengthBeats = count * 0.25;
        return map;
    }

    void roll256 (benchmark::State& state)
    {
        const auto map = drumMap (256);
        auto s = std::make_unique<Shuffler>();
        // One step per slice of the map. The loop below then gives every seventh slice, 37 of
        // them, effects that are always on.
        s->steps.store (256);
        for (int k = 0; k < 256; k += 7)
            s->sliceAlways[k].store (FxMask::pan | FxMask::filter | FxMask::reverb);
        ShufflerFlavours every;
        every.musical = true;

        std::uint32_t seed = 1;
        for (auto _ : state)
        {
            // The seed changes each time, so the figure averages over many patterns. The
            // multiplier spreads neighbouring seeds apart, and because it is odd, different counts
            // never give the same product in 32 bits.
            s->roll (0.99f, seed * 0x9E3779B1u, map.get(), true, every);
            ++seed;
            benchmark::DoNotOptimize (s->stepFx[255].load());
        }
    }
    BENCHMARK (roll256)->Unit (benchmark::kMicrosecond);

    void fill64 (benchmark::State& state)
    {
        const auto map = drumMap (64);
        auto s = std::make_unique<Shuffler>();
        s->steps.store (64);
        std::uint32_t seed = 1;
        for (auto _ : state)
        {
            // A new seed for each fill, as in roll256, while the map and the other settings stay
            // the same.
            s->setFill (12.0, 16.0, 12.0, 0.9, seed++, map.get(), ShufflerFlavours {}, 0.0f);
            benchmark::DoNotOptimize (s->fillFx[63].load());
        }
    }
    BENCHMARK (fill64)->Unit (benchmark::kMicrosecond);

    // A 60-second drum loop re-cut at its hits for a new SENS, as a SENS drag does.
    void resliceSixtySeconds (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        auto loop = std::make_shared<LoopData>();
        const int length = (int) (60 * rate);
        loop->audio.setSize (2, length);
        loop->audio.clear();
        loop->sampleRate = rate;
        loop->beats = 120;
        std::minstd_rand noise (5);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        // A hit starts every 6000 samples, a quarter of a beat at 120 BPM, which makes 480 in the
        // minute. Each is a noise burst fading to zero over 2400 samples, and one in four is
        // louder.
        for (int hit = 0; hit < length; hit += 6000)
        {
            const float level = (hit / 6000) % 4 == 0 ? 0.9f : 0.4f;
            for (int i = hit; i < std::min (length, hit + 2400); ++i)
            {
                const float v = level * uniform (noise) * (1.0f - (float) (i - hit) / 2400.0f);
                loop->audio.setSample (0, i, v);
                loop->audio.setSample (1, i, v);
            }
        }
        // The analysis runs once, after the audio and tempo are in place and before the timing, so
        // only the slicing is measured.
        loop->analyse();

        float sens = 60.0f;
        for (auto _ : state)
        {
            auto map = SliceMap::build (*loop, 0, sens, 1);
            benchmark::DoNotOptimize (map->size());
            // Switching between 60 and 61 means each build gets a different value from the one
            // before, so it is never asked for the same cut twice in a row.
            sens = sens == 60.0f ? 61.0f : 60.0f;
        }
    }
    BENCHMARK (resliceSixtySeconds)->Unit (benchmark::kMillisecond);
}
