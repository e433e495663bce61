#include "core/KRStorage.h"

#if JUCE_WINDOWS
#include <windows.h>
#include <shlobj.h>
#endif

namespace
{
const juce::String companyFolderName = "Kerrowan";
const juce::String productFolderName = "Ostinel 2";
const juce::String presetsFolderName = "Presets";
const juce::String factoryFolderName = "Factory";

#if JUCE_WINDOWS
/** A shell folder, or an empty base path when the shell call fails. The create flag stays false:
    computing paths must not touch the disk. */
juce::File shellFolder(int csidl)
{
    WCHAR path[MAX_PATH] = {};

    if (SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        return juce::File(juce::String(path));

    return {};
}
#endif

juce::File appDataBase()
{
#if JUCE_MAC
    // userApplicationDataDirectory is ~/Library on macOS.
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support");
#elif JUCE_WINDOWS
    return shellFolder(CSIDL_APPDATA);
#else
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#endif
}

juce::File musicBase()
{
#if JUCE_WINDOWS
    return shellFolder(CSIDL_MYMUSIC);
#else
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory);
#endif
}

juce::File productFolderIn(const juce::File& base)
{
    return base.getChildFile(companyFolderName).getChildFile(productFolderName);
}
} // namespace

KRStorage::KRStorage()
    : appDataFolder(productFolderIn(appDataBase())),
      presetsFolder(productFolderIn(musicBase()).getChildFile(presetsFolderName)),
      factoryPresetsFolder(presetsFolder.getChildFile(factoryFolderName))
{
}

KRStorage& KRStorage::getInstance()
{
    static KRStorage instance;
    return instance;
}

juce::Result KRStorage::createAppDataFolder() const
{
    const auto result = appDataFolder.createDirectory();

    // Another instance may have created it between JUCE's existence check and its own mkdir.
    if (result.failed() && appDataFolder.isDirectory())
        return juce::Result::ok();

    return result;
}
