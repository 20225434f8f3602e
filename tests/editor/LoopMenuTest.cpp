// The loop menu, walked item by item as its builder makes it, and its handler.
#include "editor/MenuFixture.h"
#include "harness/SyntheticMouse.h"
#include "loops/StarterLoops.h"
#include "platform/FileReveal.h"

using LoopMenuTest = MenuFixture;

namespace
{
    // Rows as rowsUnder returns them, with the path cut off but its bar kept. A row without E is
    // disabled, so with nothing loaded and nothing saved only the return to the start settings can
    // be chosen.
    const juce::StringArray noPresetsNoDefault {
        "|6|Save preset...|", "|12|Return to default (start settings)|E", "|9|Save as default|",
        "|10|Forget the default|", "|0||SE", "|0|Delete preset|M", "|11|Delete all presets...|",
        "|7|Show presets in Finder|",
    };

    // Ids are 100 plus the starter's index. No row has a T, since no starter is loaded yet.
    const juce::StringArray sixStarters {
        "|100|Dusty Funk Break  (Breaks)|E", "|101|Boom Bap Kit  (Hip-hop)|E", "|102|Techno Rumble  (Techno)|E",
        "|103|Jungle Roller  (DnB)|E", "|104|Trap Hat Run  (Trap)|E", "|105|Garage Shuffle  (UKG)|E",
    };
}

TEST_F (LoopMenuTest, WithNothingLoadedTheMenuOffersOpeningAndTheStarterLoops)
{
    const juce::StringArray main {
        "|1|Open loop...|E", "|2|Open folder...|E", "|0|Presets|ME", "|0||SE", "|0|Starter loops|ME", "|0|Captures|ME",
    };
    // Rows of the main menu have an empty path and so begin with a bar; rows inside a submenu
    // begin with its name and are left out here.
    juce::StringArray top;
    for (const auto& r : menuRows())
        if (r.startsWith ("|"))
            top.add (r);
    EXPECT_EQ (lines (top), lines (main));
    EXPECT_EQ (lines (rowsUnder ("Presets/")), lines (noPresetsNoDefault));
    // The parent row is flagged M without E: the submenu is there, but disabled and empty.
    EXPECT_TRUE (rowsUnder ("Presets/Delete preset/").isEmpty());
    EXPECT_EQ (lines (rowsUnder ("Starter loops/")), lines (sixStarters));
    EXPECT_EQ (lines (rowsUnder ("Captures/")), lines (juce::StringArray ({ "|3|Move this capture to the Trash|",
                                                             "|4|Move all captures to the Trash...|",
                                                             "|5|Show captures in Finder|" })));
}

