// The full editor's dialogs behind the loop menu: the question card, naming and saving
// a preset, deleting presets, moving captures to the Trash, and the file chooser.
#include "editor/PluginEditor.h"

#include "look/Card.h"
#include "loops/Loops.h"
#include "platform/FileChoice.h"
#include "platform/Folders.h"
#include "platform/Trash.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr const char* moveToTrash = "Move to Trash";
    // A folder name directly under the preset root. Delete All looks it up by name, next to the
    // default preset.
    constexpr const char* defaultInstrument = ".Default Instrument";

    // True only for a direct child of folder: root/Funk passes, while root/Funk/Old, root itself
    // and an empty File do not. Both preset deletions test this before anything goes to the Trash.
    bool directlyInside (const juce::File& f, const juce::File& folder)
    {
        return f != juce::File() && Loops::sameFile (f.getParentDirectory(), folder);
    }

    // Adds an "s" for every number except 1: "1 preset", "0 presets", "3 captures".
    juce::String counted (int n, const char* one)
    {
        return juce::String (n) + " " + one + (n == 1 ? "" : "s");
    }
}

// The card outlives this call, so the answer arrives later, perhaps after the editor has closed.
// The SafePointer test happens here, before onYes runs, which is why callbacks passed to this
// method may use their own safe pointer without testing it again. An empty onYes is allowed and
// makes the card a plain notice.
void QuillmoxEditor::ask (const juce::String& title, const juce::String& message, const juce::String& okText,
                          std::function<void()> onYes)
{
    juce::Component::SafePointer<QuillmoxEditor> safe (this);
    Card::ask (content, theme(), title, message, okText, [safe, onYes = std::move (onYes)] (const juce::String&)
    {
        if (safe != nullptr && onYes)
            onYes();
    });
}

//==============================================================================
void QuillmoxEditor::askPresetName()
{
    // The name field starts with the loaded preset's folder name, or with the loop's name when no
    // preset is loaded. With neither it starts empty.
    juce::String initial;
    if (processor.presetPath.isNotEmpty())
        initial = juce::File (processor.presetPath).getFileName();
    else
    {
        std::shared_ptr<const LoopData> loop;
        {
            // The lock is held just long enough to copy the shared pointer. The copy keeps the
            // loop alive while its name is read outside the lock.
            const juce::SpinLock::ScopedLockType sl (processor.loopLock);
            loop = processor.loop;
        }
        if (loop != nullptr)
            initial = loop->name;
    }

    juce::Component::SafePointer<QuillmoxEditor> safe (this);
    Card::ask (content, theme(), "Save preset", "The settings and the sample, together (in Music / QUILLMOX Presets).",
               "Save", [safe] (const juce::String& text)
    {
        // A name of nothing but spaces counts as empty and ends here without saving.
        const auto name = text.trim();
        if (safe == nullptr || name.isEmpty())
            return;

        // Whether the name meets another preset is the file system's question: where
        // letter case makes two names two folders, "funk" is not the "Funk" loaded.
        const auto target = QuillmoxProcessor::presetFolderNamed (name);
        // Asks before replacing only when the target folder already holds a preset file and is not
        // the preset now loaded. Saving again under the loaded preset's own name therefore goes
        // straight through.
        const bool other = target.folder != juce::File()
                           && QuillmoxProcessor::presetFile (target.folder).existsAsFile()
                           && ! Loops::sameFile (target.folder, juce::File::isAbsolutePath (safe->processor.presetPath)
                                                                    ? juce::File (safe->processor.presetPath) : juce::File());
        if (other)
        {
            safe->ask ("Replace preset?", "There is already a preset called " + target.folder.getFileName() + ".",
                       "Replace", [safe, name]
            {
                if (safe != nullptr)
                    safe->savePresetNamed (name);
            });
            // From here the second card decides. Without this return the preset would be saved
            // before the question was answered.
            return;
        }
        safe->savePresetNamed (name);
    }, true, initial, "Name");
}

void QuillmoxEditor::savePresetNamed (const juce::String& typed)
{
    const auto name = typed.trim();
    QuillmoxProcessor::move ("Save preset: " + name);

    // The folder is worked out again from the name, because a Replace card may have been open
    // since the first look. Any error found here skips the save and is shown below.
    const auto target = QuillmoxProcessor::presetFolderNamed (name);
    auto error = target.error;
    if (error.isEmpty())
    {
        // presetPath follows the save only when it succeeded, so after a failure the editor still
        // refers to the preset loaded before.
        error = processor.savePresetTo (target.folder);
        if (error.isEmpty())
            processor.presetPath = target.folder.getFullPathName();
    }
    // No button text and no callback: this card only reports the error.
    if (error.isNotEmpty())
        ask ("Preset not saved", error, {}, {});
    repaint();
}

