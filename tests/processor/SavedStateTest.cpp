// The saved state: the tree and the host blob, restoring every part of it, the defaults
// of keys a state lacks, a loop file that is gone, and states written by earlier builds.
#include "StateBlobs.h"
#include "dice/FxMask.h"
#include "dice/PatternCodec.h"
#include "harness/EditionFixture.h"
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>
#include <sys/stat.h>

using namespace StateBlobs;
using namespace LoopFixtures;

namespace
{
    constexpr double rate = 48000.0;

    // A processor whose timer reads the test's clock; ticks only when the test says.
    struct Ticked
    {
        explicit Ticked (bool lite) : proc (lite)
        {
            proc.clockForTests = [this] { return now; };
            tick();
        }

        void tick() { proc.timerCallback(); }
        // Ticks past every rest a move waits out.
        void settle()
        {
            now += 1000.0;
            tick();
            tick();
        }

        double now = 100000.0;
        QuillmoxProcessor proc;
    };

    juce::String patternOf (const QuillmoxProcessor& p) { return PatternCodec::write (p.shuffler); }

    // One bar of a kit at 120 BPM, two seconds: four beats, eight slices at CUT 1/8.
    juce::AudioBuffer<float> kit() { return drumLoop (backBeat(), 2.0, rate); }

    // Hats alone: percussion by every measure.
    juce::AudioBuffer<float> shaker()
    {
        std::vector<PlacedVoice> hats;
        for (int i = 0; i < 16; ++i)
            hats.push_back ({ DrumVoice::hat, 0.125 * i, i % 2 == 0 ? 0.6f : 0.4f });
        return drumLoop (hats, 2.0, rate);
    }

    juce::File fixture (const char* name) { return juce::File (QUILLMOX_TEST_FIXTURES).getChildFile (name); }

    juce::MemoryBlock fileBlob (const char* name)
    {
        juce::MemoryBlock blob;
        fixture (name).loadFileAsData (blob);
        return blob;
    }

    // A hand-written state: the root's attributes and what goes inside it.
    juce::MemoryBlock stateWith (const juce::String& attributes, const juce::String& inside = {})
    {
        return fromXml ("<QUILLMOX " + attributes + ">" + inside + "</QUILLMOX>");
    }

    juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }
}

class SavedState : public EditionFixture
{
protected:
    juce::File writeLoop (const juce::String& name, const juce::AudioBuffer<float>& audio)
    {
        const auto f = dir / name;
        EXPECT_TRUE (writeWav (f, audio, rate));
        return f;
    }

    StarterFolder starters; // empty: the six synthesised starters
    TempFolder dir;
};

//==============================================================================
// Everything the state holds comes back, in both editions: the second save of a restored
// state is the first one to the byte.
TEST_F (SavedState, ARestoredStateSavesTheSameBytes)
{
    const auto file = writeLoop ("Kit.wav", kit());
    for (bool lite : { true, false })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        Ticked a (lite);
        ASSERT_TRUE (a.proc.loadFile (file));
        a.proc.setLoopKind (LoopKind::percussion);
        a.settle();
        a.proc.setRegion (2400, (int) (2 * rate) - 1200);
        a.proc.cycleLength();
        a.proc.toggleLock (1);
        a.proc.toggleMute (2);
        a.proc.setSliceDb (0, -6);
        a.proc.setSlicePitch (3, 5);
        a.proc.setSliceFx (2, FxMask::filter, FxMask::reverse);
        a.settle();
        ASSERT_FALSE (a.proc.pile.empty());
        a.proc.pile.back().starred = true;
        a.proc.pile.back().fills = { { 0.8125f, 7.0f, 99 }, { 0.25f, -12.0f, -123456 } };
        a.proc.setPlain ("swing", 61.0f);
        a.proc.setPlain ("mix", 33.0f);
        a.proc.setPlain ("trim", -3.5f);
        a.proc.folder = dir.get();
        a.proc.captureBars = 3;
        a.proc.uiScale = 1.35;
        a.proc.advanced = true;
        a.proc.mixWithTrack = false;
        a.proc.mixWithPinned = true;
        const auto first = save (a.proc);

        // The blob: the magic, the text's length (the size less 9), one line, a zero byte.
        ASSERT_GT (first.getSize(), 9u);
        const auto* bytes = static_cast<const unsigned char*> (first.getData());
        EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) first.getSize() - 9);
        EXPECT_EQ (bytes[first.getSize() - 1], 0);
        const auto text = textOf (first);
        EXPECT_EQ (text.find_first_of (std::string ("\r\n\0", 3)), std::string::npos);
        EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QUILLMOX loop=", 0), 0u) << text;

        Ticked b (lite);
        restore (b.proc, first);
        EXPECT_EQ (b.proc.shownMessage, "");
        EXPECT_EQ (textOf (save (b.proc)), text);
        EXPECT_TRUE (save (b.proc) == first);

        const auto restored = loopOf (b.proc);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->file, file.getFullPathName());
        EXPECT_EQ (restored->regionStart, 2400);
        EXPECT_EQ (restored->regionEnd, (int) (2 * rate) - 1200);
        EXPECT_EQ (restored->beats, loopOf (a.proc)->beats);
        EXPECT_EQ (b.proc.loopKind.load(), LoopKind::percussion);
        EXPECT_EQ (b.proc.folder, dir.get());
        EXPECT_EQ (b.proc.folderFiles.size(), 1);
        EXPECT_FALSE (b.proc.liteThru.load());

        // Its timer files the pattern, which changes nothing that is saved.
        b.settle();
        EXPECT_EQ (textOf (save (b.proc)), text);
    }
}