// Both cases run against one editor; the preset folder is deleted and refilled for each, and the
// menu is built afresh on every read, so it follows the disk.
TEST_F (LoopMenuTest, PresetsAreListedTickedAndOfferedForDeletion)
{
    struct Case { const char* what; bool presets, defaultSaved; juce::StringArray rows; };
    const Case cases[] = {
        { "only a default", false, true,
          { "|6|Save preset...|E", "|12|Return to default|E", "|9|Save as default|E", "|10|Forget the default|E",
            "|0||SE", "|0|Delete preset|M", "|11|Delete all presets...|E", "|7|Show presets in Finder|E" } },
        { "presets and a default", true, true,
          { "|6|Save preset...|E", "|12|Return to default|E", "|9|Save as default|E", "|10|Forget the default|E",
            "|0||SE", "|0|Your presets|HE", "|7000|alpha|E", "|7001|Funk|ET", "|7002|Preset 2|E", "|7003|Preset 10|E",
            "|0||SE", "|0|Delete preset|ME", "|11|Delete all presets...|E", "|7|Show presets in Finder|E" } },
    };
    // A loaded loop is what enables the two save items, which are disabled in noPresetsNoDefault.
    // Starter 2 also accounts for the ticked id 102 checked at the end.
    p().loadStarter (2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        (dir / "Presets").deleteRecursively();
        // The default is a preset folder with a dotted name. It enables items 12 and 10 but does
        // not appear among the presets.
        if (c.defaultSaved)
            presetNamed (".Default");
        if (c.presets)
        {
            // Created out of order on purpose: the menu sorts without regard to case and by
            // number, so Preset 2 comes before Preset 10. The dotted name is left out, and so is
            // the folder made next, which holds no state file.
            for (const auto* n : { "Preset 10", "Funk", "Preset 2", "alpha", ".hidden" })
                presetNamed (n);
            (dir / "Presets/no state").createDirectory();
        }
        // The preset loaded last is ticked whatever the letter case of its path.
        p().presetPath = (dir / "Presets").getFullPathName() + "/FUNK";
        // In the first case the path matches no listed preset, so nothing is ticked.
        EXPECT_EQ (lines (rowsUnder ("Presets/")), lines (c.rows));
        if (c.presets)
        {
            // A preset has the same index in both lists: Funk loads with 7001 and is deleted with
            // 8001. The delete rows carry no tick.
            EXPECT_EQ (lines (rowsUnder ("Presets/Delete preset/")), lines (juce::StringArray ({ "|8000|alpha|E", "|8001|Funk|E", "|8002|Preset 2|E", "|8003|Preset 10|E" })));
        }
    }
    EXPECT_TRUE (rowsUnder ("Starter loops/").contains ("|102|Techno Rumble  (Techno)|ET"));
}

// Files in the starter folder replace the six built-in loops. They are sorted by name, the
// extension is dropped, and a tempo in the file name, written "90 bpm" or "100BPM", moves behind
// the dot. Shaker has no tempo and gets no dot.
TEST_F (LoopMenuTest, StarterFilesAreListedByTheirCleanNamesAndTempo)
{
    for (const auto* n : { "Shaker.wav", "Funk Break 90 bpm.wav", "Breakbeat Drums 100BPM.wav" })
        starters.dir.touch (n);
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (lines (rowsUnder ("Starter loops/")), lines ({ "|100|Breakbeat Drums" + dot + "100 BPM|E",
                                                              "|101|Funk Break" + dot + "90 BPM|E", "|102|Shaker|E" }));
}

// The current folder's own sounds are items of the main menu, its sub-folders'
// submenus after them; a loop outside the folder adds its own folder's section with ids
// following on.
TEST_F (LoopMenuTest, FolderSectionsListTheFolderAndTheLoopsOwnFolder)
{
    // Each sound gets its own seed, which sets its level, so the files differ in content.
    sound ("Kit/a.wav", 1);
    sound ("Kit/b.wav", 2);
    // Kicks holds nothing but Dusty, and the two levels appear as one submenu named "Kicks/Dusty".
    sound ("Kit/Kicks/Dusty/k1.wav", 3);
    sound ("Kit/Snares/s1.wav", 4);
    p().loadFolder (dir / "Kit");
    // The files of sub-folders count too. The ids below depend on this number, so the test stops
    // here if it is wrong.
    ASSERT_EQ (p().folderFiles.size(), 4);

    juce::StringArray top;
    // Filtering by submenu name rather than by a leading bar keeps the rows inside Kicks/Dusty and
    // Snares, whose ids are checked too.
    for (const auto& r : menuRows())
        if (! r.startsWith ("Presets/") && ! r.startsWith ("Starter loops/") && ! r.startsWith ("Captures/"))
            top.add (r);
    // Ids run on through the sub-folders: a and b are 1000 and 1001, k1 is 1002, s1 is 1003.
    // Loading the folder also loaded its first sound, so a is ticked.
    const juce::StringArray inside {
        "|1|Open loop...|E", "|2|Open folder...|E", "|0|Presets|ME",
        "|0||SE", "|0|Kit|HE", "|1000|a|ET", "|1001|b|E", "|0|Kicks/Dusty|ME", "Kicks/Dusty/|1002|k1|E",
        "|0|Snares|ME", "Snares/|1003|s1|E",
        "|0||SE", "|0|Starter loops|ME", "|0|Captures|ME",
    };
    EXPECT_EQ (lines (top), lines (inside));

    // A loop from within the folder only moves the tick; its id stays 1002.
    p().loadFile (dir / "Kit/Kicks/Dusty/k1.wav");
    EXPECT_TRUE (menuRows().contains ("Kicks/Dusty/|1002|k1|ET"));

    sound ("Other/x.wav", 5);
    sound ("Other/y.wav", 6);
    ASSERT_TRUE (p().loadFile (dir / "Other/y.wav"));
    const auto rows = menuRows();
    const int second = rows.indexOf ("|0|Other|HE");
    // This also catches a missing header: indexOf would give -1, which is greater than no index,
    // and the test stops before it reads the rows after it.
    ASSERT_GT (second, rows.indexOf ("Snares/|1003|s1|E"));
    EXPECT_EQ (rows[second + 1], "|1004|x|E");
    EXPECT_EQ (rows[second + 2], "|1005|y|ET");
    // Four files of Kit and two of Other share one list, so an id less 1000 is the index for both
    // sections.
    EXPECT_EQ (LoopMenu::build (editor()).lists.folder.size(), 6);
}

