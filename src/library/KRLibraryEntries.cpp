#include "library/KRLibraryEntries.h"

#include "core/KRFileDescriptor.h"
#include "core/KRThreadPool.h"
#include "core/KRXmlFile.h"
#include "library/KRLibraryManager.h"

#include <climits>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
/** The most links a chain may have, as the system follows them (ELOOP). */
constexpr int maxLinks = 40;

/** The names in a folder, read one by one (readdir), and the folder, for the looks at them. */
class FolderNames
{
public:
    explicit FolderNames(KRFileDescriptor folderToList) : folder(std::move(folderToList))
    {
        // The listing reads through a descriptor of its own, which it closes; like every other
        // descriptor of the program, it is closed in a program started meanwhile. fdopendir looks
        // at the folder (fstat), a call a share answers.
        KRFileDescriptor own(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));

        if (own.isOpen())
        {
            listing.reset(::fdopendir(own.get()));
            KRThreadPool::jobIsMoving();
        }

        if (listing != nullptr)
            own.release();
    }

    bool isOpen() const { return listing != nullptr; }

    const KRFileDescriptor& getFolder() const { return folder; }

    /** The next name; nullptr after the last. Each read tells the pool that the job moves. */
    const char* next()
    {
        const auto* entry = ::readdir(listing.get());
        KRThreadPool::jobIsMoving();
        return entry != nullptr ? entry->d_name : nullptr;
    }

private:
    /** Closes the listing; the close is a call a share answers, and the job moves once it has. */
    static int close(DIR* listing)
    {
        const auto closed = ::closedir(listing);
        KRThreadPool::jobIsMoving();
        return closed;
    }

    // Declared before the listing, so closed after it.
    const KRFileDescriptor folder;
    std::unique_ptr<DIR, int (*)(DIR*)> listing{nullptr, &FolderNames::close};
};
} // namespace

const KRLibraryEntries::Reach* KRLibraryEntries::find(EntryId id) const
{
    const auto found = reached.find(id);
    return found != reached.end() ? &found->second : nullptr;
}

bool KRLibraryEntries::isFolderOfTheLibrary(EntryId id) const
{
    const auto* reach = find(id);
    return reach != nullptr && reach->kind != Kind::entry;
}

void KRLibraryEntries::note(EntryId id, Kind kind, const juce::String& entryPath)
{
    const auto [noted, isNew] = reached.try_emplace(id, Reach{kind, entryPath});

    if (!isNew && kind < noted->second.kind)
        noted->second = {kind, entryPath};
}

