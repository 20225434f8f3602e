/*
 * Cuts a loop into slices, prepares both shufflers for them and hands the loop and its map to the
 * audio thread as a pair. A new loop and a fresh cut of the current one take the same path:
 * sliceAndRoll, publishLoop, startNewPile. startNewPile reads the shuffler's roll count, so it has
 * to come after the roll.
 */
#include "processor/PluginProcessor.h"

#include "dice/PatternCodec.h"

#include <utility>

void QuillmoxProcessor::setLoop (std::shared_ptr<const LoopData> newLoop, const juce::String& pattern)
{
    if (newLoop == nullptr)
        return;

    auto map = sliceAndRoll (*newLoop, pattern);
    publishLoop (std::move (newLoop), std::move (map));
    startNewPile();
}

void QuillmoxProcessor::rebuildSlices (const juce::String& pattern)
{
    // The shared copy keeps the loop alive during the cut, so the lock is held only for the
    // copying.
    std::shared_ptr<const LoopData> current;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        current = loop;
    }
    if (current == nullptr)
        return;

    auto map = sliceAndRoll (*current, pattern);
    publishLoop (std::move (current), std::move (map));
    startNewPile();
}

std::shared_ptr<const SliceMap> QuillmoxProcessor::sliceAndRoll (const LoopData& source, const juce::String& pattern)
{
    slicesCut = cutIndex();
    // Read once, so that the map and the value the timer compares against agree.
    const float sens = raw ("sens")->load();
    sensSeen = sens;
    audioCut.store (slicesCut);

    std::shared_ptr<const SliceMap> map = SliceMap::build (source, slicesCut, sens, nextSliceMapId++);
    const int count = map->size();

    shuffler.resetPattern (count);
    plainShuffler.resetPattern (count);

    // A restored pattern takes the place of a roll. Without one, KEEP still prevents the roll and
    // the reset pattern stays.
    const bool restored = pattern.isNotEmpty() && PatternCodec::restore (pattern, count, shuffler);
    if (! restored && ! keepOn())
    {
        const auto seed = nextRollSeed();
        shuffler.roll (chaos01(), seed, map.get(), grooveOn(), flavours());
    }
    return map;
}

// The loop and its map change in one locked step: the audio thread takes both at its
// next try of the lock, or neither. The replaced ones are retired outside the lock, so
// the lock is never held across an allocation.
void QuillmoxProcessor::publishLoop (std::shared_ptr<const LoopData> newLoop, std::shared_ptr<const SliceMap> newSlices)
{
    std::shared_ptr<const LoopData> oldLoop;
    std::shared_ptr<const SliceMap> oldSlices;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        // A fresh cut passes the loop already in place, so only the map is swapped then.
        if (loop != newLoop)
            oldLoop = std::exchange (loop, std::move (newLoop));
        if (slices != newSlices)
            oldSlices = std::exchange (slices, std::move (newSlices));
    }
    retired.retire (std::move (oldLoop));
    retired.retire (std::move (oldSlices));
}

void QuillmoxProcessor::startNewPile()
{
    pile.clear();
    lastBoneNumber = 0;
    // One below the count, so the current roll differs from the last piled one: a count of 5
    // stores 4.
    lastPiledRoll = shuffler.rollCount.load() - 1;
    ++pileVersion;
    ++patternVersion;
}
