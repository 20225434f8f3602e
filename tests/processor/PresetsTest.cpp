/*
 * Checks how QuillmoxProcessor names, saves, lists and loads presets, working on real files in a
 * temporary folder. A preset is a folder holding a state file named after it, with a copy of the
 * sample beside it when the loop came from a file. The fixture points the processor's static
 * folder overrides into the temporary folder, and this has to happen before a processor is built,
 * because a full instance reads the default preset while it is constructed. Typically one
 * processor makes a preset and another loads it or saves over it. Results are then read from the
 * returned error text, the folder's entries, the reparsed state file, the processor's fields and
 * the log.
 */
#include "harness/EditionFixture.h"
#include "loops/LoopFixtures.h"
#include "loops/StarterLoops.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace LoopFixtures;

namespace
{
    // Sample rate of the generated audio: two seconds are 88200 samples.
    constexpr double rate = 44100.0;
    // These texts are compared whole with what the processor returns, so a change of wording there
    // has to be made here too.
    constexpr const char* noName = "Give the preset a name";
    // Expected for a failing "copy" step and for a failing "place" step alike, so the text alone
    // doesn't tell which of the two stopped a save.
    constexpr const char* copyFailed = "Can't copy the sample into the preset";
    constexpr const char* writeFailed = "Can't write the preset";

    // Lets a path be written as folder / "a/b". getChildFile resolves ".." and takes an absolute
    // path as it stands, so the result isn't bound to lie inside the folder.
    juce::File operator/ (const juce::File& folder, const char* relative) { return folder.getChildFile (relative); }

    class Presets : public EditionFixture
    {
    protected:
        void SetUp() override
        {
            // The base fixture is set up first, and the overrides below are then laid over
            // whatever it has put in place.
            EditionFixture::SetUp();
            Folders::redirectForTests (Folders::Kind::makerSettings, dir / "settings");
            QuillmoxProcessor::captureFolderForTests = dir / "QUILLMOX Captures";
            QuillmoxProcessor::presetFolderForTests = presets;
            // No test here creates this folder, so starter loops have no files to be found in it.
            StarterLoops::folderForTests = dir / "no starter loops";
        }

        // The override is a static and outlives the fixture object. An empty File takes the path
        // into this test's folder out of it.
        void TearDown() override { StarterLoops::folderForTests = juce::File(); }

        // Two seconds of noise bursts, told apart by their level.
        juce::File sound (const juce::String& relative, std::uint32_t seed = 1) const
        {
            const auto f = dir / relative;
            // The bursts start at 0, 0.5, 1 and 1.5 seconds, since 22050 samples are half a second
            // at this rate.
            auto audio = bursts (1, (int) (2.0 * rate), { 0, 22050, 44100, 66150 }, rate);
            // Seed 1 gives a gain of 0.55 and seed 5 one of 0.75. The seed counts modulo 8, so
            // seeds 1 and 9 would give the same level.
            audio.applyGain (0.5f + 0.05f * (float) (seed % 8));
            // An ASSERT can't be used in a function that returns a value. After a failed write the
            // test is marked as failed but goes on with the returned path.
            EXPECT_TRUE (writeWav (f, audio, rate));
            return f;
        }

        // Builds the path and creates nothing, so it also serves for presets that are meant to be
        // missing.
        juce::File preset (const juce::String& name) const { return presets.getChildFile (name); }

        // The attributes of a preset's state file, or an invalid tree.
        static juce::ValueTree savedState (const juce::File& presetFolder)
        {
            // parseXML gives null for a missing or malformed file. Reading a property of the
            // invalid tree then yields an empty value, so savedLoop ends with an empty File, which
            // fails the comparisons instead of crashing.
            auto xml = juce::parseXML (QuillmoxProcessor::presetFile (presetFolder));
            return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
        }
        static juce::File savedLoop (const juce::File& presetFolder)
        {
            return juce::File (savedState (presetFolder).getProperty ("loop").toString());
        }

