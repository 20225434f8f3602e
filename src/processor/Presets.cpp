// Presets: a saved state kept together with a copy of its sample, one folder each,
// directly inside the presets folder. Message thread.
#include "processor/PluginProcessor.h"

#include "loops/Loops.h"
#include "platform/Folders.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace
{
    constexpr const char* presetExtension = ".quillmox";
    constexpr const char* starterPrefix = "starter:";
    constexpr const char* copyFailed = "Can't copy the sample into the preset";
    constexpr const char* writeFailed = "Can't write the preset";
    constexpr const char* noName = "Give the preset a name";
    // A preset file holds a few kilobytes of text; a far larger file is not one and is never read whole.
    constexpr juce::int64 largestPresetFile = 16 * 1024 * 1024;

    std::filesystem::path pathOf (const juce::File& f)
    {
        return std::filesystem::path (f.getFullPathName().toStdString());
    }

    // A child by a plain name. juce::File::getChildFile would take a name beginning with
    // "~" for a home folder and ".." for the parent.
    juce::File childNamed (const juce::File& folder, const juce::String& name)
    {
        return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    }

    // The last part of a saved path, taken from the text alone (the path may not exist,
    // nor be a full path).
    juce::String lastPart (const juce::String& path)
    {
        return path.fromLastOccurrenceOf ("/", false, false);
    }

    // One file: the same path as the platform compares paths, or one file on disk
    // reached by two paths (a link).
    bool sameFileOnDisk (const juce::File& a, const juce::File& b)
    {
        if (Loops::sameFile (a, b))
            return true;
        std::error_code error;
        const bool same = std::filesystem::equivalent (pathOf (a), pathOf (b), error);
        return same && ! error;
    }

    // Replaces `to` in one step, so a reader finds the old file or the new one, never none.
    bool renameOver (const juce::File& from, const juce::File& to)
    {
        std::error_code error;
        std::filesystem::rename (pathOf (from), pathOf (to), error);
        return ! error;
    }

    // The sample a preset's "loop" names, always from the preset's own folder by its file
    // name, wherever the folder lay when it was saved. A name that is no file name ("",
    // "." or "..") gives the folder itself, which no reader takes for a sound.
    juce::File sampleInPreset (const juce::File& presetFolder, const juce::String& loopText)
    {
        const auto name = lastPart (loopText);
        if (name.isEmpty() || name == "." || name == "..")
            return presetFolder;
        return childNamed (presetFolder, name);
    }

    std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() > largestPresetFile)
            return {};
        // Parsed from its text, so the document cannot pull other files in as entities.
        auto xml = juce::parseXML (file.loadFileAsString());
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("QUILLMOX"))
            return {};
        return xml;
    }

    // The audio files lying directly in the preset folder except `keep`: an older
    // preset's sample and whatever sound was put beside it. Only this folder's own
    // entries go (a link among them, not what it points at); never a file in a
    // sub-folder or one that a saved path names elsewhere.
    void removeOtherAudio (const juce::File& presetFolder, const juce::File& keep)
    {
        std::vector<juce::File> old;
        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, "*", juce::File::findFiles))
            if (Loops::isAudioFile (entry.getFile()) && ! Loops::sameFile (entry.getFile(), keep))
                old.push_back (entry.getFile());
        for (const auto& f : old)
            f.deleteFile();
    }

    class SaveSteps
    {
    public:
        explicit SaveSteps (const std::function<bool (const juce::String&)>& stepHook) : hook (stepHook) {}

        bool allowed (const char* step) const { return hook == nullptr || hook (step); }

        bool write (const juce::XmlElement& xml, const juce::File& presetFolder) const
        {
            // writeTo fills a temporary file and then puts it in the preset file's place,
            // so a failed write leaves an older preset file whole.
            return allowed ("write") && xml.writeTo (QuillmoxProcessor::presetFile (presetFolder));
        }

        // A new sample for the preset, placed so that the state file names a file that is
        // there at every moment, whatever step fails: the old state keeps its old sample
        // until the new state is written, and only then does the old audio go.
        juce::String saveWithNewSample (const juce::XmlElement& xml, const juce::File& presetFolder,
                                        const juce::File& source, const juce::File& copy) const
        {
            if (copy.isDirectory())
                return copyFailed;

            // In under a hidden name that is no sound: a save cut short leaves no
            // half-copied sample for a list or a load to take.
            const auto incoming = presetFolder.getNonexistentChildFile (".incoming sample", ".part", false);
            if (! allowed ("copy") || ! source.copyFileTo (incoming))
            {
                incoming.deleteFile();
                return copyFailed;
            }

            // A name the folder does not hold yet is taken at once. A name it holds (maybe
            // the old state's sample) is taken over only once the new state is written.
            const bool newName = ! copy.existsAsFile();
            if (newName && ! place (incoming, copy))
                return copyFailed;

            if (! write (xml, presetFolder))
            {
                incoming.deleteFile();
                if (newName)
                    copy.deleteFile();
                return writeFailed;
            }

            if (! newName && ! place (incoming, copy))
                return copyFailed;

            removeOtherAudio (presetFolder, copy);
            return {};
        }

    private:
        bool place (const juce::File& incoming, const juce::File& copy) const
        {
            if (allowed ("place") && renameOver (incoming, copy))
                return true;
            incoming.deleteFile();
            return false;
        }

        const std::function<bool (const juce::String&)>& hook;
    };
}

