#pragma once

#include <JuceHeader.h>

#include <cstdlib>

/** Points HOME at a fresh scratch folder for the life of the object, so that a test program
    never reads or writes the user's real folders; removes the folder afterwards. Build it before
    anything asks JUCE for a special location. */
class KRScratchHome
{
public:
    explicit KRScratchHome(const juce::String& prefix)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile(prefix + "-" + juce::String(juce::Time::currentTimeMillis()) + "-" +
                                   juce::String(juce::Random::getSystemRandom().nextInt())))
    {
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        for (auto* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR",
                           "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            unsetenv(name);
    }

    ~KRScratchHome() { folder.deleteRecursively(); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE(KRScratchHome)
};