        // The names directly in a folder, sorted.
        static std::set<juce::String> entries (const juce::File& folder)
        {
            std::set<juce::String> names;
            // The search stays on one level and includes hidden names, so leftovers starting with
            // a dot show up in the comparisons too. A subfolder counts as a single entry.
            for (const auto& e : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
                names.insert (e.getFile().getFileName());
            return names;
        }

        bool loggedLine (const juce::String& text) const
        {
            // The first 21 characters of a log line are skipped and the rest has to equal the text
            // exactly. A line that merely contains it doesn't count.
            for (const auto& line : logLines())
                if (line.substring (21) == text)
                    return true;
            return false;
        }

        // Saves a preset of a full instance with a file loop and the given CHAOS.
        void makePreset (const juce::String& name, const juce::File& sample, float chaos = 50.0f) const
        {
            // The maker is gone when this returns, so what a test loads afterwards can come only
            // from disk. A failing ASSERT leaves just this helper, and the calling test goes on.
            QuillmoxProcessor maker (false);
            ASSERT_TRUE (maker.loadFile (sample));
            // The value is in percent: 50 here is read back as 0.5 by chaos01().
            maker.setPlain ("chaos", chaos);
            ASSERT_EQ (maker.savePresetTo (preset (name)), "");
        }

        TempFolder dir;
        // Has to stay declared after dir, because members are initialised in order of declaration
        // and this one is built from dir.
        juce::File presets = dir / "QUILLMOX Presets";
    };

    // Steps a save asks about, and the one step that fails.
    struct StepRecorder
    {
        juce::StringArray asked;
        // Left empty it matches no named step, so the recorder lets everything through and just
        // notes the order.
        juce::String failing;