// The root's keys in the writer's order, the parameter children of each set, and the
// values as the XML holds them.
TEST_F (SavedState, TheTreeHoldsItsKeysInOrder)
{
    const auto file = writeLoop ("Kit.wav", kit());
    for (bool lite : { true, false })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        QuillmoxProcessor p (lite);

        // No loop: no loop keys, the pattern of no steps, no starred bones.
        auto tree = p.currentState();
        EXPECT_EQ (tree.getType().toString(), "QUILLMOX");
        EXPECT_EQ (propertyNames (tree).joinIntoString (","),
                   "pattern,folder,captureBars,pile2,thru,advanced,loopKind,mixWithTrack,mixWithPinned");
        EXPECT_EQ (tree["pattern"].toString(), "0|||||||");
        EXPECT_EQ (tree["pile2"].toString(), "");

        const int mainParams = lite ? 3 : 22;
        ASSERT_EQ (tree.getNumChildren(), mainParams + (lite ? 1 : 0));
        for (int i = 0; i < mainParams; ++i)
        {
            EXPECT_EQ (tree.getChild (i).getType().toString(), "PARAM");
            EXPECT_TRUE (tree.getChild (i).hasProperty ("id"));
            EXPECT_TRUE (tree.getChild (i).hasProperty ("value"));
        }
        if (lite)
        {
            const auto hidden = tree.getChild (mainParams);
            EXPECT_EQ (hidden.getType().toString(), "LITEHIDDEN");
            ASSERT_EQ (hidden.getNumChildren(), 1);
            EXPECT_EQ (hidden.getChild (0).getType().toString(), "QUILLMOX");
            EXPECT_EQ (hidden.getChild (0).getNumChildren(), 19);
        }

        ASSERT_TRUE (p.loadFile (file));
        p.uiScale = 1.5;
        p.captureBars = 6;
        tree = p.currentState();
        EXPECT_EQ (propertyNames (tree).joinIntoString (","),
                   "loop,loopName,beats,regionStart,regionEnd,pattern,folder,captureBars,pile2,thru,uiScale,advanced,"
                   "loopKind,mixWithTrack,mixWithPinned");

        const auto text = textOf (save (p));
        for (const auto& attribute : { "loopName=\"Kit\"", "beats=\"4\"", "regionStart=\"0\"", "regionEnd=\"-1\"",
                                       "captureBars=\"6\"", "thru=\"0\"", "uiScale=\"1.5\"", "loopKind=\"0\"",
                                       "folder=\"\"" })
            EXPECT_NE (text.find (attribute), std::string::npos) << attribute;
        EXPECT_NE (text.find ("loop=" + quoted (file.getFullPathName()).toStdString()), std::string::npos);
        EXPECT_NE (text.find ("pattern=\"8|"), std::string::npos);
    }
}

