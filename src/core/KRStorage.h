#pragma once

#include <JuceHeader.h>

/** Where the program keeps its files: one object per process, built by the first getInstance().

    The paths are computed once and never change; a folder moved meanwhile is not followed.
    Computing them creates nothing on disk, and nothing else creates the application-data folder
    (the preset library creates the two presets folders itself), so anything written there must
    call createAppDataFolder() first. After construction the object is only read, from any thread,
    without a lock.
*/
class KRStorage
{
public:
    static KRStorage& getInstance();

    /** Makes sure the application-data folder exists, creating missing parents too. Call before
        writing any file into it. Safe to call from several instances at once. */
    juce::Result createAppDataFolder() const;

    /** The per-user folder of the global settings file and the standalone state file. */
    const juce::File appDataFolder;

    /** The user's presets; every preset file below it is listed. */
    const juce::File presetsFolder;

    /** presetsFolder / "Factory": the factory presets and "INIT". */
    const juce::File factoryPresetsFolder;

private:
    KRStorage();

    JUCE_DECLARE_NON_COPYABLE(KRStorage)
};
