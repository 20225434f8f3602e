/*
 * Picks the directory that holds captures and lists the audio files in it, newest first; the
 * listing asks for the directory again on each call, so it follows a changed override or flag.
 */
#include "processor/PluginProcessor.h"

#include "loops/Loops.h"
#include "platform/Folders.h"

#include <algorithm>
#include <vector>

juce::File QuillmoxProcessor::captureFolder()
{
    // A set override wins even when liteFolders is true.
    if (captureFolderForTests.getFullPathName().isNotEmpty())
        return captureFolderForTests;
    if (liteFolders)
        return Folders::makerAppSupport().getChildFile ("QUILLMOX LITE").getChildFile ("Captures");
    return Folders::music().getChildFile ("QUILLMOX Captures");
}

juce::Array<juce::File> QuillmoxProcessor::captureList()
{
    // Capture names start with their date and time, so a descending name order is newest first.
    struct Newest
    {
        bool operator() (const juce::File& a, const juce::File& b) const
        {
            // Above zero puts the later name first; equal names give false, as the strict ordering
            // of std::sort requires.
            return Loops::compareNames (a.getFileName(), b.getFileName()) > 0;
        }
    };

    const auto folder = captureFolder();
    // A folder that does not exist yet gives an empty list and is not created here.
    if (! folder.isDirectory())
        return {};

    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& f = entry.getFile();
        // Dot files are dropped even with an audio extension, such as the "._" companions macOS
        // writes on some volumes.
        if (Loops::isAudioFile (f) && ! f.getFileName().startsWithChar ('.'))
            found.push_back (f);
    }
    std::sort (found.begin(), found.end(), Newest {});

    juce::Array<juce::File> result;
    for (const auto& f : found)
        result.add (f);
    return result;
}