//==============================================================================
// Blobs saved by the builds before the loop and pattern were saved (kept in the fixtures
// folder) still load: both parameter sets and the view and recording choices, and a full
// edition's state gives LITE's hidden parameters their values by their ids.
TEST_F (SavedState, StatesOfEarlierBuildsLoad)
{
    struct Case
    {
        const char* file;
        bool lite;
        std::vector<std::pair<const char*, float>> values;
        std::function<void (const QuillmoxProcessor&)> check;
    };
    const std::vector<Case> cases {
        { "landed-full.state", false,
          { { "chaos", 63 }, { "cut", 1 }, { "fillevery", 3 }, { "filllength", 2 }, { "rev", 0 }, { "reverb", 0 },
            { "trim", -6.5f }, { "trackdelay", 12.5f }, { "transpose", 3.25f }, { "sens", 40 }, { "mix", 70 },
            { "swing", 58 }, { "groove", 1 } },
          [] (const QuillmoxProcessor& p) {
              EXPECT_EQ (p.captureBars, 4);
              EXPECT_DOUBLE_EQ (p.uiScale, 1.25);
              EXPECT_TRUE (p.advanced);
              EXPECT_FALSE (p.mixWithTrack.load());
              EXPECT_TRUE (p.mixWithPinned.load());
          } },
        { "landed-lite.state", true,
          { { "mix", 55 }, { "cut", 3 }, { "chaos", 44 }, { "filllength", 1 }, { "sens", 62 }, { "swing", 50 } },
          [] (const QuillmoxProcessor& p) {
              EXPECT_EQ (p.captureBars, 2);
              EXPECT_TRUE (p.mixWithTrack.load());
              EXPECT_TRUE (p.liteThru.load()) << "no loop in the state: THRU stays armed";
          } },
        { "landed-full.state", true, { { "chaos", 63 }, { "cut", 1 }, { "mix", 70 }, { "sens", 40 }, { "swing", 58 } },
          [] (const QuillmoxProcessor& p) {
              EXPECT_EQ (p.captureBars, 4);
              EXPECT_FALSE (p.parameters.state.getChildWithName ("LITEHIDDEN").isValid());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + (c.lite ? " into LITE" : " into full"));
        const auto blob = fileBlob (c.file);
        ASSERT_GT (blob.getSize(), 9u);

        Ticked p (c.lite);
        restore (p.proc, blob);
        for (const auto& [id, v] : c.values)
            EXPECT_FLOAT_EQ (p.proc.raw (id)->load(), v) << id;
        c.check (p.proc);
        EXPECT_EQ (p.proc.shownMessage, "");

        // Saved again by this build, it is stable from then on.
        const auto resaved = save (p.proc);
        Ticked q (c.lite);
        restore (q.proc, resaved);
        EXPECT_TRUE (save (q.proc) == resaved);
        for (const auto& [id, v] : c.values)
            EXPECT_FLOAT_EQ (q.proc.raw (id)->load(), v) << id;
    }
}

//==============================================================================
// What a restore does with each key a state lacks or holds oddly.
TEST_F (SavedState, KeysAStateLacksTakeTheirDefaults)
{
    const auto file = writeLoop ("Kit.wav", kit());
    const auto percussion = writeLoop ("Shaker.wav", shaker());
    const int whole = (int) (2 * rate);
    const auto loopKey = [] (const juce::File& f) { return "loop=" + quoted (f.getFullPathName()) + " "; };

    struct Case
    {
        const char* name;
        juce::String attributes;
        std::function<void (QuillmoxProcessor&)> before;
        std::function<void (const QuillmoxProcessor&)> check;
    };
    const auto nothing = [] (QuillmoxProcessor&) {};
    const std::vector<Case> cases {
        { "no captureBars is one bar", "", [] (QuillmoxProcessor& p) { p.captureBars = 5; },
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.captureBars, 1); } },
        { "captureBars clamped above", "captureBars=\"12\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.captureBars, 8); } },
        { "captureBars clamped below", "captureBars=\"-3\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.captureBars, 0); } },
        { "captureBars read as a decimal prefix", "captureBars=\"3 bars\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.captureBars, 3); } },
        { "no mixWithTrack with a loop: WITH TRACK, pinned kept", loopKey (file),
          [] (QuillmoxProcessor& p) { p.mixWithTrack = false; p.mixWithPinned = true; },
          [] (const QuillmoxProcessor& p) { EXPECT_TRUE (p.mixWithTrack.load()); EXPECT_TRUE (p.mixWithPinned.load()); } },
        { "no mixWithTrack with a loop, unpinned kept", loopKey (file),
          [] (QuillmoxProcessor& p) { p.mixWithTrack = false; p.mixWithPinned = false; },
          [] (const QuillmoxProcessor& p) { EXPECT_TRUE (p.mixWithTrack.load()); EXPECT_FALSE (p.mixWithPinned.load()); } },
        { "no mixWithTrack and no loop: both kept", "",
          [] (QuillmoxProcessor& p) { p.mixWithTrack = false; p.mixWithPinned = true; },
          [] (const QuillmoxProcessor& p) { EXPECT_FALSE (p.mixWithTrack.load()); EXPECT_TRUE (p.mixWithPinned.load()); } },
        { "mixWithTrack without mixWithPinned unpins", "mixWithTrack=\"1\"",
          [] (QuillmoxProcessor& p) { p.mixWithTrack = false; p.mixWithPinned = true; },
          [] (const QuillmoxProcessor& p) { EXPECT_TRUE (p.mixWithTrack.load()); EXPECT_FALSE (p.mixWithPinned.load()); } },
        { "no loopKind: a drum file classified again", loopKey (file),
          [] (QuillmoxProcessor& p) { p.loopKind = LoopKind::percussion; },
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.loopKind.load(), LoopKind::drums); } },
        { "no loopKind: a percussion file classified again", loopKey (percussion), nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.loopKind.load(), LoopKind::percussion); } },
        { "loopKind 5 is percussion", loopKey (file) + "loopKind=\"5\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.loopKind.load(), LoopKind::percussion); } },
        { "loopKind 0 is not classified again", loopKey (percussion) + "loopKind=\"0\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (p.loopKind.load(), LoopKind::drums); } },
        { "no region keys: the whole file", loopKey (file), nothing,
          [whole] (const QuillmoxProcessor& p) {
              EXPECT_EQ (loopOf (p)->regionStart, 0);
              EXPECT_EQ (loopOf (p)->regionEnd, whole);
          } },
        { "regionEnd -1 from 0: the whole file", loopKey (file) + "regionStart=\"0\" regionEnd=\"-1\"", nothing,
          [whole] (const QuillmoxProcessor& p) { EXPECT_EQ (loopOf (p)->audio.getNumSamples(), whole); } },
        { "a region from 0 that ends early is cut", loopKey (file) + "regionStart=\"0\" regionEnd=\"48000\"", nothing,
          [] (const QuillmoxProcessor& p) {
              EXPECT_EQ (loopOf (p)->regionEnd, 48000);
              EXPECT_EQ (loopOf (p)->audio.getNumSamples(), 48000);
          } },
        { "a region start without an end keeps the whole file", loopKey (file) + "regionStart=\"24000\"", nothing,
          [whole] (const QuillmoxProcessor& p) { EXPECT_EQ (loopOf (p)->audio.getNumSamples(), whole); } },
        { "beats set the loop's count", loopKey (file) + "beats=\"16\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (loopOf (p)->beats, 16); } },
        { "beats of 0 keep the found count", loopKey (file) + "beats=\"0\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (loopOf (p)->beats, 4); } },
        { "beats past any loop's are held at 4096", loopKey (file) + "beats=\"2147483647\"", nothing,
          [] (const QuillmoxProcessor& p) { EXPECT_EQ (loopOf (p)->beats, 4096); } },
        { "no uiScale, advanced or pattern", loopKey (file),
          [] (QuillmoxProcessor& p) { p.uiScale = 2.0; p.advanced = true; },
          [] (const QuillmoxProcessor& p) {
              EXPECT_EQ (p.uiScale, 0.0);
              EXPECT_FALSE (p.advanced);
              EXPECT_TRUE (patternOf (p).startsWith ("8|")) << "rolled for the new map";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ticked p (false);
        c.before (p.proc);
        const auto blob = stateWith (c.attributes);
        ASSERT_GT (blob.getSize(), 9u);
        restore (p.proc, blob);
        EXPECT_EQ (p.proc.shownMessage, "");
        c.check (p.proc);
    }
}

//==============================================================================
// A loop file that cannot be read leaves the loop that was playing; the pattern and the
// bones go onto it when they fit, and "Missing: " names the file.
TEST_F (SavedState, AMissingLoopFileKeepsTheLoopPlaying)
{
    const auto file = writeLoop ("Kit.wav", kit());
    Ticked p (false);
    ASSERT_TRUE (p.proc.loadFile (file));
    const auto playing = loopOf (p.proc);
    p.settle();

    const juce::String pattern = "8|7,6,5,4,3,2,1,0|3||||2:-6|";
    const juce::String pile2 = "12:" + juce::String (StepFx::pack (1, 0)) + ",0,0,0,0,0,0,0|0.5000/2.00/7";
    const auto gone = dir / "Gone/Old Kit.wav";
    restore (p.proc, stateWith ("loop=" + quoted (gone.getFullPathName()) + " beats=\"8\" regionStart=\"100\""
                                + " pattern=" + quoted (pattern) + " pile2=" + quoted (pile2)));

    EXPECT_EQ (p.proc.shownMessage, "Missing: Old Kit.wav");
    EXPECT_EQ (loopOf (p.proc), playing);
    EXPECT_EQ (patternOf (p.proc), pattern);
    ASSERT_EQ (p.proc.pile.size(), 1u);
    EXPECT_EQ (p.proc.pile[0].id, 12);
    EXPECT_TRUE (p.proc.pile[0].starred);
    ASSERT_EQ (p.proc.pile[0].fills.size(), 1u);
    EXPECT_EQ (p.proc.pile[0].fills[0].seed, 7);
}

// A project whose sample is gone still names it when saved again, and finds it once it
// is back, region and beats included.
TEST_F (SavedState, AMissingLoopIsStillNamedAndFoundOnceItIsBack)
{
    const auto file = dir / "Later/Kit.wav";
    const auto state = stateWith ("loop=" + quoted (file.getFullPathName())
                                  + " loopName=\"Kit\" beats=\"8\" regionStart=\"4800\" regionEnd=\"72000\"");
    Ticked p (false);
    restore (p.proc, state);
    EXPECT_EQ (p.proc.shownMessage, "Missing: Kit.wav");
    EXPECT_EQ (loopOf (p.proc), nullptr);

    const auto kept = treeOf (save (p.proc));
    EXPECT_EQ (kept["loop"].toString(), file.getFullPathName());
    EXPECT_EQ (kept["loopName"].toString(), "Kit");
    EXPECT_EQ (kept["beats"].toString(), "8");
    EXPECT_EQ (kept["regionStart"].toString(), "4800");
    EXPECT_EQ (kept["regionEnd"].toString(), "72000");

    ASSERT_TRUE (writeWav (file, kit(), rate));
    Ticked q (false);
    restore (q.proc, save (p.proc));
    EXPECT_EQ (q.proc.shownMessage, "");
    const auto back = loopOf (q.proc);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->regionStart, 4800);
    EXPECT_EQ (back->regionEnd, 72000);
    EXPECT_EQ (back->beats, 8);
}

// A loop path from a project is only ever read as audio: what is not an ordinary audio
// file with a full path is missing, and nothing named is run, changed or removed.
TEST_F (SavedState, ALoopPathIsOnlyReadAsAudio)
{
    const auto marker = dir / "ran";
    const auto script = dir.touch ("run.wav");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    const auto shellScript = dir / "run.sh";
    ASSERT_TRUE (script.copyFileTo (shellScript));
    ASSERT_TRUE (shellScript.setExecutePermission (true));
    const auto folderNamedLikeAFile = dir / "Folder.wav";
    ASSERT_TRUE (folderNamedLikeAFile.createDirectory());
    const auto pipe = dir / "Pipe.wav";
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto empty = dir.touch ("Empty.wav");
    juce::AudioBuffer<float> zeros (2, 48000);
    zeros.clear();
    const auto silent = writeLoop ("Silent.wav", zeros);
    const auto good = writeLoop ("Kit.wav", kit());
    const auto goodBytes = good.loadFileAsString();
    const auto goodTime = good.getLastModificationTime();

    struct Case { juce::String loop, name; };
    const std::vector<Case> cases {
        { script.getFullPathName(), "run.wav" },
        { shellScript.getFullPathName(), "run.sh" },
        { folderNamedLikeAFile.getFullPathName(), "Folder.wav" },
        { pipe.getFullPathName(), "Pipe.wav" },
        { empty.getFullPathName(), "Empty.wav" },
        { silent.getFullPathName(), "Silent.wav" },
        { "Kit.wav", "Kit.wav" },
        { "loops/Kit.wav", "Kit.wav" },
        { "Starter:1", "Starter:1" },
        { "/dev/zero", "zero" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loop);
        Ticked p (false);
        ASSERT_TRUE (p.proc.loadFile (good));
        const auto playing = loopOf (p.proc);
        restore (p.proc, stateWith ("loop=" + quoted (c.loop)));
        EXPECT_EQ (p.proc.shownMessage, "Missing: " + c.name);
        EXPECT_EQ (loopOf (p.proc), playing);
    }

    // The good file restored, saved, cleared and restored again is untouched.
    {
        Ticked p (false);
        restore (p.proc, stateWith ("loop=" + quoted (good.getFullPathName())));
        ASSERT_NE (loopOf (p.proc), nullptr);
        const auto blob = save (p.proc);
        p.proc.clearLoop();
        restore (p.proc, blob);
        p.settle();
    }
    EXPECT_FALSE (marker.exists());
    EXPECT_TRUE (script.existsAsFile());
    EXPECT_TRUE (shellScript.existsAsFile());
    EXPECT_EQ (good.loadFileAsString(), goodBytes);
    EXPECT_EQ (good.getLastModificationTime(), goodTime);
}

//==============================================================================
// Restored parameters are what the timer saw last: the tick after a restore neither cuts
// the loop again nor rolls, whatever the state changed.
TEST_F (SavedState, ARestoreNeitherRollsNorCutsAgainAtTheNextTick)
{
    const auto file = writeLoop ("Kit.wav", kit());
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
        bool keepBefore;
        bool withLoop;            // the state names a loop
        bool loopBefore = true;   // a loop plays when the state comes
    };
    const std::vector<Case> cases {
        { "chaos", { { "chaos", 70 } }, false, true },
        { "cut by hits", { { "cut", 0 } }, false, true },
        { "sens", { { "sens", 90 } }, false, true },
        { "groove off", { { "groove", 0 } }, false, true },
        { "effect switches", { { "rev", 0 }, { "delay", 0 } }, false, true },
        { "keep off after keep on", { { "keep", 0 } }, true, true },
        { "all of them, no loop", { { "chaos", 5 }, { "cut", 3 }, { "sens", 10 }, { "groove", 0 }, { "pan", 0 } }, false, false },
        { "keep off after keep on, no loop", { { "keep", 0 } }, true, false },
        { "no loop anywhere", { { "chaos", 5 }, { "cut", 3 }, { "sens", 10 }, { "groove", 0 }, { "pan", 0 } }, false, false, false },
    };

    for (bool lite : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (lite ? " (LITE)" : " (full)"));
            Ticked source (lite);
            if (c.withLoop)
                ASSERT_TRUE (source.proc.loadFile (file));
            for (const auto& [id, v] : c.values)
                source.proc.setPlain (id, v);
            source.settle();
            const auto state = save (source.proc);

            Ticked p (lite);
            if (c.loopBefore)
                ASSERT_TRUE (p.proc.loadFile (file));
            if (c.keepBefore)
                p.proc.setPlain ("keep", 1.0f);
            p.settle();

            restore (p.proc, state);
            const int rolls = p.proc.shuffler.rollCount.load();
            const auto published = slicesOf (p.proc);
            const auto pattern = patternOf (p.proc);

            p.settle();
            EXPECT_EQ (p.proc.shuffler.rollCount.load(), rolls);
            EXPECT_EQ (slicesOf (p.proc), published);
            EXPECT_EQ (patternOf (p.proc), pattern);
            EXPECT_EQ (p.proc.cutSlicedAt(), p.proc.cutIndex());
            EXPECT_FLOAT_EQ (p.proc.sensSlicedAt(), p.proc.raw ("sens")->load());
            EXPECT_EQ (p.proc.flavoursLastSeen(), p.proc.flavours().mask());
            EXPECT_EQ (p.proc.grooveLastSeen(), p.proc.grooveOn());
            for (const auto& [id, v] : c.values)
                EXPECT_FLOAT_EQ (p.proc.raw (id)->load(), v) << id;
        }
    }
}

