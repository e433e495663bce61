#pragma once

#include <JuceHeader.h>

#include "core/KROwnFile.h"

#include <optional>

/** The interface preferences that belong to the user rather than to one instance: today the text
    enlargement. Every deliverable of the same user shares the file.

    The file is read once, when the object is built; a value another process saves later is seen
    only by processes started afterwards. [message thread] There is no lock: the text-size
    selector writes the value and the file, and every reader reads the int, on the message thread.

    A file that is there but does not read is never written over (KROwnFile): the first editor to
    open in the process renames it aside and tells the user, once, over that editor. That is left
    to an editor because a process that shows none (a host scanning its plug-ins) could tell no
    one; every process that read the file before it was renamed finds it gone, or replaced, and
    stays silent. A save before that renames it first.
*/
class KRGlobalSettingsManager
{
public:
    /** The process-wide instance, built on first use (thread-safe); it reads "settings.krx" in
        the application-data folder. */
    static KRGlobalSettingsManager& getInstance();

    /** An instance on the given file, read at once. Missing, unreadable or malformed files leave
        the defaults; nothing is renamed or written. */
    explicit KRGlobalSettingsManager(const juce::File& fileToUse);

    /** Writes the current settings, creating the file's folder first. A file found unreadable is
        renamed aside first, and when that fails nothing is written. A failure keeps the previous
        file and is not reported: the value stays in memory for this process. */
    void saveGlobalSettings();

    /** What to tell the user about a file found unreadable, once: the first call renames it aside
        and returns the message text (KRPopupType::settingsFileUnreadable); every other call, and
        every call when there is nothing to tell, returns an empty text. */
    juce::String takeUnreadableFileNotice();

    /** The file the settings live in. */
    const juce::File settingsFile;

    /** Text enlargement in percent, 0..20 (the selector offers 0, 10 and 20). The selector
        writes it directly and then saves. */
    int extraFontHeight = 0;

    /** The highest enlargement the file may ask for. */
    static constexpr int maxExtraFontHeight = 20;

private:
    void loadGlobalSettings();

    /** Renames an unreadable file aside, the first time it is called. */
    void keepUnreadableFileAside();

    /** What was found at the file when it did not read; cleared once it has been dealt with. */
    std::optional<KROwnFile::Entry> unreadable;
    juce::String notice;
    bool mayWrite = true;

    JUCE_DECLARE_NON_COPYABLE(KRGlobalSettingsManager)
};
