#include "platform/Folders.h"

#include "platform/ShellValue.h"

#include <array>
#include <cstdlib>

#if ! JUCE_MAC && ! JUCE_WINDOWS
 #include <pwd.h>
 #include <unistd.h>
#endif

namespace
{
    constexpr const char* makerName = "Pelderwin";
    constexpr size_t kindCount = static_cast<size_t> (Folders::Kind::systemMakerData) + 1;

    struct Redirects
    {
        juce::SpinLock lock;
        std::array<juce::File, kindCount> folders;
    };

    // Built on first use, so a redirect made during static initialisation still works.
    Redirects& redirects()
    {
        static Redirects r;
        return r;
    }

    juce::File redirectFor (Folders::Kind kind)
    {
        auto& r = redirects();
        const juce::SpinLock::ScopedLockType sl (r.lock);
        return r.folders[static_cast<size_t> (kind)];
    }

    // True when the override table has an entry for this kind; fills in the folder.
    bool redirected (Folders::Kind kind, juce::File& folder)
    {
        folder = redirectFor (kind);
        return folder != juce::File();
    }

    juce::String environment (const char* name)
    {
        const char* value = std::getenv (name);
        return value == nullptr ? juce::String() : juce::String (juce::CharPointer_UTF8 (value));
    }

   #if ! JUCE_MAC
    // XDG treats an unset, empty or relative value as absent.
    bool isUsableXdgPath (const juce::String& path)
    {
        return path.startsWithChar ('/');
    }

    juce::File xdgBase (const char* variable, const char* relativeDefault)
    {
        const auto value = environment (variable);
        if (isUsableXdgPath (value))
            return juce::File (value);
        return Folders::home().getChildFile (relativeDefault);
    }

    // The value of one NAME="value" line of user-dirs.dirs, unquoted as the shell would.
    // Returns false when the line is about another name.
    bool valueOfLine (const juce::String& rawLine, const juce::String& name, juce::String& value)
    {
        const auto line = rawLine.trim();
        if (! line.startsWith (name))
            return false;

        auto rest = line.substring (name.length()).trimStart();
        if (! rest.startsWithChar ('='))
            return false;
        value = ShellValue::unquote (rest.substring (1));
        return true;
    }

    // The folder user-dirs.dirs names for this entry, or an empty File when the
    // file has no usable entry. An entry that is the home folder itself means
    // the user turned that folder off, which we read as "not set".
    juce::File userDirsEntry (const char* name)
    {
        const auto config = xdgBase ("XDG_CONFIG_HOME", ".config");
        const auto file = config.getChildFile ("user-dirs.dirs");
        if (! file.existsAsFile())
            return {};

        juce::StringArray lines;
        file.readLines (lines);

        juce::String found;
        for (const auto& line : lines)
        {
            if (line.trimStart().startsWithChar ('#'))
                continue;
            juce::String value;
            if (valueOfLine (line, name, value))
                found = value; // the file is shell syntax: the last assignment wins
        }

        const auto home = Folders::home();
        juce::File folder;
        if (found == "$HOME" || found.startsWith ("$HOME/"))
            folder = home.getChildFile (found.substring (5).trimCharactersAtStart ("/"));
        else if (found.startsWithChar ('/'))
            folder = juce::File (found);
        else
            return {};

        return folder == home ? juce::File() : folder;
    }

    juce::File userFolder (const char* variable, const char* homeChild)
    {
        const auto fromEnvironment = environment (variable);
        if (isUsableXdgPath (fromEnvironment))
            return juce::File (fromEnvironment);

        const auto fromFile = userDirsEntry (variable);
        if (fromFile != juce::File())
            return fromFile;

        return Folders::home().getChildFile (homeChild);
    }
   #endif
}

juce::File Folders::home()
{
    juce::File f;
    if (redirected (Kind::home, f))
        return f;

    f = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

   #if ! JUCE_MAC && ! JUCE_WINDOWS
    // An empty or relative HOME gives no usable folder; the password database still knows it.
    if (! environment ("HOME").startsWithChar ('/'))
        if (const auto* pw = getpwuid (getuid()); pw != nullptr && pw->pw_dir != nullptr)
            f = juce::File (juce::CharPointer_UTF8 (pw->pw_dir));
   #endif

    return f;
}

juce::File Folders::music()
{
    juce::File f;
    if (redirected (Kind::music, f))
        return f;

   #if JUCE_MAC
    return home().getChildFile ("Music");
   #else
    return userFolder ("XDG_MUSIC_DIR", "Music");
   #endif
}

juce::File Folders::desktop()
{
    juce::File f;
    if (redirected (Kind::desktop, f))
        return f;

   #if JUCE_MAC
    return home().getChildFile ("Desktop");
   #else
    return userFolder ("XDG_DESKTOP_DIR", "Desktop");
   #endif
}

juce::File Folders::userDataHome()
{
   #if JUCE_MAC
    return home().getChildFile ("Library");
   #else
    return xdgBase ("XDG_DATA_HOME", ".local/share");
   #endif
}

juce::File Folders::makerAppSupport()
{
    juce::File f;
    if (redirected (Kind::makerAppSupport, f))
        return f;

   #if JUCE_MAC
    return home().getChildFile ("Library/Application Support").getChildFile (makerName);
   #else
    return userDataHome().getChildFile (makerName);
   #endif
}

juce::File Folders::makerLogs()
{
    juce::File f;
    if (redirected (Kind::makerLogs, f))
        return f;

   #if JUCE_MAC
    return home().getChildFile ("Library/Logs").getChildFile (makerName);
   #else
    return xdgBase ("XDG_STATE_HOME", ".local/state").getChildFile (makerName);
   #endif
}

juce::File Folders::makerSettings()
{
    juce::File f;
    if (redirected (Kind::makerSettings, f))
        return f;

   #if JUCE_MAC
    return makerAppSupport();
   #else
    return xdgBase ("XDG_CONFIG_HOME", ".config").getChildFile (makerName);
   #endif
}

juce::File Folders::makerCache()
{
   #if JUCE_MAC
    return makerAppSupport();
   #else
    return xdgBase ("XDG_CACHE_HOME", ".cache").getChildFile (makerName);
   #endif
}

juce::File Folders::crashReports()
{
    juce::File f;
    if (redirected (Kind::crashReports, f))
        return f;

   #if JUCE_MAC
    return home().getChildFile ("Library/Logs/DiagnosticReports");
   #else
    // No system collects them here, so they sit beside our own logs.
    return xdgBase ("XDG_STATE_HOME", ".local/state").getChildFile (makerName).getChildFile ("CrashReports");
   #endif
}

juce::File Folders::systemMakerData()
{
    juce::File f;
    if (redirected (Kind::systemMakerData, f))
        return f;

   #if JUCE_MAC
    return juce::File ("/Library/Application Support").getChildFile (makerName);
   #else
    return juce::File ("/usr/share/pelderwin");
   #endif
}

void Folders::redirectForTests (Kind kind, const juce::File& folder)
{
    auto& r = redirects();
    const juce::SpinLock::ScopedLockType sl (r.lock);
    r.folders[static_cast<size_t> (kind)] = folder;
}

void Folders::clearRedirects()
{
    auto& r = redirects();
    const juce::SpinLock::ScopedLockType sl (r.lock);
    r.folders.fill (juce::File());
}