//==============================================================================
// LITE keeps its hidden parameters in their own child, which never reaches the main set;
// the full edition carries such a child along unread.
// A host restoring states on a thread of its own while the timer ticks on the message
// thread: no tick sees a restore half done, so none rolls for the parameters a restore
// changed. Two states that differ in CHAOS and the effect switches take turns for as long
// as the other thread restores; without a loop a restore is quick, so a tick is likely to
// meet one between its parameters and the values the timer compares them with.
TEST_F (SavedState, ARestoreOnTheHostsThreadIsNeverSeenHalfDoneByTheTimer)
{
    std::vector<juce::MemoryBlock> states;
    for (const auto& [chaos, rev] : { std::pair { 70.0f, 1.0f }, { 20.0f, 0.0f } })
    {
        Ticked source (false);
        source.proc.setPlain ("chaos", chaos);
        source.proc.setPlain ("rev", rev);
        source.settle();
        states.push_back (save (source.proc));
    }

    Ticked p (false);
    restore (p.proc, states[0]);
    p.settle();
    const int rolls = p.proc.shuffler.rollCount.load();

    std::atomic<int> restored { 0 };
    constexpr int restores = 2000;
    std::thread host ([&]
    {
        for (int i = 1; i <= restores; ++i)
        {
            restore (p.proc, states[(size_t) (i % 2)]);
            restored.fetch_add (1);
        }
    });
    // The message thread ticks on (its clock moving past every rest) until the host is done.
    while (restored.load() < restores)
    {
        p.now += 40.0;
        p.tick();
    }
    host.join();
    p.settle();

    EXPECT_EQ (p.proc.shuffler.rollCount.load(), rolls) << "a tick rolled for a restore it saw half done";
    EXPECT_FLOAT_EQ (p.proc.raw ("chaos")->load(), 70.0f);
}

