// The saved state: the tree a host project and a preset file keep, the host's blob around
// it, and rebuilding the instance from one. Everything read here comes from outside (a
// project, a preset, any bytes a host hands over) and is checked before it is used.
// Message thread.
#include "processor/PluginProcessor.h"

#include "dice/PatternCodec.h"
#include "loops/Loops.h"
#include "loops/StarterLoops.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace
{
    constexpr const char* stateType = "QUILLMOX";
    constexpr const char* hiddenStateType = "LITEHIDDEN";
    constexpr const char* starterPrefix = "starter:";
    constexpr const char* loopKeys[] { "loop", "loopName", "beats", "regionStart", "regionEnd" };

    // The framework's binary state: a magic word, the text's length, the text, a zero byte.
    constexpr std::uint32_t blobMagic = 0x21324356; // "VC2!"
    constexpr int blobHeader = 8;

    // A state is a few kilobytes of about thirty elements. Far bigger texts are no state
    // of ours, and the XML reader descends one level per element, so a text with very
    // many tags could nest deep enough to run the stack out.
    constexpr std::size_t largestText = 16u << 20;
    constexpr int mostTags = 512;

    // No loop of at most a minute counts more beats than this (over 4000 BPM); a larger
    // count from outside would have every roll walk the loop's bars by the million.
    constexpr int mostBeats = 4096;

    // The text's bytes up to its first zero byte as UTF-8, every malformed sequence read
    // as U+FFFD: the framework's string walkers trust a lead byte's length, so a sequence
    // cut short at the end would have them step over the terminator.
    std::string wellFormedUtf8 (const unsigned char* bytes, std::size_t size)
    {
        static constexpr char replacement[] = "\xEF\xBF\xBD";
        const auto isTail = [] (unsigned char c) { return (c & 0xC0) == 0x80; };

        std::string out;
        out.reserve (size);
        std::size_t i = 0;
        while (i < size && bytes[i] != 0)
        {
            const unsigned char c = bytes[i];
            int tails = 0;
            unsigned char low = 0x80, high = 0xBF; // the bounds of the first tail byte
            if (c < 0x80)        tails = 0;
            else if (c >= 0xC2 && c <= 0xDF) tails = 1;
            else if (c >= 0xE0 && c <= 0xEF) { tails = 2; low = c == 0xE0 ? 0xA0 : 0x80; high = c == 0xED ? 0x9F : 0xBF; }
            else if (c >= 0xF0 && c <= 0xF4) { tails = 3; low = c == 0xF0 ? 0x90 : 0x80; high = c == 0xF4 ? 0x8F : 0xBF; }
            else                 tails = -1;

            bool ok = tails >= 0 && i + (std::size_t) tails < size;
            for (int k = 1; ok && k <= tails; ++k)
            {
                const unsigned char t = bytes[i + (std::size_t) k];
                ok = k == 1 ? (t >= low && t <= high) : isTail (t);
            }

            if (ok)
            {
                out.append (reinterpret_cast<const char*> (bytes + i), (std::size_t) tails + 1);
                i += (std::size_t) tails + 1;
            }
            else
            {
                out.append (replacement);
                ++i;
            }
        }
        return out;
    }

    // What the XML reader is given: no document type (its entities could expand without
    // end) and no more tags than a state can have.
    bool fitsTheReader (std::string_view text)
    {
        if (text.find ("<!DOCTYPE") != std::string_view::npos)
            return false;
        int tags = 0;
        for (const char c : text)
            if (c == '<' && ++tags > mostTags)
                return false;
        return true;
    }

    // The document of a host blob. A blob cut off before the length it declares is refused
    // whole: the XML reader would take a document cut inside its first tag as an empty
    // state, which sets every parameter back to its default.
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size)
    {
        if (data == nullptr || size <= blobHeader || juce::ByteOrder::littleEndianInt (data) != blobMagic)
            return {};
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (length <= 0 || length > (juce::int64) size - blobHeader || (std::uint64_t) length > largestText)
            return {};

        const auto text = wellFormedUtf8 (static_cast<const unsigned char*> (data) + blobHeader, (std::size_t) length);
        if (! fitsTheReader (text))
            return {};

        juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
        auto xml = document.getDocumentElement();
        if (document.getLastParseError().isNotEmpty())
            return {};
        return xml;
    }

    //==============================================================================
    // Values of a restored tree. XML gives every property as text; numbers are read as
    // decimal prefixes, never through the framework's own conversions, which wrap a long
    // digit run round through a signed overflow.
    int intOf (const juce::ValueTree& tree, const char* key, int fallback)
    {
        if (! tree.hasProperty (key))
            return fallback;
        return PatternCodec::readNumber (tree[key].toString()).value_or (fallback);
    }

    bool boolOf (const juce::ValueTree& tree, const char* key, bool fallback)
    {
        if (! tree.hasProperty (key))
            return fallback;
        const auto text = tree[key].toString().trim();
        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return true;
        // No int holds the digits: a number that long is not 0.
        return PatternCodec::readNumber (text).value_or (1) != 0;
    }

    double finiteDoubleOf (const juce::ValueTree& tree, const char* key, double fallback)
    {
        if (! tree.hasProperty (key))
            return fallback;
        const double v = tree[key].toString().getDoubleValue();
        return std::isfinite (v) ? v : fallback;
    }

    // A parameter value the framework could take: a number a float holds.
    bool isUsableValue (const juce::var& value)
    {
        const double v = value.isString() ? value.toString().getDoubleValue() : (double) value;
        return std::isfinite (v) && std::abs (v) <= (double) std::numeric_limits<float>::max();
    }

    // A value that is no finite number counts as no value at all: that parameter takes its
    // default, as for a child without one. Any child may name a parameter by its "id", so
    // every child at any depth is looked at.
    void dropUnusableValues (juce::ValueTree tree)
    {
        static const juce::Identifier value ("value");
        for (auto child : tree)
        {
            if (child.hasProperty (value) && ! isUsableValue (child[value]))
                child.removeProperty (value, nullptr);
            dropUnusableValues (child);
        }
    }

    // A parameter the tree names in no child keeps its value: the parameter facility
    // would add a child without a value for it and so set it back to its default (a LITE
    // state read by the full edition names only LITE's three).
    void addMissingParameters (juce::ValueTree tree, juce::AudioProcessorValueTreeState& set)
    {
        static const juce::Identifier param ("PARAM"), id ("id"), value ("value");
        for (auto* p : set.processor.getParameters())
        {
            const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            if (withId == nullptr || tree.getChildWithProperty (id, withId->paramID).isValid())
                continue;
            juce::ValueTree child (param);
            child.setProperty (id, withId->paramID, nullptr);
            child.setProperty (value, (double) set.getRawParameterValue (withId->paramID)->load(), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    // The parameter facility writes a child's value only once the parameter has moved:
    // until then the child keeps the text the last restored state gave it, which may lack
    // a value or hold one the parameter clamped or rounded. Every child of a parameter of
    // the set is saved with the value the parameter has (a text of the same value stays).
    void writeCurrentValues (juce::ValueTree tree, juce::AudioProcessorValueTreeState& set)
    {
        static const juce::Identifier id ("id"), value ("value");
        for (auto child : tree)
            if (const auto* raw = set.getRawParameterValue (child[id].toString()))
                child.setProperty (value, (double) raw->load(), nullptr);
    }

    //==============================================================================
    // The "loop" text of a loaded loop.
    juce::String loopReference (const LoopData& loop)
    {
        if (loop.index < 0)
            return loop.file;
        const auto name = StarterLoops::fileName (loop.index);
        return starterPrefix + (name.isNotEmpty() ? name : juce::String (loop.index));
    }

    int wholeFileLength (const LoopData& loop)
    {
        return loop.full != nullptr ? loop.full->getNumSamples() : loop.audio.getNumSamples();
    }

    // -1 stands for "to the end of the file" when the region is the whole file.
    int savedRegionEnd (const LoopData& loop)
    {
        return loop.regionStart == 0 && loop.regionEnd >= wholeFileLength (loop) ? -1 : (int) loop.regionEnd;
    }

    // The starter a "starter:" reference names: a starter file of that exact name, else
    // the name read as an index (no number reads as 0; make() wraps any index).
    int starterIndex (const juce::String& name)
    {
        const auto files = StarterLoops::files();
        for (int i = 0; i < files.size(); ++i)
            if (files.getReference (i).getFileName() == name)
                return i;
        return PatternCodec::readNumber (name).value_or (0);
    }

    // A loop path from a project or a preset is only ever read as audio, and only when it
    // is a full path to an ordinary file: a relative one would be read from wherever the
    // host happens to run, and a pipe or a device would never end.
    std::shared_ptr<LoopData> readLoopFile (const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return nullptr;
        const juce::File file (path);
        std::error_code error;
        if (! std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error))
            return nullptr;
        juce::String reason; // not shown: a restore names only the missing file
        return Loops::loadFile (file, reason);
    }
}

//==============================================================================
juce::ValueTree QuillmoxProcessor::currentState()
{
    auto tree = parameters.copyState();
    writeCurrentValues (tree, parameters);
    if (hiddenSet != nullptr)
    {
        auto hiddenValues = hiddenSet->tree.copyState();
        writeCurrentValues (hiddenValues, hiddenSet->tree);
        juce::ValueTree hidden (hiddenStateType);
        hidden.appendChild (hiddenValues, nullptr);
        tree.appendChild (hidden, nullptr);
    }

    if (const auto current = currentLoop())
    {
        tree.setProperty ("loop", loopReference (*current), nullptr);
        tree.setProperty ("loopName", current->name, nullptr);
        tree.setProperty ("beats", (int) current->beats, nullptr);
        tree.setProperty ("regionStart", (int) current->regionStart, nullptr);
        tree.setProperty ("regionEnd", savedRegionEnd (*current), nullptr);
    }

    tree.setProperty ("pattern", PatternCodec::write (shuffler), nullptr);
    tree.setProperty ("folder", folder.getFullPathName(), nullptr);
    tree.setProperty ("captureBars", captureBars, nullptr);
    tree.setProperty ("pile2", pileText(), nullptr);
    tree.setProperty ("thru", thru.load(), nullptr);
    if (uiScale > 0.0)
        tree.setProperty ("uiScale", uiScale, nullptr);
    tree.setProperty ("advanced", advanced, nullptr);
    tree.setProperty ("loopKind", (int) loopKind.load(), nullptr);
    tree.setProperty ("mixWithTrack", mixWithTrack.load(), nullptr);
    tree.setProperty ("mixWithPinned", mixWithPinned.load(), nullptr);
    return tree;
}

void QuillmoxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (messageThreadWork);
    const auto tree = currentState();
    if (! tree.isValid())
        return;
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuillmoxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl (messageThreadWork);
    loading = true;

    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    const auto pattern = tree["pattern"].toString();
    const auto starred = tree.hasProperty ("pile2") ? tree["pile2"].toString() : "old:" + tree["pile"].toString();
    const auto folderText = tree["folder"].toString();

    captureBars = juce::jlimit (0, 8, intOf (tree, "captureBars", 1));

    // Any recording stops, and a take on its way back is withdrawn, or it would become
    // the loop at the next tick in place of the restored one.
    thru = false;
    capturing = false;
    withdrawGrab();
    rearmRecording();
    recWaiting = false;

    uiScale = finiteDoubleOf (tree, "uiScale", 0.0);
    advanced = boolOf (tree, "advanced", false);
    loopKind = intOf (tree, "loopKind", 0) > 0 ? LoopKind::percussion : LoopKind::drums;

    if (tree.hasProperty ("mixWithTrack"))
    {
        mixWithTrack = boolOf (tree, "mixWithTrack", false);
        mixWithPinned = boolOf (tree, "mixWithPinned", false);
    }
    else if (tree.hasProperty ("loop"))
    {
        mixWithTrack = true;
    }
    mixWithLogged = mixWithTrack.load();

    folder = juce::File();
    folderFiles.clear();
    if (folderText.isNotEmpty() && juce::File::isAbsolutePath (folderText))
    {
        const juce::File named (folderText);
        if (named.isDirectory())
        {
            folder = named;
            folderFiles = Loops::folderSounds (named);
        }
    }

    dropUnusableValues (tree);
    if (hiddenSet != nullptr)
    {
        // A state without the hidden child (the full edition's) gives the hidden
        // parameters their values by their ids.
        auto hidden = tree.getChildWithName (hiddenStateType);
        auto hiddenValues = (hidden.isValid() && hidden.getNumChildren() > 0 ? hidden.getChild (0) : tree).createCopy();
        addMissingParameters (hiddenValues, hiddenSet->tree);
        hiddenSet->tree.replaceState (hiddenValues);
        for (auto extra = hidden; extra.isValid(); extra = tree.getChildWithName (hiddenStateType))
            tree.removeChild (extra, nullptr);
    }
    addMissingParameters (tree, parameters);
    parameters.replaceState (tree);

    takeOverRestoredValues();
    restoreLoop (tree, pattern, starred);
}

