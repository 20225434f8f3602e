// TEMPORARY: minimal stand-ins for the pattern edits (setKeep, liteRandomize) and the
// loop operations (setLoopKind, logLoop, loadFile, clearLoop) that recording calls,
// until the pattern-edit and loop-operation parts land. Each does the least its
// behaviour asks; this file and the declarations marked with it go when they land.
#include "processor/PluginProcessor.h"

#include "loops/Loops.h"

#include <utility>

void QuillmoxProcessor::setKeep (bool keep)
{
    if (auto* p = findParameter ("keep"); p != nullptr && keep != (p->getValue() >= 0.5f))
        setPlain ("keep", keep ? 1.0f : 0.0f);
    keepSeen = keep;
}

void QuillmoxProcessor::liteRandomize (bool afterCapture)
{
    static juce::Random random;
    int chaos = 0;
    if (afterCapture)
    {
        // nextInt (31) yields 0 to 30, so a capture gets a CHAOS of 15 to 45.
        chaos = 15 + random.nextInt (31);
    }
    else
    {
        const double x = random.nextDouble();
        // x picks the band: 6 % of draws give 10 to 14, 84 % give 15 to 80, 8.5 % give 81 to 95
        // and 1.5 % give 96 to 100.
        chaos = x < 0.06 ? 10 + random.nextInt (5) : x < 0.9 ? 15 + random.nextInt (66)
              : x < 0.985 ? 81 + random.nextInt (15) : 96 + random.nextInt (5);
    }
    setPlain ("chaos", (float) chaos);
    chaosSeen = chaos01();
    const int fill = random.nextInt (2);
    setPlain ("filllength", (float) fill);
    move (Log::fmt ("Dice: CHAOS %d %%, fill %d %s", chaos, fill + 1, fill == 1 ? "beats" : "beat"));
}

void QuillmoxProcessor::setLoopKind (LoopKind kind, bool)
{
    loopKind = kind;
    // Only groove depends on the kind; rev, stutter and drive are set to 1 for every kind,
    // replacing their earlier settings.
    setPlain ("groove", kind == LoopKind::drums ? 1.0f : 0.0f);
    setPlain ("rev", 1.0f);
    setPlain ("stutter", 1.0f);
    setPlain ("drive", 1.0f);
    ++patternVersion;
}

void QuillmoxProcessor::logLoop (const juce::String& what)
{
    std::shared_ptr<const LoopData> current;
    {
        // The lock covers just the pointer copy; the shared pointer then keeps the loop alive
        // while its text is built and written.
        const juce::SpinLock::ScopedLockType sl (loopLock);
        current = loop;
    }
    if (current == nullptr)
        return;
    const int samples = current->audio.getNumSamples();
    // Tempo follows from length: 8 beats in 192000 samples at 48000 Hz give 120 BPM. An empty loop
    // reports 120 instead of dividing by zero.
    const double bpm = samples > 0 ? current->beats * 60.0 * current->sampleRate / samples : 120.0;
    Log::write (what + ": " + current->name
                + Log::fmt (" (%.2f BPM, %d beats, %.2f s)", bpm, current->beats, samples / std::max (1.0, current->sampleRate)));
}

bool QuillmoxProcessor::loadFile (const juce::File& file)
{
    juce::String error;
    auto loaded = Loops::loadFile (file, error);
    // A failed load changes only the message; the current loop, KEEP and the parameters stay as
    // they were.
    if (loaded == nullptr)
    {
        shownMessage = error;
        return false;
    }
    shownMessage = {};
    setKeep (false);
    setLoopKind (loaded->detectKind().kind, false);
    setLoop (loaded, {});
    // Comes after setLoop because logLoop reports whatever the loop member holds.
    logLoop ("Loaded file");
    return true;
}

void QuillmoxProcessor::clearLoop()
{
    move ("Loop cleared");
    std::shared_ptr<const LoopData> oldLoop;
    std::shared_ptr<const SliceMap> oldSlices;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        // Both pointers go under one lock, so a reader holding loopLock can't find the loop gone
        // but its slices still there. The old objects live on in the locals and are handed to
        // retired after the lock is released.
        oldLoop = std::exchange (loop, nullptr);
        oldSlices = std::exchange (slices, nullptr);
    }
    retired.retire (std::move (oldLoop));
    retired.retire (std::move (oldSlices));
    pile.clear();
    preview = false;
    shownMessage = {};
    ++patternVersion;
}
