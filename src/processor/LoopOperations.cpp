// The user's loop operations: loading files, folders and starter loops, stepping
// through them, the beat count, the region and the loop kind. Message thread.
#include "processor/PluginProcessor.h"

#include "loops/Loops.h"
#include "loops/StarterLoops.h"

#include <algorithm>
#include <set>

namespace
{
    // The file a loop was read from, or none. Only a full path names a file: anything
    // else would be taken relative to the working folder.
    juce::File sourceFileOf (const LoopData& loop)
    {
        return juce::File::isAbsolutePath (loop.file) ? juce::File (loop.file) : juce::File();
    }

    // Whether the file lies in the folder at any depth, with paths compared the way the
    // file system compares them (two names differing in case are two files on Linux).
    bool liesInside (const juce::File& file, const juce::File& folder)
    {
        if (folder == juce::File() || file == juce::File())
            return false;
        for (auto up = file.getParentDirectory(); up != juce::File(); )
        {
            if (Loops::sameFile (up, folder))
                return true;
            const auto next = up.getParentDirectory();
            if (next.getFullPathName() == up.getFullPathName())
                break; // the root
            up = next;
        }
        return false;
    }

    // The beat count after `beats` among 4, 8, 16, 32, the found count and twice it;
    // the smallest after the largest, and when `beats` is none of them.
    int nextBeatCount (int beats, int found)
    {
        const std::set<int> counts { 4, 8, 16, 32, found, 2 * found };
        const auto at = counts.find (beats);
        if (at == counts.end() || std::next (at) == counts.end())
            return *counts.begin();
        return *std::next (at);
    }
}

//==============================================================================
std::shared_ptr<const LoopData> QuillmoxProcessor::currentLoop() const
{
    const juce::SpinLock::ScopedLockType sl (loopLock);
    return loop;
}

//==============================================================================
bool QuillmoxProcessor::loadFile (const juce::File& file)
{
    juce::String error;
    auto loaded = Loops::loadFile (file, error);
    if (loaded == nullptr)
    {
        shownMessage = error;
        return false;
    }
    shownMessage = {};

    if (! liesInside (file, folder) && ! liesInside (file, captureFolder()))
        Loops::rememberFolder (file.getParentDirectory());

    setKeep (false);
    setLoopKind (loaded->detectKind().kind);
    setLoop (std::move (loaded), {});
    logLoop ("Loaded file");
    return true;
}

void QuillmoxProcessor::loadFolder (const juce::File& newFolder)
{
    auto sounds = Loops::folderSounds (newFolder);
    if (sounds.isEmpty())
    {
        shownMessage = "No sounds in " + newFolder.getFileName();
        return;
    }

    folder = newFolder;
    folderFiles = std::move (sounds);
    Loops::rememberFolder (newFolder);

    for (const auto& f : folderFiles)
        if (loadFile (f))
            return;
    shownMessage = "No sounds open in " + newFolder.getFileName();
}

juce::Array<juce::File> QuillmoxProcessor::soundList() const
{
    const auto current = currentLoop();
    if (current == nullptr || current->index >= 0)
        return {};

    // A loop with no file of its own has no siblings to step to.
    const auto file = sourceFileOf (*current);
    if (file == juce::File())
        return {};
    if (liesInside (file, folder))
        return folderFiles;
    return Loops::siblings (file);
}

void QuillmoxProcessor::loadStarter (int index)
{
    shownMessage = {};
    setKeep (false);
    auto starter = StarterLoops::make (index);
    setLoopKind (starter->tag == "Percussion" ? LoopKind::percussion : LoopKind::drums);
    setLoop (std::move (starter), {});
    logLoop ("Loaded starter");
}

void QuillmoxProcessor::stepLoop (int direction)
{
    move (direction < 0 ? "Previous loop (<)" : "Next loop (>)");

    const auto current = currentLoop();
    if (current == nullptr)
    {
        loadStarter (direction > 0 ? 0 : StarterLoops::count() - 1);
        return;
    }
    if (current->index >= 0)
    {
        // Wrapped here already, so no direction overflows the index; make() wraps the rest.
        loadStarter ((int) (((juce::int64) current->index + direction) % StarterLoops::count()));
        return;
    }

    const auto list = soundList();
    const int n = list.size();
    if (n == 0)
        return;

    const auto own = sourceFileOf (*current);
    int c = -1;
    for (int i = 0; i < n && c < 0; ++i)
        if (Loops::sameFile (list.getReference (i), own))
            c = i;

    // Once round at most: a file that does not load is passed over in the same direction,
    // and coming back to the loop's own file ends the walk.
    for (int tries = 0; tries < n; ++tries)
    {
        c = c < 0 ? 0 : (int) ((((juce::int64) c + direction) % n + n) % n);
        const auto& candidate = list.getReference (c);
        if (Loops::sameFile (candidate, own) || loadFile (candidate))
            return;
    }
}

void QuillmoxProcessor::cycleLength()
{
    const auto current = currentLoop();
    if (current == nullptr)
        return;

    auto counted = std::make_shared<LoopData> (*current);
    counted->beats = nextBeatCount (current->beats, current->foundBeats);

    const int beats = counted->beats;
    move (Log::fmt ("Loop length: %d beats (%g bars) = %.2fx speed (it came as %d beats; the file now counts as %.2f BPM)",
                    beats, beats / 4.0, std::max (1, counted->foundBeats) / (double) std::max (1, beats),
                    (int) counted->foundBeats, counted->ownTempo()));

    setLoop (std::move (counted), {});
}

void QuillmoxProcessor::setRegion (int start, int end)
{
    const auto current = currentLoop();
    const double rate = std::max (1.0, current != nullptr ? current->sampleRate : 1.0);

    // What the handles were moved to, before the cut clamps it.
    queueMove ("region", Log::fmt ("Region: %.2f-%.2f s of the file", start / rate, end / rate));

    if (current != nullptr && (start != current->regionStart || end != current->regionEnd))
        setLoop (LoopData::region (*current, start, end), {});
}

void QuillmoxProcessor::setLoopKind (LoopKind kind, bool)
{
    loopKind = kind;
    setPlain ("groove", kind == LoopKind::drums ? 1.0f : 0.0f);
    setPlain ("rev", 1.0f);
    setPlain ("stutter", 1.0f);
    setPlain ("drive", 1.0f);
    ++patternVersion;
}

void QuillmoxProcessor::clearLoop()
{
    move ("Loop cleared");

    // Both go at once; the retire pool keeps them until the audio thread has let go.
    publishLoop (nullptr, nullptr);
    // Or the next save would bring the removed loop back with the project.
    forgetSavedLoop();

    pile.clear();
    ++pileVersion;
    preview = false;
    shownMessage = {};
    ++patternVersion;
}

void QuillmoxProcessor::logLoop (const juce::String& what)
{
    const auto current = currentLoop();
    if (current == nullptr)
        return;

    const int samples = current->audio.getNumSamples();
    Log::write (what + ": " + current->name
                + Log::fmt (" (%.2f BPM, %d beats, %.2f s)", current->ownTempo(), (int) current->beats,
                            samples / std::max (1.0, current->sampleRate)));
}