TEST_F (SavedState, LiteKeepsItsHiddenParametersApart)
{
    Ticked lite (true);
    lite.proc.setPlain ("chaos", 44.0f);
    lite.proc.setPlain ("mix", 20.0f);
    const auto liteState = save (lite.proc);

    Ticked other (true);
    restore (other.proc, liteState);
    EXPECT_FLOAT_EQ (other.proc.raw ("chaos")->load(), 44.0f);
    EXPECT_FLOAT_EQ (other.proc.raw ("mix")->load(), 20.0f);
    EXPECT_FALSE (other.proc.parameters.state.getChildWithName ("LITEHIDDEN").isValid());
    EXPECT_EQ (other.proc.parameters.state.getNumChildren(), 3);
    EXPECT_EQ (other.proc.hiddenSet->tree.state.getNumChildren(), 19);

    Ticked full (false);
    full.proc.setPlain ("chaos", 70.0f);
    restore (full.proc, liteState);
    EXPECT_FLOAT_EQ (full.proc.raw ("chaos")->load(), 70.0f) << "the hidden child is not read";
    EXPECT_FLOAT_EQ (full.proc.raw ("mix")->load(), 20.0f);
    EXPECT_TRUE (full.proc.parameters.state.getChildWithName ("LITEHIDDEN").isValid());
    EXPECT_TRUE (treeOf (save (full.proc)).getChildWithName ("LITEHIDDEN").isValid());
}