        std::function<bool (const juce::String&)> hook()
        {
            // The lambda holds a pointer to this recorder, which therefore has to stay alive and
            // in place while the processor may still call the hook.
            return [this] (const juce::String& step)
            {
                // The step is noted before the verdict, so a step that is made to fail is in the
                // list as well.
                asked.add (step);
                return step != failing;
            };
        }
    };
}

//==============================================================================
TEST_F (Presets, FolderOfPresetsAndTheirFiles)
{
    // With an empty override the processor falls back to its folder under the music folder.
    QuillmoxProcessor::presetFolderForTests = juce::File();
    EXPECT_EQ (QuillmoxProcessor::presetFolder(), Folders::music().getChildFile ("QUILLMOX Presets"));
    // Asking for the folder doesn't create it, and listing a folder that isn't there gives an
    // empty list rather than an error.
    EXPECT_FALSE (QuillmoxProcessor::presetFolder().exists());
    EXPECT_TRUE (QuillmoxProcessor::presetList().isEmpty());

    QuillmoxProcessor::presetFolderForTests = presets;
    EXPECT_EQ (QuillmoxProcessor::presetFolder(), presets);
    // The path is worked out from the folder's name alone; nothing named Funk exists on disk at
    // this point.
    EXPECT_EQ (QuillmoxProcessor::presetFile (preset ("Funk")), preset ("Funk").getChildFile ("Funk.quillmox"));
    // A name that juce::File would read as a home folder stays a plain child.
    EXPECT_EQ (QuillmoxProcessor::presetFile (dir / "x/~root").getFullPathName(),
               (dir / "x").getFullPathName() + "/~root/~root.quillmox");
}

TEST_F (Presets, ListIsInNaturalOrderWithoutDotFoldersOrFoldersWithoutTheirFile)
{
    // Created out of order on purpose. A plain text sort would put "Name 10" before "Name 2" and
    // "name 1" after both; the expected order compares numbers by value and ignores case.
    for (const char* name : { "Name 10", "Name 2", "name 1", "Alpha", ".Default", ".hidden", "Beta" })
        dir.touch (juce::String ("QUILLMOX Presets/") + name + "/" + name + ".quillmox");
    // Five near misses start here: a folder without a state file, one whose state file has another
    // name, one with a folder in the state file's place, a state file loose in the presets folder,
    // and a preset nested inside another.
    dir.touch ("QUILLMOX Presets/No file/loop.wav");
    dir.touch ("QUILLMOX Presets/Wrong name/Other.quillmox");
    (preset ("Folder file") / "Folder file.quillmox").createDirectory();
    dir.touch ("QUILLMOX Presets/Loose.quillmox");
    dir.touch ("QUILLMOX Presets/Beta/Inner/Inner.quillmox");

    EXPECT_EQ (fileNames (QuillmoxProcessor::presetList()).joinIntoString ("|"), "Alpha|Beta|name 1|Name 2|Name 10");
}

TEST_F (Presets, DefaultPresetExistsOnlyAsItsFile)
{
    // The same processor is asked throughout and its answer changes from false to true, so the
    // answer follows the disk at the time of the call and not what was there at construction.
    QuillmoxProcessor p (false);
    EXPECT_FALSE (p.hasDefaultPreset());
    preset (".Default").createDirectory();
    EXPECT_FALSE (p.hasDefaultPreset());
    (preset (".Default") / ".Default.quillmox").createDirectory();
    // A folder bearing the state file's name isn't enough. It is removed next so that the name is
    // free for a real file.
    EXPECT_FALSE (p.hasDefaultPreset());
    (preset (".Default") / ".Default.quillmox").deleteRecursively();
    dir.touch ("QUILLMOX Presets/.Default/.Default.quillmox");
    EXPECT_TRUE (p.hasDefaultPreset());
}

//==============================================================================
// Whatever is typed, the folder is directly inside the presets folder or there is none;
// and every folder the helper gives is one savePresetTo takes.
TEST_F (Presets, TypedNamesNeverLeaveThePresetsFolder)
{
    // A null folder means the name is refused. Separators are dropped, not followed: "x/../.."
    // becomes "x....", a harmless-looking name with no path in it. "../x" becomes "..x", which
    // starts with a dot and is refused. "/ x" shows that blanks are trimmed from what remains
    // after the removal, giving "x".
    const struct { const char* typed; const char* folder; } cases[] = {
        { "Funk", "Funk" },
        { "  Funk Two  ", "Funk Two" },
        { "a/b", "ab" },
        { "a\\b", "ab" },
        { "Dub: take 2?", "Dub take 2" },
        { "~root", "~root" },
        { "x/../..", "x...." },
        { "/ x", "x" },
        { "../x", nullptr },
        { "..\\x", nullptr },
        { "..", nullptr },
        { ".", nullptr },
        { ".hidden", nullptr },
        { ".Default", nullptr },
        { " .Default", nullptr },
        { "", nullptr },
        { "   ", nullptr },
        { "/", nullptr },
        { "\\\\", nullptr },
    };

    QuillmoxProcessor p (false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto target = QuillmoxProcessor::presetFolderNamed (c.typed);
        if (c.folder == nullptr)
        {
            EXPECT_EQ (target.error, noName);
            // A refusal comes with an empty folder, so a caller that overlooks the error has no
            // path to write to.
            EXPECT_EQ (target.folder, juce::File());
            continue;
        }
        EXPECT_TRUE (target.error.isEmpty());
        EXPECT_EQ (target.folder.getParentDirectory(), presets);
        EXPECT_EQ (target.folder.getFileName(), c.folder);
        // No loop is loaded, so a save writes just the state file. "a/b" and "a\b" both lead to
        // "ab", which makes the second one a save over an existing preset.
        EXPECT_EQ (p.savePresetTo (target.folder), "");
        EXPECT_TRUE (QuillmoxProcessor::presetFile (target.folder).existsAsFile());
    }
    // Nothing was written beside the presets folder.
    EXPECT_EQ (entries (dir.get()), (std::set<juce::String> { "QUILLMOX Presets" }));
}

TEST_F (Presets, SaveRefusesEveryFolderButAPresetOrTheDefault)
{
    const auto elsewhere = dir / "elsewhere";
    elsewhere.createDirectory();
    presets.createDirectory();
    std::error_code error;
    // The link lies directly in the presets folder by name but leads out of it, so checking the
    // parent's path alone would let a save write into "elsewhere". The error_code overload reports
    // a failure instead of throwing.
    std::filesystem::create_directory_symlink (elsewhere.getFullPathName().toStdString(),
                                               (presets.getFullPathName() + "/Link").toStdString(), error);
    ASSERT_FALSE (error);

    const auto refused = [] (const juce::File& f) { return "Not a preset folder: " + f.getFullPathName(); };
    // getChildFile resolves "..", so the fourth target is the temporary folder itself and the
    // message shows that resolved path. ".Default Instrument" shows that the exception for the
    // default holds for the exact name, not for names beginning with it.
    const struct { juce::File target; juce::String error; } cases[] = {
        { preset ("Funk").getChildFile ("Inner"), refused (preset ("Funk").getChildFile ("Inner")) },
        { elsewhere.getChildFile ("Funk"), refused (elsewhere.getChildFile ("Funk")) },
        { presets, refused (presets) },
        { presets.getChildFile (".."), refused (dir.get()) },
        { preset ("Link"), refused (preset ("Link")) },
        { preset ("a:b"), refused (preset ("a:b")) },
        { preset (".hidden"), noName },
        { preset (".Default Instrument"), noName },
    };

    QuillmoxProcessor p (false);
    // With a file loop loaded, a save that wrongly went ahead would leave a sample behind as well
    // as a state file.
    ASSERT_TRUE (p.loadFile (sound ("Loops/beat.wav")));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        EXPECT_EQ (p.savePresetTo (c.target), c.error);
    }
    // The refused targets weren't even created as empty folders: the link is still the sole entry.
    EXPECT_EQ (entries (presets), (std::set<juce::String> { "Link" }));
    EXPECT_TRUE (entries (elsewhere).empty());
    EXPECT_EQ (entries (dir.get()), (std::set<juce::String> { "QUILLMOX Presets", "Loops", "elsewhere", "settings" }));

