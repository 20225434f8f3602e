/*
 * Turns a sound file on disk into an analysed loop and lists the sound files of a folder. Loading
 * tries the formats in their registered order, then checks the header before any sample memory is
 * allocated, reads at most maxSeconds, rejects audio that is too short or silent, and lastly
 * analyses the loop and counts its beats. The beat count rests on a tempo found in the file name,
 * or failing that on the loop's length. The two folder listings share one file filter and one name
 * order, so a file is judged and sorted alike in both.
 */
#include "loops/Loops.h"

#include "loops/FfmpegAudioFormat.h"
#include "loops/PcmFileView.h"
#include "platform/SettingsFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if JUCE_LINUX
 #include <cwctype>
 #include <locale.h>
#endif

namespace
{
    constexpr double lowestRate = 8000.0;
    constexpr double highestRate = 768000.0;
    // No compressed format we read packs more frames than this into one byte of file
    // (FLAC's constant frames come closest, at about 5000), so a longer claim is a lie.
    constexpr juce::int64 compressedFramesPerByte = 8192;
    // How far a folder scan goes: entries looked at, and folders below the one opened.
    constexpr int maxEntriesLooked = 20000;
    constexpr int maxFolderDepth = 24;

    // Registration order is the order loadFile tries the formats in, so moving a line changes
    // which reader gets a file that several can handle. The manager takes ownership of each
    // format.
    void addFormats (juce::AudioFormatManager& formats)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
        // The system's reader comes last, as on macOS.
       #if JUCE_MAC
        formats.registerFormat (new juce::CoreAudioFormat(), false);
       #elif JUCE_LINUX
        formats.registerFormat (new FfmpegAudioFormat (Loops::maxSeconds), false);
       #endif
    }

    // WAV and AIFF readers get the file without its metadata chunks and with its samples
    // clamped to what it holds; the other formats get the file itself.
    std::unique_ptr<juce::InputStream> streamFor (juce::AudioFormat& format, const juce::File& file)
    {
        if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr
            || dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
            return PcmFileView::open (file);
        return file.createInputStream();
    }

    // A header is believed only when its rate is sane and the file is big enough to
    // hold the length it claims; otherwise it could make us allocate gigabytes.
    bool headerIsPlausible (const juce::AudioFormatReader& reader, juce::int64 fileBytes, bool compressed)
    {
        // Written as a negated range test so that a NaN rate, for which both comparisons are
        // false, is refused as well.
        if (! (reader.sampleRate >= lowestRate && reader.sampleRate <= highestRate))
            return false;
        if (reader.numChannels < 1 || fileBytes <= 0)
            return false;

        juce::int64 mostFrames = 0;
        if (compressed)
        {
            // The division tests for overflow before multiplying; a file too large for the product
            // gets the largest limit instead of a wrapped one.
            mostFrames = fileBytes > std::numeric_limits<juce::int64>::max() / compressedFramesPerByte
                           ? std::numeric_limits<juce::int64>::max()
                           : fileBytes * compressedFramesPerByte;
        }
        else
        {
            // At least one byte per sample, which also keeps the divisor below from being zero. A
            // 4,000,000-byte file of 16-bit stereo gives 4,000,000 / (2 * 2), so at most 1,000,000
            // frames are believed; header bytes are counted in, which makes the limit slightly
            // generous.
            const auto bytesPerSample = (juce::int64) std::max (1u, reader.bitsPerSample / 8);
            mostFrames = fileBytes / (bytesPerSample * (juce::int64) reader.numChannels);
        }
        return reader.lengthInSamples <= mostFrames;
    }

    // A float file may carry NaN or infinity; they would poison every block downstream.
    void clearNonFinite (juce::AudioBuffer<float>& audio)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            auto* x = audio.getWritePointer (c);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (x[i]))
                    x[i] = 0.0f;
        }
    }

    // Silent means that the peak of every channel is under 1e-6, about -120 dB below full scale. A
    // buffer without samples counts as silent too.
    bool isSilent (const juce::AudioBuffer<float>& audio)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (audio.getMagnitude (c, 0, audio.getNumSamples()) >= 1e-6f)
                return false;
        return true;
    }

    // Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3, unlike rounding to even.
    int roundHalfAway (double x)
    {
        return (int) std::round (x);
    }

    // How many beats a new file loop counts as: the tempo in its name when that fits,
    // else the count whose tempo lies nearest 115 BPM.
    int beatCountFor (const juce::String& name, bool isRegularFile, int samples, double sampleRate)
    {
        const double seconds = samples / sampleRate;
        if (seconds <= 0.0)
            return 4;

        const double named = isRegularFile ? Loops::tempoFromName (name) : 0.0;
        if (named > 0.0)
        {
            // The beats the loop would hold at the named tempo, and the nearest multiple of four.
            // At 120 BPM, 3.9 s gives z = 7.8 and y = 8, which is within 0.35 and is returned.
            const double z = named * seconds / 60.0;
            const int y = 4 * roundHalfAway (z / 4.0);
            if (y >= 4 && std::abs (z - y) < 0.35)
                return y;
            // Lengths that are not near a multiple of four keep their own count: 3 s at 120 BPM
            // gives z = 6 and y = 8, too far apart, so 6 is returned. Below 0.75 beats the named
            // tempo is dropped and the length alone decides.
            if (z >= 0.75)
                return std::max (1, roundHalfAway (z));
        }

        static constexpr int fast[] = { 1, 2 };
        static constexpr int usual[] = { 4, 8, 16, 32, 64 };
        // Four beats would run at 180 BPM or more, meaning the loop lasts 1.33 s or less, so it is
        // counted as one or two beats.
        const bool veryFast = 240.0 / seconds >= 180.0;
        const int* candidates = veryFast ? fast : usual;
        const int count = veryFast ? 2 : 5;

        double bestScore = 1e9;
        int best = 4;
        for (int i = 0; i < count; ++i)
        {
            const double tempo = 60.0 * candidates[i] / seconds;
            // The logarithm measures distance as a ratio, so half and double the target are
            // equally far off. For 6 s, 8 beats give 80 BPM and score 0.363, while 16 beats give
            // 160 BPM and score 0.330, so 16 wins.
            double score = std::abs (std::log (tempo / 115.0));
            // Tempos within 70 to 180 score under 0.5, so the penalty lets one outside win just
            // when no candidate lies inside. At 0.3 s both 1 and 2 beats are too fast, and 1 wins
            // as the nearer.
            if (tempo < 70.0 || tempo >= 180.0)
                score += 10.0;
            if (score < bestScore)
            {
                bestScore = score;
                best = candidates[i];
            }
        }
        return best;
    }

    bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // Letters of any alphabet, whatever locale the host set.
    bool isLetterOfAnyAlphabet (juce::juce_wchar c)
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
       #if JUCE_LINUX
        // Created once, on first use, and kept while the process runs. If the system can't supply
        // this locale the handle is null and JUCE's test below decides.
        static const locale_t unicode = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
        if (unicode != (locale_t) nullptr)
            return iswalpha_l ((wint_t) c, unicode) != 0;
       #endif
        return juce::CharacterFunctions::isLetter (c);
    }

    // The filter both folder listings use; it also drops dot files, which may carry an audio
    // extension without being meant for display.
    bool isVisibleLoopFile (const juce::File& f)
    {
        return Loops::isAudioFile (f) && ! f.getFileName().startsWithChar ('.');
    }
}