//==============================================================================
// Clearing the loop takes its keys out of the saved tree, also those a restore brought:
// a loop the user removed does not come back when the project is opened again.
TEST_F (SavedState, AClearedLoopIsNotSavedAgain)
{
    const auto file = writeLoop ("Kit.wav", kit());
    for (bool lite : { false, true })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        Ticked a (lite);
        ASSERT_TRUE (a.proc.loadFile (file));
        const auto withLoop = save (a.proc);
        ASSERT_TRUE (treeOf (withLoop).hasProperty ("loop"));

        Ticked b (lite);
        restore (b.proc, withLoop);
        ASSERT_NE (loopOf (b.proc), nullptr);
        b.proc.clearLoop();
        const auto cleared = treeOf (save (b.proc));
        for (const auto* key : { "loop", "loopName", "beats", "regionStart", "regionEnd" })
            EXPECT_FALSE (cleared.hasProperty (key)) << key;

        Ticked c (lite);
        restore (c.proc, save (b.proc));
        EXPECT_EQ (loopOf (c.proc), nullptr);
        EXPECT_EQ (c.proc.shownMessage, "");
    }
}

//==============================================================================
// Starter loops are saved by file name, or by index when the synthesised ones play, and a
// name no longer in the starter folder is read as a number.
TEST_F (SavedState, StarterLoopsAreSavedByNameOrIndex)
{
    {
        SCOPED_TRACE ("synthesised");
        Ticked a (false);
        a.proc.loadStarter (3);
        const auto blob = save (a.proc);
        EXPECT_EQ (treeOf (blob)["loop"].toString(), "starter:3");

        Ticked b (false);
        restore (b.proc, blob);
        const auto restored = loopOf (b.proc);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->index, 3);
        EXPECT_TRUE (identicalAudio (restored->audio, loopOf (a.proc)->audio));
        EXPECT_TRUE (save (b.proc) == blob);
    }

    for (const auto* name : { "Alpha.wav", "Beta.wav", "Gamma.wav" })
        ASSERT_TRUE (writeWav (starters.dir / name, kit(), rate));
    Ticked a (false);
    a.proc.loadStarter (1);
    EXPECT_EQ (treeOf (save (a.proc))["loop"].toString(), "starter:Beta.wav");

    struct Case { const char* loop; int index; };
    for (const auto& c : { Case { "starter:Gamma.wav", 2 }, Case { "starter:Gone.wav", 0 }, Case { "starter:2 Gone.wav", 2 },
                           Case { "starter:-1", 2 }, Case { "starter:", 0 } })
    {
        SCOPED_TRACE (c.loop);
        Ticked b (false);
        restore (b.proc, stateWith ("loop=" + quoted (c.loop)));
        EXPECT_EQ (b.proc.shownMessage, "");
        ASSERT_NE (loopOf (b.proc), nullptr);
        EXPECT_EQ (loopOf (b.proc)->index, c.index);
        EXPECT_EQ (b.proc.loopKind.load(), loopOf (b.proc)->tag == "Percussion" ? LoopKind::percussion : LoopKind::drums);
    }
}

