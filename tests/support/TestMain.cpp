#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Tests must never read or write the user's real folders: point HOME at a scratch folder
    // before anything asks JUCE for a special location.
    auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("ostinel-tests-" + juce::String(juce::Time::currentTimeMillis()) + "-" +
                                     juce::String(juce::Random::getSystemRandom().nextInt()));
    scratch.createDirectory();
    setenv("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    for (auto* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR",
                       "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
        unsetenv(name);

    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::DeletedAtShutdown::deleteAll();
    scratch.deleteRecursively();
    return result;
}
