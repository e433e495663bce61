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

    On a pool's worker, each answer of the file system, whether the call worked or not (the look
    at target, the create, chown and chmod, every write, the sync, stat and close of the commit,
    its rename and the folder's sync, and the close and removal of a temporary that goes) tells the
    pool that the job moves (KRThreadPool::jobIsMoving), so between two moves the job waits for
    one call at most: a share that answers each call late has its job taken for a slow one, never
    for one stuck on a share that stopped answering. No call looks at a name first: the
    temporary's name is drawn without one (KRXmlFile::temporaryFileFor), and the create, made
    exclusive, says when it is taken. */
class KRFileReplacement
{
public:
    /** Makes the temporary beside target; openedOk() says whether that worked. */
    explicit KRFileReplacement(const juce::File& target);

    /** Makes the temporary in the folder open at folderDescriptor (AT_FDCWD: beside target's
        path), beside the name target has there (only target's name counts), and later renames it
        over that name in the same folder. The descriptor must stay open while this object lives.

        stop, when given, is asked after the create and after each call that follows it here (the
        chown and chmod): once it says so, the temporary goes at once, openedOk() is false and
        wasStopped() true, so a copy stopped while its create was held writes nothing however
        late the share answers. */
    KRFileReplacement(int folderDescriptor, const juce::File& target, const std::function<bool()>& stop = {});

    /** Removes the temporary, unless it was committed. */
    ~KRFileReplacement();

    bool openedOk() const noexcept { return descriptor >= 0; }

    /** The calls of a replacement that can fail it. */
    enum class Call
    {
        none,
        create, // of the temporary
        chmod,  // giving the temporary the replaced file's bits
        write,
        sync, // of the temporary, before the rename
        look, // at the temporary once synced: its size must be what was written
        close,
        rename
    };

    /** The call that failed, and what the system said of it (errno; 0 when it said nothing, as
        when the disk kept fewer bytes than were written); none when no call failed. */
    struct Failure
    {
        Call call = Call::none;
        int error = 0;
    };

    /** Why openedOk(), write() or commit() said no, unless it was a stop. */
    const Failure& getFailure() const noexcept { return failure; }

    /** Whether a stop asked for by the constructor's or commit()'s stop ended the replacement. */
    bool wasStopped() const noexcept { return stopped; }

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

    /** Closes and removes the temporary, unless it was committed. */
    void discard();

    /** Asks stop, when given, unless it said so already; whether it has. */
    bool isStopped(const std::function<bool()>& stop);

    const int folder;
    const juce::File target;
    juce::File temporary;
    int descriptor = -1;
    juce::int64 numWritten = 0;
    bool committed = false;
    bool stopped = false;
    Failure failure;

    JUCE_DECLARE_NON_COPYABLE(KRFileReplacement)
};