//==============================================================================
std::shared_ptr<LoopData> Loops::loadFile (const juce::File& file, juce::String& error)
{
    // Each failure below sets error and returns null; on success error is left as the caller
    // passed it.
    const auto fileName = file.getFileName();

    juce::AudioFormatManager formats;
    addFormats (formats);

    std::unique_ptr<juce::AudioFormatReader> reader;
    bool compressed = true;
    // Stops at the first format that yields a reader. One that accepts the extension but can't
    // parse the content leaves reader null, and the next format gets its turn with a newly opened
    // stream.
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        auto in = streamFor (*format, file);
        if (in == nullptr)
            continue;
        // The stream now belongs to the reader, or is deleted by the format when opening fails,
        // because of the true argument.
        reader.reset (format->createReaderFor (in.release(), true));
        compressed = format->isCompressed();
    }

    if (reader == nullptr)
    {
        error = "Can't open " + fileName;
        return nullptr;
    }
    // Tested before the plausibility check so that a file without samples is reported as empty
    // rather than as one that can't be opened.
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 1)
    {
        error = fileName + " is empty";
        return nullptr;
    }
    if (! headerIsPlausible (*reader, file.getSize(), compressed))
    {
        error = "Can't open " + fileName;
        return nullptr;
    }

    auto loop = std::make_shared<LoopData>();
    loop->file = file.getFullPathName();
    loop->name = file.getFileNameWithoutExtension();
    loop->tag = file.getParentDirectory().getFileName() == "QUILLMOX Captures" ? "Captured" : "Your loop";
    loop->sampleRate = reader->sampleRate;

    // Mono stays mono; anything wider is read as its first two channels.
    const int channels = reader->numChannels == 1 ? 1 : 2;
    // The minimum is taken in 64 bits, so a very long file is cut to maxSeconds before the count
    // is narrowed to int.
    const auto samples = (int) std::min<juce::int64> (reader->lengthInSamples,
                                                      (juce::int64) (loop->sampleRate * maxSeconds));
    // The reader writes every sample (zeros past the file's end), so no clearing first.
    loop->audio.setSize (channels, samples);
    if (! reader->read (loop->audio.getArrayOfWritePointers(), channels, 0, samples))
    {
        error = "Can't open " + fileName;
        return nullptr;
    }
    // Has to come before the silence test: a file of nothing but NaN becomes all zeros here and is
    // then refused as silent.
    if (reader->usesFloatingPointData)
        clearNonFinite (loop->audio);

    // A tenth of a second is the least accepted, so at 48000 Hz 4800 samples pass and 4799 do not.
    if (samples < (int) (loop->sampleRate * 0.1))
    {
        error = fileName + " is too short";
        return nullptr;
    }
    if (isSilent (loop->audio))
    {
        error = fileName + " is silent";
        return nullptr;
    }

    loop->analyse();
    loop->beats = loop->foundBeats = beatCountFor (loop->name, file.existsAsFile(), samples, loop->sampleRate);
    // Takes the audio as it stands, so it must follow the read and the clean-up above.
    loop->keepAsFull();
    return loop;
}

