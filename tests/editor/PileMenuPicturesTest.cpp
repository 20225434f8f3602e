// Pictures for people to look at: the full editor with a loop and a pile of bones, the
// loop menu as its look draws it, and a question card over the editor.
#include "dice/StepFx.h"
#include "editor/LoopMenu.h"
#include "harness/FullEditorRig.h"
#include "harness/MessageLoop.h"
#include "loops/LoopFixtures.h"

#include <gtest/gtest.h>

namespace
{
    // A pile of seven bones over a playing loop: the fourth held, some starred, some
    // with fills.
    void fillPile (QuillmoxProcessor& p)
    {
        // The loop is loaded first and its step count read after it; each bone and the pattern are
        // then filled to that length.
        p.loadStarter (0);
        const int n = p.shuffler.steps.load();
        for (int b = 0; b < 7; ++b)
        {
            QuillmoxProcessor::PileEntry e;
            // Ids run from 95 to 101, so the picture shows labels of both two and three digits.
            e.id = 95 + b;
            // Each bone is the slice order turned by its index: with eight steps, bone 3 would
            // read 3 4 5 6 7 0 1 2.
            for (int i = 0; i < n; ++i)
                e.steps.push_back (StepFx::pack ((i + b) % n, 0));
            // Stars bones 1 and 4. Fills go to the even ones, so bone 4 shows both marks together.
            e.starred = b % 3 == 1;
            if (b % 2 == 0)
                e.fills.push_back ({ 0.7f, 2.0f, 5 });
            p.pile.push_back (e);
        }
        // The fourth bone plays, held.
        for (int i = 0; i < n; ++i)
        {
            // The pattern is unpacked from the bone itself, so what plays and the bone marked
            // current agree. The effects are stored as 0 because the bone was packed with 0.
            p.shuffler.pattern[0][i].store (StepFx::sliceOfPacked (p.pile[3].steps[(size_t) i]));
            p.shuffler.stepFx[i].store (0);
        }
        p.currentBone = p.pile[3].id;
        p.setKeep (true);
    }

    // The menu's items laid out and drawn the way its look draws a popup.
    juce::Image drawMenu (const juce::PopupMenu& menu, MenuLook& look)
    {
        // The item is held by value because the iterator's reference does not outlast its next
        // step.
        struct Row { juce::PopupMenu::Item item; int height; };
        std::vector<Row> rows;
        // The width is at least 220 and grows with the widest row. The height starts with the
        // border at top and bottom, and the rows add to it.
        int width = 220, height = 2 * look.getPopupMenuBorderSize();
        // False keeps the iterator out of submenus; they appear only as rows with an arrow.
        juce::PopupMenu::MenuItemIterator it (menu, false);
        while (it.next())
        {
            int w = 0, h = 0;
            const auto& i = it.getItem();
            look.getIdealPopupMenuItemSize (i.text, i.isSeparator, 24, w, h);
            width = juce::jmax (width, w + 40);
            rows.push_back ({ i, h });
            height += h;
        }

        // A software image keeps the drawing independent of the platform's own graphics.
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, width, height);
        int y = look.getPopupMenuBorderSize();
        for (const auto& r : rows)
        {
            const juce::Rectangle<int> area (0, y, width, r.height);
            // Headers have a drawing call of their own in the look; separators go through the item
            // call with their flag set.
            if (r.item.isSectionHeader)
                look.drawPopupMenuSectionHeader (g, area, r.item.text);
            else
                look.drawPopupMenuItem (g, area, r.item.isSeparator, r.item.isEnabled, false, r.item.isTicked,
                                        r.item.subMenu != nullptr, r.item.text, {}, nullptr, nullptr);
            y += r.height;
        }
        return image;
    }
}

// Nothing is compared with a stored picture: the test fails only if a file cannot be written.
TEST (PileMenuPictures, TheEditorWithAPileTheLoopMenuAndAQuestionCard)
{
    const LoopFixtures::StarterFolder starters;
    const LoopFixtures::TempFolder dir;
    // These folders are static and apply to every processor, so they are set before the first rig
    // and cleared after the last.
    QuillmoxProcessor::presetFolderForTests = dir / "Presets";
    QuillmoxProcessor::captureFolderForTests = dir / "Captures";

    for (const bool dark : { false, true })
    {
        const juce::String theme (dark ? "dark" : "light");
        FullEditorRig rig;
        // The pile is filled before the editor opens, so its first paint already shows it.
        fillPile (rig.processor);
        auto& editor = rig.open();
        editor.setDark (dark);
        EXPECT_TRUE (Artifacts::writePng (rig.paint(), "full", "full-pile-" + theme + ".png"));

        // The look keeps its own colours, so they must be set again for this theme before the menu
        // is drawn.
        LoopMenu::applyColours (editor);
        const auto built = LoopMenu::build (editor);
        EXPECT_TRUE (Artifacts::writePng (drawMenu (built.menu, editor.menuLook), "full", "full-loop-menu-" + theme + ".png"));

        // The card stays open and unanswered so that the next paint shows it over the editor.
        editor.askPresetName();
        EXPECT_TRUE (Artifacts::writePng (rig.paint(), "full", "full-save-preset-card-" + theme + ".png"));
        // The editor goes first, then the messages it left behind run while the processor is still
        // alive.
        rig.editor.reset();
        MessageLoop::runPending();
    }

    QuillmoxProcessor::presetFolderForTests = juce::File();
    QuillmoxProcessor::captureFolderForTests = juce::File();
}