    // The editor's "save as default" goes through, and stays out of the list.
    EXPECT_EQ (p.savePresetTo (presets.getChildFile (".Default")), "");
    EXPECT_TRUE (p.hasDefaultPreset());
    EXPECT_EQ (savedLoop (preset (".Default")), preset (".Default") / "beat.wav");
    EXPECT_TRUE ((preset (".Default") / "beat.wav").existsAsFile());
    EXPECT_TRUE (QuillmoxProcessor::presetList().isEmpty());
}

//==============================================================================
TEST_F (Presets, FileIsTheStateAsCrLfXmlWithoutScaleAndFolder)
{
    for (bool lite : { false, true })
    {
        SCOPED_TRACE (lite ? "LITE" : "full");
        QuillmoxProcessor p (lite);
        // Loading a folder fills p.folder. Without that, the check that the saved state has no
        // "folder" property would pass for the wrong reason, hence the assertion that follows.
        p.loadFolder (sound ("Loops/beat.wav").getParentDirectory());
        ASSERT_NE (p.folder, juce::File());
        p.uiScale = 1.5;
        p.advanced = true;
        const auto folder = preset (lite ? "Lite" : "Full");
        ASSERT_EQ (p.savePresetTo (folder), "");

        const auto text = QuillmoxProcessor::presetFile (folder).loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QUILLMOX "));
        // Once the CR LF pairs are taken out, any CR or LF still left would be a stray one.
        EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")); // every line end is CR LF
        // The root's attributes are wrapped: its line is broken once past 60 characters,
        // and the next one goes on indented.
        const auto lines = juce::StringArray::fromTokens (text, "\n", "");
        int root = 0;
        // Looks for the root's line instead of assuming its index. The bound ends the search when
        // the root is missing, and the assertion below then stops the test.
        while (root < lines.size() && ! lines[root].startsWith ("<QUILLMOX "))
            ++root;
        ASSERT_LT (root + 1, lines.size());
        EXPECT_FALSE (lines[root].contains (">"));
        // Splitting at "\n" leaves the "\r" on the line, so it is trimmed before counting.
        EXPECT_GT (lines[root].trimEnd().length(), 60);
        // Ten spaces are the width of "<QUILLMOX ", which lines the wrapped attributes up under
        // the first one.
        EXPECT_TRUE (lines[root + 1].startsWith ("          "));

        const auto state = savedState (folder);
        EXPECT_FALSE (state.hasProperty ("uiScale"));
        EXPECT_FALSE (state.hasProperty ("folder"));
        EXPECT_TRUE ((bool) state.getProperty ("advanced"));
        // The loop is stored as the full path of the copy inside the preset, not of the file it
        // was loaded from.
        EXPECT_EQ (state.getProperty ("loop").toString(), (folder / "beat.wav").getFullPathName());
        EXPECT_TRUE (state.getChildWithName ("PARAM").isValid());
        EXPECT_EQ (state.getChildWithName ("LITEHIDDEN").isValid(), lite);

        // Saving changes nothing in the processor.
        EXPECT_EQ (p.uiScale, 1.5);
        EXPECT_NE (p.folder, juce::File());
        // Saving doesn't make the preset the current one; the path stays empty.
        EXPECT_TRUE (p.presetPath.isEmpty());
    }
}

//==============================================================================
TEST_F (Presets, EverySaveErrorHasItsText)
{
    QuillmoxProcessor p (false);

    // A presets folder that cannot be made: its parent is a file.
    {
        const auto blocker = dir.touch ("a file");
        QuillmoxProcessor::presetFolderForTests = blocker / "presets";
        EXPECT_EQ (p.savePresetTo (blocker / "presets/Funk"), "Can't make " + (blocker / "presets/Funk").getFullPathName());
        // Put back at once, since the cases below save into the usual presets folder with the same
        // processor.
        QuillmoxProcessor::presetFolderForTests = presets;
    }

    // The loop's file gone, or a folder now: the folder is made, nothing written in it.
    const auto gone = sound ("Loops/gone.wav");
    ASSERT_TRUE (p.loadFile (gone));
    // The loop is already loaded when its file goes, so the save itself has to notice that there
    // is nothing left to copy.
    ASSERT_TRUE (gone.deleteFile());
    EXPECT_EQ (p.savePresetTo (preset ("Gone")), "The loop's file is missing: gone.wav");
    EXPECT_TRUE (preset ("Gone").isDirectory());
    EXPECT_TRUE (entries (preset ("Gone")).empty());
    // A folder with the sample's name tells a check for a file apart from a check that merely asks
    // whether the path exists.
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_EQ (p.savePresetTo (preset ("Gone")), "The loop's file is missing: gone.wav");
    EXPECT_TRUE (entries (preset ("Gone")).empty());

    // The sample cannot be copied.
    ASSERT_TRUE (p.loadFile (sound ("Loops/beat.wav")));
    StepRecorder steps;
    steps.failing = "copy";
    p.presetStepForTests = steps.hook();
    EXPECT_EQ (p.savePresetTo (preset ("Copy")), copyFailed);
    EXPECT_TRUE (entries (preset ("Copy")).empty());
    // Without removing the hook, the next case would stop at "copy" and never reach the write that
    // it is about.
    p.presetStepForTests = nullptr;

    // The state file cannot be written: a folder that is not empty stands in its place.
    dir.touch ("QUILLMOX Presets/Write/Write.quillmox/inside");
    // Here the failure comes from the disk and not from the hook. The sample had been brought in
    // by then and has to be taken out again.
    EXPECT_EQ (p.savePresetTo (preset ("Write")), writeFailed);
    EXPECT_EQ (entries (preset ("Write")), (std::set<juce::String> { "Write.quillmox" })); // no sample left behind
    EXPECT_TRUE (p.presetPath.isEmpty());
}