// A number next to "bpm" wins wherever it stands; otherwise the first plausible bare number is
// used, and 0 means none was found. "Funk 92 take 120bpm" keeps 92 as the fallback, then returns
// 120.
double Loops::tempoFromName (const juce::String& name)
{
    const auto lower = name.toLowerCase();

    // Characters are unpacked into an array so that the scan can look both ahead and back by
    // index.
    std::vector<juce::juce_wchar> text;
    for (auto p = lower.getCharPointer(); ! p.isEmpty(); ++p)
        text.push_back (*p);
    const auto n = text.size();

    const auto bpmAt = [&] (size_t i)
    {
        return i + 3 <= n && text[i] == 'b' && text[i + 1] == 'p' && text[i + 2] == 'm';
    };

    double fallback = 0.0;
    bool haveFallback = false;

    for (size_t i = 0; i < n;)
    {
        if (! isAsciiDigit (text[i]))
        {
            ++i;
            continue;
        }

        size_t end = i;
        juce::String run;
        while (end < n && (isAsciiDigit (text[end]) || text[end] == '.'))
            run += (char) text[end++];
        const double value = run.getDoubleValue();

        // Both ends count. In "loop_808_95" the 808 is passed over and 95 becomes the fallback.
        if (value >= 50.0 && value <= 220.0)
        {
            size_t after = end;
            while (after < n && juce::CharacterFunctions::isWhitespace (text[after]))
                ++after;
            if (bpmAt (after))
                return value;

            size_t before = i;
            while (before > 0 && juce::CharacterFunctions::isWhitespace (text[before - 1]))
                --before;
            // The size test comes first because before is unsigned and before - 3 would wrap
            // around near the start of the name.
            if (before >= 3 && bpmAt (before - 3))
                return value;

            if (! haveFallback)
            {
                const auto previous = i > 0 ? text[i - 1] : juce::juce_wchar (0);
                // A number glued to a letter is taken as part of a word or model name, so "a95"
                // gives no fallback; "x95" does, and so does "X95", since the text is in lower
                // case by now.
                if (i == 0 || ! isLetterOfAnyAlphabet (previous) || previous == 'x')
                {
                    fallback = value;
                    haveFallback = true;
                }
            }
        }
        // Skips the whole run, so the tail of a rejected number such as 1120 is not read again as
        // 120.
        i = end;
    }
    return haveFallback ? fallback : 0.0;
}

// Goes by the extension alone, ignoring case, and doesn't look at the content. A name without an
// extension fails the dot test.
bool Loops::isAudioFile (const juce::File& file)
{
    static const juce::StringArray extensions { "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf", "aac" };
    const auto extension = file.getFileExtension();
    return extension.startsWithChar ('.') && extensions.contains (extension.substring (1), true);
}