//==============================================================================
juce::File QuillmoxProcessor::presetFolder()
{
    if (presetFolderForTests.getFullPathName().isNotEmpty())
        return presetFolderForTests;
    return Folders::music().getChildFile ("QUILLMOX Presets");
}

juce::File QuillmoxProcessor::presetFile (const juce::File& preset)
{
    return childNamed (preset, preset.getFileName() + presetExtension);
}

juce::Array<juce::File> QuillmoxProcessor::presetList()
{
    struct ByName
    {
        bool operator() (const juce::File& a, const juce::File& b) const
        {
            return Loops::compareNames (a.getFileName(), b.getFileName()) < 0;
        }
    };

    const auto presets = presetFolder();
    if (! presets.isDirectory())
        return {};

    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (presets, false, "*", juce::File::findDirectories))
    {
        const auto& f = entry.getFile();
        if (! f.getFileName().startsWithChar ('.') && presetFile (f).existsAsFile())
            found.push_back (f);
    }
    std::sort (found.begin(), found.end(), ByName {});

    juce::Array<juce::File> result;
    for (const auto& f : found)
        result.add (f);
    return result;
}

bool QuillmoxProcessor::hasDefaultPreset() const
{
    return presetFile (childNamed (presetFolder(), defaultPresetName)).existsAsFile();
}

QuillmoxProcessor::PresetTarget QuillmoxProcessor::presetFolderNamed (const juce::String& typedName)
{
    // The legal form has no separators left; a leading dot would hide the preset (and
    // "." and ".." are no folder of their own).
    const auto name = juce::File::createLegalFileName (typedName.trim()).trim();
    if (name.isEmpty() || name.startsWithChar ('.'))
        return { {}, noName };
    return { childNamed (presetFolder(), name), {} };
}

//==============================================================================
juce::String QuillmoxProcessor::savePresetTo (const juce::File& target)
{
    const auto current = currentLoop();

    // Only a folder directly inside the presets folder, named the way a typed name is,
    // or the default preset's: a save never writes or deletes anywhere else.
    const auto refused = "Not a preset folder: " + target.getFullPathName();
    if (! Loops::sameFile (target.getParentDirectory(), presetFolder()) || target.isSymbolicLink())
        return refused;
    if (target.getFileName() != defaultPresetName)
    {
        const auto named = presetFolderNamed (target.getFileName());
        if (named.error.isNotEmpty())
            return named.error;
        if (named.folder.getFileName() != target.getFileName())
            return refused;
    }

    if (! target.createDirectory().wasOk())
        return "Can't make " + target.getFullPathName();

    auto tree = currentState();
    tree.removeProperty ("uiScale", nullptr);
    tree.removeProperty ("folder", nullptr);

    const SaveSteps steps (presetStepForTests);
    if (current != nullptr && current->index < 0)
    {
        const auto source = juce::File::isAbsolutePath (current->file) ? juce::File (current->file) : juce::File();
        if (! source.existsAsFile())
            return "The loop's file is missing: " + lastPart (current->file);

        const auto copy = childNamed (target, source.getFileName());
        tree.setProperty ("loop", copy.getFullPathName(), nullptr);
        if (! sameFileOnDisk (copy, source))
        {
            const auto xml = tree.createXml();
            return xml != nullptr ? steps.saveWithNewSample (*xml, target, source, copy) : writeFailed;
        }
    }

    const auto xml = tree.createXml();
    return xml != nullptr && steps.write (*xml, target) ? juce::String() : writeFailed;
}

void QuillmoxProcessor::loadPreset (const juce::File& presetFolder)
{
    loading = true;

    // A preset never switches the bypass, also when it fails to load.
    auto* bypass = findParameter ("bypass");
    const float bypassWas = bypass != nullptr ? bypass->getValue() : 0.0f;

    if (auto xml = readPresetXml (presetFile (presetFolder)))
    {
        const auto loopText = xml->getStringAttribute ("loop");
        if (loopText.isNotEmpty() && ! loopText.startsWith (starterPrefix))
            xml->setAttribute ("loop", sampleInPreset (presetFolder, loopText).getFullPathName());

        // Nor the editor's scale and view, nor what MIX blends with; the logged MIX
        // choice goes back with it, so the timer reports no change.
        const auto scaleWas = uiScale;
        const auto advancedWas = advanced;
        const bool withTrackWas = mixWithTrack.load();
        const bool pinnedWas = mixWithPinned.load();
        const bool loggedWas = mixWithLogged.load();

        juce::MemoryBlock blob;
        copyXmlToBinary (*xml, blob);
        setStateInformation (blob.getData(), (int) blob.getSize());

        uiScale = scaleWas;
        advanced = advancedWas;
        mixWithTrack = withTrackWas;
        mixWithPinned = pinnedWas;
        mixWithLogged = loggedWas;

        presetPath = presetFolder.getFullPathName();
        Log::write ("Loaded preset " + presetFolder.getFileName());
    }
    else
    {
        shownMessage = "Can't read preset " + presetFolder.getFileName();
        ++patternVersion;
    }

    if (bypass != nullptr && (bypass->getValue() > 0.5f) != (bypassWas > 0.5f))
        bypass->setValueNotifyingHost (bypassWas);
}

void QuillmoxProcessor::loadDefaultPreset()
{
    if (lite || ! hasDefaultPreset())
        return;
    loadPreset (childNamed (presetFolder(), defaultPresetName));
    presetPath = {};
}
