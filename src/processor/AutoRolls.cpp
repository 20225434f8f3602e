// Changes of the pattern made by the audio thread itself: the full edition's automatic
// roll every few loop passes, and the fills laid over the last beats of every Nth bar.
#include "processor/PluginProcessor.h"

#include <cmath>

std::optional<QuillmoxProcessor::Fill> QuillmoxProcessor::fillFor (double bar, double loopBeats, juce::Random& random) const
{
    const int every = fillEveryBars();
    if (every == 0 || ! (loopBeats > 0.0) || (int) std::fmod (bar, (double) every) != every - 1)
        return std::nullopt;

    const double len = juce::jmin (fillLengthBeats(), loopBeats);
    const double c = chaos01();
    const double u = random.nextDouble();

    Fill f;
    const double barEnd = std::fmod ((bar + 1.0) * 4.0, loopBeats);
    f.start = std::fmod (barEnd - len + loopBeats, loopBeats);
    f.end = barEnd < 1.0e-9 ? loopBeats : barEnd;
    f.barStart = std::fmod (bar * 4.0, loopBeats);

    // Never calmer than 0.6, and at least halfway from the loop's CHAOS to 1.
    const double o = juce::jmax (0.6, (c + 1.0) * 0.5);
    f.chaos = o + (1.0 - o) * u;

    // With "pitch" on, a whole semitone at least 1.5 away from the loop's own pitch.
    const float w = transposeSemis();
    f.transpose = w;
    if (flavours().pitch)
    {
        int t = 0;
        for (int i = 0; i < 20; ++i)
        {
            t = random.nextInt (25) - 12;
            if (std::abs (t - w) >= 1.5f)
                break;
        }
        f.transpose = (float) t;
    }

    f.seed = random.nextInt();
    return f;
}

void QuillmoxProcessor::holdFills (const std::vector<SavedFill>& fills, int roll)
{
    heldFills.write (fills, roll);
}

void QuillmoxProcessor::passHook (double loopBeats)
{
    if (lite || keepOn())
        return;

    const int passes = cyclesSinceRoll.fetch_add (1) + 1;
    // Compared in single precision: CHAOS 35 % reads as 0.35f, which is not below 35 %.
    const float c = chaos01();
    const double period = c < 0.35f ? 16.0 : c < 0.7f ? 8.0 : 4.0;
    long every = std::lround (period / juce::jmax (loopBeats, 0.25));
    if (every < 2)
        every = 1;

    if (passes < every)
        return;

    cyclesSinceRoll.store (0);
    const auto seed = nextRollSeed();
    shuffler.roll (chaos01(), seed, audioSlices.get(), grooveOn(), flavours());
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::barHook (double position, double loopBeats)
{
    const double bar = std::floor (position * 0.25 + 1.0e-9);
    const bool hasFill = fillEveryBars() != 0 && fillFor (bar, loopBeats, fillProbeRandom).has_value();

    if (! hasFill)
    {
        if (fillBar >= 0)
        {
            for (auto& f : shuffler.inFill)
                f.exchange (0);
            fillBar = -1;
            fillChaos.exchange (0.0f);
            fillUnlogged = false;
        }
        return;
    }

    if (fillBar == (int) bar)
        return;
    fillBar = (int) bar;

    // LITE: every fill of one roll makes the same draws.
    const auto rolls = shuffler.rollCount.load();
    juce::Random liteRandom ((juce::int64) ((std::uint64_t) (std::uint32_t) rolls * 7919u + 17u));
    auto& random = lite ? liteRandom : fillRandom;
    const auto plan = fillFor (bar, loopBeats, random);
    if (! plan.has_value())
        return;

    double chaos = plan->chaos;
    float transpose = plan->transpose;
    std::int32_t seed = plan->seed;
    const auto replay = heldFills.next (rolls);
    const bool held = replay.has_value();
    if (held)
    {
        chaos = replay->chaos;
        transpose = replay->transpose;
        seed = replay->seed;
    }

    // A replayed fill is already filed; an earlier fill that was never heard is dropped
    // rather than filed when the replay sounds.
    if (held)
        fillUnlogged = false;
    else
    {
        currentFill = { { (float) plan->chaos, plan->transpose, plan->seed }, rolls };
        fillUnlogged = true;
    }

    shuffler.setFill (plan->start, plan->end, plan->barStart, chaos, (std::uint32_t) seed,
                      audioSlices.get(), flavours(), transpose);
    fillChaos.exchange ((float) chaos);
    fillTranspose.exchange (transpose);
}

// A fill is filed with the pile only once one of its steps is heard.
void QuillmoxProcessor::logHeardFill()
{
    if (! fillUnlogged)
        return;
    const int step = shuffler.playingStep.load();
    if (step < 0 || step >= Shuffler::maxSteps || shuffler.inFill[step].load() != 1)
        return;

    fillUnlogged = false;
    fillLog.push (currentFill);
}