//==============================================================================
int Loops::compareNames (const juce::String& a, const juce::String& b)
{
    // Runs of digits compare as numbers and case is ignored, so "Loop 2" comes before "loop 10".
    // Names that tie this way, such as "Kick" and "kick", are settled by the exact comparison, so
    // 0 means identical text.
    const int natural = a.compareNatural (b, false);
    return natural != 0 ? natural : a.compare (b);
}

bool Loops::sameFile (const juce::File& a, const juce::File& b)
{
    // juce::File compares paths the way the platform's file system does.
    return a == b;
}

juce::Array<juce::File> Loops::folderSounds (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    // Files in the folder itself first (empty key), then by relative sub-folder path,
    // then by name. The keys are worked out once per file, not once per comparison.
    struct ByPath
    {
        struct Entry
        {
            juce::String key, name;
            juce::File file;
        };

        juce::File root;

        Entry entryFor (const juce::File& f) const
        {
            const auto parent = f.getParentDirectory();
            return { sameFile (parent, root) ? juce::String() : parent.getRelativePathFrom (root),
                     f.getFileName(), f };
        }

        bool operator() (const Entry& a, const Entry& b) const
        {
            const int byFolder = compareNames (a.key, b.key);
            if (byFolder != 0)
                return byFolder < 0;
            return compareNames (a.name, b.name) < 0;
        }
    };

    const ByPath byPath { folder };
    std::vector<ByPath::Entry> entries;

    // Folder by folder, each one once by its real path, so links back up the tree (and
    // the links of system folders such as /proc, which name their targets otherwise) are
    // not walked round and round; and no deeper or longer than any folder of sounds goes.
    std::set<std::string> walked;
    // Used as a stack of folders with their depth, the opened folder being 0. The walking order
    // doesn't show in the result's order, as the entries are sorted afterwards.
    std::vector<std::pair<juce::File, int>> toWalk { { folder, 0 } };
    int looked = 0;
    while (! toWalk.empty() && (int) entries.size() < maxFolderSounds && looked < maxEntriesLooked)
    {
        // A copy, not a reference, because pop_back destroys the element it came from.
        const auto [here, depth] = toWalk.back();
        toWalk.pop_back();
        std::error_code error;
        // The overload with an error code doesn't throw for a failed lookup; a folder that can't
        // be resolved is just skipped.
        const auto real = std::filesystem::canonical (std::filesystem::path (here.getFullPathName().toStdString()), error);
        if (error || ! walked.insert (real.string()).second)
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (here, false, "*", juce::File::findFilesAndDirectories))
        {
            // Leaves this folder, and as looked is now past the limit the outer loop ends too.
            if (++looked > maxEntriesLooked)
                break;
            const auto& f = entry.getFile();
            if (entry.isDirectory())
            {
                // Folders at depth 24 are still listed, but the ones inside them are not queued.
                if (depth < maxFolderDepth)
                    toWalk.push_back ({ f, depth + 1 });
            }
            else if (isVisibleLoopFile (f))
            {
                entries.push_back (byPath.entryFor (f));
                if ((int) entries.size() >= maxFolderSounds)
                    break;
            }
        }
    }

    // Sorting follows the caps, so it orders the files that were found and has no say in which
    // ones were kept.
    std::sort (entries.begin(), entries.end(), byPath);

    juce::Array<juce::File> result;
    result.ensureStorageAllocated ((int) entries.size());
    for (const auto& e : entries)
        result.add (e.file);
    return result;
}

// Lists the file's own folder without going into sub-folders, and includes the file itself if it
// passes the filter.
juce::Array<juce::File> Loops::siblings (const juce::File& file)
{
    struct ByName
    {
        bool operator() (const juce::File& a, const juce::File& b) const
        {
            return compareNames (a.getFileName(), b.getFileName()) < 0;
        }
    };

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return {};

    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isVisibleLoopFile (entry.getFile()))
            found.push_back (entry.getFile());

    if (found.size() >= 2)
        std::sort (found.begin(), found.end(), ByName {});

    juce::Array<juce::File> result;
    for (const auto& f : found)
        result.add (f);
    return result;
}

//==============================================================================
juce::File Loops::settingsFile()
{
    return SettingsFile::location();
}

std::unique_ptr<juce::PropertiesFile> Loops::settings()
{
    return SettingsFile::open();
}

void Loops::rememberFolder (const juce::File& folder)
{
    // A path that isn't an existing folder is ignored, which leaves the folder remembered earlier
    // in place.
    if (! folder.isDirectory())
        return;
    auto file = settings();
    file->setValue ("lastFolder", folder.getFullPathName());
    file->saveIfNeeded();
}
