// The drag-out render: one pattern of the loop playing now, rendered offline with a
// Shuffler and a Drive of its own into a WAV file that loops seamlessly. It plays the
// whole file twice and keeps the second time round, so the delay and reverb tails and
// Drive's latency wrap from its end into its start as in a running loop. The render
// streams into the file a chunk at a time: a long file is never held in memory.
#include "processor/PluginProcessor.h"

#include "dice/WavWriter.h"
#include "platform/Folders.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
    // The Shuffler's spans never cross a multiple of this many samples of the render, so
    // where the render is cut into chunks changes nothing in its sound: a chunked render
    // is the same, sample for sample, as one held whole. A multiple of Drive's block.
    constexpr int spanGrid = 4096;
    constexpr int driveBlock = 512;
    static_assert (spanGrid % driveBlock == 0);
    // Held in memory at a time: 16 spans, 64 K frames, half a megabyte of stereo floats.
    constexpr int usualChunk = 16 * spanGrid;

    constexpr int channels = 2;
    constexpr double fallbackRate = 48000.0;
    constexpr int maxSteps = Shuffler::maxSteps;

    // Positions this close to a bar line or a loop end lie on it.
    constexpr double onTheLine = 1.0e-9;
    // A render length this close to a whole number of fill periods is one.
    constexpr double periodSlack = 0.000001;
    // The longest render with fills, in loops.
    constexpr int maxLoopsWithFills = 64;
    constexpr int beatsPerFillBar = 4;

    // Beats in the file: one loop without fills; with fills, the first whole number of
    // loops that is also a whole number of fill periods and holds every saved fill, one
    // period each; one loop when no such length is found.
    double renderBeats (double loopBeats, int fillEvery, size_t savedFills)
    {
        if (fillEvery <= 0)
            return loopBeats;

        const double period = (double) (beatsPerFillBar * fillEvery);
        const double need = (double) savedFills * period - periodSlack;
        for (int i = 1; i <= maxLoopsWithFills; ++i)
        {
            const double t = i * loopBeats;
            const double r = std::fmod (t, period);
            const bool wholePeriods = r < periodSlack || std::abs (r - period) < periodSlack;
            if (wholePeriods && t >= need)
                return t;
        }
        return loopBeats;
    }

    // "<loop> <tempo> BPM roll <bone>[ with fills]", the tempo to the nearest whole number,
    // halves to even. A name never reaches another folder.
    juce::String renderName (const juce::String& loopName, double bpm, int bone, bool withFills)
    {
        const double tempo = std::isfinite (bpm) ? std::clamp (std::nearbyint (bpm), 0.0, 100000.0) : 0.0;
        return loopName.replaceCharacters ("/\\", "--") + " " + juce::String ((int) tempo) + " BPM roll "
               + juce::String (bone) + (withFills ? " with fills" : "");
    }

    juce::File freshFile (const juce::File& folder, const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".wav");
        return file.exists() ? folder.getNonexistentChildFile (name, ".wav") : file;
    }

    int chunkFrames (juce::int64 total)
    {
        const juce::int64 asked = QuillmoxProcessor::renderChunkForTests > 0 ? QuillmoxProcessor::renderChunkForTests
                                                                              : usualChunk;
        const auto roundUp = [] (juce::int64 n) { return (n + spanGrid - 1) / spanGrid * spanGrid; };
        constexpr juce::int64 largest = std::numeric_limits<int>::max() / spanGrid * spanGrid;
        return (int) std::clamp<juce::int64> (std::min (roundUp (asked), roundUp (total)), spanGrid, largest);
    }

    bool playable (const LoopData* loop, const SliceMap* map)
    {
        return loop != nullptr && map != nullptr && map->size() > 0 && loop->audio.getNumSamples() > 0
               && std::isfinite (map->lengthBeats) && map->lengthBeats > 0.0;
    }
}

juce::File QuillmoxProcessor::renderFolder()
{
    constexpr const char* name = "QUILLMOX Renders";
    if (captureFolderForTests.getFullPathName().isNotEmpty())
        return captureFolderForTests.getSiblingFile (name);
    return Folders::music().getChildFile (name);
}

