/*
 * Drives the processor's loop operations on real WAV files in a temporary folder: loading files,
 * folders and starter loops, stepping through them, changing the beat count, cutting a region, and
 * clearing. A typical test writes its sounds, calls one operation, then compares the loop, the
 * message shown, the settings and the log. Pattern version and roll count serve as counters: a
 * test notes them before the call and checks how far they moved. The fixture's redirections must
 * be in place before a processor is built, since remembered folder, captures and starter loops are
 * found through static overrides. Ramp loops stand in where length and sample rate matter more
 * than sound.
 */
#include "harness/EditionFixture.h"
#include "harness/RampLoopData.h"
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"
#include "loops/StarterLoops.h"
#include "platform/Folders.h"
#include "processor/RampLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace LoopFixtures;

namespace
{
    constexpr double rate = 44100.0;

    class LoopOperations : public EditionFixture
    {
    protected:
        void SetUp() override
        {
            EditionFixture::SetUp();
            // The remembered folder is stored in these settings, so a test starts with none, and
            // LoadFolderWithoutSoundsSaysSoAndChangesNothing relies on that.
            Folders::redirectForTests (Folders::Kind::makerSettings, dir / "settings");
            QuillmoxProcessor::captureFolderForTests = dir / "QUILLMOX Captures";
            // Nothing creates this folder. Without starter files the synthesised loops are used,
            // which gives the stepping tests a fixed set of six.
            StarterLoops::folderForTests = dir / "no starter loops";
        }

        // The override is static and would otherwise still name this test's folder in the tests
        // that follow.
        void TearDown() override { StarterLoops::folderForTests = juce::File(); }

        // Two seconds of noise bursts: 4 beats at 120 BPM, percussion.
        juce::File sound (const juce::String& relative, std::uint32_t seed = 1) const
        {
            const auto f = dir / relative;
            // 88200 samples with a burst every 22050, half a second apart, which is one beat at
            // 120 BPM.
            auto audio = bursts (1, (int) (2.0 * rate), { 0, 22050, 44100, 66150 }, rate);
            // Seed 1 gives a gain of 0.55 and seed 3 gives 0.65. Seeds repeat after eight, so 8
            // sounds like 0.
            audio.applyGain (0.5f + 0.05f * (float) (seed % 8)); // files told apart by level
            EXPECT_TRUE (writeWav (f, audio, rate));
            return f;
        }

        void touch (const juce::String& relative) const { dir.touch (relative); }

        // A file with a loop file's name that no reader takes.
        juce::File corrupt (const juce::String& relative) const
        {
            const auto f = dir / relative;
            f.getParentDirectory().createDirectory();
            EXPECT_TRUE (f.replaceWithText ("not a sound"));
            return f;
        }

        static juce::String lastFolder() { return Loops::settings()->getValue ("lastFolder"); }

        // The log's texts without their time stamps.
        juce::StringArray logged() const
        {
            juce::StringArray texts;
            for (const auto& line : logLines())
                texts.add (line.substring (21));
            return texts;
        }

        // A missing loop gives a name that matches no file here, so a comparison fails with a
        // readable text and no null pointer is followed.
        static juce::String loopName (const QuillmoxProcessor& p) { return p.loop != nullptr ? p.loop->name : "(none)"; }

        TempFolder dir;
    };

    // A ramp loop that is its own whole file, as a loaded one is.
    std::shared_ptr<LoopData> wholeRamp (int beats = 4)
    {
        // The beat count and region tests need the whole file kept beside the playing part, since
        // they compare it or cut from it.
        auto loop = RampLoop::make (beats);
        loop->keepAsFull();
        return loop;
    }
}

