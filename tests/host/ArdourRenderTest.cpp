// The full edition rendered by a real Linux DAW: Ardour 7, headless, through its Lua
// session tool on its dummy audio backend. A session at 48 kHz with one track playing a
// click region carries the built VST3 or LV2 with a state that names a drum loop; its
// export of 8 bars must hold the diced loop on the song's 1/16 grid and sound as the
// offline host's render of the same bundle, state, tempo and bars.
#include "harness/BoundedChild.h"
#include "host/HostedState.h"
#include "host/OfflineHost.h"
#include "loops/LoopFixtures.h"
#include "processor/PluginProcessor.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

#if defined(QUILLMOX_FULL_VST3) && defined(QUILLMOX_ARDOUR_SCRIPTS)

namespace
{
    // The one sample rate of the whole test: loop, click, session, export and offline render all
    // use it. It has to divide superclockPerSecond evenly, because editSession() uses that
    // quotient as a whole number.
    constexpr double rate = 48000.0;
    constexpr int bars = 8;
    constexpr std::uint32_t rollSeed = 7;
    constexpr int tries = 3;
    // In seconds. The limit holds for each child process by itself, so one case with three tries,
    // each building and exporting, can take several times this long.
    constexpr int ardourSeconds = 180;          // any one run of Ardour's tools
    // Ardour's time unit in session files. At 48000 Hz one sample is 282240000 / 48000 = 5880
    // units, with no remainder.
    constexpr juce::int64 superclockPerSecond = 282240000;
    constexpr const char* exportPreset = "2b7f0c9e-5a4d-4e61-8f3a-7c1d9e0b4a62"; // tests/host/ardour/quillmox-float.preset
    constexpr const char* lv2Uri = "urn:pelderwin:quillmox";
    // An export sample this large is Ardour's freed memory, not sound.
    constexpr float implausible = 16.0f;

    enum class Format { vst3, lv2 };

    // One parameter set of the test. The two limits belong to the format: a VST3 is placed by a
    // rounded song position and gets the looser ones, an LV2 is placed by exact sample time.
    struct Case
    {
        Format format;
        double bpm;
        int onsetTolerance;   // samples between a slice's onset and its 1/16 line
        double agreementDb;   // the export's difference from the offline render, below this
    };

    // Goes into messages, folder names and the generated test names, so it has to stay free of
    // spaces and punctuation.
    juce::String formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

    // Ardour's grid rounds down to the sample.
    juce::int64 barsInSamples (double bpm, double count) { return (juce::int64) std::floor (count * 4.0 * 60.0 / bpm * rate); }

    juce::File scriptsFolder() { return juce::File (QUILLMOX_ARDOUR_SCRIPTS); }

    // Gives the full path of the first match in PATH order, or an empty string. The full path
    // matters because the tools later run with the rig's own short PATH, not the one searched
    // here.
    juce::String programOnPath (const juce::String& name)
    {
        for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", ""))
        {
            // An empty or relative PATH entry becomes an empty File, which never exists as a file,
            // because juce::File wants absolute paths.
            const auto f = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile (name) : juce::File();
            if (f.existsAsFile())
                return f.getFullPathName();
        }
        return {};
    }

