#include "library/KRBackupFolder.h"

#include "library/KRFileCopy.h"
#include "library/KRLibraryEntries.h"
#include "library/KRLibraryManager.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <system_error>

namespace
{
using NotCopied = KRBackupFolder::NotCopied;
using Found = KRFileCopy::Found;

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
juce::String reachedByTheLibrary(const juce::String& entryPath, bool itself)
{
    return juce::String(itself ? " is a folder" : " is inside a folder") +
           " the library reaches through its entry " + entryPath.quoted() +
           ": a backup there would write into what the library reads. Please choose a folder outside it.";
}

/** The failure message's words for a reason, above the library's files it kept from being copied. */
juce::String headingOf(const KRBackupFolder::WhyNot& why)
{
    switch (why.reason)
    {
        case NotCopied::folderNotWritable:
            return "Not copied, as their folder in the backup cannot be written:";
        case NotCopied::folderNotOpened:
            return "Not copied, as their folder in the backup cannot be opened:";
        case NotCopied::folderNotLookedAt:
            return "Not copied, as their folder in the backup cannot be looked at:";
        case NotCopied::libraryFolder:
            return "Not copied, as their folder in the backup is one of the library's:";
        case NotCopied::noFolderThere:
            return "Not copied, as a link or a file is kept where their folder in the backup would be:";
        case NotCopied::noFolderMade:
            return "Not copied, as their folder in the backup could not be made:";
        case NotCopied::libraryEntry:
            return "Not copied, as a library entry is kept at their name in the backup:";
        case NotCopied::unreadableThere:
            return "Not copied, as a file that cannot be read is kept at their name in the backup:";
        case NotCopied::noFileThere:
            return "Not copied, as something that is no file is kept at their name in the backup:";
        case NotCopied::notLookedAt:
            return "Not copied, as what is at their name in the backup cannot be looked at:";
        case NotCopied::notRead:
            return "Not copied, as they could not be read:";
        case NotCopied::failed:
            break;
    }

    // What the system said of the call that failed, in its words ("No space left on device").
    if (why.error != 0)
        return "Could not be copied (" + juce::String(std::system_category().message(why.error)) + "):";

    return "Could not be copied:";
}

/** The reason of a copy that failed: that of the call that failed. A create or rename refused for
    want of permission, or on a read-only disk, is a folder that cannot be written; any other
    failure says what the system said. A stopped copy asks nothing more: its reason is shown to no
    one. */
KRBackupFolder::WhyNot reasonOf(const KRFileCopy::Failure& failure)
{
    using Kind = KRFileCopy::Failure::Kind;
    using Call = KRFileReplacement::Call;
    const auto& written = failure.written;

    switch (failure.kind)
    {
        case Kind::notRead:
            return {NotCopied::notRead};

        case Kind::notWritten:
            if ((written.call == Call::create || written.call == Call::rename) &&
                (written.error == EACCES || written.error == EPERM || written.error == EROFS))
                return {NotCopied::folderNotWritable};

            return {NotCopied::failed, written.error};

        case Kind::none:
        case Kind::stopped:
        case Kind::tooLarge:
            break;
    }

    return {NotCopied::failed};
}

/** No bound on the size of a copy: a backup copies whatever the presets folder holds. */
constexpr juce::int64 anySize = std::numeric_limits<juce::int64>::max();
} // namespace

KRBackupFolder::KRBackupFolder(const juce::File& destinationFolder, const KRLibraryEntries& libraryToUse)
    : destination(destinationFolder), library(libraryToUse),
      chosen(KRFileDescriptor::workingFolder().openAt(destination.getFullPathName().toRawUTF8(),
                                                      O_PATH | O_DIRECTORY))
{
    // A backup never writes into the library it backs up: into the presets folder itself every
    // file would be copied onto itself, and into a folder of the library, the library would be
    // copied into itself: refused before anything is copied, with the reason.
    if (!chosen.isOpen())
        refusal = destination.getFullPathName().quoted() + notLookedAt;
    else if (!library.isEmpty())
        refusal = refusalOfTheFolder();
}

juce::String KRBackupFolder::refusalOfTheFolder() const
{
    // The folder and each one above it, up to the root, is asked whether it is a folder of the
    // library: found by climbing through "..", whatever links or mounts led to the chosen folder,
    // and compared with every folder of the library's tree, not only its top (a subfolder mounted
    // elsewhere is found there). Opened only to be looked at and climbed from: a folder the user
    // may not list is no harm.
    using Kind = KRLibraryEntries::Kind;
    const auto quoted = destination.getFullPathName().quoted();
    auto folder = chosen.openAt(".", O_PATH | O_DIRECTORY);

    // The depth of any real path is far below this; it bounds a file system that loops.
    for (int depth = 0; folder.isOpen() && depth < 4096; ++depth)
    {
        struct stat info, aboveInfo;

        if (!folder.lookAt(info))
            break;

        const auto id = KRFileCopy::idOf(info);

        if (library.isFolderOfTheLibrary(id))
        {
            const auto& reach = *library.find(id);

            if (reach.kind == Kind::linkedTree)
                return quoted + reachedByTheLibrary(reach.entryPath, depth == 0);

            return quoted + (depth == 0 && reach.entryPath.isEmpty() ? isThePresetsFolder : insideTheLibrary);
        }

        folder = folder.openAt("..", O_PATH | O_DIRECTORY);

        if (folder.isOpen() && folder.lookAt(aboveInfo) && KRFileCopy::idOf(aboveInfo) == id)
            return {};
    }

    return quoted + notLookedAt;
}