//==============================================================================
TEST_F (LoopOperations, LoadFileMakesTheLoopTurnsKeepOffAndLogsIt)
{
    // The constructor's flag picks the edition: false is the full one, true is LITE.
    QuillmoxProcessor p (false);
    // Both switches start on, so finding them off later shows that the load did it.
    p.setPlain ("keep", 1.0f);
    p.setPlain ("groove", 1.0f);
    p.shownMessage = "an old message";
    const auto file = sound ("Elsewhere/Break.wav");
    const int rollsBefore = p.shuffler.rollCount.load();

    ASSERT_TRUE (p.loadFile (file));

    ASSERT_NE (p.loop, nullptr);
    EXPECT_EQ (p.loop->name, "Break");
    EXPECT_EQ (p.loop->file, file.getFullPathName());
    EXPECT_NE (p.slices, nullptr);
    EXPECT_TRUE (p.shownMessage.isEmpty());
    EXPECT_FALSE (p.keepOn());
    // KEEP went off before the loop was set, so the new slices were rolled.
    EXPECT_EQ (p.shuffler.rollCount.load(), rollsBefore + 1);
    // Noise bursts hold no kick: percussion, so GROOVE goes off.
    EXPECT_EQ (p.loopKind.load(), LoopKind::percussion);
    EXPECT_FALSE (p.grooveOn());
    EXPECT_EQ (lastFolder(), (dir / "Elsewhere").getFullPathName());
    // Four beats in 2.00 s are 4 * 60 / 2 = 120 BPM.
    EXPECT_EQ (logged()[logged().size() - 1], "Loaded file: Break (120.00 BPM, 4 beats, 2.00 s)");
}

