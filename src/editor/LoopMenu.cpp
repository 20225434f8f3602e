/*
 * Builds the loop menu, shows it and carries out the choice. showLoopMenu() takes a snapshot of
 * the processor's state through build(), colours the editor's menu look, and opens the menu
 * asynchronously. The callback later hands the chosen id to handle(), along with the file lists
 * that were built with the menu. An id is a range base plus an index into one of those lists, so
 * the order in which items are numbered and files are stored must stay in step. Loading a loop or
 * preset is followed by loopChanged() on the editor.
 */
#include "editor/LoopMenu.h"

#include "editor/PluginEditor.h"
#include "loops/Loops.h"
#include "loops/StarterLoops.h"
#include "platform/FileReveal.h"
#include "platform/Trash.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace
{
    // Holds the spin lock only while the pointer is copied. The returned shared_ptr keeps that
    // loop alive, so callers can read it at leisure without the lock, even if the processor moves
    // on to another one.
    std::shared_ptr<const LoopData> currentLoop (QuillmoxProcessor& p)
    {
        const juce::SpinLock::ScopedLockType sl (p.loopLock);
        return p.loop;
    }

    juce::File loopFileOf (const std::shared_ptr<const LoopData>& loop)
    {
        // juce::File expects an absolute path, so anything else, as well as no loop at all,
        // becomes an empty File that callers can compare against.
        return loop != nullptr && juce::File::isAbsolutePath (loop->file) ? juce::File (loop->file) : juce::File();
    }

    bool sameIgnoringCase (const juce::String& a, const juce::String& b)
    {
        // An empty path matches nothing, not even another empty one, so no item gets a tick when
        // there is no loop file or preset path.
        return a.isNotEmpty() && a.equalsIgnoreCase (b);
    }

    bool insideCaptures (const juce::File& f)
    {
        // Asks for an existing file, so a capture that has since been removed from disk no longer
        // counts. Files in sub-folders of the capture folder do.
        return f != juce::File() && f.existsAsFile() && f.isAChildOf (QuillmoxProcessor::captureFolder());
    }

    juce::PopupMenu::Item item (int id, const juce::String& text, bool enabled = true, bool ticked = false)
    {
        juce::PopupMenu::Item i (text);
        i.itemID = id;
        i.isEnabled = enabled;
        i.isTicked = ticked;
        return i;
    }

    // One folder's part of the main menu: its name as a header, its own files as items,
    // the files of its sub-folders in one submenu per relative path.
    void addFolderSection (juce::PopupMenu& main, juce::Array<juce::File>& folderList, const juce::File& folder,
                           const juce::Array<juce::File>& files, const juce::String& loopPath)
    {
        // Returning here keeps a header without items out of the menu. The size test looks at
        // files added by an earlier section too, because both sections fill the same list.
        if (files.isEmpty() || ! folder.isDirectory() || folderList.size() >= LoopMenu::maxFolderItems)
            return;

        main.addSeparator();
        main.addSectionHeader (folder.getFileName());

        // Sub-menus are collected first and attached after the loop, since addSubMenu takes its
        // menu by value and would miss later items. The map sorts by path, so order remembers the
        // sequence in which the paths first appeared.
        std::map<juce::String, juce::PopupMenu> subMenus;
        juce::StringArray order;
        for (const auto& f : files)
        {
            if (folderList.size() >= LoopMenu::maxFolderItems)
                break;   // further ids would be the captures'
            // The id must be taken before the file is added, so that id - folderBase is the file's
            // index. If the first section added 20 files, ids 1000 to 1019, the second starts at
            // 1020. Files shown in sub-menus use up ids in the same way.
            const int id = LoopMenu::folderBase + folderList.size();
            folderList.add (f);

            auto entry = item (id, f.getFileNameWithoutExtension(), true, sameIgnoringCase (loopPath, f.getFullPathName()));
            const auto parent = f.getParentDirectory();
            if (parent.getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            {
                main.addItem (std::move (entry));
                continue;
            }
            // A nested folder becomes a single sub-menu named by its whole relative path, not a
            // chain of menus.
            const auto relative = parent.getRelativePathFrom (folder);
            if (! order.contains (relative))
                order.add (relative);
            subMenus[relative].addItem (std::move (entry));
        }
        for (const auto& path : order)
            main.addSubMenu (path, subMenus[path], true);
    }

    juce::String starterLabel (const juce::Array<juce::File>& files, int i)
    {
        // With no starter files the synthesised loops supply the names. Otherwise i must be a
        // valid index into files, which build() ensures through its count n.
        if (files.isEmpty())
            return StarterLoops::synthesisedName (i) + "  (" + StarterLoops::synthesisedGenre (i) + ")";
        const auto base = files.getReference (i).getFileNameWithoutExtension();
        auto label = StarterLoops::cleanName (base);
        // The tempo is read from the raw file name rather than the cleaned label, and left out
        // when none above 0 is found.
        if (const double bpm = Loops::tempoFromName (base); bpm > 0.0)
            label << juce::String::fromUTF8 (" \xc2\xb7 ") << juce::String ((int) std::lround (bpm)) << " BPM";
        return label;
    }

    juce::File defaultFolder (const char* name = QuillmoxProcessor::defaultPresetName)
    {
        return QuillmoxProcessor::presetFolder().getChildFile (name);
    }
}

//==============================================================================
LoopMenu LoopMenu::build (QuillmoxEditor& editor)
{
    auto& p = editor.processor;
    LoopMenu m;
    auto& main = m.menu;

    // Fetched once, so the ticks, the enabled states and the folder section all describe the same
    // loop.
    const auto loop = currentLoop (p);
    const bool haveLoop = loop != nullptr;
    const auto loopFile = loopFileOf (loop);
    const juce::String loopPath = loop != nullptr ? loop->file : juce::String();
    // A negative index marks a loop that is not a starter; starters carry their position, which
    // the Starter loops sub-menu uses for its tick.
    const bool fileLoop = loop != nullptr && loop->index < 0;

    main.addItem (item (openLoop, "Open loop..."));
    main.addItem (item (openFolder, "Open folder..."));

    // Presets.
    m.lists.presets = QuillmoxProcessor::presetList();
    // Cut before any item is made, so that list and items agree. At most 1000 presets remain, and
    // the last one's ids are 7999 and 8999, just inside their ranges.
    if (m.lists.presets.size() > maxPresets)
        m.lists.presets.removeRange (maxPresets, m.lists.presets.size() - maxPresets);
    const bool haveDefault = p.hasDefaultPreset();
    const bool havePresets = ! m.lists.presets.isEmpty();

    juce::PopupMenu presets, deleteMenu;
    presets.addItem (item (savePreset, "Save preset...", haveLoop));
    presets.addItem (item (returnToDefault, haveDefault ? "Return to default" : "Return to default (start settings)"));
    presets.addItem (item (saveDefault, "Save as default", haveLoop));
    presets.addItem (item (forgetDefault, "Forget the default", haveDefault));
    if (havePresets)
    {
        presets.addSeparator();
        presets.addSectionHeader ("Your presets");
        for (int i = 0; i < m.lists.presets.size(); ++i)
        {
            const auto& f = m.lists.presets.getReference (i);
            // The same index serves both menus: the preset at i = 3 loads with id 7003 and is
            // deleted with 8003.
            presets.addItem (item (presetBase + i, f.getFileName(), true, sameIgnoringCase (p.presetPath, f.getFullPathName())));
            deleteMenu.addItem (item (deleteBase + i, f.getFileName()));
        }
    }
    presets.addSeparator();
    // Attached only now that deleteMenu is filled, as the sub-menu is passed by value.
    presets.addSubMenu ("Delete preset", deleteMenu, havePresets);
    presets.addItem (item (deleteAllPresets, "Delete all presets...", havePresets || haveDefault));
    presets.addItem (item (showPresets, "Show presets in Finder", QuillmoxProcessor::presetFolder().isDirectory()));
    main.addSubMenu ("Presets", presets, true);

    // The folder sections: the current folder, then the loop's own folder unless the
    // first lists it already or the loop is a capture.
    if (p.folder != juce::File())
        addFolderSection (main, m.lists.folder, p.folder, p.folderFiles, loopPath);
    // isAChildOf looks at all depths, so a loop in a sub-folder of the current folder gets no
    // second section. Captures are left out because they have a sub-menu of their own.
    if (fileLoop && ! insideCaptures (loopFile)
        && ! (p.folder != juce::File() && loopFile != juce::File() && loopFile.isAChildOf (p.folder)))
        addFolderSection (main, m.lists.folder, loopFile.getParentDirectory(), p.soundList(), loopPath);

    // Starter loops.
    main.addSeparator();
    juce::PopupMenu starters;
    const auto starterFiles = StarterLoops::files();
    // At most 900 starters, the room between ids 100 and 1000.
    const int n = juce::jmin (maxStarters, starterFiles.isEmpty() ? StarterLoops::synthesisedCount : starterFiles.size());
    for (int i = 0; i < n; ++i)
        starters.addItem (item (starterBase + i, starterLabel (starterFiles, i), true, loop != nullptr && loop->index == i));
    main.addSubMenu ("Starter loops", starters, true);

    // Captures.
    m.lists.captures = QuillmoxProcessor::captureList();
    if (m.lists.captures.size() > maxCaptures)
        m.lists.captures.removeRange (maxCaptures, m.lists.captures.size() - maxCaptures);
    juce::PopupMenu captures;
    for (int i = 0; i < m.lists.captures.size(); ++i)
    {
        const auto& f = m.lists.captures.getReference (i);
        captures.addItem (item (captureBase + i, f.getFileNameWithoutExtension(), true,
                                sameIgnoringCase (loopPath, f.getFullPathName())));
    }
    if (! m.lists.captures.isEmpty())
        captures.addSeparator();
    // Enabled only while the current loop is an existing file in the capture folder.
    captures.addItem (item (trashThisCapture, "Move this capture to the Trash", insideCaptures (loopFile)));
    captures.addItem (item (trashAllCaptures, "Move all captures to the Trash...", ! m.lists.captures.isEmpty()));
    captures.addItem (item (showCaptures, "Show captures in Finder", QuillmoxProcessor::captureFolder().isDirectory()));
    main.addSubMenu ("Captures", captures, true);

    return m;
}

void LoopMenu::applyColours (QuillmoxEditor& editor)
{
    // Everything goes into the editor's own menuLook, so other looks keep their colours. The
    // colours are copied values: a theme change reaches the look only when this runs again, which
    // showLoopMenu() does at every opening.
    const auto& t = editor.theme();
    auto& look = editor.menuLook;
    const std::pair<int, juce::Colour> colours[] = {
        { juce::PopupMenu::backgroundColourId, t.background },
        { juce::PopupMenu::textColourId, t.ink },
        { juce::PopupMenu::headerTextColourId, t.inkSoft },
        { juce::PopupMenu::highlightedBackgroundColourId, t.panel },
        { juce::PopupMenu::highlightedTextColourId, t.ink },
        { juce::AlertWindow::backgroundColourId, t.background },
        { juce::AlertWindow::textColourId, t.ink },
        { juce::AlertWindow::outlineColourId, t.line },
        { juce::TextEditor::backgroundColourId, t.panel },
        { juce::TextEditor::textColourId, t.ink },
        { juce::TextEditor::highlightColourId, t.accent.withAlpha ((juce::uint8) 0x4c) },
        { juce::TextEditor::highlightedTextColourId, t.ink },
        { juce::TextEditor::outlineColourId, t.line },
        { juce::TextEditor::focusedOutlineColourId, t.accent },
        { juce::CaretComponent::caretColourId, t.accent },
        { juce::TextButton::buttonColourId, t.button },
        { juce::TextButton::buttonOnColourId, t.buttonOn },
        { juce::TextButton::textColourOffId, t.ink },
        { juce::TextButton::textColourOnId, t.inkOn },
        { juce::Label::textColourId, t.ink },
    };
    for (const auto& [id, colour] : colours)
        look.setColour (id, colour);
}

//==============================================================================
void LoopMenu::handle (juce::Component::SafePointer<QuillmoxEditor> safe, const Lists& lists, int id)
{
    // The menu is asynchronous, so the editor may have been closed before the answer arrives.
    // Nothing may be read through safe before this test.
    if (id == 0 || safe == nullptr)
        return;
    auto& editor = *safe;
    auto& p = editor.processor;

    // Turns the id back into a file from the lists stored with the menu. An index outside the list
    // gives nullopt, and the branches below then do nothing.
    const auto pick = [id] (const juce::Array<juce::File>& list, int base) -> std::optional<juce::File>
    {
        const int i = id - base;
        return i >= 0 && i < list.size() ? std::optional<juce::File> (list[i]) : std::nullopt;
    };

    // Fixed ids are dealt with here and return; only list ids reach the range tests.
    switch (id)
    {
        case openLoop:
        case openFolder:        editor.openChooser (id == openFolder); return;
        case savePreset:        editor.askPresetName(); return;
        case showPresets:       FileReveal::reveal (QuillmoxProcessor::presetFolder()); return;
        case saveDefault:       saveAsDefault (editor); return;
        case forgetDefault:     forgetTheDefault (editor); return;
        case deleteAllPresets:  editor.confirmDeleteAllPresets(); return;
        case returnToDefault:   returnToTheDefault (editor); return;
        case showCaptures:      FileReveal::reveal (QuillmoxProcessor::captureFolder()); return;
        case trashAllCaptures:  editor.confirmTrashAll(); return;
        case trashThisCapture:
            if (const auto loop = currentLoop (p); loop != nullptr)
            {
                p.trashCaptures ({ loopFileOf (loop) });
                editor.loopChanged();
            }
            return;
        default: break;
    }

    // Ranges are tested from the highest base down, so one lower bound is enough for each later
    // branch: 5003 fails 8000 and 7000 and becomes capture 3. A new range must be put in at its
    // place in this order. An id from deleteEnd upwards falls to the preset branch, where its
    // index of 2000 or more is past the list.
    if (id >= deleteBase && id < deleteEnd)
    {
        if (const auto f = pick (lists.presets, deleteBase))
            editor.confirmDeletePreset (*f);
    }
    else if (id >= presetBase)
    {
        if (const auto f = pick (lists.presets, presetBase))
        {
            p.loadPreset (*f);
            editor.loopChanged();
        }
    }
    else if (id >= captureBase)
    {
        if (const auto f = pick (lists.captures, captureBase))
        {
            p.loadFile (*f);
            editor.loopChanged();
        }
    }
    else if (id >= folderBase)
    {
        if (const auto f = pick (lists.folder, folderBase))
        {
            p.loadFile (*f);
            editor.loopChanged();
        }
    }
    else if (id >= starterBase)
    {
        // Starters are loaded by number and have no stored list, so the index is checked against
        // the count at this moment.
        if (id - starterBase < StarterLoops::count())
        {
            p.loadStarter (id - starterBase);
            editor.loopChanged();
        }
    }
}

void LoopMenu::saveAsDefault (QuillmoxEditor& editor)
{
    QuillmoxProcessor::move ("Save as default");
    // An empty text means success; otherwise it is the reason, and is shown to the user as it is.
    const auto error = editor.processor.savePresetTo (defaultFolder());
    if (error.isNotEmpty())
        editor.ask ("Default not saved", error, {}, {});
    else
        editor.ask ("Saved as the default",
                    "A new QUILLMOX now opens with these settings and this sample. Projects you already made keep their own.",
                    {}, {});
}

void LoopMenu::forgetTheDefault (QuillmoxEditor&)
{
    QuillmoxProcessor::move ("Clear the saved default");
    // Does nothing when no default has been saved. The running settings and loop stay as they are;
    // only the stored folder goes.
    if (const auto folder = defaultFolder(); folder.isDirectory())
        Trash::moveToTrash (folder);
}

void LoopMenu::returnToTheDefault (QuillmoxEditor& editor)
{
    auto& p = editor.processor;
    p.loading = true;   // the changes that follow are no user moves
    if (p.hasDefaultPreset())
    {
        p.loadPreset (defaultFolder());
        // Has to follow loadPreset, so that whatever path the load left behind is cleared. With an
        // empty path no preset is ticked in the menu.
        p.presetPath = {};
        Log::write ("Returned to the saved default");
    }
    else
    {
        // Bypass is spared, so going back to the start settings does not switch the plug-in on or
        // off in the host. The other parameters get their default in the normalised 0 to 1 form
        // that setValueNotifyingHost expects.
        const auto* bypass = p.getBypassParameter();
        for (auto* param : p.getParameters())
            if (param != bypass)
                param->setValueNotifyingHost (param->getDefaultValue());
        // Recording, preview, capture length and the loop are not parameters, so the loop above
        // leaves them alone and they are reset one by one.
        p.recCancel();
        p.preview = false;
        p.captureBars = 0;
        p.clearLoop();
        p.presetPath = {};
        Log::write ("Returned to the start settings");
    }
    editor.loopChanged();
}

//==============================================================================
void QuillmoxEditor::showLoopMenu()
{
    auto built = LoopMenu::build (*this);
    LoopMenu::applyColours (*this);
    built.menu.setLookAndFeel (&menuLook);

    // The callback runs after this function has returned, so it must not capture a bare this. The
    // SafePointer turns null if the editor is deleted meanwhile.
    juce::Component::SafePointer<QuillmoxEditor> safe (this);
    // The lists are moved into the callback because built ends with this function, while the ids
    // need them until the user has chosen.
    built.menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&loopName).withMinimumWidth (loopName.getWidth()),
                              [safe, lists = std::move (built.lists)] (int id) { LoopMenu::handle (safe, lists, id); });
}
