#pragma once

#include "dice/Shuffler.h"
#include "loops/SliceMap.h"

#include <functional>
#include <memory>
#include <vector>

// Hand-made slice maps with known kinds, and draws that follow a script.
namespace DiceMaps
{
    // `count` slices a sixteenth apart (or `beatsPerStep`): kicks on beats 1 and 3 of
    // each bar, snares on 2 and 4, hats on the other eighths, other kinds between.
    inline std::shared_ptr<SliceMap> drumGrid (int count, double beatsPerStep = 0.25, bool withKinds = true)
    {
        auto map = std::make_shared<SliceMap>();
        const int perStep = 1000;
        for (int k = 0; k < count; ++k)
        {
            const int inBar = k % 16;
            const Bone kind = inBar == 0 || inBar == 8 ? Bone::kick
                            : inBar == 4 || inBar == 12 ? Bone::snare
                            : inBar % 2 == 0 ? Bone::hat : Bone::other;
            map->startBeats.push_back (k * beatsPerStep);
            map->starts.push_back (k * perStep);
            map->lengths.push_back (perStep);
            if (withKinds)
                map->kinds.push_back (kind);
            map->levels.push_back (kind == Bone::kick ? 0.9f : kind == Bone::snare ? 0.8f : kind == Bone::hat ? 0.3f : 0.2f);
            map->lowShares.push_back (kind == Bone::kick ? 0.8f : kind == Bone::snare ? 0.3f : 0.1f);
            map->highShares.push_back (kind == Bone::kick ? 0.05f : kind == Bone::snare ? 0.4f : 0.7f);
            map->firstSubHit.push_back (k);
            map->subHits.push_back (k * perStep);
            map->subHitBeats.push_back (k * beatsPerStep);
        }
        map->firstSubHit.push_back (count);
        map->lengthBeats = count * beatsPerStep;
        map->id = 1;
        return map;
    }

    // A Shuffler with `count` steps playing the slices in order.
    inline std::unique_ptr<Shuffler> plainShuffler (int count)
    {
        auto s = std::make_unique<Shuffler>();
        for (int i = 0; i < Shuffler::maxSteps; ++i)
            s->pattern[0][i].store (i);
        s->steps.store (count);
        return s;
    }

    // Hands out the scripted values in turn (0 once they run out) and counts the draws.
    struct ScriptedDraws
    {
        std::vector<double> values;
        int used = 0;

        std::function<double()> fn()
        {
            return [this] { return used < (int) values.size() ? values[(size_t) used++] : (++used, 0.0); };
        }
    };

    inline ShufflerFlavours allOn()
    {
        ShufflerFlavours f;
        f.musical = false;
        return f;
    }

    inline ShufflerFlavours allOff()
    {
        ShufflerFlavours f;
        f.reverse = f.pitch = f.musical = f.pan = f.filter = f.stutter = f.volume = f.reverb = f.delay = false;
        return f;
    }
}
