// A grabbed recording becomes the loop: lined up with the song's grid, saved as a
// 24-bit WAV in the captures folder, loaded, and rolled. Also giving up a grab that does
// not come back, and moving captures to the Trash.
#include "processor/PluginProcessor.h"

#include "dice/WavWriter.h"
#include "loops/Loops.h"
#include "platform/Trash.h"
#include "processor/CaptureTake.h"

#include <algorithm>
#include <filesystem>

namespace
{
    constexpr double silentHostMs = 2000.0;
    constexpr double trackDelayLowest = -100.0, trackDelayHighest = 500.0;
    constexpr int fewestDrumHits = 2;

    // The path with links and "." / ".." resolved as far as it exists; as given when that fails.
    juce::File resolved (const juce::File& f)
    {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical (std::filesystem::path (f.getFullPathName().toStdString()), error);
        return error ? f : juce::File (juce::String (path.string()));
    }

    // Inside the folder at any depth, judged by the file system's own idea of the same
    // file, folder by folder: "Captures 2" is not inside "Captures".
    // The entry's own folder is resolved, not the entry: a link inside the folder is a
    // capture of its own, wherever it points.
    bool liesInside (const juce::File& file, const juce::File& folder)
    {
        const auto root = resolved (folder);
        for (auto at = resolved (file.getParentDirectory());;)
        {
            if (Loops::sameFile (at, root))
                return true;
            const auto up = at.getParentDirectory();
            if (up == at)
                return false;
            at = up;
        }
    }
}

void QuillmoxProcessor::finishGrab()
{
    if (! capture.resultReady.load())
        return;
    const auto result = capture.takeResult();
    if (! result.has_value())
        return;

    // The answer to a request that was withdrawn (cancelled, re-armed, given up on) is
    // never taken for the one asked since.
    if (! grabPending.load() || result->serial != grabSerial)
        return;
    grabPending = false;

    Log::write (Log::fmt ("CAPTURE grab: asked %d bars; song %s at beat %.2f, bar line %.2f (%.0f-beat bars), %.2f BPM; "
                          "%.1f s played since start/jump; DELAY %d samples",
                          result->barsAsked, result->playing ? "playing" : "stopped", result->songBeat, result->barLine,
                          result->beatsPerBar, result->songBpm, result->secondsPlayed, result->delaySamples));

    if (result->error.isNotEmpty())
    {
        Log::write ("CAPTURE failed: " + result->error);
        failTake (result->error);
        return;
    }
    // A window with no beat or no audio cannot be a loop; never divide by it below.
    if (result->beats < 1 || result->length < 1 || ! (result->sampleRate > 0.0)
        || result->audio.getNumChannels() < 1 || result->audio.getNumSamples() < result->length + 2 * result->fade)
    {
        Log::write (juce::String ("CAPTURE failed: ") + Capture::playAWholeBar);
        failTake (Capture::playAWholeBar);
        return;
    }

    finishTake (*result);
}

// The take ends with its message and the recording waits for its start bar again, so a
// take that cannot be made is not asked for again at once.
void QuillmoxProcessor::failTake (const juce::String& message)
{
    shownMessage = message;
    ++patternVersion;
    rearmRecording();
}

void QuillmoxProcessor::finishTake (const Capture::Result& result)
{
    const double rate = result.sampleRate;
    const auto folder = captureFolder();
    folder.createDirectory(); // a failure shows at the write
    const auto file = CaptureTake::newFile (folder, juce::Time::getCurrentTime(), result.bpm);

    // A shift stands only when the shifted audio still holds drum hits; then the track
    // delay takes it over, so later grabs come lined up.
    int shift = CaptureTake::lineUpShift (result);
    juce::AudioBuffer<float> audio;
    if (shift != 0)
    {
        audio = Capture::cut (result, shift);
        if (CaptureTake::drumHits (audio, rate) >= fewestDrumHits)
        {
            const double delay = trackDelayMs() + shift * 1000.0 / rate;
            setPlain ("trackdelay", (float) std::clamp (delay, trackDelayLowest, trackDelayHighest));
        }
        else
        {
            shift = 0;
        }
    }
    if (shift == 0)
        audio = Capture::cut (result, 0);

    if (! writeWav (file, audio, rate))
    {
        failTake ("Can't save the capture");
        return;
    }

    juce::String error;
    auto loaded = Loops::loadFile (file, error);
    if (loaded == nullptr)
    {
        failTake (error);
        return;
    }
    loaded->beats = loaded->foundBeats = result.beats;

    shownMessage = {};
    const bool wasRecording = endRecording();

    if (wasRecording)
        move ((lite ? "THRU off: " : "Recording done: ") + juce::String (result.beats / 4)
              + (result.beats == 4 ? " bar" : " bars") + " recorded, a new pattern");
    if (lite)
    {
        liteRandomize (true);
        ++autoRolls;
    }
    setKeep (false);
    setLoopKind (loaded->detectKind().kind, false);
    setLoop (loaded, {});

    Log::write (Log::fmt ("CAPTURE done: %d beats, lineup moved %.1f ms, DELAY now %.1f ms, level %.1f dB, saved ",
                          result.beats, shift * 1000.0 / rate, (double) trackDelayMs(), CaptureTake::levelDb (audio))
                + file.getFileName());
    logLoop ("Loaded capture");
}

void QuillmoxProcessor::checkGrabTimeout()
{
    if (! grabPending.load())
        return;

    const double elapsed = nowMsHiRes() - grabAskedMs;
    const bool silentHost = published.blockCount.load() == grabAskedBlock;
    if (! ((silentHost && elapsed > silentHostMs) || (elapsed > grabTimeoutMs && playing.load())))
        return;

    withdrawGrab();
    shownMessage = silentHost ? "QUILLMOX gets no sound from the DAW: play the song, then capture"
                              : "The capture didn't finish: play the song, then capture";
    Log::write (Log::fmt ("CAPTURE gave up after %.1f s: %s", elapsed / 1000.0,
                          silentHost ? "the DAW sent no audio" : "no grab came back"));
    ++patternVersion;
}

void QuillmoxProcessor::trashCaptures (const juce::Array<juce::File>& files)
{
    move ("Captures to the Trash: " + juce::String (files.size()));

    std::shared_ptr<const LoopData> current;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        current = loop;
    }
    const juce::File currentFile = current != nullptr && current->file.isNotEmpty() ? juce::File (current->file) : juce::File();

    const auto folder = captureFolder();
    bool loopTrashed = false;
    for (const auto& f : files)
    {
        if (! liesInside (f, folder))
            continue;
        if (currentFile != juce::File() && Loops::sameFile (f, currentFile))
            loopTrashed = true;
        if (! Trash::moveToTrash (f))
            f.deleteFile();
    }

    if (! loopTrashed)
    {
        ++patternVersion;
        return;
    }
    for (const auto& f : captureList())
        if (loadFile (f))
            return;
    clearLoop();
}