//==============================================================================
// Re-saving a preset with a new sample: whichever step fails, the state file names a
// sample that is there, and an old one is only ever removed once the new state is written.
TEST_F (Presets, ResaveKeepsTheStateOnAnExistingSampleWhateverFails)
{
    // stateKept says whether the state file is unchanged afterwards. With a new name, a failing
    // "place" keeps the old state, so the sample is put in place before the state is written. With
    // the old name, the same failure finds the new state already written, because there the write
    // comes first.
    const struct { const char* newSample; const char* failing; const char* error; bool stateKept; } cases[] = {
        { "Other/new.wav", "copy", copyFailed, true },
        { "Other/new.wav", "place", copyFailed, true },
        { "Other/new.wav", "write", writeFailed, true },
        { "Other/new.wav", "", "", false },
        // The new sample has the old one's name: it takes the old one's place only
        // after the new state is written.
        { "Other/old.wav", "copy", copyFailed, true },
        { "Other/old.wav", "place", copyFailed, false },
        { "Other/old.wav", "write", writeFailed, true },
        { "Other/old.wav", "", "", false },
    };

    const auto oldSample = sound ("Loops/old.wav", 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.newSample) + " failing at " + c.failing);
        const auto folder = preset ("Funk");
        // A case may leave a new state or a new sample, so the preset is built afresh for the next
        // one.
        folder.deleteRecursively();
        makePreset ("Funk", oldSample);
        const auto stateBefore = QuillmoxProcessor::presetFile (folder).loadFileAsString();
        const auto oldCopy = (folder / "old.wav").loadFileAsString();

        QuillmoxProcessor p (false);
        // Seed 5 against seed 1 gives the new sample another level, so it differs from the old one
        // even where both are called old.wav.
        const auto newSample = sound (c.newSample, 5);
        ASSERT_TRUE (p.loadFile (newSample));
        StepRecorder steps;
        steps.failing = c.failing;
        p.presetStepForTests = steps.hook();

        EXPECT_EQ (p.savePresetTo (folder), c.error);

        // Checked in both directions. The preset was made with CHAOS at 50 while p has its default
        // of 25, so a newly written state differs from the old one even when the sample's name is
        // the same.
        EXPECT_EQ (QuillmoxProcessor::presetFile (folder).loadFileAsString() == stateBefore, c.stateKept);
        const auto named = savedLoop (folder);
        EXPECT_EQ (named.getParentDirectory(), folder);
        // The central promise: after any outcome, the path in the state file leads to a file that
        // exists in the preset's folder.
        ASSERT_TRUE (named.existsAsFile());
        if (c.stateKept)
        {
            EXPECT_EQ (named.loadFileAsString(), oldCopy);
        }
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (named.loadFileAsString(), newSample.loadFileAsString());
        }
        // Only the state file and the samples it may name: nothing half-made is left.
        std::set<juce::String> expected { "Funk.quillmox", "old.wav" };
        if (juce::String (c.error).isEmpty())
            expected = { "Funk.quillmox", newSample.getFileName() };
        // After a failure the old sample is still there and no new one is beside it; after success
        // just the new one remains. Temporary files of any name would show up here.
        EXPECT_EQ (entries (folder), expected);
        EXPECT_TRUE (newSample.existsAsFile());
    }
}

