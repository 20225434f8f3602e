#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

// Drum kind of a hit or slice. none is only used for slices with no hit near their start.
enum class Bone : std::uint8_t
{
    none = 0,
    kick = 1,
    snare = 2,
    hat = 3,
    other = 4
};

// Kind of a whole loop: a kit GROOVE makes sense for, or percussion.
enum class LoopKind : std::int32_t
{
    drums = 0,
    percussion = 1
};

// One loop and its analysis. Built by one thread, then shared as
// std::shared_ptr<const LoopData> and never changed again; copies share `full`.
class LoopData
{
public:
    struct KindAnalysis
    {
        float periodicity = 0.0f;
        float dynamicRatio = 0.0f;
        std::int32_t hitCount = 0;
        std::int32_t kicks = 0;
        std::int32_t snares = 0;
        std::int32_t hats = 0;
        LoopKind kind = LoopKind::drums;
    };

    juce::String name;
    juce::String tag;
    juce::String file;
    std::int32_t index = -1;
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
    std::vector<float> peaks;
    std::vector<std::int32_t> hits;
    std::vector<Bone> hitKinds;
    std::int32_t beats = 4;
    std::int32_t foundBeats = 4;
    double bpm = 0.0;
    std::shared_ptr<juce::AudioBuffer<float>> full;
    std::vector<float> fullPeaks;
    std::int32_t regionStart = 0;
    std::int32_t regionEnd = 0;

    // Samples [start, end) of the source's whole file, analysed; bounds are clamped, never null.
    static std::shared_ptr<LoopData> region (const LoopData& source, int start, int end);

    // What every new loop gets: 8192 peaks, the hits at SENS 50 and their kinds.
    void analyse();

    void computePeaks (int count);
    // Makes the current audio the whole-file copy.
    void keepAsFull();

    // Onsets at the given SENS: ascending, the first always 0, at most 256.
    std::vector<int> findHits (float sens) const;
    // One drum kind per hit position.
    std::vector<Bone> classify (const std::vector<int>& hitPositions) const;
    // Drums or percussion, with the measures the verdict came from.
    KindAnalysis detectKind() const;

    // The tempo the loop plays at by itself: beats over its length, 120 when empty.
    double ownTempo() const;
};
