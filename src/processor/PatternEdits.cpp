// What the user changes in the playing pattern between blocks: locks, skipped slices,
// dragged steps, slice level, pitch and effect masks, a roll now, KEEP, and the LITE die.
// Every store into the Shuffler's arrays is one atomic exchange, as the audio thread
// reads them while they change.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <utility>

namespace
{
    // Step and slice numbers as the log shows them (index + 1), wide enough for any int.
    long long shown (int index) { return (long long) index + 1; }

    bool isPosition (int i) { return i >= 0 && i < Shuffler::maxSteps; }

    // The StepFx fields of each FxMask family (musical has none of its own).
    constexpr std::pair<std::int32_t, std::int32_t> familyFields[] {
        { FxMask::reverse, StepFx::reverse },
        { FxMask::pitch,   StepFx::pitch },
        { FxMask::pan,     StepFx::pan },
        { FxMask::filter,  StepFx::filterType | StepFx::filterStrength },
        { FxMask::stutter, StepFx::stutter },
        { FxMask::volume,  StepFx::volume },
        { FxMask::reverb,  StepFx::reverbSend },
        { FxMask::delay,   StepFx::delaySend },
    };

    // A word without the families of `never`. A dropped step counts as volume: it plays
    // again once volume is never wanted, and stays silent otherwise.
    std::int32_t withoutFamilies (std::int32_t word, std::int32_t never)
    {
        if (word == 0 || never == 0)
            return word;
        if ((word & StepFx::dropped) != 0)
            return (never & FxMask::volume) != 0 ? 0 : word;
        for (const auto& [family, fields] : familyFields)
            if ((never & family) != 0)
                word &= ~fields;
        return word;
    }

    // The die's generator: one for the whole run, seeded at random when first used.
    juce::Random& dieRandom()
    {
        static juce::Random random;
        return random;
    }
}

