#include "platform/FileReveal.h"

#include "platform/ProgramLauncher.h"

bool FileReveal::isRevealable (const juce::File& item)
{
    const auto path = item.getFullPathName();
    return juce::File::isAbsolutePath (path) && item.exists() && item.getParentDirectory() != item;
}

juce::StringArray FileReveal::commandFor (const juce::File& item)
{
   #if JUCE_MAC
    return { "/usr/bin/open", "-R", item.getFullPathName() };
   #else
    // A full path begins with "/", so the opener never takes it for an option.
    return { "xdg-open", item.getParentDirectory().getFullPathName() };
   #endif
}

bool FileReveal::reveal (const juce::File& item)
{
    return isRevealable (item) && ProgramLauncher::startDetached (commandFor (item));
}