//==============================================================================
// The pattern and the bones are restored only where they fit the restored loop; an older
// "pile" text is read when there is no "pile2".
TEST_F (SavedState, PatternAndBonesFitTheRestoredLoop)
{
    const auto file = writeLoop ("Kit.wav", kit());
    const auto loopKey = "loop=" + quoted (file.getFullPathName()) + " ";
    const juce::String eight = "0,0,0,0,0,0,0,0";
    const juce::String oldReversed = juce::String (1 << 16) + ",1,2,3,4,5,6,7"; // slice 0 reversed, the old way

    Ticked p (false);
    const int rollsBefore = p.proc.shuffler.rollCount.load();
    restore (p.proc, stateWith (loopKey + "pattern=\"16|15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0\""));
    EXPECT_TRUE (patternOf (p.proc).startsWith ("8|")) << "a 16-step pattern on 8 slices is ignored whole";
    EXPECT_NE (p.proc.shuffler.rollCount.load(), rollsBefore) << "and a new one rolled";

    struct Case { const char* name; juce::String keys; std::vector<int> ids; std::vector<int> firstSteps; };
    const std::vector<Case> cases {
        { "pile2", "pile2=" + quoted ("4:" + eight + ";9:1,2,3;11:" + eight), { 4, 11 }, { 0, 0 } },
        { "old pile", "pile=" + quoted ("6:" + oldReversed), { 6 }, { StepFx::pack (0, StepFx::reverse) } },
        { "pile2 before old pile", "pile=" + quoted ("6:" + oldReversed) + " pile2=" + quoted ("3:" + eight), { 3 }, { 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ticked q (false);
        restore (q.proc, stateWith (loopKey + c.keys));
        ASSERT_EQ (q.proc.pile.size(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            EXPECT_EQ (q.proc.pile[i].id, c.ids[i]);
            EXPECT_TRUE (q.proc.pile[i].starred);
            EXPECT_EQ (q.proc.pile[i].steps.front(), c.firstSteps[i]);
        }
    }
}

//==============================================================================
// A parameter the state does not name keeps its value, and the next save carries it, so
// it does not come back at its default after the next restore.
TEST_F (SavedState, AParameterTheStateLacksKeepsItsValueAcrossSaves)
{
    Ticked p (false);
    p.proc.setPlain ("swing", 60.0f);
    p.proc.setPlain ("chaos", 40.0f);
    p.proc.setPlain ("mix", 30.0f);
    p.settle();
    save (p.proc); // the host saved the project since
    restore (p.proc, stateWith ("", "<PARAM id=\"chaos\" value=\"70.0\"/><PARAM id=\"mix\"/>"));
    EXPECT_FLOAT_EQ (p.proc.raw ("chaos")->load(), 70.0f);
    EXPECT_FLOAT_EQ (p.proc.raw ("swing")->load(), 60.0f);
    EXPECT_FLOAT_EQ (p.proc.raw ("mix")->load(), 100.0f) << "a child without a value gives the default";

    const auto blob = save (p.proc);
    Ticked q (false);
    restore (q.proc, blob);
    EXPECT_FLOAT_EQ (q.proc.raw ("swing")->load(), 60.0f);
    EXPECT_FLOAT_EQ (q.proc.raw ("chaos")->load(), 70.0f);
    EXPECT_FLOAT_EQ (q.proc.raw ("mix")->load(), 100.0f);
    EXPECT_TRUE (save (q.proc) == blob);
}

// Numbers that are no finite value never get in: such a parameter takes its default, the
// scale stays unset, and the other keys read what digits they hold.
TEST_F (SavedState, NonFiniteTextsLeaveNoNonFiniteValue)
{
    const auto file = writeLoop ("Kit.wav", kit());
    Ticked p (false);
    for (const auto& [id, v] : { std::pair { "chaos", 80.0f }, { "trim", -3.0f }, { "swing", 70.0f }, { "mix", 5.0f },
                                 { "transpose", 2.0f }, { "cut", 0.0f } })
        p.proc.setPlain (id, v);

    restore (p.proc, stateWith ("loop=" + quoted (file.getFullPathName())
                                    + " uiScale=\"nan\" regionStart=\"nan\" regionEnd=\"inf\" beats=\"-inf\" captureBars=\"nan\""
                                    + " pile2=\"1:0,0,0,0|nan/2/3|0.5/inf/4|0.25/1/5\"",
                                "<PARAM id=\"chaos\" value=\"nan\"/><PARAM id=\"trim\" value=\"-inf\"/>"
                                "<PARAM id=\"swing\" value=\"1e999\"/><PARAM id=\"mix\" value=\"1e39\"/>"
                                "<PARAM id=\"transpose\" value=\"NaN\"/><PARAM id=\"cut\" value=\"3e38\"/>"));

    EXPECT_FLOAT_EQ (p.proc.raw ("chaos")->load(), 25.0f);
    EXPECT_FLOAT_EQ (p.proc.raw ("trim")->load(), 0.0f);
    EXPECT_FLOAT_EQ (p.proc.raw ("swing")->load(), 50.0f);
    EXPECT_FLOAT_EQ (p.proc.raw ("mix")->load(), 100.0f);
    EXPECT_FLOAT_EQ (p.proc.raw ("transpose")->load(), 0.0f);
    EXPECT_FLOAT_EQ (p.proc.raw ("cut")->load(), 3.0f) << "a finite value beyond the range is clamped";
    for (auto* param : p.proc.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (20);
    EXPECT_EQ (p.proc.uiScale, 0.0);
    EXPECT_EQ (p.proc.captureBars, 0);
    const auto restored = loopOf (p.proc);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->regionStart, 0);
    EXPECT_EQ (restored->audio.getNumSamples(), (int) (2 * rate));
    EXPECT_EQ (restored->beats, 4);
    ASSERT_EQ (p.proc.pile.size(), 1u);
    ASSERT_EQ (p.proc.pile[0].fills.size(), 1u);
    EXPECT_EQ (p.proc.pile[0].fills[0].seed, 5);

    // Saved again, every parameter holds a finite number.
    const auto saved = treeOf (save (p.proc));
    for (const auto& child : saved)
        EXPECT_TRUE (std::isfinite (child["value"].toString().getDoubleValue())) << child["id"].toString();
}

//==============================================================================
// A restore ends any recording, and a take on its way back is withdrawn, so it cannot
// become the loop in place of the restored one. LITE's THRU ends only when a loop came.
TEST_F (SavedState, ARestoreEndsAnyRecording)
{
    const auto file = writeLoop ("Kit.wav", kit());
    const auto withLoop = stateWith ("loop=" + quoted (file.getFullPathName()));
    const auto withoutLoop = stateWith ("captureBars=\"2\"");

    Ticked full (false);
    full.proc.recStart (false);
    full.proc.captureNow (0, 1);
    ASSERT_TRUE (full.proc.grabPending.load());
    restore (full.proc, withoutLoop);
    EXPECT_FALSE (full.proc.capturing.load());
    EXPECT_FALSE (full.proc.grabPending.load());
    EXPECT_EQ (full.proc.trackCapture().requestBars.load(), 0);

    full.proc.recStart (true);
    ASSERT_TRUE (full.proc.thru.load());
    restore (full.proc, withLoop);
    EXPECT_FALSE (full.proc.thru.load());

    Ticked lite (true);
    ASSERT_TRUE (lite.proc.liteThru.load());
    restore (lite.proc, withoutLoop);
    EXPECT_TRUE (lite.proc.liteThru.load()) << "armed THRU stays without a loop";
    restore (lite.proc, withLoop);
    EXPECT_FALSE (lite.proc.liteThru.load());
}
