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
    /** Why a file was not copied, in the order the failure message lists them: each the reason
        of the call that failed. */
    enum class NotCopied
    {
        folderNotWritable, // a create or rename there was refused (EACCES, EPERM, EROFS)
        folderNotOpened,
        folderNotLookedAt, // its fstat failed
        libraryFolder,
        noFolderThere,
        noFolderMade,
        libraryEntry,
        unreadableThere,
        noFileThere,
        notLookedAt,
        notRead, // the library's file itself could not be read
        failed   // any other call of the copy failed, or the copy was stopped
    };

    /** A reason, and for a copy that failed what the system said of the call (errno; 0 when
        nothing is known): the failure message groups files by both. */
    struct WhyNot
    {
        NotCopied reason;
        int error = 0;

        bool operator<(const WhyNot& other) const noexcept
        {
            return reason != other.reason ? reason < other.reason : error < other.error;
        }

        bool operator==(const WhyNot& other) const noexcept
        {
            return reason == other.reason && error == other.error;
        }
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
        nothing written (KRFileCopy::copyAndReplace), asking nothing more of the folder (the reason
        is then failed, which no one is shown). Only when getRefusal() is empty. */
    std::optional<WhyNot> copy(const juce::File& source, const juce::String& relativePath,
                               const std::function<bool()>& stop) const;

    /** What a backup did not copy, as the failure message says it: each reason once, in a few
        words that read right over the files below it, followed by the paths of its files, one a
        line, and a blank line between two reasons. A failed copy's heading says what the system
        said, when it said something. */
    static juce::String describeNotCopied(const std::map<WhyNot, juce::StringArray>& notCopied);

private:
    juce::String refusalOfTheFolder() const;

    KRFileDescriptor openFolderBelow(const juce::String& relativeFolder, std::optional<NotCopied>& why) const;

    std::optional<WhyNot> copyInto(const KRFileDescriptor& folder, const juce::File& source,
                                   const juce::File& target, const std::function<bool()>& stop) const;

    const juce::File destination;
    const KRLibraryEntries& library;
    const KRFileDescriptor chosen;
    juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE(KRBackupFolder)
};