    std::optional<juce::AudioBuffer<float>> readWav (const juce::File& file, double& fileRate)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        // The upper bound of 2^26 samples, about 23 minutes at 48 kHz, keeps the cast to int below
        // in range and the buffer to a sensible size even when a damaged header claims a huge
        // length.
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 26))
            return std::nullopt;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
            return std::nullopt;
        // Set only on success; on a failed read the caller's value stays as it was.
        fileRate = reader->sampleRate;
        return audio;
    }

    // Writes 32-bit samples, which JUCE's WAV writer stores as floats, always at the test's own
    // rate. False means the file could not be opened, given a writer or filled.
    bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        // A JUCE file output stream on an existing file continues at its end, so an old file has
        // to go first.
        file.deleteFile();
        auto stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 32, {}, 0)
                                                                           : nullptr);
        if (writer == nullptr)
            return false;
        // The writer owns the stream from here on. Until the null check above has passed, the
        // stream still belongs to this function, so releasing it earlier would leak it when no
        // writer could be made.
        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    //==============================================================================
    // Where Ardour runs: its own home, configuration, cache and data folders, copies of
    // the bundles, the export preset. Made once per test program.
    struct Rig
    {
        // Once this is set, makeRig() has stopped at that step and the fields filled by later
        // steps are still empty, so check it before using any other field.
        juce::String failure; // set when the rig could not be made
        juce::String luaTool;
        juce::File root, home, config, cache, data, state;
        juce::File vst3Bundle, lv2Bundle, loopFile;
        // The class UID as 32 characters of text. It names the plug-in to the session script and
        // is written into the header of the preset chunk.
        juce::String vst3Uid;
        // The state as the in-process plug-in saved it, without any format's wrapping; HostedState
        // wraps it for VST3 or LV2 where it is used.
        juce::MemoryBlock pluginState;

        // Built from the fields at each call, so the folders and both bundle paths must be set
        // first. makeRig() calls it only after the bundles are copied, and a caller may add to its
        // own copy.
        juce::StringArray environment() const
        {
            return { "PATH=/usr/bin:/bin",
                     "HOME=" + home.getFullPathName(),
                     "XDG_CONFIG_HOME=" + config.getFullPathName(),
                     "XDG_CACHE_HOME=" + cache.getFullPathName(),
                     "XDG_DATA_HOME=" + data.getFullPathName(),
                     "XDG_STATE_HOME=" + state.getFullPathName(),
                     "LANG=C.UTF-8",
                     "LC_ALL=C.UTF-8",
                     "VST3_PATH=" + vst3Bundle.getParentDirectory().getFullPathName(),
                     "LV2_PATH=" + lv2Bundle.getParentDirectory().getFullPathName() };
        }
    };

    // Asks the package manager which files the package installed and takes the first that has the
    // scanner's name and is really there. Empty when dpkg cannot start or lists no such file.
    juce::String vst3ScannerPath()
    {
        juce::ChildProcess dpkg;
        if (! dpkg.start (juce::StringArray { "dpkg", "-L", "ardour" }))
            return {};
        const auto listing = dpkg.readAllProcessOutput();
        for (const auto& line : juce::StringArray::fromLines (listing))
            if (line.endsWith ("/ardour-vst3-scanner") && juce::File (line).existsAsFile())
                return line;
        return {};
    }

    // A module's files dated back: Ardour takes a cache entry only from a scan at least a
    // second younger than the module.
    bool copyBundle (const juce::File& from, const juce::File& to)
    {
        // The copy is what both Ardour and the offline host load, so the built bundle keeps its
        // own file times.
        if (! from.isDirectory() || ! from.copyDirectoryTo (to))
            return false;
        // Thirty seconds leaves ample room over the one second needed: a bundle copied at 12:00:00
        // counts as changed at 11:59:30, and a scan at 12:00:01 is clearly younger.
        const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (30);
        for (const auto& entry : juce::RangedDirectoryIterator (to, true, "*", juce::File::findFilesAndDirectories))
            entry.getFile().setLastModificationTime (past);
        // The iterator yields only what lies inside the folder, so the bundle folder itself is
        // dated separately.
        to.setLastModificationTime (past);
        return true;
    }

    // The loop: one bar at 120 BPM, a short noise hit on every eighth, each of its own
    // level and opening at that level from silence, so a slice's first sample is where its
    // onset is seen however the slice is played back.
    juce::AudioBuffer<float> drumLoop()
    {
        // At 120 BPM an eighth is a quarter of a second, 12000 samples, which makes the loop 96000
        // samples long.
        constexpr int eighth = (int) (rate / 4);
        juce::AudioBuffer<float> loop (2, 8 * eighth);
        loop.clear();
        // The levels run from 0.5 to 0.85 in steps of 0.05, and each hit has a seed of its own, so
        // no two slices are alike and a wrongly ordered render shows up in the comparison.
        for (int hit = 0; hit < 8; ++hit)
            LoopFixtures::addBurst (loop, hit * eighth, (int) (0.02 * rate), 0.5f + 0.05f * (float) hit, 31u + (std::uint32_t) hit);
        return loop;
    }

    // Returns the state of a plug-in that has loaded the loop and rolled a fixed pattern, or an
    // empty block with the reason in error. It uses an in-process instance because it needs the
    // processor's own members, such as its slices and shuffler, which a loaded bundle does not
    // offer.
    juce::MemoryBlock makeState (const juce::File& loop, juce::String& error)
    {
        auto maker = OfflineHost::inProcess (false);
        auto& p = *maker->quillmox();
        if (! p.loadFile (loop))
        {
            error = "the loop does not load: " + p.shownMessage;
            return {};
        }
        // Slices moved about and nothing else: no effects or fills that would blur an onset.
        const std::pair<const char*, const char*> settings[] = {
            { "chaos", "60%" }, { "cut", "1/8" }, { "fillevery", "Off" }, { "groove", "Off" },
            { "rev", "Off" }, { "pitch", "Off" }, { "pan", "Off" }, { "filter", "Off" }, { "stutter", "Off" },
            { "volume", "Off" }, { "reverb", "Off" }, { "delay", "Off" }, { "drive", "Off" },
            { "swing", "50%" }, { "mix", "100%" },
        };
        // The values go in as display texts, and a setting that is refused ends the whole attempt,
        // so a renamed parameter or choice cannot quietly change what is rendered.
        for (const auto& [id, text] : settings)
            if (! maker->setText (id, text, error))
                return {};
        // The processor's timer work is run by hand, after the settings are made and before the
        // slices are read.
        p.timerCallback();

        std::shared_ptr<const SliceMap> map;
        {
            // The lock is held just long enough to copy the shared pointer. The copy keeps the map
            // alive for the roll below, even if the processor puts another in its place.
            const juce::SpinLock::ScopedLockType sl (p.loopLock);
            map = p.slices;
        }
        if (map == nullptr)
        {
            error = "the loop has no slices";
            return {};
        }
        // The seed is fixed and the settings are those made above, so the roll has the same input
        // in every run. It has to come before getState(), or the saved state would lack this
        // pattern.
        p.shuffler.roll (p.chaos01(), rollSeed, map.get(), p.grooveOn(), p.flavours());
        ++p.patternVersion;
        auto state = maker->getState();

        // What a host hands back has to name the loop, or the DAW could only play silence.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        // The state refers to the loop by its full path, so the file must stay where it is for as
        // long as any case loads this state.
        if (xml == nullptr || xml->getStringAttribute ("loop") != loop.getFullPathName())
        {
            error = "the plug-in's saved state does not name its loop (\"loop\" = " + loop.getFullPathName() + ")";
            return {};
        }
        return state;
    }

    // Prepares everything the cases share, in an order where each step needs the ones before:
    // tools, folders, preset, bundles, scan, loop, state. The first step that fails puts its
    // reason in failure and returns at once.
    Rig makeRig()
    {
        Rig rig;
        rig.luaTool = programOnPath ("ardour7-lua");
        if (rig.luaTool.isEmpty())
        {
            rig.failure = "Ardour 7 is not installed (no ardour7-lua on the PATH): scripts/setup installs Debian's package ardour";
            return rig;
        }
        const auto scanner = vst3ScannerPath();
        if (scanner.isEmpty())
        {
            rig.failure = "Ardour's VST3 scanner is missing from the package ardour (dpkg -L ardour)";
            return rig;
        }

        rig.root = TestHome::folder().getChildFile ("ardour");
        // Leftovers have to go: an older cache entry would upset the count of exactly one after
        // the scan below.
        rig.root.deleteRecursively();
        rig.home = rig.root.getChildFile ("home");
        rig.config = rig.root.getChildFile ("config");
        rig.cache = rig.root.getChildFile ("cache");
        rig.data = rig.root.getChildFile ("data");
        rig.state = rig.root.getChildFile ("state");
        for (const auto& f : { rig.home, rig.config, rig.cache, rig.data, rig.state })
            f.createDirectory();

        // Ardour looks for the user's export presets below its configuration folder, which the
        // environment points into the rig.
        const auto exportFolder = rig.config.getChildFile ("ardour7/export");
        exportFolder.createDirectory();
        for (const char* name : { "quillmox-float.format", "quillmox-float.preset" })
            if (! scriptsFolder().getChildFile (name).copyFileTo (exportFolder.getChildFile (name)))
            {
                rig.failure = juce::String ("cannot copy the export preset ") + name;
                return rig;
            }

        // Each bundle gets a parent folder to itself, because VST3_PATH and LV2_PATH name that
        // parent and Ardour should find nothing else in it.
        rig.vst3Bundle = rig.root.getChildFile ("plugins/vst3/QUILLMOX.vst3");
        rig.lv2Bundle = rig.root.getChildFile ("plugins/lv2/QUILLMOX.lv2");
        if (! copyBundle (juce::File (QUILLMOX_FULL_VST3), rig.vst3Bundle) || ! copyBundle (juce::File (QUILLMOX_FULL_LV2), rig.lv2Bundle))
        {
            rig.failure = "cannot copy the built bundles";
            return rig;
        }

        // Headless sessions see a VST3 only through the scanner's cache entry for its path.
        auto env = rig.environment();
        // Only the scanner gets this entry, for the libraries that lie beside it. The later runs
        // take a fresh environment() without it.
        env.add ("LD_LIBRARY_PATH=" + juce::File (scanner).getParentDirectory().getFullPathName());
        const auto scan = BoundedChild::run ({ scanner, rig.vst3Bundle.getFullPathName() }, env,
                                             rig.root.getChildFile ("vst3-scan.log"), ardourSeconds);
        // The scan must end well and leave exactly one entry. None means the bundle was not
        // accepted, and with more than one it would be unclear which holds the UID.
        const auto caches = rig.cache.getChildFile ("ardour7/vst").findChildFiles (juce::File::findFiles, false, "*.v3i");
        if (! scan.succeeded() || caches.size() != 1)
        {
            rig.failure = "Ardour's VST3 scanner " + scan.describe() + " and left " + juce::String (caches.size())
                          + " cache entries:\n" + scan.log;
            return rig;
        }
        // An unreadable entry, or one without the expected element, leaves the UID empty, and the
        // length check below reports it.
        if (auto cache = juce::XmlDocument::parse (caches[0]))
            if (auto* info = cache->getChildByName ("VST3Info"))
                rig.vst3Uid = info->getStringAttribute ("uid");
        // The length has to be exact: editSession() copies 32 bytes from this text into the preset
        // header and computes its offsets from that size.
        if (rig.vst3Uid.length() != 32)
        {
            rig.failure = "no class UID in the VST3 cache entry " + caches[0].getFullPathName();
            return rig;
        }

        // The loop has to be on disk before makeState() runs, since the plug-in loads it from
        // there and records its path.
        rig.loopFile = rig.root.getChildFile ("loops/kit.wav");
        rig.loopFile.getParentDirectory().createDirectory();
        if (! writeFloatWav (rig.loopFile, drumLoop()))
        {
            rig.failure = "cannot write the loop";
            return rig;
        }
        juce::String error;
        rig.pluginState = makeState (rig.loopFile, error);
        if (rig.pluginState.isEmpty())
            rig.failure = "no state: " + error;
        return rig;
    }

    // Built at the first call and then kept unchanged for all cases. A failure is kept too, so the
    // later cases report the same reason without trying again. makeRig() must not call this, as it
    // would enter the static's initialisation a second time.
    const Rig& rig()
    {
        static const Rig made = makeRig();
        return made;
    }

    //==============================================================================
    // The click the track plays: a short full-level tick on every beat, 8 bars and a second.
    juce::AudioBuffer<float> clickTrack (double bpm)
    {
        // The extra second makes the track outlast the export. At 120 BPM the 8 bars are 768000
        // samples and the track 816000.
        const auto length = (int) barsInSamples (bpm, bars) + (int) rate;
        juce::AudioBuffer<float> click (2, length);
        click.clear();
        for (int beat = 0;; ++beat)
        {
            // Each beat is computed from its number, not added to the last, so rounding cannot
            // pile up. At 93 BPM a beat is 30967.74 samples: beat 2 lands on 61935, where twice
            // the rounded 30967 would give 61934.
            const auto at = (int) std::floor (beat * 60.0 / bpm * rate);
            if (at >= length)
                break;
            // A tick lasts 5 ms and has decayed to about 0.001 by its end, so cutting it off there
            // makes no audible step. The second condition keeps the last tick inside the buffer.
            for (int i = 0; i < 240 && at + i < length; ++i)
                for (int c = 0; c < 2; ++c)
                    click.setSample (c, at + i, 0.5f * std::exp (-i / 40.0f));
        }
        return click;
    }

    // The saved session gets the click as a whole-file region at the start of the track's
    // playlist, a session range over it, and the plug-in's state.
    bool editSession (const juce::File& sessionFile, const juce::File& click, juce::int64 clickSamples, Format format,
                      const OfflineHost& reference, double& sessionBpm, juce::String& error)
    {
        // Works on the parsed XML in memory and writes the session back only at the end, so a
        // failure on the way leaves the session file as it was saved.
        auto session = juce::XmlDocument::parse (sessionFile);
        if (session == nullptr || ! session->hasTagName ("Session"))
        {
            error = "the saved session cannot be read";
            return false;
        }
        // The tempo as the session keeps it, a hair away from the one asked for.
        sessionBpm = 0.0;
        if (auto* map = session->getChildByName ("TempoMap"))
            for (auto* tempo : map->getChildWithTagNameIterator ("Tempos"))
                if (auto* first = tempo->getChildByName ("Tempo"))
                    sessionBpm = first->getDoubleAttribute ("npm");
        // Written as a negation so that a value that is not a number is refused as well as zero
        // and negative ones.
        if (! (sessionBpm > 0.0))
        {
            error = "the saved session has no tempo";
            return false;
        }

        // New ids start well above the session's counter, so they cannot meet ids it has given
        // out. With a counter of 500, the two sources, two regions and one location below get 600
        // to 604.
        auto id = session->getIntAttribute ("id-counter") + 100;
        const auto nextId = [&id] { return juce::String (id++); };
        // A length in superclock units behind the letter a, as the session file writes audio time.
        // The 816000 samples at 120 BPM become 816000 * 5880 = 4798080000, which needs 64 bits.
        const auto length = "a" + juce::String (clickSamples * (superclockPerSecond / (juce::int64) rate));

        auto* sources = session->getChildByName ("Sources");
        auto* regions = session->getChildByName ("Regions");
        auto* locations = session->getChildByName ("Locations");
        auto* playlists = session->getChildByName ("Playlists");
        auto* playlist = playlists != nullptr ? playlists->getChildByName ("Playlist") : nullptr;
        if (sources == nullptr || regions == nullptr || locations == nullptr || playlist == nullptr)
        {
            error = "the saved session has no sources, regions, locations or playlist";
            return false;
        }

        // Ardour has one source for each channel of a file, so the stereo click becomes two
        // sources with the same path and different channel numbers. Their ids tie the regions
        // below to them.
        juce::StringArray sourceIds;
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* s = sources->createNewChildElement ("Source");
            s->setAttribute ("name", click.getFullPathName());
            s->setAttribute ("type", "audio");
            s->setAttribute ("flags", "");
            s->setAttribute ("id", nextId());
            sourceIds.add (s->getStringAttribute ("id"));
            s->setAttribute ("captured-for", "");
            s->setAttribute ("take-id", "");
            s->setAttribute ("channel", channel);
            s->setAttribute ("origin", click.getFullPathName());
            s->setAttribute ("gain", 1);
            s->setAttribute ("natural-position", "a0");
        }

        // Writes the same region into either parent. Both copies use the same two sources, but
        // each has an id of its own.
        const auto region = [&] (juce::XmlElement& parent, bool wholeFile)
        {
            auto* r = parent.createNewChildElement ("Region");
            r->setAttribute ("name", "click");
            // Everything optional is off, fades included: the click starts at sample 0, where a
            // fade-in would soften its first tick.
            for (const char* flag : { "muted", "locked", "video-locked", "automatic", "import", "external", "sync-marked",
                                      "left-of-split", "right-of-split", "hidden", "position-locked", "valid-transients",
                                      "envelope-active", "default-fade-in", "default-fade-out", "fade-in-active", "fade-out-active" })
                r->setAttribute (flag, 0);
            r->setAttribute ("opaque", 1);
            r->setAttribute ("whole-file", wholeFile ? 1 : 0);
            r->setAttribute ("start", "a0");
            // A length together with the position it is counted from, here the start of the
            // session.
            r->setAttribute ("length", length + "@a0");
            r->setAttribute ("position", "a0");
            r->setAttribute ("sync-position", "a0");
            r->setAttribute ("stretch", 1);
            r->setAttribute ("shift", 1);
            r->setAttribute ("layering-index", 0);
            r->setAttribute ("tags", "");
            r->setAttribute ("reg-group", -1);
            r->setAttribute ("scale-amplitude", 1);
            r->setAttribute ("id", nextId());
            r->setAttribute ("type", "audio");
            r->setAttribute ("first-edit", "nothing");
            for (int channel = 0; channel < 2; ++channel)
            {
                r->setAttribute ("source-" + juce::String (channel), sourceIds[channel]);
                r->setAttribute ("master-source-" + juce::String (channel), sourceIds[channel]);
            }
            r->setAttribute ("channels", 2);
        };
        // The whole-file region describes the file in the session's region list, and the second
        // one, in the playlist, is the one the track plays.
        region (*regions, true);
        region (*playlist, false);

        auto* range = locations->createNewChildElement ("Location");
        range->setAttribute ("id", nextId());
        range->setAttribute ("name", "session");
        range->setAttribute ("start", "a0");
        // The range covers the whole click and so reaches a second past the 8 bars that are
        // exported.
        range->setAttribute ("end", length);
        range->setAttribute ("flags", "IsSessionRange");
        range->setAttribute ("locked", 0);
        range->setAttribute ("timestamp", 0);
        range->setAttribute ("cue", 0);
        // Written back after the last nextId(), so ids that Ardour gives out later follow the ones
        // used here. In the example above the counter becomes 605.
        session->setAttribute ("id-counter", id);

        // The plug-in's processor on the track.
        juce::XmlElement* plugin = nullptr;
        // The outer loop makes a single pass and is there only to skip a session without routes.
        // The inner loops do not stop at a match, so with several processors of the type the last
        // one would be taken.
        for (auto* routes = session->getChildByName ("Routes"); routes != nullptr && plugin == nullptr; routes = nullptr)
            for (auto* route : routes->getChildIterator())
                for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                    if (processor->getStringAttribute ("type") == (format == Format::vst3 ? "vst3" : "lv2"))
                        plugin = processor;
        if (plugin == nullptr)
        {
            error = "the saved session holds no " + formatName (format) + " processor";
            return false;
        }

        const auto& own = rig().pluginState;
        if (format == Format::vst3)
        {
            // Ardour keeps a VST3's state as a preset file would hold it: header, the
            // component state, and a list naming where it lies.
            auto* vst3 = plugin->getChildByName ("vst3");
            auto* chunk = vst3 != nullptr ? vst3->getChildByName ("chunk") : nullptr;
            if (chunk == nullptr)
            {
                error = "the VST3 processor has no state chunk";
                return false;
            }
            const auto component = HostedState::vst3Component (own);
            // Four parts: the mark, the version, the 32 characters of the UID and the 64-bit
            // offset of the list, 48 bytes in all. The component state starts right behind them.
            constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
            juce::MemoryOutputStream preset;
            preset.write ("VST3", 4);
            preset.writeInt (1);
            preset.write (rig().vst3Uid.toRawUTF8(), 32);
            // Points to the list, which follows the state: a component of 1000 bytes puts it at
            // 1048. JUCE writes these integers in little-endian order, as the preset format wants
            // them.
            preset.writeInt64 (headerSize + (juce::int64) component.getSize());
            preset << component;
            // The list has a single entry, which gives the component's offset and size. They have
            // to agree with what was written above, or the state would be read from the wrong
            // place.
            preset.write ("List", 4);
            preset.writeInt (1);
            preset.write ("Comp", 4);
            preset.writeInt64 (headerSize);
            preset.writeInt64 ((juce::int64) component.getSize());
            // The old text has to go first, because adding a text element does not replace those
            // already there.
            chunk->deleteAllTextElements();
            chunk->addTextElement (juce::Base64::toBase64 (preset.getData(), preset.getDataSize()));

            // The parameter values beside it, as the restored plug-in reports them.
            for (auto* port : vst3->getChildWithTagNameIterator ("Port"))
                if (auto* parameter = reference.findParameter (port->getStringAttribute ("id")))
                    port->setAttribute ("value", (double) parameter->getValue());
        }
        else
        {
            // An LV2's state lies outside the session file, in a folder named after the
            // processor's id. Without an lv2 element or a state file the text comes out empty, the
            // key is not found, and the check below reports it.
            auto* lv2 = plugin->getChildByName ("lv2");
            const auto stateFile = sessionFile.getSiblingFile ("plugins").getChildFile (plugin->getStringAttribute ("id"))
                                       .getChildFile (lv2 != nullptr ? lv2->getStringAttribute ("state-dir") : juce::String())
                                       .getChildFile ("state.ttl");
            const auto key = juce::String ("<") + lv2Uri + ":StateString> \"";
            auto text = stateFile.loadFileAsString();
            const int start = text.indexOf (key);
            // The search starts behind the opening quote, which is the last character of the key,
            // so it finds the quote that closes the value. Only what lies between the two is
            // replaced.
            const int end = start < 0 ? -1 : text.indexOfChar (start + key.length(), '"');
            if (end < 0)
            {
                error = "no saved plug-in state in " + stateFile.getFullPathName();
                return false;
            }
            text = text.substring (0, start + key.length()) + HostedState::lv2StateString (own) + text.substring (end);
            if (! stateFile.replaceWithText (text))
            {
                error = "cannot write " + stateFile.getFullPathName();
                return false;
            }
        }

        if (! session->writeTo (sessionFile))
        {
            error = "cannot write the session";
            return false;
        }
        return true;
    }

    // Keeps error messages readable: of a log of 40 lines, 28 are dropped and the last 12 kept.
    // Blank lines at the end are trimmed first so they do not use up the count, and a shorter log
    // stays whole.
    juce::String lastLines (const juce::String& log, int count = 12)
    {
        auto lines = juce::StringArray::fromLines (log.trimEnd());
        lines.removeRange (0, juce::jmax (0, lines.size() - count));
        return lines.joinIntoString ("\n");
    }

    // Ardour's own failures show in the file: a short one, or freed memory written as
    // samples. A sound export comes back; otherwise error says what was wrong.
    std::optional<juce::AudioBuffer<float>> checkedExport (const juce::File& file, juce::int64 length, juce::String& error)
    {
        double fileRate = 0.0;
        auto audio = readWav (file, fileRate);
        if (! audio)
        {
            error = "no readable export at " + file.getFullPathName();
            return std::nullopt;
        }
        // All three must match exactly. The length counts to the sample, because the later
        // comparison pairs the samples of both renders by index.
        if (fileRate != rate || audio->getNumChannels() != 2 || audio->getNumSamples() != length)
        {
            error = "the export holds " + juce::String (audio->getNumChannels()) + " channels of " + juce::String (audio->getNumSamples())
                    + " samples at " + juce::String (fileRate) + " Hz, not 2 of " + juce::String (length) + " at 48000 Hz";
            return std::nullopt;
        }
        for (int c = 0; c < 2; ++c)
        {
            const auto* x = audio->getReadPointer (c);
            // The finiteness test is needed besides the limit, since a comparison with a value
            // that is not a number is false and would let it pass.
            for (int i = 0; i < audio->getNumSamples(); ++i)
                if (! std::isfinite (x[i]) || std::abs (x[i]) > implausible)
                {
                    error = "the export's channel " + juce::String (c + 1) + " holds " + juce::String (x[i]) + " at sample " + juce::String (i);
                    return std::nullopt;
                }
        }
        return audio;
    }

    // One go: a fresh session built, edited, exported and its export checked.
    struct ArdourExport
    {
        juce::AudioBuffer<float> audio;
        double bpm; // as the session held it
    };

    std::optional<ArdourExport> renderInArdour (const Case& c, const juce::File& folder, const juce::File& click,
                                                juce::int64 clickSamples, juce::int64 length,
                                                const OfflineHost& reference, juce::String& error)
    {
        // The folder starts empty, so a log or export found in it later can only come from this
        // try.
        folder.deleteRecursively();
        folder.createDirectory();
        const auto env = rig().environment();
        const auto sessionFolder = folder.getChildFile ("session");
        // The session script finds a VST3 by its class UID and an LV2 by its URI.
        const auto id = c.format == Format::vst3 ? rig().vst3Uid : juce::String (lv2Uri);

        const auto build = BoundedChild::run ({ rig().luaTool, scriptsFolder().getChildFile ("build-session.lua").getFullPathName(),
                                                sessionFolder.getFullPathName(), "render", juce::String ((int) rate), juce::String (c.bpm),
                                                c.format == Format::vst3 ? "vst3" : "lv2", id },
                                              env, folder.getChildFile ("build.log"), ardourSeconds);
        // Both the exit and the marker in the log have to be right, so a script that ends normally
        // without reaching its last step still counts as failed.
        if (! build.succeeded() || ! build.log.contains ("BUILT "))
        {
            error = "building the session " + build.describe() + ":\n" + lastLines (build.log);
            return std::nullopt;
        }
        double bpm = 0.0;
        // Between the two runs the session is edited on disk. The first process has to be finished
        // by then, and the second opens the edited file.
        if (! editSession (sessionFolder.getChildFile ("render.ardour"), click, clickSamples, c.format, reference, bpm, error))
            return std::nullopt;

        const auto exported = BoundedChild::run ({ rig().luaTool, scriptsFolder().getChildFile ("export-range.lua").getFullPathName(),
                                                   sessionFolder.getFullPathName(), "render", juce::String (length), exportPreset,
                                                   folder.getFullPathName(), "export" },
                                                 env, folder.getChildFile ("export.log"), ardourSeconds);
        // The log must also report one plug-in, or an export of the bare track could go on to the
        // checks.
        if (! exported.succeeded() || ! exported.log.contains ("EXPORTED ") || ! exported.log.contains ("PLUGINS 1"))
        {
            error = "exporting " + exported.describe() + ":\n" + lastLines (exported.log);
            return std::nullopt;
        }
        auto audio = checkedExport (folder.getChildFile ("export.wav"), length, error);
        if (! audio)
            return std::nullopt;
        return ArdourExport { std::move (*audio), bpm };
    }

    //==============================================================================
    // The offline render, with the transport Ardour gives each format during an export.
    // Both start with blocks of 272 samples, then 1024. A VST3 has also heard the song
    // roll for 1776 samples before the first exported one (blocks of 1024 and 752), with
    // the song position rounded to 1/1920 of a quarter note: its running position keeps
    // where the first of those blocks was reported. An LV2 hears that pre-roll stopped,
    // and is placed by the time in samples, which is exact.
    juce::AudioBuffer<float> offlineRender (OfflineHost& host, const Case& c, double bpm, const juce::AudioBuffer<float>& track,
                                            juce::int64 length, juce::String& error)
    {
        constexpr int vst3Preroll = 1024 + 752;
        // At 120 BPM a quarter note is 24000 samples and one such tick 12.5, so rounding to the
        // nearest tick moves the position by up to 6.25 samples.
        constexpr double vst3TicksPerQuarter = 1920.0;
        const int preroll = c.format == Format::vst3 ? vst3Preroll : 0;

        std::vector<int> blocks;
        if (preroll > 0)
            blocks = { 1024, preroll - 1024 };
        blocks.push_back (272);
        // Adds blocks until they cover the length, where the last may reach past it. At 120 BPM
        // that is 750 blocks of 1024 behind the 272.
        for (juce::int64 covered = 272; covered < length; covered += 1024)
            blocks.push_back (1024);
        host.setSampleRate (rate);
        host.setBlockSizes (std::move (blocks));
        auto& transport = host.playHead();
        transport.setTempo (bpm);
        transport.setTimeSignature (4, 4);
        if (c.format == Format::vst3)
            transport.setPpqTicks (vst3TicksPerQuarter);
        // Starts the song before its beginning, so position 0 falls on the first sample that is
        // kept. At 120 BPM 1776 samples are 0.074 of a quarter note; an LV2 starts at 0.
        transport.locate (-preroll / transport.samplesPerPpq());

        // The track moves back by the pre-roll, so its first click still meets song position 0 and
        // the pre-roll itself is silent.
        juce::AudioBuffer<float> input (2, track.getNumSamples() + preroll);
        input.clear();
        for (int ch = 0; ch < 2; ++ch)
            input.copyFrom (ch, preroll, track, ch, 0, track.getNumSamples());
        host.setInput (std::move (input));
        // On failure the result is an empty buffer with the reason in error, and the test's check
        // of the sample count catches it.
        if (! host.render (preroll + length, error))
            return {};

        // The pre-roll is cut off, so sample 0 here is the same moment as sample 0 of Ardour's
        // export.
        juce::AudioBuffer<float> out (2, (int) length);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, host.getOutput(), ch, preroll, (int) length);
        return out;
    }

    //==============================================================================
    // Where a slice starts: the first sample above a whisper after a stretch of silence,
    // when a hit follows at once (the hits are far shorter than the steps they start on).
    std::vector<juce::int64> onsets (const juce::AudioBuffer<float>& audio)
    {
        // 480 samples are 10 ms of quiet. At 120 BPM the steps are 6000 samples apart and a hit of
        // the loop lasts 960, which leaves far more silence than that before the next one.
        constexpr int quietBefore = 480;
        constexpr float silence = 0.002f;
        constexpr float whisper = 0.01f;
        constexpr float hit = 0.2f;
        constexpr int hitWithin = 96;
        std::vector<juce::int64> found;
        const auto* x = audio.getReadPointer (0);
        const int n = audio.getNumSamples();
        int quietRun = quietBefore; // the song starts from silence
        for (int i = 0; i < n; ++i)
        {
            const float a = std::abs (x[i]);
            // Two thresholds keep a fading tail from counting: a sample at 0.005 is too quiet to
            // start a slice but still loud enough to set the quiet run back to zero.
            if (a >= whisper && quietRun >= quietBefore)
            {
                // The reported place is the first sample over the whisper, not the peak. The look
                // ahead of 96 samples, 2 ms, only decides whether a real hit follows.
                float peak = 0.0f;
                for (int j = i; j < std::min (n, i + hitWithin); ++j)
                    peak = std::max (peak, std::abs (x[j]));
                if (peak >= hit)
                    found.push_back (i);
            }
            // Runs for every sample, also after an onset, so the rest of the same hit cannot be
            // found again.
            quietRun = a < silence ? quietRun + 1 : 0;
        }
        return found;
    }

    // The energy of the difference relative to the energy of b, so the order of the arguments
    // matters: b is the reference. A result of -40 dB means a difference of about a hundredth of
    // b's amplitude. Both buffers need two channels and equal length.
    double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double diff = 0.0, level = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const double d = (double) a.getSample (c, i) - b.getSample (c, i);
                diff += d * d;
                level += (double) b.getSample (c, i) * b.getSample (c, i);
            }
        // Identical buffers would ask for the logarithm of zero, so they get a value below any
        // limit used here. The floor under the level below does the same service for a silent
        // reference.
        if (diff == 0.0)
            return -400.0;
        return 10.0 * std::log10 (diff / std::max (level, 1.0e-30));
    }

    // GoogleTest finds this through the namespace of Case and uses it to show the parameter in its
    // messages.
    void PrintTo (const Case& c, std::ostream* out) { *out << formatName (c.format) << " at " << c.bpm << " BPM"; }

    class ArdourRender : public testing::TestWithParam<Case>
    {
    };
}