// The capture dated later is listed first, at 5000, so the playing one is at 5001. Deleting the
// playing capture must leave another one playing rather than silence.
TEST_F (LoopMenuTest, APlayingCaptureIsTickedAndCanGoToTheTrash)
{
    sound ("Captures/QUILLMOX 2026-01-01 10-00-00.wav", 1);
    sound ("Captures/QUILLMOX 2026-01-02 10-00-00.wav", 2);
    ASSERT_TRUE (p().loadFile (dir / "Captures/QUILLMOX 2026-01-01 10-00-00.wav"));

    EXPECT_EQ (lines (rowsUnder ("Captures/")), lines (juce::StringArray ({ "|5000|QUILLMOX 2026-01-02 10-00-00|E",
                                                             "|5001|QUILLMOX 2026-01-01 10-00-00|ET", "|0||SE",
                                                             "|3|Move this capture to the Trash|E",
                                                             "|4|Move all captures to the Trash...|E",
                                                             "|5|Show captures in Finder|E" })));
    for (const auto& r : menuRows())
        EXPECT_FALSE (r.contains ("|Captures|H")) << r;   // no folder section for captures

    // Item 3 asks nothing.
    choose (LoopMenu::trashThisCapture);
    EXPECT_EQ (openCard(), nullptr);
    EXPECT_FALSE ((dir / "Captures/QUILLMOX 2026-01-01 10-00-00.wav").exists());
    // playing() may be null, so this must hold before the file is read.
    ASSERT_NE (playing(), nullptr);
    EXPECT_TRUE (playing()->file.endsWith ("QUILLMOX 2026-01-02 10-00-00.wav"));
}