std::optional<KRBackupFolder::WhyNot> KRBackupFolder::copy(const juce::File& source,
                                                           const juce::String& relativePath,
                                                           const std::function<bool()>& stop) const
{
    // Same-named files of different folders must not overwrite each other. The copy is written
    // below the chosen folder only: a linked folder on the way is not entered, nor a folder of
    // the library where the chosen one holds it.
    const auto subfolder = relativePath.containsChar('/')
                               ? relativePath.upToLastOccurrenceOf("/", false, false)
                               : juce::String();
    std::optional<NotCopied> why;
    const auto folder = openFolderBelow(subfolder, why);

    if (!folder.isOpen())
        return WhyNot{why.value_or(NotCopied::folderNotOpened)};

    return copyInto(folder, source, KRLibraryManager::childFile(destination, relativePath), stop);
}

KRFileDescriptor KRBackupFolder::openFolderBelow(const juce::String& relativeFolder,
                                                 std::optional<NotCopied>& why) const
{
    // Each missing folder on the way is made as JUCE makes one. Nothing is followed: a step that
    // is a link, or no folder, is no folder of the backup. Each step is opened by its name in the
    // step above, so one swapped for a link after it was made or looked at is not followed
    // either, and whatever is written in the folder opened stays below the chosen one. A step
    // that is a folder of the library (the presets folder where the chosen one holds it) is not
    // written into. Each is opened to be read: the folder is synced after a copy's rename.
    constexpr auto asFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    auto folder = chosen.openAt(".", O_RDONLY | O_DIRECTORY);
    const auto names = juce::StringArray::fromTokens(relativeFolder, "/", {});

    if (!folder.isOpen())
        why = NotCopied::folderNotOpened;

    for (int step = 0; folder.isOpen(); ++step)
    {
        struct stat info;

        if (!folder.lookAt(info))
        {
            why = NotCopied::folderNotLookedAt;
            return {};
        }

        if (library.isFolderOfTheLibrary(KRFileCopy::idOf(info)))
        {
            why = NotCopied::libraryFolder;
            return {};
        }

        if (step == names.size())
            break;

        // Something already there, a link included, is left as it is: the open then refuses it.
        // The reason is the failed call's: a folder there that cannot be opened is no folder
        // that could not be made.
        const auto name = names.getReference(step).toRawUTF8();
        const auto whyNotMade = folder.makeFolder(name);
        auto next = folder.openAt(name, asFolder);

        if (!next.isOpen())
        {
            struct stat there;

            if (folder.lookAt(name, there, AT_SYMLINK_NOFOLLOW))
                why = S_ISDIR(there.st_mode) ? NotCopied::folderNotOpened : NotCopied::noFolderThere;
            else if (whyNotMade == EROFS || whyNotMade == EACCES || whyNotMade == EPERM)
                why = NotCopied::folderNotWritable;
            else
                why = NotCopied::noFolderMade;
        }

        folder = std::move(next);
    }

    return folder;
}

std::optional<KRBackupFolder::WhyNot> KRBackupFolder::copyInto(const KRFileDescriptor& folder,
                                                               const juce::File& source,
                                                               const juce::File& target,
                                                               const std::function<bool()>& stop) const
{
    // Into that folder only, following no link there. A link found at the name, to a file, a
    // folder or nothing, is replaced by a plain copy, as a new file (KRFileReplacement); what it
    // leads to is never looked at, let alone written. A regular file there is replaced keeping
    // its bits. Kept are: a file that cannot be read, anything else that is no file (a folder, a
    // FIFO), and whatever the library reaches (a file or link of it, a link in a chain of its
    // links, the file a chain leads to): a backup never changes what the library reads.
    KRFileCopy::EntryId there;

    switch (KRFileCopy::lookAt(folder, target.getFileName(), source, there))
    {
        case Found::theSource:
            return {};

        case Found::aFile:
        case Found::aLink:
            if (library.find(there) != nullptr)
                return WhyNot{NotCopied::libraryEntry};
            [[fallthrough]];

        case Found::nothing:
        {
            KRFileCopy::Failure failure;

            if (KRFileCopy::copyAndReplace(source, folder.get(), target, stop, anySize, &failure))
                return {};

            return reasonOf(failure);
        }

        case Found::anUnreadableFile:
            return WhyNot{NotCopied::unreadableThere};

        case Found::notLookedAt:
            return WhyNot{NotCopied::notLookedAt};

        case Found::somethingElse:
            break;
    }

    return WhyNot{NotCopied::noFileThere};
}

juce::String KRBackupFolder::describeNotCopied(const std::map<WhyNot, juce::StringArray>& notCopied)
{
    juce::StringArray groups;

    for (const auto& [reason, paths] : notCopied)
        groups.add(headingOf(reason) + "\n" + paths.joinIntoString("\n"));

    return groups.joinIntoString("\n\n");
}
