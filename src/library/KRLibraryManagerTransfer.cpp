#include "library/KRLibraryManager.h"

#include "core/KRFileReplacement.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRRegularFileInputStream.h"
#include "core/KRThreadPool.h"
#include "core/KRXmlFile.h"
#include "library/KRFileNameFilter.h"
#include "library/KRFolderLook.h"
#include "library/KRImportDialog.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// Why a chosen file was not imported, as the failure message says it.
const juce::String notAPreset("not a preset");
const juce::String unreadable("unreadable");
const juce::String tooLarge("too large");
const juce::String nameNotAllowed("not a name a preset can have");
const juce::String nameTooLong("a name too long for a preset");
const juce::String notCopied("could not be copied");

// Why a backup's folder was refused, after its quoted path.
const juce::String isThePresetsFolder(
    " is the presets folder itself: a backup there would copy every preset onto itself. Please choose a "
    "folder outside the presets folder.");
const juce::String insideTheLibrary(
    " is inside the presets folder: a backup there would copy the library into itself. Please choose a "
    "folder outside it.");
const juce::String notLookedAt(" could not be looked at.");

/** Why a backup's folder was refused when a link of the library leads to it (itself) or to a folder
    above it, after its quoted path. */
juce::String reachedByTheLibrary(const juce::String& entry, bool itself)
{
    return juce::String(itself ? " is a folder" : " is inside a folder") +
           " the library reaches through its entry " + entry.quoted() +
           ": a backup there would write into what the library reads. Please choose a folder outside it.";
}

/** Why a backup did not copy a file, in the order the failure message lists them. */
enum class NotCopied
{
    folderNotWritable,
    libraryFolder,
    noFolderThere,
    noFolderMade,
    libraryEntry,
    unreadableThere,
    noFileThere,
    failed
};

/** The failure message's words for a reason, above the files it kept from being copied. */
juce::String headingOf(NotCopied reason)
{
    switch (reason)
    {
        case NotCopied::folderNotWritable:
            return "The folder cannot be written:";
        case NotCopied::libraryFolder:
            return "The folder is one of the library's, and is not written into:";
        case NotCopied::noFolderThere:
            return "A link or a file is where the folder would be, and is kept:";
        case NotCopied::noFolderMade:
            return "No folder could be made there:";
        case NotCopied::libraryEntry:
            return "A library entry is at that name and is kept:";
        case NotCopied::unreadableThere:
            return "The file there cannot be read and is kept:";
        case NotCopied::noFileThere:
            return "Something that is no file is at that name and is kept:";
        case NotCopied::failed:
            break;
    }

    return "Could not be copied:";
}

/** What a backup did not copy, as the failure message says it: each reason once, followed by the
    paths of its files, one a line, and a blank line between two reasons, so that a thousand files
    read as easily as one. */
juce::String describeNotCopied(const std::map<NotCopied, juce::StringArray>& skipped)
{
    juce::StringArray groups;

    for (const auto& [reason, paths] : skipped)
        groups.add(headingOf(reason) + "\n" + paths.joinIntoString("\n"));

    return groups.joinIntoString("\n\n");
}

/** One line of the failure message: the file's name, quoted so that blanks show, and why. */
juce::String failureLine(const juce::File& file, const juce::String& reason)
{
    return file.getFileName().quoted() + ": " + reason;
}

/** Why a file cannot be imported as a preset, or nothing when it can: it must be read (as every
    preset is read, within the reader's bounds) into a preset document. */
juce::String refusalOfContent(const juce::File& file, const KRLibraryManager::FileReader& read)
{
    const auto document = read(file);

    // The reader tells only whether it read: the size tells a file past its bound from one that
    // could not be read.
    if (document == nullptr)
    {
        const auto size = file.getSize();
        KRThreadPool::jobIsMoving();
        return size > KRXmlFile::maxBytes ? tooLarge : unreadable;
    }

    return document->getTagName().equalsIgnoreCase(KRGlobal::presetXmlTag) ? juce::String() : notAPreset;
}

/** No bound on the size of a copy: a backup copies whatever the presets folder holds. */
constexpr juce::int64 anySize = std::numeric_limits<juce::int64>::max();

/** Copies source into a hidden file that then replaces target, in the folder open at folder, or
    beside target's path when that is AT_FDCWD (KRFileReplacement: the copy keeps the permission
    bits of the file it replaces and is on the disk before the rename), so a failed copy never
    leaves the target damaged or missing. The temporary name matches no preset wildcard, so a
    rescan meanwhile does not list it. Once stop says so, the copy ends between two chunks, or at
    any look of the commit, the last just before the rename: the target stays as it was and the
    temporary file goes, however late a held call returns. A
    source of more than maxBytes, also one grown since it was looked at, is refused, not cut short.
    Only a regular file is opened: a FIFO would wait for a writer for good.
    [a job's thread: it reads and writes files] */
