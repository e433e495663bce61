#pragma once

#include <JuceHeader.h>

#include <functional>

/** A new version of a file, written beside it and put in its place in one step once all of it is
    on the disk. Every write and copy of the program's files goes through one. [any thread; one
    thread per object; file I/O]

    The temporary goes beside target, under KRXmlFile::temporaryFileFor's name. It takes the
    permission bits of the regular file it replaces, and its owner and group where the process may
    give them, from the moment it is made: a file the user made private is never readable by
    others, not even for a moment, and one made read-only stays read-only. When no regular file is
    there, the new one gets the bits any new file of the program gets (0644 less the umask).

    commit() makes sure the disk holds every byte (fsync) before the rename, and syncs the folder
    after it, so a crash at any moment leaves the old file or the new one, whole. Whatever fails,
    and when the object goes without a commit, target stays as it was and the temporary goes.

    target itself is replaced: a link there is replaced by the new file, and what it leads to is
    never written. A link to a regular file still gives its bits, owner and group: those of the
    file behind the link. To write through a link, resolve it first.

    Made with a folder's descriptor, it works in that folder only, whatever its path leads to
    meanwhile, and follows no link at all: a link at target's name is replaced as a name where
    nothing is, the new file getting the bits of any new one.

    On a pool's worker, each answer of the file system (the look at target, the create, chown and
    chmod, every write, the sync, stat and close of the commit, its rename and the folder's sync)
    tells the pool that the job moves (KRThreadPool::jobIsMoving): a share that answers each call
    late has its job taken for a slow one, never for one stuck on a share that stopped answering. */
class KRFileReplacement
{
public:
    /** Makes the temporary beside target; openedOk() says whether that worked. */
    explicit KRFileReplacement(const juce::File& target);

    /** Makes the temporary in the folder open at folderDescriptor, beside the name target has
        there (only target's name counts), and later renames it over that name in the same folder.
        The descriptor must stay open while this object lives. */
    KRFileReplacement(int folderDescriptor, const juce::File& target);

    /** Removes the temporary, unless it was committed. */
    ~KRFileReplacement();

    bool openedOk() const noexcept { return descriptor >= 0; }

    /** Appends the bytes to the temporary; false when the disk did not take all of them. */
    bool write(const void* data, size_t numBytes);

    /** Syncs the temporary to the disk, renames it over target and syncs the folder. False, with
        target as it was, when any step before the rename fails.

        stop, when given, is asked after each call before the rename that may hang on a share that
        stopped answering (the sync, the stat, the close): once it says so, nothing is renamed,
        the temporary goes and this returns false, however late the share answered. */
    bool commit(const std::function<bool()>& stop = {});

    /** Replaces target with the bytes, as one KRFileReplacement does. */
    static bool replace(const juce::File& target, const void* data, size_t numBytes);

    /** Syncs the folder that holds file, so that a rename or a new name there outlasts a crash. */
    static void syncFolderOf(const juce::File& file);

private:
    /** The name open(), rename() and the like take for file: its path, or its name in folder. */
    juce::String nameOf(const juce::File& file) const;

    const int folder;
    const juce::File target;
    juce::File temporary;
    int descriptor = -1;
    juce::int64 numWritten = 0;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE(KRFileReplacement)
};
