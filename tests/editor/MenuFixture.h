#pragma once

// What the loop menu and its dialogs are tested in: a full editor whose presets,
// captures and starter loops live in folders of the test's own, sounds to load, and
// the menu and cards read back as text.
#include "editor/LoopMenu.h"
#include "harness/FullEditorRig.h"
#include "harness/MessageLoop.h"
#include "look/Question.h"
#include "loops/LoopFixtures.h"

#include <gtest/gtest.h>

#include <string>

// Rows compared as one text, so a failure shows them one to a line.
inline std::string lines (const juce::StringArray& rows)
{
    return ("\n" + rows.joinIntoString ("\n")).toStdString();
}

class MenuFixture : public testing::Test
{
public:
    void SetUp() override
    {
        QuillmoxProcessor::presetFolderForTests = dir / "Presets";
        QuillmoxProcessor::captureFolderForTests = dir / "Captures";
        rig.open();
    }

    void TearDown() override
    {
        rig.editor.reset();
        MessageLoop::runPending();
        QuillmoxProcessor::presetFolderForTests = juce::File();
        QuillmoxProcessor::captureFolderForTests = juce::File();
    }

    QuillmoxProcessor& p() { return rig.processor; }
    QuillmoxEditor& editor() { return *rig.editor; }

    // Two seconds of bursts at a level of its own.
    juce::File sound (const juce::String& relative, int seed = 1) const
    {
        constexpr double rate = 44100.0;
        const auto f = dir / relative;
        f.getParentDirectory().createDirectory();
        auto audio = LoopFixtures::bursts (1, (int) (2.0 * rate), { 0, 22050, 44100, 66150 }, rate);
        audio.applyGain (0.4f + 0.05f * (float) (seed % 10));
        EXPECT_TRUE (LoopFixtures::writeWav (f, audio, rate));
        return f;
    }

    // A preset folder holding its state file (its content matters only to loading).
    juce::File presetNamed (const juce::String& name) const
    {
        const auto folder = (dir / "Presets").getChildFile (name);
        folder.createDirectory();
        EXPECT_TRUE (QuillmoxProcessor::presetFile (folder).replaceWithText ("<QUILLMOX/>"));
        return folder;
    }

    // The menu as rows "path|id|text|flags": E enabled, T ticked, H header, S separator,
    // M a submenu (whose rows follow with its name in their path).
    static void walk (const juce::PopupMenu& menu, const juce::String& path, juce::StringArray& rows)
    {
        juce::PopupMenu::MenuItemIterator it (menu, false);
        while (it.next())
        {
            const auto& i = it.getItem();
            juce::String flags;
            flags << (i.isSeparator ? "S" : "") << (i.isSectionHeader ? "H" : "") << (i.subMenu != nullptr ? "M" : "")
                  << (i.isEnabled ? "E" : "") << (i.isTicked ? "T" : "");
            rows.add (path + "|" + juce::String (i.itemID) + "|" + i.text + "|" + flags);
            if (i.subMenu != nullptr)
                walk (*i.subMenu, path + i.text + "/", rows);
        }
    }

    juce::StringArray menuRows()
    {
        juce::StringArray rows;
        walk (LoopMenu::build (editor()).menu, "", rows);
        return rows;
    }

    // The rows under one submenu path ("Presets/"), without the path.
    juce::StringArray rowsUnder (const juce::String& path)
    {
        juce::StringArray out;
        for (const auto& r : menuRows())
            if (r.upToFirstOccurrenceOf ("|", false, false) == path)
                out.add (r.fromFirstOccurrenceOf ("|", true, false));
        return out;
    }

    void choose (int id)
    {
        const auto built = LoopMenu::build (editor());
        LoopMenu::handle (juce::Component::SafePointer<QuillmoxEditor> (&editor()), built.lists, id);
    }

    // The question card waiting for an answer, or null.
    Question* openCard()
    {
        for (auto* c : editor().content.getChildren())
            if (auto* q = dynamic_cast<Question*> (c); q != nullptr && q->isVisible() && ! q->finished)
                return q;
        return nullptr;
    }

    void answer (bool ok, const juce::String& text = {})
    {
        auto* card = openCard();
        ASSERT_NE (card, nullptr);
        if (text.isNotEmpty() || card->withText)
            card->input.setText (text);
        card->finish (ok);
        MessageLoop::runPending();
    }

    std::shared_ptr<const LoopData> playing()
    {
        const juce::SpinLock::ScopedLockType sl (p().loopLock);
        return p().loop;
    }

    LoopFixtures::StarterFolder starters;   // empty: the six synthesised loops
    LoopFixtures::TempFolder dir;
    FullEditorRig rig;
};