// Runs one format at one tempo through both hosts and checks the export in two ways: its onsets
// against the 1/16 grid, which needs no second render, and its samples against the offline render.
TEST_P (ArdourRender, ExportHoldsTheDicedLoopOnTheSongsGrid)
{
#if defined(QUILLMOX_RTSAN_BUILD)
    GTEST_SKIP() << "plug-ins built with the RealtimeSanitizer cannot run inside Ardour; the normal build runs this test";
#endif
    const auto& r = rig();
    ASSERT_TRUE (r.failure.isEmpty()) << r.failure;

    const auto c = GetParam();
    // The click and the export share this rounding. At 93 BPM 8 bars are 990967.74 samples, so the
    // length is 990967.
    const auto length = barsInSamples (c.bpm, bars);
    const auto label = formatName (c.format) + " at " + juce::String (c.bpm) + " BPM";
    // A folder for each format and tempo keeps the files of one case from overwriting those of
    // another.
    const auto folder = r.root.getChildFile ("runs/" + formatName (c.format) + "-" + juce::String (c.bpm));
    folder.createDirectory();

    const auto clickAudio = clickTrack (c.bpm);
    const auto click = folder.getChildFile ("click.wav");
    ASSERT_TRUE (writeFloatWav (click, clickAudio));

    // Our own offline host plays the same bundle with the same state, tempo and track;
    // restored first, so the session gets the parameter values it reports.
    juce::String error;
    auto reference = OfflineHost::loadPlugin (c.format == Format::vst3 ? r.vst3Bundle : r.lv2Bundle, error);
    ASSERT_NE (reference, nullptr) << error;
    // This has to come before renderInArdour(), which writes this instance's parameter values into
    // the VST3 session.
    reference->setState (r.pluginState);

    std::optional<ArdourExport> exported;
    juce::StringArray failures;
    for (int attempt = 1; attempt <= tries && ! exported; ++attempt)
    {
        // Each try has its own folder, so the logs of failed ones remain beside the one that
        // worked. The loop ends at the first good export, and differences found in the sound
        // afterwards are not tried again.
        exported = renderInArdour (c, folder.getChildFile ("try" + juce::String (attempt)), click, clickAudio.getNumSamples(), length,
                                   *reference, error);
        // Saved at once, because the next try writes its own reason into the same string.
        if (! exported)
            failures.add ("try " + juce::String (attempt) + ": " + error);
    }
    ASSERT_TRUE (exported.has_value()) << label << ": Ardour failed every time\n" << failures.joinIntoString ("\n");
    if (! failures.isEmpty())
        std::cout << label << ": Ardour failed and was run again\n" << failures.joinIntoString ("\n") << "\n";
    EXPECT_NEAR (exported->bpm, c.bpm, 1.0e-6) << label << ": the session's tempo";

    // Uses the tempo the session really held, so a tiny rounding of it does not grow over 8 bars
    // into a difference between the renders.
    const auto ours = offlineRender (*reference, c, exported->bpm, clickAudio, length, error);
    ASSERT_EQ (ours.getNumSamples(), (int) length) << error;
    EXPECT_GT (ours.getRMSLevel (0, 0, ours.getNumSamples()), 0.01f) << label << ": the offline render is silent";
    writeFloatWav (folder.getChildFile ("offline.wav"), ours); // beside the exports, for a look when this fails

    const auto& audio = exported->audio;
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f) << label << ": the export is silent";

    // The length of a 1/16 note in samples, kept as a fraction: 6000 at 120 BPM, about 7741.94 at
    // 93.
    const double step = 60.0 / c.bpm / 4.0 * rate;
    const auto found = onsets (audio);
    // At least 32 onsets, one per beat on average. Without this lower bound an export with no
    // onsets at all would pass the loop below.
    EXPECT_GE (found.size(), (size_t) bars * 4) << label << ": too few slice onsets";
    int worst = 0;
    for (auto at : found)
    {
        const auto line = (juce::int64) std::floor (std::round (at / step) * step);
        const int off = (int) (at - line);
        // Compares by distance but keeps the sign, so the printed value tells early (negative)
        // from late.
        if (std::abs (off) > std::abs (worst))
            worst = off;
        EXPECT_LE (std::abs (off), c.onsetTolerance) << label << ": an onset at sample " << at << " lies " << off
                                                     << " samples from the 1/16 line at " << line;
    }

    const auto agreement = differenceDb (audio, ours);
    std::cout << label << ": " << found.size() << " onsets, the farthest " << worst << " samples from its 1/16 line; "
              << "the export differs from the offline render by " << juce::String (agreement, 1) << " dB\n";
    EXPECT_LT (agreement, c.agreementDb) << label;
}

// At 120 BPM each 1/16 line falls on a whole sample; at 93 most do not, which brings the rounding
// into play. The limits per format are the same at both tempos.
INSTANTIATE_TEST_SUITE_P (Formats, ArdourRender,
                          testing::Values (Case { Format::vst3, 120.0, 8, -40.0 }, Case { Format::vst3, 93.0, 8, -40.0 },
                                           Case { Format::lv2, 120.0, 4, -90.0 }, Case { Format::lv2, 93.0, 4, -90.0 }),
                          [] (const testing::TestParamInfo<Case>& named)
                          {
                              // GoogleTest allows only letters, digits and underscores here and
                              // wants each name once, so the tempo is cut to a whole number, as in
                              // VST3At93. Two cases of one format that differ only behind the
                              // decimal point would clash.
                              return (formatName (named.param.format) + "At" + juce::String ((int) named.param.bpm)).toStdString();
                          });

#endif