bool copyAndReplace(const juce::File& source, int folder, const juce::File& target,
                    const std::function<bool()>& stop, juce::int64 maxBytes)
{
    const auto isFile = source.existsAsFile();
    KRThreadPool::jobIsMoving();

    if (!isFile)
        return false;

    KRRegularFileInputStream in(source);

    // An opening that hung (a share gone away) may return long after the library went: then
    // nothing is created.
    if (!in.openedOk() || stop())
        return false;

    constexpr int chunkSize = 1 << 16;
    juce::HeapBlock<char> chunk(chunkSize);
    auto n = in.read(chunk.get(), chunkSize);

    // The temporary is made only once the first chunk has come: a read that hangs on a share that
    // stopped answering then leaves nothing behind, even when the process ends before the read
    // returns. (Most presets are one chunk.)
    if (n < 0 || stop())
        return false;

    KRFileReplacement replacement(folder, target);

    if (!replacement.openedOk())
        return false;

    for (juce::int64 copied = 0; n != 0; n = in.read(chunk.get(), chunkSize))
    {
        copied += n;

        if (n < 0 || copied > maxBytes || !replacement.write(chunk.get(), (size_t)n) || stop())
            return false;
    }

    return !stop() && replacement.commit(stop);
}

/** One entry of the file system. */
using EntryId = std::pair<dev_t, ino_t>;

EntryId idOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino};
}

/** What a copy finds at the name it is to write. */
enum class Found
{
    nothing,
    theSource,        // the very entry the copy comes from, or the file behind it
    aFile,            // a regular file that can be read
    anUnreadableFile, // a regular file that cannot be read
    aLink,            // a link, whatever it leads to
    somethingElse     // a folder, FIFO, device or socket, or an entry that cannot be looked at
};

/** What is at name in folder (a path when folder is AT_FDCWD): the entry itself, never what a link
    there leads to, whose identity goes into there. This is the one place that tells a copy two
    things. The entry a copy comes from, reached by another path (a link to the presets folder, a
    hard link), is left as it is: a copy would only replace the file with itself. And a file that
    cannot be read is kept: it may hold what the user made. [a job's thread] */
