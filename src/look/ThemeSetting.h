#pragma once

#include "look/Theme.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The user's interface preferences in the shared settings file (SettingsFile): "dark"
// (default off), "tips" (default on), "scale" (default 1.0) and "lastFolder". Two
// instances and the two editions share the file without a lock; whoever saves last
// decides. Message thread only.
namespace ThemeSetting
{
    // A fresh, caller-owned object reading the file as it is now.
    std::unique_ptr<juce::PropertiesFile> file();

    // Write the switch and save at once (only when it changed); a failed save is ignored.
    void setDark (bool dark);
    void setShowTips (bool show);
    // The full editor's window scale, saved at once like the switches.
    void setScale (double scale);

    // The values as the file holds them now, or their defaults when it is missing or
    // unreadable. The file is parsed again only when its modification time or size
    // changed (or it was written moments ago, when a same-size rewrite could share the
    // time stamp), so reading at every paint and tick costs a look at the file's
    // status, and a switch made in another editor still shows at the next read.
    bool dark();
    bool showTips();
    double scale();
    juce::String lastFolder();

    // Theme::dark() when "dark" is set, else Theme::light().
    const Theme& theme();
}