// The timer compares the parameters with what it saw last; seeing the restored ones
// already, it neither cuts the loop again nor rolls because of the restore.
void QuillmoxProcessor::takeOverRestoredValues()
{
    chaosSeen = chaos01();
    keepSeen = keepOn();
    grooveSeen = grooveOn();
    flavoursSeen = flavours().mask();
    slicesCut = cutIndex();
    sensSeen = raw ("sens")->load();
}

void QuillmoxProcessor::restoreLoop (const juce::ValueTree& state, const juce::String& pattern, const juce::String& starred)
{
    const auto text = state["loop"].toString();

    // Without a loop to load, the pattern and the bones are tried on the loop playing now.
    const auto onCurrentLoop = [&]
    {
        rebuildSlices (pattern);
        restorePile (starred);
    };

    if (text.isEmpty())
    {
        onCurrentLoop();
        return;
    }

    std::shared_ptr<LoopData> restored;
    const bool starter = text.startsWith (starterPrefix);
    if (starter)
    {
        restored = StarterLoops::make (starterIndex (text.fromFirstOccurrenceOf (":", false, false)));
    }
    else
    {
        restored = readLoopFile (text);
        if (restored == nullptr)
        {
            // The saved tree keeps naming the file, so the project finds it once it is back.
            shownMessage = "Missing: " + juce::File::createFileWithoutCheckingPath (text).getFileName();
            onCurrentLoop();
            return;
        }
    }
    shownMessage = {};

    const int regionStart = intOf (state, "regionStart", 0);
    const int regionEnd = intOf (state, "regionEnd", -1);
    if (regionStart < regionEnd && (regionStart > 0 || regionEnd < wholeFileLength (*restored)))
        restored = LoopData::region (*restored, regionStart, regionEnd);

    if (const int beats = intOf (state, "beats", 0); beats > 0)
        restored->beats = std::min (beats, mostBeats);

    if (! state.hasProperty ("loopKind"))
    {
        if (starter)
            loopKind = restored->tag == "Percussion" ? LoopKind::percussion : LoopKind::drums;
        else
            loopKind = restored->detectKind().kind;
    }

    setLoop (std::move (restored), pattern);
    restorePile (starred);
    if (lite)
        liteThru = false;
}

void QuillmoxProcessor::forgetSavedLoop()
{
    for (const auto* key : loopKeys)
        parameters.state.removeProperty (key, nullptr);
}
