#pragma once

#include <JuceHeader.h>

/** The interface preferences that belong to the user rather than to one instance: today the text
    enlargement. Every deliverable of the same user shares the file.

    The file is read once, when the object is built; a value another process saves later is seen
    only by processes started afterwards. [message thread] There is no lock: the text-size
    selector writes the value and the file, and every reader reads the int, on the message thread.
*/
class KRGlobalSettingsManager
{
public:
    /** The process-wide instance, built on first use (thread-safe); it reads "settings.krx" in
        the application-data folder. */
    static KRGlobalSettingsManager& getInstance();

    /** An instance on the given file, read at once. Missing, unreadable or malformed files leave
        the defaults. */
    explicit KRGlobalSettingsManager(const juce::File& fileToUse);

    /** Writes the current settings, creating the file's folder first. A failure keeps the
        previous file and is not reported: the value stays in memory for this process. */
    void saveGlobalSettings();

    /** The file the settings live in. */
    const juce::File settingsFile;

    /** Text enlargement in percent, 0..20 (the selector offers 0, 10 and 20). The selector
        writes it directly and then saves. */
    int extraFontHeight = 0;

    /** The highest enlargement the file may ask for. */
    static constexpr int maxExtraFontHeight = 20;

private:
    void loadGlobalSettings();

    JUCE_DECLARE_NON_COPYABLE(KRGlobalSettingsManager)
};