void KRLibraryEntries::noteChain(const KRFileDescriptor& folder, const char* name,
                                 const juce::String& entryPath)
{
    // The chain is followed step by step, as the system follows it, so that a link in its middle
    // (Presets/A.osnl -> ~/Backup/B.osnl -> ~/Elsewhere/C.osnl) is noted as well as its ends; a
    // folder at the chain's end as a linked tree.
    std::deque<std::string> names{name};
    auto at = folder.openAt(".", O_PATH | O_DIRECTORY);

    for (int links = 0; at.isOpen() && !names.empty();)
    {
        const auto step = names.front();
        names.pop_front();
        struct stat own, leadsTo;

        if (!at.lookAt(step.c_str(), own, AT_SYMLINK_NOFOLLOW))
            break;

        if (!S_ISLNK(own.st_mode))
        {
            // What the chain ends at was noted with the link that led there.
            at = names.empty() || !S_ISDIR(own.st_mode)
                     ? KRFileDescriptor()
                     : at.openAt(step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
            continue;
        }

        note(KRFileCopy::idOf(own), Kind::entry, entryPath);

        if (at.lookAt(step.c_str(), leadsTo, 0))
            note(KRFileCopy::idOf(leadsTo),
                 names.empty() && S_ISDIR(leadsTo.st_mode) ? Kind::linkedTree : Kind::entry, entryPath);

        char target[PATH_MAX];
        const auto length = at.readLink(step.c_str(), target, sizeof(target));

        if (length <= 0 || ++links > maxLinks)
            break;

        // What the link holds is followed from its own folder, or from the root.
        if (target[0] == '/')
            at = KRFileDescriptor::workingFolder().openAt("/", O_PATH | O_DIRECTORY);

        // Its names, byte for byte, go before the rest: the last first.
        const std::string path(target, (size_t)length);

        for (auto end = path.size(); end > 0;)
        {
            const auto slash = path.rfind('/', end - 1);
            const auto start = slash == std::string::npos ? 0 : slash + 1;

            if (const auto part = path.substr(start, end - start); !part.empty() && part != ".")
                names.push_front(part);

            end = slash == std::string::npos ? 0 : slash;
        }
    }
}

KRLibraryEntries KRLibraryEntries::walk(const juce::File& presetsFolder, const std::function<bool()>& stop)
{
    KRLibraryEntries library;

    // Each folder is opened by its name in the folder above, without following a link, and must
    // be the folder that was found there: one swapped for a link meanwhile is not entered.
    struct Pending
    {
        juce::String relativePath;
        EntryId id;
    };
    std::vector<Pending> pending;
    std::set<EntryId> entered;

    const auto paths = KRFileDescriptor::workingFolder();
    struct stat info;

    if (!paths.lookAt(presetsFolder.getFullPathName().toRawUTF8(), info, 0) || !S_ISDIR(info.st_mode))
        return {};

    pending.push_back({{}, KRFileCopy::idOf(info)});
    library.note(KRFileCopy::idOf(info), Kind::tree, {});

    while (!pending.empty())
    {
        if (stop())
            return {};

        const auto current = pending.back();
        pending.pop_back();

        const auto path =
            current.relativePath.isEmpty()
                ? presetsFolder.getFullPathName()
                : KRLibraryManager::childFile(presetsFolder, current.relativePath).getFullPathName();
        const auto followLink = current.relativePath.isEmpty() ? 0 : O_NOFOLLOW;
        auto opened = paths.openAt(path.toRawUTF8(), O_RDONLY | O_DIRECTORY | followLink);

        if (!opened.isOpen() || !opened.lookAt(info) || KRFileCopy::idOf(info) != current.id ||
            !entered.insert(current.id).second)
            continue;

        FolderNames names(std::move(opened));
        const auto& folder = names.getFolder();

        if (!names.isOpen())
            continue;

        while (const auto* rawName = names.next())
        {
            if (stop())
                break;

            const juce::String name{juce::CharPointer_UTF8(rawName)};

            if (name == "." || name == "..")
                continue;

            const auto relativePath =
                current.relativePath.isEmpty() ? name : current.relativePath + "/" + name;
            struct stat own, leadsTo;

            if (!folder.lookAt(rawName, own, AT_SYMLINK_NOFOLLOW))
                continue;

            // A subfolder belongs to the library's tree even where it cannot be entered.
            if (S_ISDIR(own.st_mode))
            {
                library.note(KRFileCopy::idOf(own), Kind::tree, relativePath);
                pending.push_back({relativePath, KRFileCopy::idOf(own)});
                continue;
            }

            library.note(KRFileCopy::idOf(own), Kind::entry, relativePath);

            if (S_ISLNK(own.st_mode))
                library.noteChain(folder, rawName, relativePath);

            const auto isLinkToAFile =
                S_ISLNK(own.st_mode) && folder.lookAt(rawName, leadsTo, 0) && S_ISREG(leadsTo.st_mode);

            if ((S_ISREG(own.st_mode) || isLinkToAFile) &&
                !KRXmlFile::isTemporaryFile(KRLibraryManager::childFile(presetsFolder, relativePath)))
                library.files.add(relativePath);
        }
    }

    if (stop())
        return {};

    library.files.sort(true);
    return library;
}
