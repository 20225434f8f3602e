// The dialogs behind the loop menu: naming a preset and the replace question, deleting
// presets, moving captures to the Trash, and the file chooser.
#include "editor/MenuFixture.h"
#include "loops/Loops.h"
#include "platform/FileChoice.h"
#include "platform/Folders.h"

// Opens the editor's cards and file chooser as a user would and answers them in code. A test calls
// an editor method that asks something, reads the card through openCard(), then closes it with
// answer(). The chooser is replaced by a hook that only stores each request and its callback, so a
// test decides when an answer comes and whether the editor is still there. Results are read from
// the folders under dir, from the processor's presetPath, from playing() and from the log.
class EditorDialogs : public MenuFixture
{
public:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Storing the callback instead of calling it at once lets a test answer late, or answer
        // one request twice.
        FileChoice::openForTests = [this] (const FileChoice::Request& r, FileChoice::Answer a)
        {
            requests.push_back (r);
            answers.push_back (std::move (a));
        };
    }

    void TearDown() override
    {
        // The hook holds this fixture's pointer. Left in place, a chooser opened by a later test
        // would write into a destroyed object.
        FileChoice::openForTests = {};
        MenuFixture::TearDown();
    }

    juce::File presets() const { return dir / "Presets"; }

    // A preset saved by the processor, with a CHAOS to tell it by.
    juce::File saved (const juce::String& name, float chaos)
    {
        // The save takes the processor's present values, so CHAOS must be set first. It stays
        // changed afterwards, and a test that needs another value has to set it again.
        p().setPlain ("chaos", chaos);
        const auto folder = QuillmoxProcessor::presetFolderNamed (name).folder;
        // An ASSERT can't be used here because it needs a function that returns void. A failed
        // save marks the test as failed, but the folder is still returned.
        EXPECT_EQ (p().savePresetTo (folder), "");
        return folder;
    }

    // The whole text is compared, so any change to the preset file shows. A missing file reads as
    // empty text, so two missing files would count as equal.
    juce::String stateOf (const juce::File& folder) { return QuillmoxProcessor::presetFile (folder).loadFileAsString(); }

    // The CHAOS a preset file holds, -1 when it holds none.
    static double chaosIn (const juce::File& folder)
    {
        const auto xml = juce::parseXML (QuillmoxProcessor::presetFile (folder));
        // Held in a std::function so that it can call itself. It goes depth first and stops at the
        // first value of 0 or more; -1 means "not here, go on".
        std::function<double (const juce::XmlElement&)> find = [&find] (const juce::XmlElement& e)
        {
            if (e.getStringAttribute ("id") == "chaos")
                return e.getDoubleAttribute ("value", -1.0);
            for (auto* child : e.getChildIterator())
                if (const double v = find (*child); v >= 0.0)
                    return v;
            return -1.0;
        };
        return xml != nullptr ? find (*xml) : -1.0;
    }

    // The match is on the end of the line, with the two spaces before "Move:". A text that is only
    // the beginning of a longer move is therefore not counted.
    int movesLogged (const juce::String& text)
    {
        int n = 0;
        for (const auto& l : rig.logLines())
            n += l.endsWith ("  Move: " + text) ? 1 : 0;
        return n;
    }

    // The two lists grow together: answers[i] is the callback that belongs to requests[i].
    std::vector<FileChoice::Request> requests;
    std::vector<FileChoice::Answer> answers;
};

TEST_F (EditorDialogs, TheNameCardStartsWithThePresetLoadedLastElseTheLoopsName)
{
    p().loadStarter (3);
    editor().askPresetName();
    ASSERT_NE (openCard(), nullptr);
    EXPECT_EQ (openCard()->title, "Save preset");
    EXPECT_EQ (openCard()->input.getText(), "Jungle Roller");
    answer (false);

    // No folder is made for "Funk" here: the card takes the name from the path alone.
    p().presetPath = presets().getChildFile ("Funk").getFullPathName();
    editor().askPresetName();
    EXPECT_EQ (openCard()->input.getText(), "Funk");
    EXPECT_EQ (openCard()->okButton.getButtonText(), "Save");
    answer (false);
}