Found lookAt(int folder, const juce::String& name, const juce::File& source, EntryId& there)
{
    struct stat info, own;

    // Each call may take a slow share a second: the job moves at each answer.
    const auto looked = ::fstatat(folder, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    KRThreadPool::jobIsMoving();

    if (looked != 0)
        return looked == ENOENT ? Found::nothing : Found::somethingElse;

    there = idOf(info);
    const auto sourcePath = source.getFullPathName().toRawUTF8();
    const auto isThere = [&there, &own](int result)
    {
        KRThreadPool::jobIsMoving();
        return result == 0 && idOf(own) == there;
    };

    if (isThere(::lstat(sourcePath, &own)) || isThere(::stat(sourcePath, &own)))
        return Found::theSource;

    if (S_ISLNK(info.st_mode))
        return Found::aLink;

    if (!S_ISREG(info.st_mode))
        return Found::somethingElse;

    const auto readable = ::openat(folder, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    KRThreadPool::jobIsMoving();

    if (readable < 0)
        return Found::anUnreadableFile;

    ::close(readable);
    KRThreadPool::jobIsMoving();
    return Found::aFile;
}

/** Where an import onto target writes: through a link to a regular file, so that the preset the
    user linked is the one replaced and the link stays; at target itself otherwise. A backup never
    writes through a link (copyIntoFolder). */
juce::File fileBehind(const juce::File& target)
{
    const auto isLink = target.isSymbolicLink();
    KRThreadPool::jobIsMoving();

    if (!isLink)
        return target;

    char resolved[PATH_MAX];
    const auto followed = ::realpath(target.getFullPathName().toRawUTF8(), resolved) != nullptr;
    KRThreadPool::jobIsMoving();

    if (!followed)
        return target;

    const juce::File linked{juce::String(juce::CharPointer_UTF8(resolved))};
    return KRRegularFileInputStream::isRegularFile(linked) ? linked : target;
}

/** Copies an imported file onto target, a preset of the library: through a link to a regular file
    (fileBehind), over a file that can be read or a link to nothing, at a name where nothing is.
    What is there but cannot be read, or is no file (a folder, a link to one), is kept. The file
    itself, reached through another path, is left as it is. At most maxBytes are copied.
    [a job's thread: it reads and writes files] */
bool importOnto(const juce::File& source, const juce::File& presetFile, const std::function<bool()>& stop,
                juce::int64 maxBytes)
{
    const auto target = fileBehind(presetFile);
    EntryId there;

    switch (lookAt(AT_FDCWD, target.getFullPathName(), source, there))
    {
        case Found::theSource:
            return true;

        case Found::aLink:
        {
            // fileBehind has followed a link to a regular file: this one leads elsewhere.
            const auto leadsSomewhere = target.exists();
            KRThreadPool::jobIsMoving();

            if (leadsSomewhere)
                return false;
        }
            [[fallthrough]];

        case Found::nothing:
        case Found::aFile:
            return copyAndReplace(source, AT_FDCWD, target, stop, maxBytes);

        case Found::anUnreadableFile:
        case Found::somethingElse:
            break;
    }

    return false;
}

/** What the library reaches, which a backup leaves as it is: the presets folder and every folder
    below it that the walk finds, every entry in them, and for each link of the library every link
    of its chain, every link met on the way (a linked folder in a link's path), and what each of
    them leads to. Each is noted with the entry of the library that reaches it. */
class LibraryEntries
{
public:
    /** How the library reaches an entry; the first kind wins when it reaches one in two ways. */
    enum class Kind
    {
        tree,       // the presets folder or a folder below it: a backup never writes into one
        linkedTree, // a folder a link of the library leads to: nor into that
        entry       // a file, a link, or a folder a link on the way leads to: never replaced
    };

    struct Reach
    {
        Kind kind;
        juce::String entry; // below the presets folder; empty for the presets folder itself
    };

    void note(EntryId id, Kind kind, const juce::String& entry)
    {
        const auto [noted, isNew] = reached.try_emplace(id, Reach{kind, entry});

        if (!isNew && kind < noted->second.kind)
            noted->second = {kind, entry};
    }

    /** How the library reaches the entry with this device and inode; nullptr when it does not. The
        one question every check of a backup asks: of its folder, and before every write. */
    const Reach* find(EntryId id) const
    {
        const auto found = reached.find(id);
        return found != reached.end() ? &found->second : nullptr;
    }

    /** Whether this is a folder of the library, which a backup never writes into. */
    bool isFolderOfTheLibrary(EntryId id) const
    {
        const auto* reach = find(id);
        return reach != nullptr && reach->kind != Kind::entry;
    }

    bool isEmpty() const { return reached.empty(); }

private:
    std::map<EntryId, Reach> reached;
};

/** The most links a chain may have, as the system follows them (ELOOP). */
constexpr int maxLinks = 40;

/** Notes, as reached through entry, the link at name in folder, every link of its chain, every link
    met on the way (a linked folder in a link's path) and what each of them leads to; a folder at
    the chain's end as a linked tree. The chain is followed step by step, as the system follows it,
    so that a link in its middle (Presets/A.osnl -> ~/Backup/B.osnl -> ~/Elsewhere/C.osnl) is noted
    as well as its ends. [a job's thread: it looks at folders] */
void noteChain(int folder, const char* name, const juce::String& entry, LibraryEntries& library)
{
    using Kind = LibraryEntries::Kind;
    std::deque<std::string> names{name};
    auto at = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);

    for (int links = 0; at >= 0 && !names.empty();)
    {
        const auto step = names.front();
        names.pop_front();
        struct stat own, end;

        if (::fstatat(at, step.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            break;

        if (!S_ISLNK(own.st_mode))
        {
            // What the chain ends at was noted with the link that led there.
            const auto next = names.empty() || !S_ISDIR(own.st_mode)
                                  ? -1
                                  : ::openat(at, step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(at);
            at = next;
            continue;
        }

        library.note(idOf(own), Kind::entry, entry);

        if (::fstatat(at, step.c_str(), &end, 0) == 0)
            library.note(idOf(end), names.empty() && S_ISDIR(end.st_mode) ? Kind::linkedTree : Kind::entry,
                         entry);

        char target[PATH_MAX];
        const auto length = ::readlinkat(at, step.c_str(), target, sizeof(target));

        if (length <= 0 || length >= (ssize_t)sizeof(target) || ++links > maxLinks)
            break;

        // What the link holds is followed from its own folder, or from the root.
        if (target[0] == '/')
        {
            ::close(at);
            at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        }

        // Its names, byte for byte, go before the rest: the last first.
        const std::string path(target, (size_t)length);

        for (auto stop = path.size(); stop > 0;)
        {
            const auto slash = path.rfind('/', stop - 1);
            const auto start = slash == std::string::npos ? 0 : slash + 1;

            if (const auto part = path.substr(start, stop - start); !part.empty() && part != ".")
                names.push_front(part);

            stop = slash == std::string::npos ? 0 : slash;
        }
    }

    if (at >= 0)
        ::close(at);
}

/** The folder at relativeFolder below the folder open at chosen (names joined by "/"; nothing for
    that folder itself), opened, with each missing folder on the way made as JUCE makes one; -1,
    with why, when that fails. Nothing is followed: a step that is a link, or no folder, gives -1.
    Each step is opened by its name in the step above, so one swapped for a link after it was made
    or looked at is not followed either, and whatever is written in the folder opened stays below
    the chosen one. A step that is a folder of the library (the presets folder where the chosen one
    holds it) gives -1: a backup never writes into the library. [a job's thread: it makes folders] */
int openFolderBelow(int chosen, const juce::String& relativeFolder, const LibraryEntries& library,
                    std::optional<NotCopied>& why)
{
    auto folder = ::openat(chosen, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto names = juce::StringArray::fromTokens(relativeFolder, "/", {});

    if (folder < 0)
        why = errno == EACCES ? NotCopied::folderNotWritable : NotCopied::noFolderMade;

    for (int step = 0; folder >= 0; ++step)
    {
        // Each step is a few calls that a slow share may take a second each to answer: the job
        // moves, and is not taken for one stuck on a share that stopped answering.
        KRThreadPool::jobIsMoving();
        struct stat info;

        if (::fstat(folder, &info) != 0 || library.isFolderOfTheLibrary(idOf(info)))
        {
            why = NotCopied::libraryFolder;
            ::close(folder);
            return -1;
        }

        if (step == names.size())
            break;

        // Something already there, a link included, is left as it is: the open then refuses it.
        const auto name = names[step].toRawUTF8();
        const auto made = ::mkdirat(folder, name, 0777) == 0 ? 0 : errno;
        const auto next = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (next < 0)
        {
            struct stat there;

            if (::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(there.st_mode))
                why = NotCopied::noFolderThere;
            else if (made == EROFS || made == EACCES || made == EPERM)
                why = NotCopied::folderNotWritable;
            else
                why = NotCopied::noFolderMade;
        }

        ::close(folder);
        folder = next;
    }

    return folder;
}

/** Copies source into the folder open at folder, under target's name, as a backup copies: into
    that folder only, following no link there. A link found at the name, to a file, a folder or
    nothing, is replaced by a plain copy, as a new file (KRFileReplacement); what it leads to is
    never looked at, let alone written. A regular file there is replaced keeping its bits. Kept
    are: a file that cannot be read, anything else that is no file (a folder, a FIFO), and whatever
    the library reaches (a file or link of it, a link in a chain of its links, the file a chain
    leads to): a backup never changes what the library reads. The entry the copy comes from is left
    as it is. Nothing when the copy is there, or why not. [a job's thread: it reads and writes files] */
std::optional<NotCopied> copyIntoFolder(const juce::File& source, int folder, const juce::File& target,
                                        const LibraryEntries& library, const std::function<bool()>& stop)
{
    EntryId there;
    const auto found = lookAt(folder, target.getFileName(), source, there);
    KRThreadPool::jobIsMoving();

    switch (found)
    {
        case Found::theSource:
            return {};

        case Found::aFile:
        case Found::aLink:
            if (library.find(there) != nullptr)
                return NotCopied::libraryEntry;
            [[fallthrough]];

        case Found::nothing:
            if (copyAndReplace(source, folder, target, stop, anySize))
                return {};

            // A read-only disk, or a folder of someone else's: the one reason for all its files.
            return ::faccessat(folder, ".", W_OK, AT_EACCESS) != 0 ? NotCopied::folderNotWritable
                                                                   : NotCopied::failed;

        case Found::anUnreadableFile:
            return NotCopied::unreadableThere;

        case Found::somethingElse:
            break;
    }

    return NotCopied::noFileThere;
}

/** What a backup copies and what of the library it leaves alone. */
struct Backup
{
    /** The paths, relative to the presets folder and sorted, of every file to copy. */
    juce::StringArray files;
    LibraryEntries library;
};

/** What the presets folder holds, as a backup copies it: regular files and links to regular files
    (copied as the file they point at), in every subfolder, with everything the library reaches. A
    linked folder is never entered: one that points outside would bring in whatever it points at (a
    link to "/" the whole file system), and one that points inside holds only what the walk reaches
    at its real place, so entering it would copy that again, or loop. Temporary files a crash left
    behind, FIFOs, devices, sockets and links to nothing are no part of a backup. Gives up, with
    nothing, once stop says so. [a job's thread: it walks folders] */
Backup walkLibrary(const juce::File& folder, const std::function<bool()>& stop)
{
    using Kind = LibraryEntries::Kind;
    Backup backup;

    // Each folder is opened by its name in the folder above, without following a link, and must
    // be the folder that was found there: one swapped for a link meanwhile is not entered.
    struct Pending
    {
        juce::String relativePath;
        EntryId id;
    };
    std::vector<Pending> pending;
    std::set<EntryId> entered;

    struct stat info;
    if (::stat(folder.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};

    pending.push_back({{}, idOf(info)});
    backup.library.note(idOf(info), Kind::tree, {});

    while (!pending.empty())
    {
        if (stop())
            return {};

        const auto current = pending.back();
        pending.pop_back();

        const auto path = current.relativePath.isEmpty()
                              ? folder.getFullPathName()
                              : KRLibraryManager::childFile(folder, current.relativePath).getFullPathName();
        const auto followLink = current.relativePath.isEmpty() ? 0 : O_NOFOLLOW;
        const auto descriptor = ::open(path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | followLink);

        if (descriptor < 0)
            continue;

        if (::fstat(descriptor, &info) != 0 || idOf(info) != current.id || !entered.insert(current.id).second)
        {
            ::close(descriptor);
            continue;
        }

        auto* dir = ::fdopendir(descriptor);

        if (dir == nullptr)
        {
            ::close(descriptor);
            continue;
        }

        while (const auto* entry = ::readdir(dir))
        {
            if (stop())
                break;

            const juce::String name(juce::CharPointer_UTF8(entry->d_name));

            if (name == "." || name == "..")
                continue;

            const auto relativePath =
                current.relativePath.isEmpty() ? name : current.relativePath + "/" + name;
            struct stat own, target;

            if (::fstatat(::dirfd(dir), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;

            // A subfolder belongs to the library's tree even where it cannot be entered.
            if (S_ISDIR(own.st_mode))
            {
                backup.library.note(idOf(own), Kind::tree, relativePath);
                pending.push_back({relativePath, idOf(own)});
                continue;
            }

            backup.library.note(idOf(own), Kind::entry, relativePath);

            if (S_ISLNK(own.st_mode))
                noteChain(::dirfd(dir), entry->d_name, relativePath, backup.library);

            const auto leadsTo =
                S_ISLNK(own.st_mode) && ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0;

            if ((S_ISREG(own.st_mode) || (leadsTo && S_ISREG(target.st_mode))) &&
                !KRXmlFile::isTemporaryFile(KRLibraryManager::childFile(folder, relativePath)))
                backup.files.add(relativePath);
        }

        ::closedir(dir);
    }

    if (stop())
        return {};

    backup.files.sort(true);
    return backup;
}

/** Why a backup may not go into the folder open at chosen, whose path is destination, as the
    failure message says it; nothing when it may. The folder and each one above it, up to the
    root, is asked whether it is a folder of the library: found by climbing through "..", whatever
    links or mounts led to the chosen folder, and compared with every folder of the library's tree,
    not only its top (a subfolder mounted elsewhere is found there). [a job's thread: it looks at
    folders] */
juce::String refusalOf(int chosen, const juce::File& destination, const LibraryEntries& library)
{
    using Kind = LibraryEntries::Kind;
    const auto quoted = destination.getFullPathName().quoted();

    // Opened only to be looked at and climbed from: a folder the user may not list is no harm.
    auto folder = ::openat(chosen, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);

    // The depth of any real path is far below this; it bounds a file system that loops.
    for (int depth = 0; folder >= 0 && depth < 4096; ++depth)
    {
        struct stat info;

        if (::fstat(folder, &info) != 0)
            break;

        const auto id = idOf(info);

        if (library.isFolderOfTheLibrary(id))
        {
            ::close(folder);
            const auto& reach = *library.find(id);

            if (reach.kind == Kind::linkedTree)
                return quoted + reachedByTheLibrary(reach.entry, depth == 0);

            return quoted + (depth == 0 && reach.entry.isEmpty() ? isThePresetsFolder : insideTheLibrary);
        }

        const auto above = ::openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat aboveInfo;
        const auto atTheRoot = above >= 0 && ::fstat(above, &aboveInfo) == 0 && idOf(aboveInfo) == id;
        ::close(folder);
        folder = above;

        if (atTheRoot)
        {
            ::close(folder);
            return {};
        }
    }

    if (folder >= 0)
        ::close(folder);

    return quoted + notLookedAt;
}
} // namespace

//==============================================================================
/** What the jobs of one library, and their waiting boxes, reach it through. The library cuts the
    link as it goes; from then on a job or a box touches nothing of the library. A call through the
    link holds its lock only while it posts to the message thread, copies a value or asks the
    thread pool about a job, never across file I/O, so cutting it waits for no file. Lock order:
    the link's lock, then the pool's. */
class KRLibraryManager::JobLink
{
public:
    explicit JobLink(KRLibraryManager& libraryToUse) : library(&libraryToUse) {}

    /** Calls f with the library, unless the link is cut. [any thread] */
    void call(const std::function<void(KRLibraryManager&)>& f)
    {
        const juce::ScopedLock sl(lock);

        if (library != nullptr)
            f(*library);
    }

    /** Once this returns, no call reaches the library any more. [message thread] */
    void cut()
    {
        const juce::ScopedLock sl(lock);
        library = nullptr;
    }

    bool isCut() const
    {
        const juce::ScopedLock sl(lock);
        return library == nullptr;
    }

private:
    juce::CriticalSection lock;
    KRLibraryManager* library;

    JUCE_DECLARE_NON_COPYABLE(JobLink)
};

//==============================================================================
/** What a job and its waiting box share. The box may outlive the job (it closes when the job's
    report arrives), and the job the box (the user stopped waiting), so neither holds the other. */
class KRLibraryManager::JobBox
{
public:
    explicit JobBox(std::shared_ptr<JobLink> linkToUse) : link(std::move(linkToUse)) {}

    /** How long the job has not moved, as the pool tells; 0 once it or the library is gone.
        [message thread] */
    int getMillisecondsSinceMoved() const
    {
        auto since = 0;

        if (const auto* running = job.load())
            link->call([running, &since](KRLibraryManager& l)
                       { since = l.manager.threadPool->getMillisecondsSinceMoved(running); });

        return since;
    }

    /** The user has stopped waiting: nothing the job reports from now on is delivered, and the
        job is asked to stop (a job still waiting for a worker is dropped). [message thread] */
    void stop();

    /** The job, while it lives: only compared by the pool, never called. */
    std::atomic<const juce::ThreadPoolJob*> job{nullptr};

    /** Whether the user has stopped waiting. [message thread] */
    bool stopped = false;

private:
    const std::shared_ptr<JobLink> link;

    JUCE_DECLARE_NON_COPYABLE(JobBox)
};

//==============================================================================
/** A job of one library. It may outlive the library: everything it needs of it is copied in at
    the start, and the rest goes through the link. */
class KRLibraryManager::Job : public juce::ThreadPoolJob
{
public:
    Job(const juce::String& name, std::shared_ptr<JobLink> linkToUse)
        : juce::ThreadPoolJob(name), link(std::move(linkToUse)), box(std::make_shared<JobBox>(link))
    {
        box->job = this;
    }

    ~Job() override { box->job = nullptr; }

    const std::shared_ptr<JobLink> link;
    const std::shared_ptr<JobBox> box;

protected:
    /** Whether the job is to end now, writing nothing more: its library is going. Each look also
        tells the pool that the job moves (a job that stops looking counts as stuck). */
    bool shouldStop()
    {
        KRThreadPool::jobIsMoving();
        return shouldExit() || link->isCut();
    }

    /** Runs f with the library on the message thread, unless the library is gone or the user
        has stopped waiting for this job by then: a job stopped that way shows nothing more, least
        of all the end that would close a later job's box. [the job's thread] */
    void report(std::function<void(KRLibraryManager&)> f)
    {
        link->call(
            [this, &f](KRLibraryManager& library)
            {
                library.postToLibrary(
                    [jobBox = box, f = std::move(f)](KRLibraryManager& l)
                    {
                        if (!jobBox->stopped)
                            f(l);
                    });
            });
    }

    /** Progress values are only written on the message thread, where the popups read them. */
    void postProgress(const KRPopupController::Progress KRLibraryManager::*progress, double value)
    {
        report([progress, value](KRLibraryManager& l) { *(l.*progress) = value; });
    }
};

void KRLibraryManager::JobBox::stop()
{
    stopped = true;

    struct ThisJob : juce::ThreadPool::JobSelector
    {
        explicit ThisJob(const JobBox* b) : box(b) {}

        bool isJobSuitable(juce::ThreadPoolJob* job) override
        {
            auto* own = dynamic_cast<Job*>(job);
            return own != nullptr && own->box.get() == box;
        }

        const JobBox* box;
    } selector(this);

    // Asked, not waited for: the job may be stuck in a read that never returns.
    link->call([&selector](KRLibraryManager& l) { l.manager.threadPool->removeAllJobs(true, 0, &selector); });
}

class KRLibraryManager::ImportFilesJob : public Job
{
public:
    /** A chosen file with the file it becomes, or why it is refused before it is read. */
    struct Item
    {
        juce::File source;
        juce::File target;
        juce::String refusal;
    };

    /** What the job does with a target where something is already: asks once, at its end, about
        all of them; or, once the user said YES, replaces them. */
    enum class Existing
    {
        ask,
        replace
    };

    ImportFilesJob(std::shared_ptr<JobLink> linkToUse, juce::Array<Item> filesToCopy, FileReader reader,
                   Existing whatToDo)
        : Job("ImportFilesJob", std::move(linkToUse)), files(std::move(filesToCopy)), read(std::move(reader)),
          existing(whatToDo)
    {
    }

    JobStatus runJob() override
    {
        // The waiting box shows since the job was queued: looking at a chosen file may stall on
        // a share that stopped answering.
        if (existing == Existing::ask)
            keepFolderOfLastFile();

        juce::Array<Item> replacements;
        juce::StringArray failed;
        const auto n = files.size();
        const std::function<bool()> stop = [this] { return shouldStop(); };

        for (int k = 0; k < n && !shouldStop(); ++k)
        {
            const auto& item = files.getReference(k);

            // A replacement is read again: the file may have changed while the question waited.
            auto refusal = item.refusal.isNotEmpty() ? item.refusal : refusalOfContent(item.source, read);

            // The read may have taken long: a library gone meanwhile gets no file.
            if (shouldStop())
                break;

            if (refusal.isEmpty())
            {
                EntryId there;

                // A copy takes at most what the check reads: a file grown since is refused.
                if (existing == Existing::ask &&
                    lookAt(AT_FDCWD, item.target.getFullPathName(), item.source, there) != Found::nothing)
                    replacements.add(item);
                else if (!importOnto(item.source, item.target, stop, KRXmlFile::maxBytes))
                    refusal = notCopied;
            }

            if (refusal.isNotEmpty())
                failed.add(failureLine(item.source, refusal));

            postProgress(&KRLibraryManager::importProgress, (double)(k + 1) / (double)n);
        }

        report([failed, replacements](KRLibraryManager& library) { finish(library, failed, replacements); });
        return jobHasFinished;
    }

    const juce::Array<Item> files;
    const FileReader read;
    const Existing existing;

private:
    /** The next dialog opens where the last chosen file is, when that is a file. */
    void keepFolderOfLastFile()
    {
        const auto& last = files.getReference(files.size() - 1).source;

        if (const auto folder = last.getParentDirectory(); last.existsAsFile() && canKeepAsLastPath(folder))
            report(
                [folder](KRLibraryManager& library)
                {
                    const juce::ScopedLock sl(library.libraryLock);
                    library.lastPath = folder;
                });
    }

    /** Reports what failed, asks about what would be replaced and closes the waiting popup.
        [message thread] */
    static void finish(KRLibraryManager& library, const juce::StringArray& failed,
                       const juce::Array<Item>& replacements)
    {
        auto& popups = library.manager.popupController;

        if (!failed.isEmpty())
            popups.addPopupMessage(KRPopupType::importFailed, failed.joinIntoString("\n"), nullptr, nullptr);

        if (!replacements.isEmpty())
        {
            juce::String text;
            for (const auto& item : replacements)
                text << item.target.getFullPathName() << "\n";

            // The answer comes long after this job is gone: the callback owns its files. YES
            // copies them on the pool, as any import does, never on the thread that answered,
            // with a waiting box of its own.
            popups.addPopupMessage(
                KRPopupType::confirmReplacePresets, text,
                [weak = library.weakThis, replacements](int result)
                {
                    if (auto* l = weak.get(); l != nullptr && result == 1)
                        l->queueJob(new ImportFilesJob(l->jobLink, replacements, l->readImportedFile,
                                                       Existing::replace),
                                    l->onImportStarted, l->importProgress);
                },
                nullptr);
        }

        library.onImportFinished();
    }
};

class KRLibraryManager::ExportFilesJob : public Job
{
public:
    ExportFilesJob(std::shared_ptr<JobLink> linkToUse, juce::File presetsFolderToUse,
                   juce::File destinationFolder)
        : Job("ExportFilesJob", std::move(linkToUse)), presetsFolder(std::move(presetsFolderToUse)),
          destination(std::move(destinationFolder))
    {
    }

    JobStatus runJob() override
    {
        // The waiting box shows since the job was queued: the chosen folder may be on a share
        // that stopped answering. Nothing at the chosen path does nothing; something that is no
        // folder is refused. Either way the box closes.
        if (!destination.isDirectory())
        {
            const auto refused = destination.exists();
            report(
                [refused](KRLibraryManager& l)
                {
                    auto& popups = l.manager.popupController;
                    popups.removePopupMessage(KRPopupType::exporting, 1);

                    if (refused)
                        popups.addPopupMessage(KRPopupType::exportFailed, {}, nullptr, nullptr);
                });

            return jobHasFinished;
        }

        // The look may have hung for long: a job the user stopped waiting for ends here.
        if (shouldStop())
            return jobHasFinished;

        const std::function<bool()> stop = [this] { return shouldStop(); };
        const auto backup = walkLibrary(presetsFolder, stop);
        const auto& files = backup.files;

        // The chosen folder is opened once: it is judged, and every copy written, from this
        // descriptor, so a path swapped for a link meanwhile leads nowhere else. A backup never
        // writes into the library it backs up: into the presets folder itself every file would
        // be copied onto itself, and into a folder of the library, the library would be copied
        // into itself: refused before anything is copied, with the reason.
        const auto chosen =
            ::open(destination.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        juce::String refusal;

        if (chosen < 0)
            refusal = destination.getFullPathName().quoted() + notLookedAt;
        else if (!backup.library.isEmpty())
            refusal = refusalOf(chosen, destination, backup.library);

        std::map<NotCopied, juce::StringArray> skipped;
        const auto n = refusal.isEmpty() ? files.size() : 0;

        for (int k = 0; k < n && !shouldStop(); ++k)
        {
            // Same-named files of different folders must not overwrite each other.
            const auto source = childFile(presetsFolder, files[k]);
            const auto target = childFile(destination, files[k]);

            // The copy is written below the chosen folder only: a linked folder on the way is
            // not entered, nor a folder of the library where the chosen one holds it, and the
            // files that would go there are named as not copied.
            const auto subfolder = files[k].containsChar('/')
                                       ? files[k].upToLastOccurrenceOf("/", false, false)
                                       : juce::String();
            std::optional<NotCopied> why;
            const auto folder = openFolderBelow(chosen, subfolder, backup.library, why);

            if (folder >= 0)
            {
                why = copyIntoFolder(source, folder, target, backup.library, stop);
                ::close(folder);
            }

            if (why.has_value())
                skipped[*why].add(source.getFullPathName());

            postProgress(&KRLibraryManager::exportProgress, (double)(k + 1) / (double)n);
        }

        if (chosen >= 0)
            ::close(chosen);

        const auto failed = refusal.isNotEmpty() ? refusal : describeNotCopied(skipped);

        report(
            [failed](KRLibraryManager& l)
            {
                if (failed.isNotEmpty())
                    l.onExportError(failed);

                l.onExportFinished();
            });
        return jobHasFinished;
    }

    const juce::File presetsFolder;
    const juce::File destination;
};

//==============================================================================
void KRLibraryManager::setUpJobCallbacks()
{
    jobLink = std::make_shared<JobLink>(*this);
    readImportedFile = [](const juce::File& file) { return KRXmlFile::read(file); };
    isFolderThere = [](const juce::File& folder) { return folder.isDirectory(); };

    auto& popups = manager.popupController;

    // The box's answer may come after the library went: it reaches the job through what the
    // box was given, which knows.
    const auto raise =
        [&popups](KRPopupType type, const KRPopupController::Progress& progress, WaitingJob job)
    {
        popups.addPopupMessage(
            type, {},
            [stop = std::move(job.stop)](int result)
            {
                if (result == KRPopupController::stoppedWaiting)
                    stop();
            },
            progress, std::move(job.sinceMoved));
    };

    onExportError = [&popups](juce::String paths)
    { popups.addPopupMessage(KRPopupType::exportFailedWithReason, paths, nullptr, nullptr); };
    onExportStarted = [this, raise](WaitingJob job)
    { raise(KRPopupType::exporting, exportProgress, std::move(job)); };
    onExportFinished = [this, &popups]
    {
        popups.removePopupMessage(KRPopupType::exporting, 1);
        updatePresetList();
    };
    onImportStarted = [this, raise](WaitingJob job)
    { raise(KRPopupType::importing, importProgress, std::move(job)); };
    onImportFinished = [this, &popups]
    {
        popups.removePopupMessage(KRPopupType::importing, 1);
        updatePresetList();
    };
}

void KRLibraryManager::queueJob(Job* job, const std::function<void(WaitingJob)>& started,
                                const KRPopupController::Progress& progress)
{
    *progress = 0.0;
    started(
        {[box = job->box] { return box->getMillisecondsSinceMoved(); }, [box = job->box] { box->stop(); }});
    manager.threadPool->addJob(job, true);
}

void KRLibraryManager::stopJobs()
{
    // From now on the jobs find the library gone, whatever they are doing.
    jobLink->cut();

    struct OwnJobs : juce::ThreadPool::JobSelector
    {
        explicit OwnJobs(const std::shared_ptr<JobLink>& l) : link(l) {}

        bool isJobSuitable(juce::ThreadPoolJob* job) override
        {
            auto* own = dynamic_cast<Job*>(job);
            return own != nullptr && own->link == link;
        }

        const std::shared_ptr<JobLink>& link;
    };

    // Jobs look for the request between files and between chunks of a copy, so this usually
    // waits for one chunk or one file's check. A read that hangs is not waited for past the
    // limit: its job ends alone later, writing nothing. A job whose box the user stopped was
    // let go then, and is not waited for again (the pool waits for none asked before).
    OwnJobs selector(jobLink);
    manager.threadPool->removeAllJobs(true, jobStopTimeoutMs, &selector);
}

//==============================================================================
juce::File KRLibraryManager::getDialogStartFolder()
{
    const auto folder = getLastPath();

    // The presets folder is made as the library starts: a dialog starts there without a look.
    if (folder.getFullPathName().isEmpty() || folder.getFileName().isEmpty() || folder == presetsFolder)
        return presetsFolder;

    // Never on the pool: a look stuck in a share that stopped answering would hold a worker that
    // imports and exports of every instance need.
    return KRFolderLook::isThere(folder, isFolderThere, dialogFolderWaitMs) ? folder : presetsFolder;
}

void KRLibraryManager::openImportPresetsDialog()
{
    closeFileDialog();

    const auto title = juce::String("Please select the presets to import...");
    const auto patterns = "*." + KRGlobal::presetFileExtension;

    // JUCE's own dialog would drop some selected files without a word (KRImportDialog).
    if (!juce::FileChooser::isPlatformDialogAvailable())
    {
        importDialog =
            std::make_unique<KRImportDialog>(title, getDialogStartFolder(), patterns,
                                             [weak = weakThis](const juce::Array<juce::File>& chosen)
                                             {
                                                 if (auto* library = weak.get())
                                                 {
                                                     library->importDialog.reset();
                                                     library->startImport(chosen);
                                                 }
                                             });
        return;
    }

    fileChooser =
        std::make_unique<juce::FileChooser>(title, getDialogStartFolder(), patterns, true, false, nullptr);

    using Browser = juce::FileBrowserComponent;
    fileChooser->launchAsync(Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems |
                                 Browser::warnAboutOverwriting,
                             [weak = weakThis](const juce::FileChooser& chooser)
                             {
                                 if (auto* library = weak.get())
                                     library->startImport(chooser.getResults());
                             });
}

void KRLibraryManager::openExportPresetsDialog()
{
    closeFileDialog();

    fileChooser =
        std::make_unique<juce::FileChooser>("Please select the destination Folder...", getDialogStartFolder(),
                                            juce::String(), true, false, nullptr);

    using Browser = juce::FileBrowserComponent;
    fileChooser->launchAsync(Browser::openMode | Browser::canSelectDirectories,
                             [weak = weakThis](const juce::FileChooser& chooser)
                             {
                                 if (auto* library = weak.get())
                                     library->startExport(chooser.getResult());
                             });
}

void KRLibraryManager::closeFileDialog()
{
    // Deleting a dialog closes it; its answer is no longer called.
    fileChooser.reset();
    importDialog.reset();
}

void KRLibraryManager::startImport(const juce::Array<juce::File>& files)
{
    // A cancelled dialog gives no files and starts nothing.
    if (files.isEmpty())
        return;

    // Only names are looked at here: the files are read, and the last one's folder kept for the
    // next dialog, by the job. A chosen file may be on a share that no longer answers.
    //
    // A file named like a protected preset goes where that preset is loaded from, the Factory
    // folder: a copy at the top could never be loaded. A name that could not be typed for a
    // preset (blanks at its ends, nothing that could be typed) is refused as a typed one is.
    juce::Array<ImportFilesJob::Item> items;
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        ImportFilesJob::Item item{file, {}, {}};

        if (file.getFileExtension() != "." + KRGlobal::presetFileExtension)
            item.refusal = notAPreset;
        else if (!KRFileNameFilter::couldBeTyped(name))
            item.refusal = nameNotAllowed;
        else if (!fitsInFileName(name))
            item.refusal = nameTooLong;
        else
            item.target = getPresetFile(name);

        if (item.refusal.isEmpty() && item.target == juce::File())
            item.refusal = nameNotAllowed;

        items.add(item);
    }

    queueJob(new ImportFilesJob(jobLink, std::move(items), readImportedFile, ImportFilesJob::Existing::ask),
             onImportStarted, importProgress);
}

void KRLibraryManager::startExport(const juce::File& folder)
{
    // Whether the folder is there, and what the presets folder holds, the job finds out: either
    // may be on a share that no longer answers, and a linked folder may hold a whole disk.
    if (folder.getFullPathName().isEmpty())
        return;

    queueJob(new ExportFilesJob(jobLink, presetsFolder, folder), onExportStarted, exportProgress);
}