TEST_F (LoopOperations, FailedLoadShowsTheReadersTextAndChangesNothing)
{
    const auto silent = dir / "Bad/quiet.wav";
    juce::AudioBuffer<float> zeros (1, 44100);
    zeros.clear();
    ASSERT_TRUE (writeWav (silent, zeros, rate));
    // 3969 samples at 44.1 kHz are 0.09 s. The file opens and has sound in it, so only its length
    // can be the reason for refusal.
    const auto shortOne = dir / "Bad/tiny.wav";
    ASSERT_TRUE (writeWav (shortOne, bursts (1, 3969, { 0 }, rate), rate));

    // Unreadable content and a missing file give the same message. The texts carry the file name
    // without its folder.
    const struct { juce::File file; const char* message; } cases[] = {
        { corrupt ("Bad/x.wav"), "Can't open x.wav" },
        { silent, "quiet.wav is silent" },
        { shortOne, "tiny.wav is too short" },
        { dir / "Bad/missing.wav", "Can't open missing.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        QuillmoxProcessor p (false);
        // A good load comes first, so there is a loop, a pattern and a remembered folder to lose.
        // The bad files lie in another folder, which would show up in the settings if it were
        // stored before the read succeeded.
        ASSERT_TRUE (p.loadFile (sound ("Good/Kit.wav")));
        const auto* before = p.loop.get();
        const int version = p.patternVersion.load();
        // Has to come after the good load, which turns KEEP off itself.
        p.setPlain ("keep", 1.0f);
        const auto lines = logged().size();

        EXPECT_FALSE (p.loadFile (c.file));
        EXPECT_EQ (p.shownMessage, c.message);
        EXPECT_EQ (p.loop.get(), before);
        EXPECT_TRUE (p.keepOn());
        EXPECT_EQ (p.patternVersion.load(), version);
        EXPECT_EQ (lastFolder(), (dir / "Good").getFullPathName());
        EXPECT_EQ (logged().size(), lines);
    }
}

TEST_F (LoopOperations, LastFolderFollowsOnlyFilesFromOutsideTheFolderAndTheCaptures)
{
    QuillmoxProcessor p (false);
    sound ("Kit/one.wav");
    p.loadFolder (dir / "Kit");
    ASSERT_EQ (p.folder, dir / "Kit");

    const auto marker = dir / "Marker";
    ASSERT_TRUE (marker.createDirectory());
    struct Case { juce::File file; juce::File remembered; };
    // An empty second entry means the remembered folder must stay as it was. That holds for a file
    // anywhere below the loaded folder, however deep, and for a capture.
    std::vector<Case> cases {
        { sound ("Kit/Sub/Deeper/deep.wav"), {} },
        { sound ("QUILLMOX Captures/take.wav"), {} },
        { sound ("Other/away.wav"), dir / "Other" },
        { sound ("Kit Two/near.wav"), dir / "Kit Two" }, // a name that merely begins like the folder's
    };
    // Where names differing in case are two folders, "kit" is not the folder "Kit".
    if (juce::File::areFileNamesCaseSensitive())
        cases.push_back ({ sound ("kit/lower.wav"), dir / "kit" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        // Resets the setting before each case, so a folder remembered by an earlier one cannot
        // pass for this one's result.
        Loops::rememberFolder (marker);
        ASSERT_TRUE (p.loadFile (c.file));
        const auto expected = c.remembered == juce::File() ? marker : c.remembered;
        EXPECT_EQ (lastFolder(), expected.getFullPathName());
    }
}

TEST_F (LoopOperations, LoadFolderWithoutSoundsSaysSoAndChangesNothing)
{
    touch ("Nothing Here/notes.txt");
    sound ("Nothing Here/.hidden.wav"); // dot-files are not sounds

    // The first folder exists but holds nothing that counts as a sound, the second was never
    // created. Both have to end in the same message.
    for (const juce::String name : { "Nothing Here", "Missing" })
    {
        QuillmoxProcessor p (false);
        p.loadFolder (dir / name);
        EXPECT_EQ (p.shownMessage, "No sounds in " + name);
        EXPECT_EQ (p.folder, juce::File());
        EXPECT_TRUE (p.folderFiles.isEmpty());
        EXPECT_EQ (p.loop, nullptr);
        // Both rounds share one settings store, so a folder remembered by the first would also
        // show up in the second.
        EXPECT_TRUE (lastFolder().isEmpty());
    }
}

TEST_F (LoopOperations, FolderOfSoundsThatDoNotLoadKeepsTheOldLoopButTakesTheFolder)
{
    QuillmoxProcessor p (false);
    ASSERT_TRUE (p.loadFile (sound ("Before/old.wav")));
    const auto* before = p.loop.get();
    corrupt ("Broken Kit/a.wav");
    corrupt ("Broken Kit/Sub/b.wav");

    p.loadFolder (dir / "Broken Kit");

    // This wording differs from "No sounds in", which is for a folder where no sound was found.
    // Here two files were listed and neither could be read.
    EXPECT_EQ (p.shownMessage, "No sounds open in Broken Kit");
    EXPECT_EQ (p.loop.get(), before);
    // Folder, list and remembered folder change although the loop does not, so soundList() can
    // already refer to the new folder while the old loop plays on.
    EXPECT_EQ (p.folder, dir / "Broken Kit");
    // Files in subfolders are part of the list, and b.wav from Sub comes after the folder's own
    // a.wav.
    EXPECT_EQ (fileNames (p.folderFiles), juce::StringArray ({ "a.wav", "b.wav" }));
    EXPECT_EQ (lastFolder(), (dir / "Broken Kit").getFullPathName());
}

TEST_F (LoopOperations, FolderLoadsItsFirstSoundThatLoads)
{
    QuillmoxProcessor p (false);
    p.setPlain ("keep", 1.0f);
    corrupt ("Kit/a.wav");
    sound ("Kit/b.wav");
    sound ("Kit/Sub/c.wav");

    p.loadFolder (dir / "Kit");

    EXPECT_EQ (loopName (p), "b");
    // The failure of a.wav must not leave its message behind once b.wav has loaded.
    EXPECT_TRUE (p.shownMessage.isEmpty());
    EXPECT_FALSE (p.keepOn());
    EXPECT_EQ (fileNames (p.folderFiles), juce::StringArray ({ "a.wav", "b.wav", "c.wav" }));
    EXPECT_EQ (lastFolder(), (dir / "Kit").getFullPathName());
}

//==============================================================================
TEST_F (LoopOperations, SoundListIsTheFolderTheSiblingsOrNothing)
{
    sound ("Kit/a.wav");
    sound ("Kit/Sub/c.wav");
    sound ("Other/y.wav");
    sound ("Other/x.wav");
    sound ("Other/.z.wav");
    (dir / "Other/notes.txt").create();

    QuillmoxProcessor p (false);
    EXPECT_TRUE (p.soundList().isEmpty());

    p.loadStarter (0);
    // A starter loop comes from no file and no folder is loaded yet, so there is nothing to list.
    EXPECT_TRUE (p.soundList().isEmpty());

    p.loadFolder (dir / "Kit");
    ASSERT_TRUE (p.loadFile (dir / "Kit/Sub/c.wav"));
    // A file in a subfolder still counts as inside the loaded folder, so the list is the folder's
    // whole one, not just what lies beside c.wav.
    EXPECT_EQ (p.soundList(), p.folderFiles);

    ASSERT_TRUE (p.loadFile (dir / "Other/y.wav"));
    // For a file outside the folder the list is made from its own directory. It comes sorted,
    // without the dot-file and the text file.
    EXPECT_EQ (fileNames (p.soundList()), juce::StringArray ({ "x.wav", "y.wav" }));
    EXPECT_EQ (p.folder, dir / "Kit"); // a file from elsewhere leaves the folder as it was

    // A loop that came from no file has nothing beside it.
    p.setLoop (wholeRamp(), {});
    EXPECT_TRUE (p.soundList().isEmpty());
}

TEST_F (LoopOperations, StepLoopPassesOverAFileThatDoesNotLoad)
{
    sound ("Kit/1.wav", 1);
    corrupt ("Kit/2.wav");
    sound ("Kit/3.wav", 3);
    QuillmoxProcessor p (false);
    p.loadFolder (dir / "Kit");
    ASSERT_EQ (loopName (p), "1");

    // Next from 1 tries 2, fails and takes 3, then wraps to 1. Going back, 1 wraps to 3, and 3
    // passes over 2 to reach 1.
    const struct { int direction; const char* lands; } steps[] = { { 1, "3" }, { 1, "1" }, { -1, "3" }, { -1, "1" } };
    for (const auto& s : steps)
    {
        p.stepLoop (s.direction);
        EXPECT_EQ (loopName (p), s.lands);
        // The failed try at 2.wav set a message, which the load that followed has to clear.
        EXPECT_TRUE (p.shownMessage.isEmpty());
    }

    const auto texts = logged();
    EXPECT_TRUE (texts.contains ("Move: Next loop (>)"));
    EXPECT_TRUE (texts.contains ("Move: Previous loop (<)"));
}

TEST_F (LoopOperations, StepLoopGoesRoundTheListOnceAtMost)
{
    sound ("Kit/1.wav");
    corrupt ("Kit/2.wav");
    corrupt ("Kit/3.wav");
    QuillmoxProcessor p (false);
    p.loadFolder (dir / "Kit");
    const auto* before = p.loop.get();

    for (int direction : { 1, -1 })
    {
        p.stepLoop (direction);
        EXPECT_EQ (p.loop.get(), before);
    }
    // Going back from 1 tried 3 and then 2 before it came round.
    EXPECT_EQ (p.shownMessage, "Can't open 2.wav");
    // The one load is loadFolder's own. Coming round to 1.wav ends the search and must not load it
    // again.
    int loads = 0;
    for (const auto& text : logged())
        loads += text.startsWith ("Loaded file") ? 1 : 0;
    EXPECT_EQ (loads, 1);
}

TEST_F (LoopOperations, StepLoopOverItsOwnFileAloneDoesNothing)
{
    QuillmoxProcessor p (false);
    sound ("Solo/only.wav");
    p.loadFolder (dir / "Solo");
    const auto* before = p.loop.get();
    const int version = p.patternVersion.load();
    const int rolls = p.shuffler.rollCount.load();
    const auto lines = logged().size();

    p.stepLoop (1);
    p.stepLoop (-1);

    // Loading the same file again would put a new loop object here and roll the pattern, so
    // pointer, version and roll count together show that nothing ran.
    EXPECT_EQ (p.loop.get(), before);
    EXPECT_EQ (p.patternVersion.load(), version);
    EXPECT_EQ (p.shuffler.rollCount.load(), rolls);
    EXPECT_EQ (logged().size(), lines + 2); // the two moves only
}

TEST_F (LoopOperations, StepLoopFromAFileMissingFromTheListStartsAtTheFirst)
{
    sound ("Kit/1.wav");
    sound ("Kit/3.wav");
    QuillmoxProcessor p (false);
    p.loadFolder (dir / "Kit");
    // A file added after the folder was read is inside it but not in its list.
    ASSERT_TRUE (p.loadFile (sound ("Kit/2.wav")));

    // The current file has no position in the list, so the direction does not matter: even a step
    // back lands on the first entry, not the last.
    p.stepLoop (-1);
    EXPECT_EQ (loopName (p), "1");
}

TEST_F (LoopOperations, StepLoopTellsNamesApartThatDifferOnlyInCase)
{
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "one file on this file system";

    sound ("Other/Loop.wav", 1);
    sound ("Other/loop.wav", 2);
    QuillmoxProcessor p (false);
    ASSERT_TRUE (p.loadFile (dir / "Other/loop.wav"));

    // A lookup that ignored case would take both names for the same entry, and one of these two
    // steps would then land on the file it started from.
    p.stepLoop (1);
    EXPECT_EQ (loopName (p), "Loop");
    p.stepLoop (1);
    EXPECT_EQ (loopName (p), "loop");
}

TEST_F (LoopOperations, StepLoopWithoutAFileLoopWalksTheStarterLoops)
{
    struct Case { int startAt; int direction; int lands; };  // startAt -1: no loop
    // With no loop, next takes the first and previous the last. From 5 next wraps to 0, and from 0
    // previous wraps to 5.
    const Case cases[] = { { -1, 1, 0 }, { -1, -1, 5 }, { 5, 1, 0 }, { 0, -1, 5 }, { 2, 1, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startAt) + " " + juce::String (c.direction));
        QuillmoxProcessor p (false);
        if (c.startAt >= 0)
            p.loadStarter (c.startAt);
        p.stepLoop (c.direction);
        ASSERT_NE (p.loop, nullptr);
        EXPECT_EQ (p.loop->index, c.lands);
        // The step writes its own move line as well, so the line about the load has to be the last
        // one.
        EXPECT_TRUE (logged()[logged().size() - 1].startsWith ("Loaded starter: " + p.loop->name + " ("));
    }
}

TEST_F (LoopOperations, StepLoopBackWithoutALoopTakesTheLastStarterFile)
{
    StarterFolder starter;
    for (const auto* name : { "Alpha.wav", "Beta.wav", "Gamma.wav" })
        ASSERT_TRUE (writeWav (starter.dir / name, bursts (1, 88200, { 0, 44100 }, rate), rate));

    QuillmoxProcessor p (false);
    p.stepLoop (-1);
    ASSERT_NE (p.loop, nullptr);
    // Three files replace the six synthesised loops, so the last index is 2 here, not 5. The wrap
    // has to use the count of what is there now.
    EXPECT_EQ (p.loop->index, 2);
    EXPECT_EQ (p.loop->name, "Gamma");
}

//==============================================================================
TEST_F (LoopOperations, LoadStarterTurnsKeepOffAndTakesTheKindFromTheTag)
{
    StarterFolder starter;
    ASSERT_TRUE (writeWav (starter.dir / "Shaker.wav", bursts (1, 88200, { 0, 22050, 44100, 66150 }, rate), rate));

    QuillmoxProcessor p (false);
    p.setPlain ("keep", 1.0f);
    p.shownMessage = "old";
    p.loadStarter (7); // wraps onto the one file

    ASSERT_NE (p.loop, nullptr);
    EXPECT_EQ (p.loop->tag, "Percussion");
    EXPECT_EQ (p.loopKind.load(), LoopKind::percussion);
    EXPECT_FALSE (p.grooveOn());
    EXPECT_FALSE (p.keepOn());
    EXPECT_TRUE (p.shownMessage.isEmpty());

    // Without starter files, the synthesised loops are drum kits by their genre tags.
    StarterLoops::folderForTests = dir / "no starter loops";
    // The earlier load turned KEEP off. It goes on again so that this load has to turn it off once
    // more and still roll the new slices.
    p.setPlain ("keep", 1.0f);
    const int rolls = p.shuffler.rollCount.load();
    p.loadStarter (-1);
    // -1 wraps to the last of the six synthesised loops.
    EXPECT_EQ (p.loop->index, 5);
    EXPECT_EQ (p.loopKind.load(), LoopKind::drums);
    EXPECT_TRUE (p.grooveOn());
    EXPECT_FALSE (p.keepOn());
    EXPECT_EQ (p.shuffler.rollCount.load(), rolls + 1);
}

//==============================================================================
TEST_F (LoopOperations, CycleLengthWalksTheCandidateCounts)
{
    struct Case { int found, beats; std::vector<int> visits; };
    // The walks fit a rising list of 4, 8, 16 and 32 joined by the count found and its double,
    // wrapping at the end. For 12 found that is 4, 8, 12, 16, 24, 32, and for 3 found it is 3, 4,
    // 6, 8, 16, 32.
    const Case cases[] = {
        { 4, 4, { 8, 16, 32, 4 } },
        { 4, 32, { 4 } },
        { 3, 3, { 4, 6, 8, 16, 32, 3 } },
        { 12, 4, { 8, 12, 16, 24, 32, 4 } },
        { 4, 5, { 4 } },                   // a count that is no candidate goes to the smallest
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("found " + juce::String (c.found) + ", beats " + juce::String (c.beats));
        QuillmoxProcessor p (false);
        auto start = wholeRamp (c.found);
        // Set apart from the found count, so a walk can start in the middle of the list or at a
        // count that is not in it.
        start->beats = c.beats;
        const auto whole = start->full;
        p.setLoop (std::move (start), {});

        for (int expected : c.visits)
        {
            p.cycleLength();
            EXPECT_EQ (p.loop->beats, expected);
            // Only the current count moves. The found count has to stay, because the candidates
            // and the logged speed depend on it, and the slices have to follow the new length.
            EXPECT_EQ (p.loop->foundBeats, c.found);
            EXPECT_EQ (p.loop->full, whole);
            EXPECT_DOUBLE_EQ (p.slices->lengthBeats, expected);
        }
    }
}

TEST_F (LoopOperations, CycleLengthLogsTheNewCountAtOnce)
{
    struct Case { int found, beats; const char* text; };
    // The speed is the found count over the new one, not the previous over the new: in the third
    // row 3 / 6 = 0.50, though the step is from 4 to 6. The file lasts 2 s, so the tempo is beats
    // * 30, and 6 beats give 180. In the last row 12 / 32 = 0.375 is printed as 0.38.
    const Case cases[] = {
        { 4, 4, "Move: Loop length: 8 beats (2 bars) = 0.50x speed (it came as 4 beats; the file now counts as 240.00 BPM)" },
        { 3, 3, "Move: Loop length: 4 beats (1 bars) = 0.75x speed (it came as 3 beats; the file now counts as 120.00 BPM)" },
        { 3, 4, "Move: Loop length: 6 beats (1.5 bars) = 0.50x speed (it came as 3 beats; the file now counts as 180.00 BPM)" },
        { 12, 24, "Move: Loop length: 32 beats (8 bars) = 0.38x speed (it came as 12 beats; the file now counts as 960.00 BPM)" },
    };
    for (const auto& c : cases)
    {
        QuillmoxProcessor p (false);
        // All rows use the same two seconds of audio, with just the counts overwritten, so the
        // tempos differ by beats alone.
        auto start = RampLoop::make (4); // 2 s at 48 kHz
        start->foundBeats = c.found;
        start->beats = c.beats;
        p.setLoop (std::move (start), {});
        p.cycleLength();
        EXPECT_EQ (logged()[logged().size() - 1], c.text);
    }

    QuillmoxProcessor none (false);
    const auto lines = logged().size();
    // Without a loop the call has to return before it logs.
    none.cycleLength();
    EXPECT_EQ (none.loop, nullptr);
    EXPECT_EQ (logged().size(), lines);
}

//==============================================================================
TEST_F (LoopOperations, SetRegionQueuesItsMoveAndCutsOnlyANewRegion)
{
    // The processor reads this variable through the lambda, so the test sets the time a queued
    // move is stamped with.
    double now = 1000.0;
    QuillmoxProcessor p (false);
    p.clockForTests = [&] { return now; };
    p.setLoop (wholeRamp(), {}); // 96000 samples at 48 kHz, 4 beats
    const auto* whole = p.loop.get();
    const int version = p.patternVersion.load();

    // The region already covers the whole file. The move is still queued, but the loop object and
    // pattern version stay, so no cut was made.
    p.setRegion (0, 96000);
    ASSERT_NE (p.pendingMoveFor ("region"), nullptr);
    EXPECT_EQ (p.pendingMoveFor ("region")->text, "Region: 0.00-2.00 s of the file");
    EXPECT_EQ (p.pendingMoveFor ("region")->time, 1000u);
    EXPECT_EQ (p.loop.get(), whole);
    EXPECT_EQ (p.patternVersion.load(), version);

    now = 1100.0;
    p.setRegion (24000, 72000);
    // 24000 / 48000 = 0.50 s and 72000 / 48000 = 1.50 s. The entry under "region" now has the new
    // text and time in place of the old ones.
    EXPECT_EQ (p.pendingMoveFor ("region")->text, "Region: 0.50-1.50 s of the file");
    EXPECT_EQ (p.pendingMoveFor ("region")->time, 1100u);
    EXPECT_EQ (p.loop->regionStart, 24000);
    EXPECT_EQ (p.loop->regionEnd, 72000);
    // Half of a file of 4 beats keeps its tempo and so holds 2.
    EXPECT_EQ (p.loop->beats, 2);
    EXPECT_EQ (p.loop->audio.getNumSamples(), 48000);

    // The move names the handles' positions as given; the cut clamps them to the file.
    p.setRegion (-4800, 200000);
    EXPECT_EQ (p.pendingMoveFor ("region")->text, "Region: -0.10-4.17 s of the file");
    // The loop was half as long before this call, so reaching 0 to 96000 again shows that a cut is
    // taken from the kept whole file, not from the current region.
    EXPECT_EQ (p.loop->regionStart, 0);
    EXPECT_EQ (p.loop->regionEnd, 96000);

    // Nothing is logged at once: the timer writes the entry once it has rested.
    EXPECT_FALSE (logged().joinIntoString ("\n").contains ("Region:"));
}

TEST_F (LoopOperations, SetRegionWithoutALoopOnlyQueuesItsMove)
{
    QuillmoxProcessor p (false);
    p.setRegion (100, 250);
    ASSERT_NE (p.pendingMoveFor ("region"), nullptr);
    // With no loop there is no sample rate to divide by, so the sample positions appear unchanged
    // as seconds.
    EXPECT_EQ (p.pendingMoveFor ("region")->text, "Region: 100.00-250.00 s of the file");
    EXPECT_EQ (p.loop, nullptr);
    EXPECT_EQ (p.slices, nullptr);
}

//==============================================================================
TEST_F (LoopOperations, SetLoopKindSetsGrooveByKindAndTheEffectSwitchesOn)
{
    for (bool lite : { false, true })
        for (auto kind : { LoopKind::drums, LoopKind::percussion })
        {
            SCOPED_TRACE (juce::String (lite ? "LITE " : "full ") + (kind == LoopKind::drums ? "drums" : "percussion"));
            QuillmoxProcessor p (lite);
            // GROOVE starts opposite to what the kind should give, and the three effects start
            // off, so none of the expected values can be there already.
            p.setPlain ("groove", kind == LoopKind::drums ? 0.0f : 1.0f);
            for (const auto* id : { "rev", "stutter", "drive" })
                p.setPlain (id, 0.0f);
            const int version = p.patternVersion.load();

            p.setLoopKind (kind);

            EXPECT_EQ (p.loopKind.load(), kind);
            EXPECT_EQ (p.grooveOn(), kind == LoopKind::drums);
            for (const auto* id : { "rev", "stutter", "drive" })
                EXPECT_EQ (p.raw (id)->load(), 1.0f) << id;
            // One step in total, although GROOVE and the three effects are set in the same call.
            EXPECT_EQ (p.patternVersion.load(), version + 1);
        }
}

//==============================================================================
TEST_F (LoopOperations, ClearLoopRetiresTheLoopAndEmptiesWhatHangsOnIt)
{
    auto host = RampLoop::host (wholeRamp(), {});
    auto& p = RampLoop::processorOf (*host);
    juce::String error;
    // The block has to run first: playedLoop() reports what rendering last used, and that is what
    // the end of the test sees released.
    ASSERT_TRUE (host->render (4096, error)) << error;
    ASSERT_NE (p.playedLoop(), nullptr);

    // Kept as bare addresses, because clearLoop empties both pointers and the pool is asked about
    // the objects afterwards.
    const void* oldLoop = p.loop.get();
    const void* oldSlices = p.slices.get();
    // The pile, the preview and the message are filled by hand, since a fresh processor might have
    // them empty anyway and the checks would prove nothing.
    p.pile.push_back ({});
    p.preview = true;
    p.shownMessage = "shown";
    const int version = p.patternVersion.load();
    const int pileVersion = p.pileVersion;

    p.clearLoop();

    EXPECT_EQ (p.loop, nullptr);
    EXPECT_EQ (p.slices, nullptr);
    // The last block still refers to the old loop and slices, so they have to move to the pool and
    // stay alive until a later block has let go of them.
    EXPECT_TRUE (p.retirePool().holds (oldLoop));
    EXPECT_TRUE (p.retirePool().holds (oldSlices));
    EXPECT_TRUE (p.pile.empty());
    EXPECT_FALSE (p.preview.load());
    EXPECT_TRUE (p.shownMessage.isEmpty());
    EXPECT_EQ (p.patternVersion.load(), version + 1);
    EXPECT_GT (p.pileVersion, pileVersion);
    EXPECT_EQ (logged()[logged().size() - 1], "Move: Loop cleared");

    // The next block lets go of the loop too.
    ASSERT_TRUE (host->render (512, error)) << error;
    EXPECT_EQ (p.playedLoop(), nullptr);
    EXPECT_EQ (p.playedSlices(), nullptr);
}

//==============================================================================
TEST_F (LoopOperations, LogLoopNamesTheLoopWithItsTempoBeatsAndLength)
{
    QuillmoxProcessor p (false);
    // There is no loop yet, so no line may appear.
    p.logLoop ("Loaded file");
    EXPECT_FALSE (logged().joinIntoString ("\n").contains ("Loaded file"));

    // 225191 samples at 44.1 kHz are 5.106 s, and 8 * 60 / 5.106 gives 94.00 BPM. In the second
    // row 8 beats in 1 s give 480. Its name holds printf directives, which must reach the log as
    // plain text.
    const struct { const char* name; int samples; const char* text; } cases[] = {
        { "Break 94", 225191, "Loaded file: Break 94 (94.00 BPM, 8 beats, 5.11 s)" },
        { "100% %s Funk", 44100, "Loaded file: 100% %s Funk (480.00 BPM, 8 beats, 1.00 s)" },
    };
    for (const auto& c : cases)
    {
        auto loop = std::make_shared<LoopData>();
        loop->name = c.name;
        loop->sampleRate = rate;
        loop->audio.setSize (1, c.samples);
        // setSize leaves the new samples undefined, so they are cleared before the loop is handed
        // over.
        loop->audio.clear();
        loop->beats = loop->foundBeats = 8;
        p.setLoop (std::move (loop), {});
        p.logLoop ("Loaded file");
        EXPECT_EQ (logged()[logged().size() - 1], c.text);
    }
}