// What a typed name does. Where the file system tells letter case apart (Linux), "funk"
// is a preset of its own beside the loaded "Funk": saving it asks first.
TEST_F (EditorDialogs, ATypedNameSavesAsksOrRefuses)
{
    p().loadStarter (0);
    const auto funk = saved ("Funk", 40.0f);
    const auto other = saved ("Other", 50.0f);
    const bool caseCounts = ! Loops::sameFile (presets().getChildFile ("funk"), funk);
    EXPECT_DOUBLE_EQ (chaosIn (other), 50.0);
    // Without case distinction this save would land in Funk itself and change its 40 to 55.
    if (caseCounts)
        saved ("funk", 55.0f);
    // None of the saved presets holds 70, so a file with 70 in it can only come from a save made
    // below.
    p().setPlain ("chaos", 70.0f);
    p().presetPath = funk.getFullPathName();

    struct Case
    {
        const char* typed;
        const char* question;      // the card that follows the name card, "" none
        bool confirm;              // the answer to it
        const char* savedAs;       // the folder that now holds CHAOS 70, "" none
    };
    // The order matters: " Other " is cancelled before "Other" is confirmed, so Other still holds
    // 50 while the cancel is checked. The question for " Other " names Other, which shows that the
    // blanks are cut off, and "a/b" loses its slash and becomes the folder ab.
    const Case cases[] = {
        { "  ", "", false, "" },
        { ".hidden", "Preset not saved", true, "" },
        { "a/b", "", false, "ab" },
        { "Funk", "", false, "Funk" },
        { " Other ", "Replace preset?", false, "" },
        { "Other", "Replace preset?", true, "Other" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto before = stateOf (other);
        const auto path = p().presetPath;

        editor().askPresetName();
        answer (true, c.typed);
        // The name card is gone by now, so this is the card that came after it, or null when the
        // name was saved or dropped without a word.
        auto* next = openCard();
        EXPECT_EQ (next != nullptr ? next->title : juce::String(), c.question);
        if (next != nullptr)
        {
            const juce::String expected = juce::String (c.question) == "Replace preset?" ? "There is already a preset called Other."
                                                                                          : "Give the preset a name";
            EXPECT_EQ (next->message, expected);
            answer (c.confirm);
        }
        EXPECT_EQ (openCard(), nullptr);

        // When nothing is saved, both the file of Other and the path of the loaded preset must be
        // as they were.
        if (*c.savedAs == 0)
        {
            EXPECT_EQ (stateOf (other), before);
            EXPECT_EQ (p().presetPath, path);
        }
        else
        {
            const auto folder = presets().getChildFile (c.savedAs);
            EXPECT_DOUBLE_EQ (chaosIn (folder), 70.0) << c.savedAs;
            EXPECT_EQ (p().presetPath, folder.getFullPathName());
        }
        // A save moves presetPath to its own folder, such as ab after "a/b". It goes back to Funk
        // so that typing "Funk" is again a save over the loaded preset, which asks nothing.
        p().presetPath = funk.getFullPathName();
    }
    EXPECT_EQ (movesLogged ("Save preset: "), 0);   // the blank name logged nothing
    EXPECT_FALSE (presets().getChildFile (".hidden").exists());

    if (caseCounts)
    {
        // "funk" is not the "Funk" loaded: the question comes, and Cancel keeps it.
        const auto lower = presets().getChildFile ("funk");
        const auto before = stateOf (lower);
        editor().askPresetName();
        answer (true, "funk");
        ASSERT_NE (openCard(), nullptr);
        EXPECT_EQ (openCard()->title, "Replace preset?");
        EXPECT_EQ (openCard()->message, "There is already a preset called funk.");
        answer (false);
        EXPECT_EQ (stateOf (lower), before);
        EXPECT_EQ (p().presetPath, funk.getFullPathName());
    }
}

TEST_F (EditorDialogs, DeletingAllPresetsNamesWhatGoesAndTrashesTheDefaultsToo)
{
    struct Case { int presets; bool defaultSaved; const char* start; };
    const Case cases[] = {
        { 0, true, "The default" },
        { 1, false, "1 preset" },
        { 2, true, "2 presets and the default" },
    };
    const juce::String ending = " go to the Trash, with their copies of the samples (in Music / QUILLMOX Presets). "
                                "The loop playing now stays, and you can put them back from the Trash.";
    p().loadStarter (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        for (int i = 0; i < c.presets; ++i)
            presetNamed ("P" + juce::String (i));
        if (c.defaultSaved)
            presetNamed (".Default");
        // Made in every round but not mentioned in the card's text; it must go to the Trash with
        // the rest all the same.
        presetNamed (".Default Instrument");
        // In the first round there is no P0 on disk, and the path must still be cleared.
        p().presetPath = presets().getChildFile ("P0").getFullPathName();

        editor().confirmDeleteAllPresets();
        ASSERT_NE (openCard(), nullptr);
        EXPECT_EQ (openCard()->title, "Move all presets to the Trash?");
        EXPECT_EQ (openCard()->message, c.start + ending);
        EXPECT_EQ (openCard()->okButton.getButtonText(), "Move to Trash");
        answer (true);

        // Each round has to end with no presets, since the next one counts what it finds.
        EXPECT_TRUE (QuillmoxProcessor::presetList().isEmpty());
        EXPECT_FALSE (p().hasDefaultPreset());
        EXPECT_FALSE (presets().getChildFile (".Default Instrument").exists());
        EXPECT_EQ (p().presetPath, "");
        EXPECT_NE (playing(), nullptr);
    }
}

TEST_F (EditorDialogs, DeletingThePresetLoadedLastForgetsItAndTheLoopPlaysOn)
{
    p().loadStarter (0);
    const auto funk = saved ("Funk", 40.0f);
    p().presetPath = funk.getFullPathName();
    // Kept to compare by identity afterwards: the same loop must still be playing, not a reloaded
    // one.
    const auto loop = playing();

    editor().confirmDeletePreset (funk);
    ASSERT_NE (openCard(), nullptr);
    EXPECT_EQ (openCard()->message, "Funk (its settings and its copy of the sample) goes to the Trash. The loop playing now stays.");
    answer (true);
    EXPECT_FALSE (funk.exists());
    EXPECT_EQ (p().presetPath, "");
    EXPECT_EQ (playing(), loop);
    EXPECT_EQ (movesLogged ("Delete preset Funk"), 1);

    // A folder outside the presets is never trashed; the move is logged all the same.
    const auto outside = dir / "Elsewhere/Funk";
    outside.createDirectory();
    // With a preset file inside and the same name, this folder differs from the one deleted above
    // only by where it lies. The log text is the same too, so the count goes from 1 to 2.
    QuillmoxProcessor::presetFile (outside).replaceWithText ("<QUILLMOX/>");
    editor().confirmDeletePreset (outside);
    answer (true);
    EXPECT_TRUE (outside.exists());
    EXPECT_EQ (movesLogged ("Delete preset Funk"), 2);
}

TEST_F (EditorDialogs, TrashingAllCapturesWhileOnePlaysClearsTheLoop)
{
    editor().confirmTrashAll();
    EXPECT_EQ (openCard(), nullptr);   // no captures: nothing to ask

    const auto capture = sound ("Captures/QUILLMOX 2026-01-01 10-00-00.wav");
    // If the load failed, nothing would be playing and the last check would pass without proving
    // anything.
    ASSERT_TRUE (p().loadFile (capture));
    editor().confirmTrashAll();
    ASSERT_NE (openCard(), nullptr);
    EXPECT_EQ (openCard()->title, "Move all captures to the Trash?");
    EXPECT_EQ (openCard()->message, "1 capture in Music / QUILLMOX Captures go to the Trash. "
                                    "Projects that use them won't find them until you put them back.");
    answer (true);
    EXPECT_FALSE (capture.exists());
    EXPECT_EQ (playing(), nullptr);
}

// The chooser starts in the folder loops were last loaded from, else in Music, and
// loads what it answers; a cancel, or an answer after the editor closed, does nothing.
TEST_F (EditorDialogs, TheChooserStartsWhereLoopsCameFromAndLoadsItsAnswer)
{
    const auto first = sound ("Loops/one.wav", 1);
    sound ("Loops/two.wav", 2);
    Loops::rememberFolder (dir / "Loops");

    editor().openChooser (false);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Choose a loop");
    EXPECT_EQ (requests[0].start, dir / "Loops");
    EXPECT_FALSE (requests[0].folders);
    EXPECT_EQ (requests[0].patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf;*.aac");
    // An empty File stands for a cancel. The same callback is called again below with a real file.
    answers[0] (juce::File());
    EXPECT_EQ (playing(), nullptr);
    answers[0] (first);
    ASSERT_NE (playing(), nullptr);
    EXPECT_EQ (playing()->file, first.getFullPathName());

    (dir / "Loops").deleteRecursively();
    // The remembered folder has just been deleted, so the chooser has to fall back to Music.
    editor().openChooser (true);
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].title, "Choose a folder of loops");
    EXPECT_EQ (requests[1].start, Folders::music());
    EXPECT_TRUE (requests[1].folders);
    EXPECT_EQ (requests[1].patterns, "");

    sound ("Kit/k.wav", 3);
    // The editor goes while its request is still open, so the callback must notice that and leave
    // the processor's folder empty.
    rig.editor.reset();
    answers[1] (dir / "Kit");
    EXPECT_EQ (p().folder, juce::File());
    rig.open();
    editor().openChooser (true);
    // The same folder is answered again with an editor open. That it loads now shows that the
    // earlier answer was dropped because of the closed editor, not because of the folder.
    answers[2] (dir / "Kit");
    EXPECT_EQ (p().folder, dir / "Kit");
    EXPECT_TRUE (playing()->file.endsWith ("k.wav"));
}
