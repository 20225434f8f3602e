#include "editor/PluginEditor.h"

#include "platform/Browser.h"
#include "processor/Log.h"
#include "support/Update.h"

// The UPDATE button follows what the update check found; a change shows or hides it and
// lays the header out again.
void QuillmoxEditor::refreshUpdate()
{
    const auto info = Update::latest();
    if (info.version == shownUpdate)
        return;

    shownUpdate = info.version;
    updateButton.setVisible (shownUpdate.isNotEmpty());
    juce::String tip;
    if (shownUpdate.isNotEmpty())
    {
        tip = "QUILLMOX " + shownUpdate + " is out (you have " + Update::currentVersion + "). Click to get it";
        if (info.notes.isNotEmpty())
            tip << ": " << info.notes;
    }
    updateButton.setTooltip (tip);
    resized();
}

void QuillmoxEditor::updateClicked()
{
    const auto info = Update::latest();
    Log::write ("Move: UPDATE clicked (" + info.version + ")");
    if (info.url.isNotEmpty())
        Browser::open (info.url);
}
