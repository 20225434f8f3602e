// The pile of past rolls: every pattern the shuffler plays becomes a bone with the fills
// heard while it played; starred bones travel with the saved state as the "pile2" text.
// All of it is message-thread state: the audio thread reaches it only through the fill
// log, and a bone brought back reaches the audio thread only through the Shuffler's
// arrays and the held fills.
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // A whole decimal number as the pile text holds one: leading white space, an optional
    // sign, then digits up to the first other character (none read as 0). `value` stops
    // growing at 10^18, enough to clamp with; `low32` is the number's low 32 bits however
    // long it is.
    struct Whole
    {
        std::int64_t value = 0;
        std::uint32_t low32 = 0;
    };

    Whole readWhole (const juce::String& text)
    {
        constexpr std::uint64_t cap = 1000000000000000000ull;
        auto p = text.getCharPointer().findEndOfWhitespace();
        bool negative = false;
        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }

        std::uint64_t bits = 0, magnitude = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            const auto digit = (std::uint64_t) (*p - '0');
            bits = bits * 10u + digit; // wraps: only the low bits are kept
            magnitude = std::min (cap, magnitude * 10u + digit);
        }
        if (negative)
            bits = 0u - bits;
        return { negative ? -(std::int64_t) magnitude : (std::int64_t) magnitude, (std::uint32_t) bits };
    }

    // Old words held the slice in their low 16 bits and reverse and pitch in bits 16-21.
    std::int32_t fromOldWord (std::int32_t w)
    {
        return ((w >> 7) & 0x7e00) | (w & 0xffff);
    }

    // One fill "chaos/transpose/seed"; nothing when it is malformed. Texts come from host
    // projects and preset files: a value that is not a finite number is malformed too.
    std::optional<SavedFill> readFill (const juce::String& text)
    {
        const auto parts = juce::StringArray::fromTokens (text, "/", "");
        if (parts.size() != 3)
            return std::nullopt;

        const double chaos = parts[0].getDoubleValue();
        const double transpose = parts[1].getDoubleValue();
        if (! std::isfinite (chaos) || ! std::isfinite (transpose))
            return std::nullopt;

        SavedFill f;
        f.chaos = (float) juce::jlimit (0.0, 1.0, chaos);
        f.transpose = (float) juce::jlimit (-24.0, 24.0, transpose);
        f.seed = (std::int32_t) readWhole (parts[2]).low32;
        return f;
    }
}

void QuillmoxProcessor::fileRoll()
{
    const int rolls = shuffler.rollCount.load();
    if (rolls == lastPiledRoll)
    {
        keepPileEdits();
        return;
    }

    lastPiledRoll = rolls;
    if (shuffler.steps.load() <= 0)
        return;

    auto words = shuffler.stepWords();

    // A roll that lands on an earlier pattern brings that bone back instead of a copy.
    for (const auto& bone : pile)
    {
        if (bone.steps == words)
        {
            currentBone = bone.id;
            ++pileVersion;
            return;
        }
    }

    PileEntry bone;
    bone.steps = std::move (words);
    bone.id = lastBoneNumber < std::numeric_limits<int>::max() ? lastBoneNumber + 1 : lastBoneNumber;
    lastBoneNumber = bone.id;
    currentBone = bone.id;
    pile.push_back (std::move (bone));

    trimPile();
    ++pileVersion;
}

// Down to maxBones: starred bones outlast unstarred ones, and among equals the oldest
// goes first. Done in one pass, as a restored text may have left any number of bones.
void QuillmoxProcessor::trimPile()
{
    const int excess = (int) pile.size() - maxBones;
    if (excess <= 0)
        return;

    const int unstarred = (int) std::count_if (pile.begin(), pile.end(), [] (const PileEntry& e) { return ! e.starred; });
    int unstarredToDrop = std::min (excess, unstarred);
    int starredToDrop = excess - unstarredToDrop;

    std::vector<PileEntry> kept;
    kept.reserve ((size_t) maxBones);
    for (auto& bone : pile)
    {
        int& toDrop = bone.starred ? starredToDrop : unstarredToDrop;
        if (toDrop > 0)
            --toDrop;
        else
            kept.push_back (std::move (bone));
    }
    pile = std::move (kept);
}