// No list runs into the next range's ids: each is cut at its range's end.
TEST_F (LoopMenuTest, EveryListStopsAtTheEndOfItsIdRange)
{
    // Every list gets one entry more than its range holds, so a missing cut would show as an id
    // belonging to the next range.
    for (int i = 0; i < LoopMenu::maxStarters + 1; ++i)
        starters.dir.touch ("s" + juce::String (i) + ".wav");
    for (int i = 0; i < LoopMenu::maxCaptures + 1; ++i)
        (dir / "Captures").getChildFile ("c" + juce::String (i) + ".wav").create();
    for (int i = 0; i < LoopMenu::maxPresets + 1; ++i)
        presetNamed ("p" + juce::String (i));
    (dir / "Big").createDirectory();
    // The folder and its file list are set directly, so thousands of sounds need not be written or
    // loaded.
    p().folder = dir / "Big";
    p().folderFiles.clear();
    for (int i = 0; i < LoopMenu::maxFolderItems + 1; ++i)
        p().folderFiles.add (dir / ("Big/f" + juce::String (i) + ".wav"));

    const auto built = LoopMenu::build (editor());
    EXPECT_EQ (built.lists.folder.size(), LoopMenu::maxFolderItems);
    EXPECT_EQ (built.lists.captures.size(), LoopMenu::maxCaptures);
    EXPECT_EQ (built.lists.presets.size(), LoopMenu::maxPresets);

    std::map<juce::String, std::pair<int, int>> ranges;   // submenu path -> lowest and highest id
    juce::StringArray rows;
    // The rows are walked from the same build whose lists were just counted, so ids and entries
    // belong together.
    walk (built.menu, "", rows);
    int mostStarter = 0, mostFolder = 0, mostCapture = 0, mostPreset = 0, mostDelete = 0;
    for (const auto& r : rows)
    {
        const auto path = r.upToFirstOccurrenceOf ("|", false, false);
        // getIntValue stops at the first character that is no digit, so the text and flags after
        // the id do no harm.
        const int id = r.fromFirstOccurrenceOf ("|", false, false).getIntValue();
        if (path == "Starter loops/") mostStarter = juce::jmax (mostStarter, id);
        // Fixed items such as "Open loop..." share these paths but have small ids; the limit of
        // 1000 keeps only list entries.
        if (path == "" && id >= 1000) mostFolder = juce::jmax (mostFolder, id);
        if (path == "Captures/" && id >= 1000) mostCapture = juce::jmax (mostCapture, id);
        if (path == "Presets/" && id >= 1000) mostPreset = juce::jmax (mostPreset, id);
        if (path == "Presets/Delete preset/") mostDelete = juce::jmax (mostDelete, id);
    }
    // Starters start at 100, so their range holds 900 entries. Folder items run from 1000 to 4999,
    // captures from 5000, presets from 7000 and deletions from 8000, each range ending just before
    // the next begins.
    EXPECT_EQ (mostStarter, 999);
    EXPECT_EQ (mostFolder, 4999);
    EXPECT_EQ (mostCapture, 6999);
    EXPECT_EQ (mostPreset, 7999);
    EXPECT_EQ (mostDelete, 8999);

    // The last preset's delete id asks about that preset, never loads one.
    LoopMenu::handle (juce::Component::SafePointer<QuillmoxEditor> (&editor()), built.lists, 8999);
    // 8999 less 8000 is index 999, the last preset kept after the cut.
    ASSERT_NE (openCard(), nullptr);
    EXPECT_TRUE (openCard()->message.startsWith (built.lists.presets[999].getFileName() + " (its settings"));
    EXPECT_EQ (p().presetPath, "");
}