void QuillmoxProcessor::toggleLock (int step)
{
    const char* text = "locked";
    if (isPosition (step))
        text = shuffler.muted[step].load() != 0 ? "unmuted"
             : shuffler.locked[step].load() != 0 ? "unlocked" : "locked";
    move (Log::fmt ("Step %lld: %s", shown (step), text));

    // A click on a skipped step brings it back and leaves its lock as it was.
    if (isPosition (step))
    {
        if (shuffler.muted[step].load() != 0)
            shuffler.muted[step].exchange (0);
        else
            shuffler.locked[step].exchange (shuffler.locked[step].load() != 0 ? 0 : 1);
    }
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::toggleMute (int slice)
{
    const bool wasMuted = isPosition (slice) && shuffler.muted[slice].load() != 0;
    move (Log::fmt ("Step %lld: %s", shown (slice), wasMuted ? "unmuted" : "muted"));

    if (isPosition (slice))
    {
        shuffler.muted[slice].exchange (wasMuted ? 0 : 1);
        // A skipped slice never plays, so it cannot stay locked either.
        if (! wasMuted)
            shuffler.locked[slice].exchange (0);
    }
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::setStep (int step, bool locked, bool skipped)
{
    queueMove ("steps" + juce::String (step),
               Log::fmt ("Step %lld dragged: %s", shown (step), locked ? "locked" : skipped ? "skipped" : "plain"));

    if (step < 0 || step >= shuffler.steps.load())
        return;

    const std::uint8_t newMuted = skipped ? 1 : 0;
    const std::uint8_t newLocked = locked && ! skipped ? 1 : 0;
    if (shuffler.muted[step].load() == newMuted && shuffler.locked[step].load() == newLocked)
        return;

    shuffler.muted[step].exchange (newMuted);
    shuffler.locked[step].exchange (newLocked);
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::setSliceDb (int slice, int db)
{
    queueMove ("slicedb" + juce::String (slice), Log::fmt ("Slice %lld volume %+d dB", shown (slice), db));
    if (slice >= shuffler.steps.load())
        return;
    if (isPosition (slice))
        shuffler.sliceDb[slice].exchange (juce::jlimit (-24, 12, db));
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::setSlicePitch (int slice, int semitones)
{
    queueMove ("slicepitch" + juce::String (slice), Log::fmt ("Slice %lld pitch %+d st", shown (slice), semitones));
    if (slice >= shuffler.steps.load())
        return;
    if (isPosition (slice))
        shuffler.slicePitch[slice].exchange (juce::jlimit (-12, 12, semitones));
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::setSliceFx (int slice, int never, int always)
{
    move (Log::fmt ("Slice %lld effects: never %s, always %s", shown (slice),
                    fxNames (never).toRawUTF8(), fxNames (always).toRawUTF8()));

    const int steps = shuffler.steps.load();
    if (slice >= steps)
        return;

    // A family asked for both ways stays in never only.
    const std::int32_t neverMask = never & FxMask::all;
    const std::int32_t alwaysMask = always & ~neverMask & FxMask::all;
    if (isPosition (slice))
    {
        shuffler.sliceNever[slice].exchange (neverMask);
        shuffler.sliceAlways[slice].exchange (alwaysMask);
    }

    // Only the families switched on are forced, at the strength the loop's CHAOS gives.
    const std::int32_t forced = alwaysMask & flavours().mask();
    const double c = (double) chaos01();
    const double intensity = juce::jmax (0.5, std::pow (juce::jmax (0.0, c - 0.05) / 0.95, 1.1));
    juce::Random random;
    if (sliceFxSeedForTests != 0)
        random.setSeed (sliceFxSeedForTests);
    const std::function<double()> draw = [&random] { return (double) random.nextFloat(); };

    for (int i = 0; i < steps; ++i)
    {
        if (shuffler.pattern[0][juce::jmin (i, Shuffler::maxSteps - 1)].load() != slice)
            continue;
        std::int32_t w = isPosition (i) ? shuffler.stepFx[i].load() : 0;
        w = withoutFamilies (w, neverMask);
        w = Shuffler::withFx (w, forced, intensity, false, false, draw);
        if (isPosition (i))
            shuffler.stepFx[i].exchange (w & StepFx::allBits);
    }
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::rollNow()
{
    queueMove ("roll", "Roll: a new pattern now");
    if (keepOn())
        return;

    // The automatic roll counts its passes afresh from here.
    cyclesSinceRoll.exchange (0);

    std::shared_ptr<const SliceMap> map;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        map = slices;
    }
    const auto seed = nextRollSeed();
    shuffler.roll (chaos01(), seed, map.get(), grooveOn(), flavours());
    patternVersion.fetch_add (1);
}

void QuillmoxProcessor::setKeep (bool keep)
{
    auto* p = findParameter ("keep");
    const bool isOn = p != nullptr && p->getValue() >= 0.5f;
    if (keep != isOn)
        setPlain ("keep", keep ? 1.0f : 0.0f);
    // Set here, not by the user: the timer must not roll for it.
    keepSeen = keep;
}

void QuillmoxProcessor::liteRandomize (bool afterCapture)
{
    auto& random = dieRandom();
    int chaos = 0;
    if (afterCapture)
    {
        chaos = 15 + random.nextInt (31);
    }
    else
    {
        // Mostly the middle band; now and then calm, wild or all but wild.
        const double x = random.nextDouble();
        chaos = x < 0.06  ? 10 + random.nextInt (5)
              : x < 0.9   ? 15 + random.nextInt (66)
              : x < 0.985 ? 81 + random.nextInt (15)
                          : 96 + random.nextInt (5);
    }
    setPlain ("chaos", (float) chaos);
    chaosSeen = chaos01();

    const int fill = random.nextInt (2);
    setPlain ("filllength", (float) fill);
    move (Log::fmt ("Dice: CHAOS %d %%, fill %d %s", chaos, fill + 1, fill == 1 ? "beats" : "beat"));
}

juce::String QuillmoxProcessor::fxNames (int mask)
{
    static constexpr const char* names[] { "reverse", "pitch", "musical", "pan", "filter",
                                           "stutter", "volume", "reverb", "delay" };
    juce::StringArray set;
    for (int k = 0; k < 9; ++k)
        if ((mask & (1 << k)) != 0)
            set.add (names[k]);
    return set.isEmpty() ? juce::String ("none") : set.joinIntoString ("+");
}
