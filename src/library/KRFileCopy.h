#pragma once

#include <JuceHeader.h>

#include <functional>
#include <sys/stat.h>
#include <utility>

#include "core/KRFileReplacement.h"

class KRFileDescriptor;

/** The two steps an import and a backup share as they copy one file: a look at what is at the
    copy's name, and the copy itself. [a job's thread: they read and write files] */
class KRFileCopy
{
public:
    /** One entry of the file system: its device and inode. */
    using EntryId = std::pair<dev_t, ino_t>;

    static EntryId idOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

    /** What a copy finds at the name it is to write. */
    enum class Found
    {
        nothing,
        theSource,        // the very entry the copy comes from, or the file behind it
        aFile,            // a regular file that can be read
        anUnreadableFile, // a regular file that cannot be read
        aLink,            // a link, whatever it leads to
        somethingElse,    // a folder, FIFO, device or socket
        notLookedAt       // an entry that cannot be looked at (a folder that may not be searched)
    };

    /** What is at name in folder (a path in the working folder): the entry itself, never what a
        link there leads to, whose identity goes into there. This is the one place that tells a
        copy two things. The entry a copy comes from, reached by another path (a link to the
        presets folder, a hard link), is left as it is: a copy would only replace the file with
        itself. And a file that cannot be read is kept: it may hold what the user made. */
    static Found lookAt(const KRFileDescriptor& folder, const juce::String& name, const juce::File& source,
                        EntryId& there);

    /** Why copyAndReplace copied nothing. */
    struct Failure
    {
        enum class Kind
        {
            none,
            stopped,   // stop said so: nothing more was asked of the file system
            notRead,   // the source is gone, is no regular file, or could not be read
            tooLarge,  // the source holds more than maxBytes
            notWritten // a call on the copy failed: written says which, and what the system said
        };

        Kind kind = Kind::none;
        KRFileReplacement::Failure written;
    };

    /** Copies source into a hidden file that then replaces target, in the folder open at folder, or
        beside target's path when that is AT_FDCWD (KRFileReplacement: the copy keeps the permission
        bits of the file it replaces and is on the disk before the rename), so a failed copy never
        leaves the target damaged or missing. The temporary name matches no preset wildcard, so a
        rescan meanwhile does not list it. Once stop says so, the copy ends between two chunks, or
        at any look of the commit, the last just before the rename, and already once the
        temporary's create returns (KRFileReplacement): the target stays as it was and the
        temporary file goes, however late a held call returns. A source of more than maxBytes,
        also one grown since it was looked at, is refused, not cut short. Only a regular file is
        opened: a FIFO would wait for a writer for good. False when nothing was copied, and then
        whyNot (when given) says why; after a stop, nothing more is asked of the file system. */
    static bool copyAndReplace(const juce::File& source, int folder, const juce::File& target,
                               const std::function<bool()>& stop, juce::int64 maxBytes,
                               Failure* whyNot = nullptr);
};
