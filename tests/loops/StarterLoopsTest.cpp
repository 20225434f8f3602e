/*
 * Checks which loop StarterLoops gives for an index, from a folder of files or, failing that, from
 * six synthesised definitions. Tests fill a temporary folder through StarterFolder and then ask
 * for the file order, the wrapped index, and the name and tag of the loop that make() returns. The
 * last test covers the name cleaning by itself.
 */
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"
#include "loops/StarterLoops.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LoopFixtures;

TEST (StarterLoops, FixedFolderIsTheSystemDataFolder)
{
    // The real path is only returned while no test folder is set, so this also catches a redirect
    // left behind by an earlier test.
    EXPECT_TRUE (StarterLoops::folderForTests.getFullPathName().isEmpty());
   #if JUCE_MAC
    EXPECT_EQ (StarterLoops::folder().getFullPathName(), "/Library/Application Support/Pelderwin/QUILLMOX/Starter Loops");
   #elif JUCE_LINUX
    EXPECT_EQ (StarterLoops::folder().getFullPathName(), "/usr/share/pelderwin/QUILLMOX/Starter Loops");
   #endif
}

TEST (StarterLoops, BreakbeatsFirstThenNaturalOrder)
{
    StarterFolder starter;
    // Upper and lower case are mixed, 10 is listed before 2 and one file is not audio, so a plain
    // text sort or an unfiltered listing would fail.
    for (const char* name : { "Shaker.wav", "Funky Drum.wav", "breakbeat drums 10.wav", "Amen Break.wav",
                              "Breakbeat Drums 2.wav", "notes.txt" })
        starter.dir.touch (name);

    EXPECT_EQ (LoopFixtures::fileNames (StarterLoops::files()),
               (juce::StringArray { "Breakbeat Drums 2.wav", "breakbeat drums 10.wav", "Amen Break.wav",
                                    "Funky Drum.wav", "Shaker.wav" }));
    EXPECT_EQ (StarterLoops::count(), 5);
    // Indices wrap in both directions over the five files: -1 and -6 both land on 4, 5 on 0 and 12
    // on 2. The % operator alone would leave -6 at -1.
    EXPECT_EQ (StarterLoops::fileName (-1), "Shaker.wav");
    EXPECT_EQ (StarterLoops::fileName (5), "Breakbeat Drums 2.wav");
    EXPECT_EQ (StarterLoops::fileName (-6), "Shaker.wav");
    EXPECT_EQ (StarterLoops::fileName (12), "Amen Break.wav");
}

TEST (StarterLoops, NoFolderMeansSixSynthesisedLoops)
{
    StarterFolder starter;
    starter.dir.get().deleteRecursively();

    EXPECT_EQ (StarterLoops::count(), 6);
    EXPECT_EQ (StarterLoops::fileName (0), "");
    // With six definitions, 7 wraps to 1 and -1 to 5.
    const auto loop = StarterLoops::make (7);
    EXPECT_EQ (loop->index, 1);
    EXPECT_EQ (loop->name, "Boom Bap Kit");
    EXPECT_EQ (loop->tag, "Hip-hop");
    EXPECT_EQ (StarterLoops::make (-1)->index, 5);
}

// The tag comes from the sound, not the name: a back-beat kit is "Drums" whatever it is
// called, noise bursts (no kick among them) are "Percussion".
TEST (StarterLoops, FolderFilesLoadWithTheirPlaceNameAndKind)
{
    StarterFolder starter;
    const double rate = 48000;
    const auto kit = drumLoop (backBeat(), 2.0, rate);
    const auto noise = bursts (2, 96000, { 0, 24000, 48000 }, rate);
    ASSERT_TRUE (writeWav (starter.dir / "Breakbeat Drums 1 - 100bpm_v2.wav", kit, rate));
    // A plain sort of relative paths would put Kit/ ahead of Shaker.wav, yet this file is expected
    // last, at index 2.
    ASSERT_TRUE (writeWav (starter.dir / "Kit/Tight Kit 92BPM.wav", noise, rate));
    ASSERT_TRUE (writeWav (starter.dir / "Shaker.wav", kit, rate));

    const auto first = StarterLoops::make (0);
    EXPECT_EQ (first->index, 0);
    EXPECT_EQ (first->name, "Breakbeat Drums_v2"); // the " 1 - " run goes with the tempo
    EXPECT_EQ (first->tag, "Drums");
    EXPECT_TRUE (first->file.endsWith ("Breakbeat Drums 1 - 100bpm_v2.wav"));

    const auto second = StarterLoops::make (1);
    EXPECT_EQ (second->index, 1);
    EXPECT_EQ (second->name, "Shaker");
    EXPECT_EQ (second->tag, "Drums");

    const auto third = StarterLoops::make (5); // wraps to 2
    EXPECT_EQ (third->index, 2);
    EXPECT_EQ (third->name, "Tight Kit");
    EXPECT_EQ (third->tag, "Percussion");
}

// A file that cannot be read is stood in for by a synthesised loop that keeps the
// file's own place, so a saved project still names that file.
TEST (StarterLoops, UnreadableFileKeepsItsPlace)
{
    StarterFolder starter;
    const double rate = 48000;
    // Seven files, one more than there are definitions, so that place 6 and definition 0 are
    // different numbers. The readable files hold 48000 samples, which makes the lengths checked
    // below proof that a synthesised loop was used.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE (writeWav (starter.dir / ("Loop " + juce::String (i) + ".wav"), bursts (1, 48000, { 0 }, rate), rate));
    (starter.dir / "Loop 6.wav").replaceWithText ("broken");
    (starter.dir / "Loop 2.wav").replaceWithText ("broken");

    const auto six = StarterLoops::make (6);
    EXPECT_EQ (six->index, 6);
    EXPECT_EQ (StarterLoops::fileName (six->index), "Loop 6.wav");
    EXPECT_TRUE (LoopFixtures::identicalAudio (six->audio, StarterLoops::make (6)->audio));
    EXPECT_EQ (six->audio.getNumSamples(), 120000); // definition 6 mod 6 = 0

    const auto two = StarterLoops::make (2);
    EXPECT_EQ (two->index, 2);
    EXPECT_EQ (two->audio.getNumSamples(), 90000); // definition 2
}

TEST (StarterLoops, CleanName)
{
    struct Case
    {
        const char* name;
        const char* clean;
    };
    // The tempo goes together with the digits, spaces, dashes or underscore leading up to it, and
    // "bpm" is enough without a number, as in "Groovebpm". A name that starts with "bpm" is kept,
    // since nothing stands before it. With two tempos only the last one goes.
    const Case cases[] = {
        { "Funk 90 bpm", "Funk" },
        { "Drums 120 BPM Loop", "Drums Loop" },
        { "Loop_96bpm", "Loop" },
        { "90 bpm Funk", "Funk" },
        { "Break 2 - 100bpm_v2", "Break_v2" },
        { "Groovebpm", "Groove" },
        { "Tight Kit 92BPM", "Tight Kit" },
        { "bpm test", "bpm test" },
        { "  Plain  ", "Plain" },
        { "A 90bpm B 100 bpm", "A 90bpm B" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StarterLoops::cleanName (c.name), c.clean) << c.name;
}