// One build serves the whole test: ids mean positions in the lists handed to the handler, not in
// whatever the disk holds by then.
TEST_F (LoopMenuTest, TheHandlerLoadsWhatTheListsSaidAndIgnoresTheRest)
{
    sound ("Kit/a.wav", 1);
    sound ("Kit/b.wav", 2);
    p().loadFolder (dir / "Kit");
    // An empty text means the preset was saved; otherwise it would be the reason it was not.
    ASSERT_EQ (p().savePresetTo (QuillmoxProcessor::presetFolderNamed ("Mine").folder), "");
    auto built = LoopMenu::build (editor());
    ASSERT_EQ (built.lists.presets.size(), 1);
    // A SafePointer turns null when its component is deleted, which is how the handler can tell
    // that the editor has gone while a menu was open.
    const juce::Component::SafePointer<QuillmoxEditor> safe (&editor());

    // A preset load, and a folder entry.
    LoopMenu::handle (safe, built.lists, LoopMenu::presetBase);
    EXPECT_EQ (p().presetPath, built.lists.presets[0].getFullPathName());
    LoopMenu::handle (safe, built.lists, LoopMenu::folderBase + 1);
    EXPECT_TRUE (playing()->file.endsWith ("b.wav"));

    // Dismissed, past a list's end, or the editor gone: nothing.
    const int lines = rig.logLines().size();
    const auto path = p().presetPath;
    // Each id is the first past its list's end: one preset, two folder sounds, six starters. With
    // no captures the base itself is already past the end. 8 belongs to no item, and 0 is a
    // dismissed menu.
    for (const int id : { 0, LoopMenu::presetBase + 1, LoopMenu::folderBase + 2, LoopMenu::captureBase,
                          LoopMenu::starterBase + 6, LoopMenu::deleteBase + 1, 8 })
    {
        LoopMenu::handle (safe, built.lists, id);
        EXPECT_EQ (openCard(), nullptr) << id;
    }
    // Both ids would act with a live editor, one through a list and one as a fixed command, so
    // only the null pointer can stop them.
    LoopMenu::handle (juce::Component::SafePointer<QuillmoxEditor>(), built.lists, LoopMenu::folderBase);
    LoopMenu::handle (juce::Component::SafePointer<QuillmoxEditor>(), built.lists, LoopMenu::returnToDefault);
    EXPECT_EQ (rig.logLines().size(), lines);
    EXPECT_EQ (p().presetPath, path);
    EXPECT_TRUE (playing()->file.endsWith ("b.wav"));

    LoopMenu::handle (safe, built.lists, LoopMenu::starterBase + 3);
    EXPECT_EQ (playing()->index, 3);
}

// Covers both meanings of item 12, first with a default on disk and then without one. Bypass is
// switched on halfway and must survive both returns.
TEST_F (LoopMenuTest, TheDefaultCanBeSavedReturnedToAndForgotten)
{
    p().loadStarter (1);
    // 60 differs from the start value 25, so the two kinds of return can be told apart.
    p().setPlain ("chaos", 60.0f);
    // A made-up path, to show that saving a default leaves the preset loaded last as it was.
    p().presetPath = "/somewhere/Else";

    choose (LoopMenu::saveDefault);
    ASSERT_NE (openCard(), nullptr);
    EXPECT_EQ (openCard()->title, "Saved as the default");
    // The card only informs, so there is nothing to cancel.
    EXPECT_FALSE (openCard()->cancelButton.isVisible());
    answer (true);
    EXPECT_TRUE (p().hasDefaultPreset());
    EXPECT_EQ (p().presetPath, "/somewhere/Else");

    // Both values change after the save: chaos must come back to 60, while bypass must stay on.
    p().setPlain ("chaos", 10.0f);
    p().setPlain ("bypass", 1.0f);
    choose (LoopMenu::returnToDefault);
    EXPECT_FLOAT_EQ (p().raw ("chaos")->load(), 60.0f);
    // The default is no listed preset, so no preset may stay ticked after returning to it.
    EXPECT_EQ (p().presetPath, "");
    EXPECT_TRUE (p().isBypassed());
    // Only the end is compared, as the message is not the whole of a log line.
    EXPECT_TRUE (rig.logLines()[rig.logLines().size() - 1].endsWith ("  Returned to the saved default"));

    // Forgetting takes effect at once, without a card to answer.
    choose (LoopMenu::forgetDefault);
    EXPECT_FALSE (p().hasDefaultPreset());

    // Without a default: the start settings, no loop, bypass as it was.
    p().captureBars = 3;
    // All of these are moved away from their start values, so the checks below can fail if the
    // return misses one.
    p().preview = true;
    p().presetPath = "/somewhere/Else";
    choose (LoopMenu::returnToDefault);
    EXPECT_FLOAT_EQ (p().raw ("chaos")->load(), 25.0f);
    EXPECT_EQ (p().captureBars, 0);
    EXPECT_FALSE (p().preview.load());
    EXPECT_EQ (playing(), nullptr);
    EXPECT_EQ (p().presetPath, "");
    EXPECT_TRUE (p().isBypassed());
    EXPECT_TRUE (rig.logLines()[rig.logLines().size() - 1].endsWith ("  Returned to the start settings"));
}