void QuillmoxEditor::confirmDeletePreset (const juce::File& presetFolder)
{
    juce::Component::SafePointer<QuillmoxEditor> safe (this);
    ask ("Move preset to the Trash?",
         presetFolder.getFileName() + " (its settings and its copy of the sample) goes to the Trash. The loop playing now stays.",
         moveToTrash, [safe, presetFolder]
    {
        auto& p = safe->processor;
        QuillmoxProcessor::move ("Delete preset " + presetFolder.getFileName());
        // Checked when the user confirms, not when the card opens, since the folder may have
        // changed meanwhile. Only a direct child of the preset folder that still holds a preset
        // file is moved.
        if (directlyInside (presetFolder, QuillmoxProcessor::presetFolder())
            && QuillmoxProcessor::presetFile (presetFolder).existsAsFile())
        {
            // Deleting the loaded preset clears presetPath, so the next save no longer treats that
            // folder as its own. The absolute path test comes first because juce::File expects a
            // full path.
            if (juce::File::isAbsolutePath (p.presetPath) && Loops::sameFile (juce::File (p.presetPath), presetFolder))
                p.presetPath = {};
            Trash::moveToTrash (presetFolder);
        }
        safe->repaint();
    });
}

void QuillmoxEditor::confirmDeleteAllPresets()
{
    const int n = QuillmoxProcessor::presetList().size();
    // With three presets and a default this reads "3 presets and the default"; with no listed
    // presets it names the default alone.
    juce::String message = n == 0 ? juce::String ("The default")
                                  : counted (n, "preset") + (processor.hasDefaultPreset() ? " and the default" : "");
    message << " go to the Trash, with their copies of the samples (in Music / QUILLMOX Presets). The loop playing now "
               "stays, and you can put them back from the Trash.";

    juce::Component::SafePointer<QuillmoxEditor> safe (this);
    ask ("Move all presets to the Trash?", message, moveToTrash, [safe]
    {
        QuillmoxProcessor::move ("Delete all presets");
        const auto root = QuillmoxProcessor::presetFolder();
        // Read again after the confirmation, so presets saved while the card was open are included
        // and the count in the message may differ.
        auto list = QuillmoxProcessor::presetList();
        // These two are fetched by name and join the list only if their preset file exists.
        for (const auto* hidden : { QuillmoxProcessor::defaultPresetName, defaultInstrument })
            if (const auto f = root.getChildFile (hidden); QuillmoxProcessor::presetFile (f).existsAsFile())
                list.add (f);
        for (const auto& f : list)
            if (directlyInside (f, root))
                Trash::moveToTrash (f);
        // Whichever preset was loaded, the editor now refers to none; the loop itself is left
        // playing.
        safe->processor.presetPath = {};
        safe->repaint();
    });
}

void QuillmoxEditor::confirmTrashAll()
{
    // This list is captured by the callback, so exactly the captures counted in the message are
    // handed over, not ones recorded while the card was open.
    const auto list = QuillmoxProcessor::captureList();
    if (list.isEmpty())
        return;

    juce::Component::SafePointer<QuillmoxEditor> safe (this);
    ask ("Move all captures to the Trash?",
         counted (list.size(), "capture")
             + " in Music / QUILLMOX Captures go to the Trash. Projects that use them won't find them until you put them back.",
         moveToTrash, [safe, list]
    {
        safe->processor.trashCaptures (list);
        safe->loopChanged();
    });
}

//==============================================================================
void QuillmoxEditor::openChooser (bool folder)
{
    juce::File start;
    if (auto settings = Loops::settings(); settings != nullptr)
    {
        const auto last = settings->getValue ("lastFolder");
        if (juce::File::isAbsolutePath (last))
            start = juce::File (last);
    }
    // Covers every way of having no usable start: no settings, nothing stored, a path that is not
    // absolute, or a folder that has since gone.
    if (! start.isDirectory())
        start = Folders::music();

    FileChoice::Request request;
    request.title = folder ? "Choose a folder of loops" : "Choose a loop";
    request.start = start;
    request.folders = folder;
    if (! folder)
    {
        juce::StringArray patterns;
        // Builds one filter string, "*.wav;*.aif;*.aiff" and so on. Folder requests leave the
        // patterns unset.
        for (const auto* ext : { "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf", "aac" })
            patterns.add (juce::String ("*.") + ext);
        request.patterns = patterns.joinIntoString (";");
    }

    juce::Component::SafePointer<QuillmoxEditor> safe (this);
    FileChoice::open (chooser, request, [safe, folder] (const juce::File& chosen)
    {
        // An empty File is treated as no choice: nothing loads and the current loop stays.
        if (safe == nullptr || chosen == juce::File())
            return;
        if (folder)
            safe->processor.loadFolder (chosen);
        else
            safe->processor.loadFile (chosen);
        safe->loopChanged();
    });
}
