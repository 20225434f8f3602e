#include "processor/PluginProcessor.h"

#include "dice/PatternCodec.h"

namespace
{
    // Bank 0 back to the slices in order with no words, and no per-slice settings.
    void resetPattern (Shuffler& s, int sliceCount)
    {
        for (int i = 0; i < Shuffler::maxSteps; ++i)
        {
            s.pattern[0][i].exchange (i);
            s.locked[i].exchange (0);
            s.muted[i].exchange (0);
            s.stepFx[i].exchange (0);
            s.slicePitch[i].exchange (0);
            s.sliceDb[i].exchange (0);
            s.sliceNever[i].exchange (0);
            s.sliceAlways[i].exchange (0);
        }
        s.steps.exchange (std::min (Shuffler::maxSteps, sliceCount));
        s.startedStep = -1;
    }
}

void QuillmoxProcessor::setLoop (std::shared_ptr<const LoopData> newLoop, const juce::String& pattern)
{
    if (newLoop == nullptr)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        if (loop != nullptr)
            retired.push_back (loop);
        loop = std::move (newLoop);
    }
    rebuildSlices (pattern);
}

void QuillmoxProcessor::rebuildSlices (const juce::String& pattern)
{
    std::shared_ptr<const LoopData> current;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        current = loop;
    }
    if (current == nullptr)
        return;

    slicesCut = cutIndex();
    const float sens = raw ("sens")->load();
    sensSeen = sens;
    audioCut.store (slicesCut);
    const int id = nextSliceMapId++;

    std::shared_ptr<const SliceMap> map = SliceMap::build (*current, slicesCut, sens, id);
    const int count = map->size();

    resetPattern (shuffler, count);
    resetPattern (plainShuffler, count);

    const bool restored = pattern.isNotEmpty() && PatternCodec::restore (pattern, count, shuffler);
    if (! restored && ! keepOn())
    {
        const auto seed = ((std::uint32_t) rollSeed.fetch_add (1) + 1u) * 0x9E3779B1u;
        shuffler.roll (chaos01(), seed, map.get(), grooveOn(), flavours());
    }

    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        if (slices != nullptr)
            retired.push_back (slices);
        slices = std::move (map);
    }

    pile.clear();
    lastBoneNumber = 0;
    lastPiledRoll = shuffler.rollCount.load() - 1;
    ++pileVersion;
    ++patternVersion;
}