// Both themes are applied to one editor in turn, so a colour left over from the light pass would
// fail in the dark one.
TEST_F (LoopMenuTest, TheLookTakesTheThemesColoursAtEveryShowing)
{
    for (const bool dark : { false, true })
    {
        editor().setDark (dark);
        LoopMenu::applyColours (editor());
        const auto& t = dark ? Theme::dark() : Theme::light();
        EXPECT_EQ (editor().menuLook.findColour (juce::PopupMenu::backgroundColourId), t.background);
        EXPECT_EQ (editor().menuLook.findColour (juce::PopupMenu::headerTextColourId), t.inkSoft);
        // 0x4c of 0xff is about 30 percent. The cast picks withAlpha's byte overload over the one
        // that takes a fraction.
        EXPECT_EQ (editor().menuLook.findColour (juce::TextEditor::highlightColourId), t.accent.withAlpha ((juce::uint8) 0x4c));
        EXPECT_EQ (editor().menuLook.findColour (juce::TextButton::textColourOnId), t.inkOn);
    }
}

// A release over the loop name opens the menu; one dragged off it does not. Dismissed,
// the menu changes nothing.
TEST_F (LoopMenuTest, AReleaseOverTheLoopNameOpensTheMenu)
{
    auto& name = editor().loopName;
    const auto lines = rig.logLines().size();
    // The press was at y 20 and the release comes at y 60, off the name.
    name.mouseUp (SyntheticMouse::event (name, { { 20.0f, 60.0f }, { 20.0f, 20.0f }, {}, 1, true }));
    // dismissAllActiveMenus returns whether a menu was open, so it both asks and cleans up.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    SyntheticMouse::click (name, { 20.0f, 20.0f });
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu's result arrives through the message loop, so it has to run before the checks can
    // show that nothing happened.
    MessageLoop::runPending();
    EXPECT_EQ (openCard(), nullptr);
    EXPECT_EQ (playing(), nullptr);
    EXPECT_EQ (rig.logLines().size(), lines);
}

// "Show ... in Finder" goes through the platform's reveal: the file manager gets the
// folder as an argument of its own, and nothing starts while the folder is missing.
TEST_F (LoopMenuTest, ShowingPresetsAndCapturesOpensTheirFoldersInTheFileManager)
{
    // Neither folder exists yet, so both choices must start nothing.
    choose (LoopMenu::showPresets);
    choose (LoopMenu::showCaptures);
    EXPECT_TRUE (rig.launches.calls.empty());

    (dir / "Presets").createDirectory();
    (dir / "Captures").createDirectory();
    choose (LoopMenu::showPresets);
    choose (LoopMenu::showCaptures);
    // Stops the test before calls are read by index.
    ASSERT_EQ (rig.launches.calls.size(), 2u);
    EXPECT_EQ (rig.launches.calls[0], FileReveal::commandFor (dir / "Presets"));
    EXPECT_EQ (rig.launches.calls[1], FileReveal::commandFor (dir / "Captures"));
}

TEST_F (LoopMenuTest, ADefaultThatCannotBeWrittenSaysWhy)
{
    p().loadStarter (1);
    // The hook is asked before each step of saving, and false makes that step fail; here only
    // "write" does.
    p().presetStepForTests = [] (const juce::String& step) { return step != "write"; };
    choose (LoopMenu::saveDefault);
    // Cleared before the assertions, since a failing ASSERT leaves the test at once.
    p().presetStepForTests = {};
    ASSERT_NE (openCard(), nullptr);
    EXPECT_EQ (openCard()->title, "Default not saved");
    EXPECT_EQ (openCard()->message, "Can't write the preset");
    EXPECT_FALSE (p().hasDefaultPreset());
    // The menu choice is the last line logged, so no message about a saved default follows it.
    EXPECT_TRUE (rig.logLines()[rig.logLines().size() - 1].endsWith ("  Move: Save as default"));
}
