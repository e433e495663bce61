#pragma once

#include "core/KRFileDescriptor.h"

#include <JuceHeader.h>

#include <functional>
#include <map>
#include <optional>

class KRLibraryEntries;

/** The folder a backup goes into, opened once: it is judged, and every copy written, from that
    one descriptor, so a path swapped for a link meanwhile leads nowhere else. It answers whether a
    backup may go there at all, and copies the library's files into it one by one, each to the
    same relative path, saying why when it does not. A backup writes only inside it, whatever links
    it finds there, and never into the library it backs up nor over anything the library reaches.
    [a job's thread: it looks at folders, makes them and writes files] */
class KRBackupFolder
{
public:
    /** Why a file was not copied, in the order the failure message lists them. */
    enum class NotCopied
    {
        folderNotWritable,
        folderNotOpened,
        libraryFolder,
        noFolderThere,
        noFolderMade,
        libraryEntry,
        unreadableThere,
        noFileThere,
        notLookedAt,
        failed
    };

    /** Opens the folder at destination (a link to a folder is followed: the user chose it), for
        a backup of the library whose entries are given; they must outlive this object. */
    KRBackupFolder(const juce::File& destination, const KRLibraryEntries& library);

    /** Why a backup may not go into the folder, as the failure message says it: it could not be
        opened, or it or a folder above it is one of the library's. Nothing when it may. */
    const juce::String& getRefusal() const noexcept { return refusal; }

    /** Copies source, the library's file at relativePath below the presets folder, to the same
        path below this folder, making each missing folder on the way; nothing when the copy is
        there (or source is what is there), otherwise why not. Ends early once stop says so, with
        nothing written (KRFileCopy::copyAndReplace). Only when getRefusal() is empty. */
    std::optional<NotCopied> copy(const juce::File& source, const juce::String& relativePath,
                                  const std::function<bool()>& stop) const;

    /** What a backup did not copy, as the failure message says it: each reason once, in a few
        words that read right over the files below it, followed by the paths of its files, one a
        line, and a blank line between two reasons. */
    static juce::String describeNotCopied(const std::map<NotCopied, juce::StringArray>& notCopied);

private:
    juce::String refusalOfTheFolder() const;

    KRFileDescriptor openFolderBelow(const juce::String& relativeFolder, std::optional<NotCopied>& why) const;

    std::optional<NotCopied> copyInto(const KRFileDescriptor& folder, const juce::File& source,
                                      const juce::File& target, const std::function<bool()>& stop) const;

    const juce::File destination;
    const KRLibraryEntries& library;
    const KRFileDescriptor chosen;
    juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE(KRBackupFolder)
};