// The audio thread never renders: not from inside a block, nor from any thread but the
// message thread's.
bool QuillmoxProcessor::mayRender() const
{
    if (blockThread.load() == juce::Thread::getCurrentThreadId())
        return false;
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

juce::String QuillmoxProcessor::renderPattern (const std::vector<int>& stepWords, int bone)
{
    if (! mayRender())
        return {};

    move (Log::fmt ("DRAG WAV: bone %d", bone));

    std::shared_ptr<const LoopData> loopNow;
    std::shared_ptr<const SliceMap> mapNow;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        loopNow = loop;
        mapNow = slices;
    }
    if (! playable (loopNow.get(), mapNow.get()) || stepWords.size() != mapNow->startBeats.size())
        return {};
    const auto& loopData = *loopNow;
    const auto& map = *mapNow;
    const int sliceCount = (int) map.startBeats.size();

    //==============================================================================
    // Tempo, rate and length. Before the host has run a block the loop plays at its own tempo.
    const double songBpm = published.playBpm.load();
    const double bpm = published.blockCount.load() > 0 && std::isfinite (songBpm) && songBpm > 0.0 ? songBpm
                                                                                                  : loopData.ownTempo();
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : fallbackRate;
    const double b = bpm / 60.0 / rate;
    const int fillEvery = fillEveryBars();
    const double loopBeats = map.lengthBeats;

    // The fills heard with this bone, when the pile still holds it with these very steps.
    std::vector<SavedFill> saved;
    for (const auto& entry : pile)
        if (entry.id == bone && entry.steps == stepWords)
            saved = entry.fills;

    const double beats = renderBeats (loopBeats, fillEvery, saved.size());
    const double period = (double) (beatsPerFillBar * fillEvery);
    const double frames = std::round (beats / b);
    if (! (b > 0.0) || ! std::isfinite (b) || ! (frames <= (double) WavWriter::maxFrames (channels)))
        return {};
    const auto n = (juce::int64) frames;

    //==============================================================================
    // The private Shuffler: the pattern given, the skips and slice settings of the one playing.
    auto dice = std::make_unique<Shuffler>();
    dice->prepare (rate);
    dice->resetPattern (sliceCount);
    for (int i = 0; i < std::min (sliceCount, maxSteps); ++i)
    {
        const int word = stepWords[(size_t) i];
        dice->pattern[0][i].exchange (word & 0x1ff);
        dice->stepFx[i].exchange ((word >> 9) & StepFx::allBits);
        dice->muted[i].exchange (shuffler.muted[i].load());
        dice->slicePitch[i].exchange (std::clamp (shuffler.slicePitch[i].load(), -12, 12));
        dice->sliceDb[i].exchange (std::clamp (shuffler.sliceDb[i].load(), -24, 12));
        dice->sliceNever[i].exchange (shuffler.sliceNever[i].load() & 0x1ff);
    }
    dice->swing = swingAmount();
    dice->swingUnit = slicesCut >= 2 ? 0.5 : 0.25;
    dice->transpose.exchange (transposeSemis());
    dice->chaosFx.amount = std::clamp ((chaos01() - 0.3f) / 0.7f, 0.0f, 1.0f);
    dice->chaosFx.reverbOn = reverbOn();

    auto saturator = std::make_unique<Drive>();
    saturator->prepare (rate, driveBlock);
    const float driveBy = driveAmount();
    const int latency = driveBy > 0.0f ? saturator->latency() : 0;
    const float trim = trimTarget();
    const auto effects = flavours();

    //==============================================================================
    // The file, opened before anything is rendered, so a folder that cannot be written
    // costs no render.
    const auto renders = renderFolder();
    renders.createDirectory();
    const auto file = freshFile (renders, renderName (loopData.name, bpm, bone, fillEvery > 0));
    WavWriter out (file, channels, rate);
    if (! out.ok())
        return {};

    //==============================================================================
    // Passes of `beats` each, from the pattern's first step. The file keeps the second,
    // shifted by Drive's latency; the first makes the tails that sound at its start.
    const juce::int64 total = latency + 2 * n;
    const juce::int64 keepFrom = latency + n;
    const int chunk = chunkFrames (total);
    juce::AudioBuffer<float> work (channels, chunk);
    work.clear();

    // Every pass plans its fills from the same draws, so the kept one wraps into the
    // next exactly as it follows the one before.
    const juce::int64 fillSeed = (juce::int64) bone * 7919 + 17;
    juce::Random planRandom (fillSeed);
    double planPass = -1.0;
    double planBar = std::numeric_limits<double>::quiet_NaN();

    juce::int64 chunkStart = 0;
    for (juce::int64 x = 0; x < total;)
    {
        const double pos = (double) x * b;
        const double bar = std::floor (pos / beatsPerFillBar + onTheLine);

        if (fillEvery > 0)
        {
            const double pass = std::floor (pos / beats + onTheLine);
            if (pass != planPass)
            {
                planPass = pass;
                planRandom.setSeed (fillSeed);
            }
            if (bar != planBar)
            {
                planBar = bar;
                if (const auto plan = fillFor (bar, loopBeats, planRandom))
                {
                    double chaos = plan->chaos;
                    float pitch = plan->transpose;
                    auto seed = (std::uint32_t) plan->seed;
                    if (! saved.empty())
                    {
                        const auto turn = (juce::int64) std::floor (std::fmod (beatsPerFillBar * bar, beats) / period + onTheLine);
                        const auto& fill = saved[(size_t) (turn % (juce::int64) saved.size())];
                        chaos = fill.chaos;
                        pitch = fill.transpose;
                        seed = (std::uint32_t) fill.seed;
                    }
                    dice->setFill (plan->start, plan->end, plan->barStart, chaos, seed, &map, effects, pitch);
                }
                else
                {
                    for (auto& flag : dice->inFill)
                        flag.exchange (0);
                }
            }
        }

        // Spans never cross a loop end, a bar line (every bar has its own fill) or the grid.
        const double p = std::max (0.0, pos - std::floor (pos / loopBeats + onTheLine) * loopBeats);
        const double toEnd = std::ceil ((loopBeats - p) / b);
        const double toBar = std::max (1.0, std::ceil (((bar + 1.0) * beatsPerFillBar - pos) / b - onTheLine));
        const double toGrid = (double) (spanGrid - x % spanGrid);
        double w = std::min ({ toEnd, toBar, toGrid, (double) (total - x) });
        if (toEnd <= 0.0 || ! (w >= 1.0))
            w = 1.0;

        dice->render (work, (int) (x - chunkStart), (int) w, p, b, loopData, map);
        x += (juce::int64) w;

        // A full chunk (or the last) goes through trim and Drive, and what belongs to the
        // kept pass into the file.
        const int held = (int) (x - chunkStart);
        if (held < chunk && x < total)
            continue;

        work.applyGain (0, held, trim);
        if (driveBy > 0.0f)
            saturator->process (work, held, driveBy);

        const juce::int64 from = std::max (chunkStart, keepFrom);
        if (from < x && ! out.write (work, (int) (from - chunkStart), (int) (x - from)))
            return {};

        work.clear();
        chunkStart = x;
    }

    if (! out.finish())
        return {};
    return file.getFullPathName();
}