TEST_F (Presets, ResaveOfTheLoadedSampleCopiesAndDeletesNothing)
{
    makePreset ("Funk", sound ("Loops/beat.wav"));
    // A second audio file in the preset's folder. A save that brings in a new sample would clear
    // it away, so its survival shows that the clean-up was skipped.
    const auto extra = sound ("QUILLMOX Presets/Funk/extra.wav", 3);

    QuillmoxProcessor p (false);
    // The loaded file is the very one the preset would store. Replacing it with itself would risk
    // deleting the only copy.
    ASSERT_TRUE (p.loadFile (preset ("Funk") / "beat.wav"));
    StepRecorder steps;
    p.presetStepForTests = steps.hook();
    EXPECT_EQ (p.savePresetTo (preset ("Funk")), "");
    // Neither "copy" nor "place" was asked about, so the save went straight to the state file.
    EXPECT_EQ (steps.asked.joinIntoString ("|"), "write");
    EXPECT_TRUE (extra.existsAsFile());
    EXPECT_EQ (savedLoop (preset ("Funk")), preset ("Funk") / "beat.wav");
}

TEST_F (Presets, NewSampleReplacesOnlyTheAudioDirectlyInThePresetFolder)
{
    const auto source = sound ("Loops/new.wav", 4);
    const auto sourceBytes = source.loadFileAsString();
    // Two of these have to go, old.wav and the hidden .old.aif. The text file stays because it
    // isn't audio, and deep.wav because it lies a level deeper.
    for (const char* f : { "old.wav", ".old.aif", "Sub/deep.wav", "notes.txt" })
        dir.touch (juce::String ("QUILLMOX Presets/Funk/") + f);

    QuillmoxProcessor p (false);
    ASSERT_TRUE (p.loadFile (source));
    EXPECT_EQ (p.savePresetTo (preset ("Funk")), "");
    // entries doesn't look into subfolders, which is why the file in Sub gets a check of its own.
    EXPECT_EQ (entries (preset ("Funk")), (std::set<juce::String> { "Funk.quillmox", "Sub", "new.wav", "notes.txt" }));
    EXPECT_TRUE ((preset ("Funk") / "Sub/deep.wav").existsAsFile());
    EXPECT_EQ (source.loadFileAsString(), sourceBytes); // the loop's own file is only read
}

TEST_F (Presets, StarterLoopCopiesNothingAndKeepsOldAudio)
{
    // Old audio is cleared when a new sample takes its place. A starter loop brings none, so this
    // file has to stay.
    dir.touch ("QUILLMOX Presets/Funk/old.wav");
    QuillmoxProcessor p (false);
    p.loadStarter (2);
    StepRecorder steps;
    p.presetStepForTests = steps.hook();
    EXPECT_EQ (p.savePresetTo (preset ("Funk")), "");
    EXPECT_EQ (steps.asked.joinIntoString ("|"), "write");
    EXPECT_EQ (entries (preset ("Funk")), (std::set<juce::String> { "Funk.quillmox", "old.wav" }));
}

// On a file system that tells letter cases apart, "funk" and "Funk" are two presets:
// saving "funk" while the sample of "Funk" plays copies that sample into "funk".
TEST_F (Presets, PresetsDifferingInCaseEachGetTheirSample)
{
    makePreset ("Funk", sound ("Loops/beat.wav"));
    // "Funk" is the one folder made so far. If "funk" exists too, both names mean the same folder
    // and the test has no meaning here.
    if (preset ("funk").exists())
        GTEST_SKIP() << "this file system ignores letter case";

    QuillmoxProcessor p (false);
    ASSERT_TRUE (p.loadFile (preset ("Funk") / "beat.wav"));
    EXPECT_EQ (p.savePresetTo (preset ("funk")), "");
    EXPECT_EQ (savedLoop (preset ("funk")), preset ("funk") / "beat.wav");
    EXPECT_TRUE ((preset ("funk") / "beat.wav").existsAsFile());
    // The sample was copied and not moved, so the preset it came from stays complete.
    EXPECT_TRUE ((preset ("Funk") / "beat.wav").existsAsFile());
}

