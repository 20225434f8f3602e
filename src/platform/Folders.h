#pragma once

#include <juce_core/juce_core.h>

// The user's and the maker's folders. Everything else asks here instead of
// building paths itself, so the macOS layout and the Linux (XDG) layout live in
// one place. Nothing is created: callers create what they write into.
//
// The environment is read on every call, never cached, so a changed HOME or
// XDG_* variable takes effect at once.
class Folders
{
public:
    static juce::File home();
    static juce::File music();
    static juce::File desktop();

    // The user's own data folder ($XDG_DATA_HOME on Linux); the home trash lives there.
    static juce::File userDataHome();

    // The maker's per-user data folder.
    static juce::File makerAppSupport();
    static juce::File makerLogs();
    // Where the preferences file lives.
    static juce::File makerSettings();
    // The maker's per-user cache folder: Application Support on macOS, $XDG_CACHE_HOME on Linux.
    static juce::File makerCache();
    // Linux has no system-wide place for crash reports, so ours go under the maker's state folder.
    static juce::File crashReports();
    // The read-only, system-wide maker folder an installer fills.
    static juce::File systemMakerData();

    enum class Kind { home, music, desktop, makerAppSupport, makerLogs, makerSettings, crashReports, systemMakerData };

    // Makes one kind return the given folder exactly; an empty File removes the override.
    // Other kinds are not touched, except that defaults built on home() follow it.
    static void redirectForTests (Kind kind, const juce::File& folder);
    static void clearRedirects();
};
