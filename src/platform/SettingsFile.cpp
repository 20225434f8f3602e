#include "platform/SettingsFile.h"

#include "platform/Folders.h"

juce::PropertiesFile::Options SettingsFile::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "QUILLMOX";
    o.filenameSuffix = "settings";
    o.folderName = "Pelderwin";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File SettingsFile::location()
{
    // The options' own default would be right on macOS, but on Linux it ignores
    // XDG_CONFIG_HOME; the maker's folder is worked out in one place for both.
    return Folders::makerSettings().getChildFile (options().applicationName + "." + options().filenameSuffix);
}

std::unique_ptr<juce::PropertiesFile> SettingsFile::open()
{
    return std::make_unique<juce::PropertiesFile> (location(), options());
}