void QuillmoxProcessor::keepPileEdits()
{
    const auto words = shuffler.stepWords();

    for (const auto& bone : pile)
    {
        if (bone.steps == words)
        {
            currentBone = bone.id;
            return;
        }
    }

    auto current = std::find_if (pile.begin(), pile.end(), [this] (const PileEntry& e) { return e.id == currentBone; });
    if (current != pile.end() && current->steps.size() == words.size())
    {
        current->steps = words;
        ++pileVersion;
    }
}

void QuillmoxProcessor::noteFills()
{
    while (const auto logged = fillLog.pop())
    {
        // A fill heard under an earlier roll belongs to no bone any more.
        if (logged->roll != lastPiledRoll)
            continue;

        auto bone = std::find_if (pile.begin(), pile.end(), [this] (const PileEntry& e) { return e.id == currentBone; });
        if (bone != pile.end() && (int) bone->fills.size() < maxBoneFills)
        {
            bone->fills.push_back (logged->fill);
            ++pileVersion;
        }
    }
}

bool QuillmoxProcessor::isCurrentPattern (int index) const
{
    return index >= 0 && index < (int) pile.size() && pile[(size_t) index].steps == shuffler.stepWords();
}

void QuillmoxProcessor::restorePile (const juce::String& text)
{
    const bool old = text.startsWith ("old:");
    const auto body = old ? text.substring (4) : text;

    // Slices a step may name: those of the map the audio thread will play them with.
    int sliceCount = 0;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        sliceCount = slices != nullptr ? slices->size() : 0;
    }
    const int steps = shuffler.steps.load();
    const int lastSlice = juce::jmin (steps, sliceCount) - 1;

    for (const auto& entry : juce::StringArray::fromTokens (body, ";", ""))
    {
        const auto head = entry.upToFirstOccurrenceOf ("|", false, false);
        const auto stepTexts = juce::StringArray::fromTokens (head.fromFirstOccurrenceOf (":", false, false), ",", "");
        if (stepTexts.size() != steps || steps <= 0 || lastSlice < 0)
            continue;

        PileEntry bone;
        bone.starred = true;
        bone.id = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) maxBoneNumber,
                                      readWhole (head.upToFirstOccurrenceOf (":", false, false)).value);

        bone.steps.reserve ((size_t) steps);
        for (const auto& s : stepTexts)
        {
            auto w = (std::int32_t) readWhole (s).low32;
            if (old)
                w = fromOldWord (w);
            const int slice = juce::jmin (w & 0x1ff, lastSlice);
            // Bits above a step word's 31 are no part of it.
            bone.steps.push_back ((w & 0x7ffffe00) | slice);
        }

        if (entry.containsChar ('|'))
        {
            for (const auto& f : juce::StringArray::fromTokens (entry.fromFirstOccurrenceOf ("|", false, false), "|", ""))
            {
                if ((int) bone.fills.size() >= maxBoneFills)
                    break;
                if (const auto fill = readFill (f))
                    bone.fills.push_back (*fill);
            }
        }

        lastBoneNumber = juce::jmax (lastBoneNumber, bone.id);
        pile.push_back (std::move (bone));
    }
    ++pileVersion;
}

juce::String QuillmoxProcessor::pileText() const
{
    juce::StringArray entries;
    for (const auto& bone : pile)
    {
        if (! bone.starred)
            continue;

        juce::StringArray steps;
        for (const int w : bone.steps)
            steps.add (juce::String (w));
        auto entry = juce::String (bone.id) + ":" + steps.joinIntoString (",");
        for (const auto& f : bone.fills)
            entry << "|" << juce::String ((double) f.chaos, 4) << "/" << juce::String ((double) f.transpose, 2)
                  << "/" << juce::String ((juce::uint32) f.seed);
        entries.add (entry);
    }
    return entries.joinIntoString (";");
}