//==============================================================================
TEST_F (Presets, LoadAppliesTheStateButKeepsTheViewAndTheMixChoice)
{
    {
        QuillmoxProcessor maker (false);
        ASSERT_TRUE (maker.loadFile (sound ("Loops/beat.wav")));
        maker.setPlain ("chaos", 77.0f);
        // The MIX choice and the scale are set to the opposite of, or apart from, what the loading
        // processor has below, so a value taken over from the preset would be seen.
        maker.mixWithTrack = true;
        maker.uiScale = 2.0;
        ASSERT_EQ (maker.savePresetTo (preset ("Funk")), "");
    }

    QuillmoxProcessor p (false);
    p.timerCallback(); // the start is logged and loading cleared
    p.uiScale = 1.25;
    p.advanced = true;
    p.mixWithTrack = false;
    p.mixWithPinned = true;
    p.loadPreset (preset ("Funk"));

    EXPECT_NEAR (p.chaos01(), 0.77f, 1.0e-4f);
    // Loading a preset sets this flag again after the timer callback had cleared it.
    EXPECT_TRUE (p.loading);
    EXPECT_EQ (p.uiScale, 1.25);
    EXPECT_TRUE (p.advanced);
    EXPECT_FALSE (p.mixWithTrack.load());
    EXPECT_TRUE (p.mixWithPinned.load());
    EXPECT_EQ (p.presetPath, preset ("Funk").getFullPathName());
    EXPECT_TRUE (loggedLine ("Loaded preset Funk"));

    // The MIX choice the preset carried is not reported as a change of the user's.
    p.mixWithPinned = false;
    // The negative checks below need this call: they look for lines that would be logged when the
    // callback sees a changed MIX choice.
    p.timerCallback();
    EXPECT_FALSE (loggedLine ("Audio comes in on the track: MIX blends WITH TRACK"));
    EXPECT_FALSE (loggedLine ("MIX blends WITH LOOP"));
}

TEST_F (Presets, EveryLoadErrorShowsItsTextAndChangesNothingElse)
{
    makePreset ("Good", sound ("Loops/beat.wav"));
    dir.touch ("QUILLMOX Presets/Junk/Junk.quillmox").replaceWithText ("not XML at all <");
    // Well-formed XML with another root. Its chaos attribute would show up in the check of CHAOS
    // below if the root's name were not looked at.
    dir.touch ("QUILLMOX Presets/Other/Other.quillmox").replaceWithText ("<?xml version=\"1.0\"?><OTHER chaos=\"1\"/>");
    (preset ("Folder") / "Folder.quillmox").createDirectory();
    preset ("Empty").createDirectory();
    // The state file keeps the name it was saved with: a renamed preset does not load.
    ASSERT_TRUE (preset ("Good").moveFileTo (preset ("Renamed")));
    // Listing looks for a file of the right name and doesn't read it, so the two unreadable
    // presets are listed. Renamed is not, because it still holds Good.quillmox.
    EXPECT_EQ (fileNames (QuillmoxProcessor::presetList()).joinIntoString ("|"), "Junk|Other");

    QuillmoxProcessor p (false);
    // 12 is neither the default nor a saved value, so both a reset and a partly applied preset
    // would be noticed.
    p.setPlain ("chaos", 12.0f);
    p.presetPath = "/some/where/Earlier";
    for (const char* name : { "Junk", "Other", "Folder", "Empty", "Nowhere", "Renamed" })
    {
        SCOPED_TRACE (name);
        const int version = p.patternVersion.load();
        // Cleared before each attempt, so that finding it set afterwards is the work of this load.
        p.loading = false;
        p.loadPreset (preset (name));
        EXPECT_EQ (p.shownMessage, juce::String ("Can't read preset ") + name);
        // A failed load still raises the pattern version, by exactly one, although the parameters
        // stay as they were.
        EXPECT_EQ (p.patternVersion.load(), version + 1);
        EXPECT_TRUE (p.loading);
        EXPECT_NEAR (p.chaos01(), 0.12f, 1.0e-4f);
        EXPECT_EQ (p.presetPath, "/some/where/Earlier");
        EXPECT_EQ (p.loop, nullptr);
    }
    EXPECT_FALSE (loggedLine (juce::String ("Loaded preset Junk")));
}

TEST_F (Presets, BypassStaysAsItWasThroughEveryLoad)
{
    for (bool lite : { false, true })
        for (bool savedOn : { false, true })
        {
            QuillmoxProcessor maker (lite);
            maker.setPlain ("bypass", savedOn ? 1.0f : 0.0f);
            // The name carries the edition and the saved bypass, which gives four separate
            // presets.
            const auto folder = preset (juce::String (lite ? "Lite " : "Full ") + (savedOn ? "on" : "off"));
            ASSERT_EQ (maker.savePresetTo (folder), "");

            for (bool on : { false, true })
                for (const auto& target : { folder, preset ("Missing") })
                {
                    SCOPED_TRACE (folder.getFileName() + (on ? ", bypass on, " : ", bypass off, ") + target.getFileName());
                    QuillmoxProcessor p (lite);
                    p.setPlain ("bypass", on ? 1.0f : 0.0f);
                    p.loadPreset (target);
                    EXPECT_EQ (p.isBypassed(), on);
                }
        }
}

TEST_F (Presets, LoadedLoopComesOnlyFromThePresetsOwnFolder)
{
    // A hand-made preset naming a sample elsewhere: only the file of that name inside the
    // preset's folder is read, and a re-save never touches the one elsewhere.
    const auto precious = sound ("Library/precious.wav", 2);
    const auto bytes = precious.loadFileAsString();
    {
        QuillmoxProcessor maker (false);
        // Saved without a loop, so there is no sample in this folder that could be loaded in place
        // of the foreign one.
        ASSERT_EQ (maker.savePresetTo (preset ("Hand")), "");
    }
    const auto file = QuillmoxProcessor::presetFile (preset ("Hand"));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Just this attribute is changed; the rest of the state stays as the processor wrote it, so
    // the load isn't turned down for some other reason.
    xml->setAttribute ("loop", precious.getFullPathName());
    ASSERT_TRUE (xml->writeTo (file));

    QuillmoxProcessor p (false);
    p.loadPreset (preset ("Hand"));
    // Having no loop at all is accepted as well. What is ruled out is a loop read from the path in
    // the state file.
    EXPECT_TRUE (p.loop == nullptr || p.loop->file != precious.getFullPathName());

    ASSERT_TRUE (p.loadFile (sound ("Loops/new.wav", 6)));
    // This save brings in a new sample and so clears old audio. The clean-up must go by what lies
    // in the preset's folder, not by the path in the old state.
    EXPECT_EQ (p.savePresetTo (preset ("Hand")), "");
    EXPECT_EQ (precious.loadFileAsString(), bytes);
}

TEST_F (Presets, MovedPresetFolderStillLoadsItsSample)
{
    makePreset ("Funk", sound ("Loops/beat.wav"));
    // Outside the presets folder, where a save would be refused; loading accepts it.
    const auto moved = dir / "Backup/Funk";
    ASSERT_TRUE (moved.getParentDirectory().createDirectory());
    // The state file moves along unchanged and still holds the full path of the old place, where
    // there is no file any more.
    ASSERT_TRUE (preset ("Funk").moveFileTo (moved));
    (dir / "Loops/beat.wav").deleteFile(); // the sample it was made from is gone too

    QuillmoxProcessor p (false);
    p.loadPreset (moved);
    ASSERT_NE (p.loop, nullptr);
    // The sample is found by its file name in the folder the preset was loaded from, whatever
    // folder the saved path gives.
    EXPECT_EQ (p.loop->file, (moved / "beat.wav").getFullPathName());
    EXPECT_TRUE (p.shownMessage.isEmpty());
    EXPECT_EQ (p.presetPath, moved.getFullPathName());
}

//==============================================================================
TEST_F (Presets, NewFullInstanceStartsFromTheDefaultPresetAndLiteNever)
{
    {
        QuillmoxProcessor maker (false);
        // Both values differ from what a new instance of either edition starts with, so it can be
        // told whether the default preset was applied.
        maker.setPlain ("chaos", 77.0f);
        maker.setPlain ("mix", 25.0f);
        ASSERT_EQ (maker.savePresetTo (presets.getChildFile (".Default")), "");
    }

    QuillmoxProcessor full (false);
    EXPECT_NEAR (full.chaos01(), 0.77f, 1.0e-4f);
    // Unlike a preset loaded by hand, the default leaves no preset path behind.
    EXPECT_TRUE (full.presetPath.isEmpty());
    const auto lines = logLines();
    ASSERT_GE (lines.size(), 2);
    // The default is loaded during construction, before the instance logs that it has opened.
    EXPECT_EQ (lines[lines.size() - 2].substring (21), "Loaded preset .Default");
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (" opened"));

    QuillmoxProcessor lite (true);
    // Had LITE applied the default preset, these would read 0.77 and 0.25.
    EXPECT_NEAR (lite.chaos01(), 0.30f, 1.0e-4f);
    EXPECT_NEAR (lite.mix01(), 0.40f, 1.0e-4f);
    EXPECT_TRUE (logLines()[logLines().size() - 1].endsWith ("QUILLMOX LITE " + juce::String (QuillmoxProcessor::version) + " opened"));
    // LITE added one line, the one about opening, so it didn't even try to load the default.
    EXPECT_EQ (logLines().size(), lines.size() + 1);

    // An unreadable default is shown, and the instance starts all the same.
    QuillmoxProcessor::presetFile (presets.getChildFile (".Default")).replaceWithText ("garbage");
    QuillmoxProcessor broken (false);
    EXPECT_EQ (broken.shownMessage, "Can't read preset .Default");
    // The values saved earlier are gone with the file's contents, so CHAOS is back at 0.25 and not
    // at 0.77.
    EXPECT_NEAR (broken.chaos01(), 0.25f, 1.0e-4f); // its default
}
