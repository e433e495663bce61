#include "core/KROwnFile.h"

#include "core/KRXmlFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
KROwnFile::Entry entryFrom(const struct stat& info)
{
    return {(juce::uint64)info.st_dev, (juce::uint64)info.st_ino};
}

/** The entry at path itself, without following a link; nothing when there is none or it cannot
    be looked at (errno says which). */
std::optional<KROwnFile::Entry> entryAt(const juce::String& path)
{
    struct stat info;

    if (path.isEmpty() || ::lstat(path.toRawUTF8(), &info) != 0)
        return std::nullopt;

    return entryFrom(info);
}

/** Renames from to to unless to exists: false with errno set otherwise. A file system that
    cannot promise that in one step is asked whether to exists first. */
bool renameWithoutReplacing(const juce::String& from, const juce::String& to)
{
    if (::renameat2(AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;

    struct stat info;

    if (::lstat(to.toRawUTF8(), &info) == 0)
    {
        errno = EEXIST;
        return false;
    }

    return ::rename(from.toRawUTF8(), to.toRawUTF8()) == 0;
}
} // namespace

KROwnFile::Found KROwnFile::read(const juce::File& file,
                                 const std::function<bool(const juce::XmlElement&)>& isOurs)
{
    Found found;
    const auto path = file.getFullPathName();
    struct stat info;

    // Nothing of that name, or a folder: a first start. (A name that cannot even be looked at
    // cannot be written either.)
    if (path.isEmpty() || ::lstat(path.toRawUTF8(), &info) != 0 || file.isDirectory())
        return found;

    auto element = KRXmlFile::read(file);

    if (element != nullptr && (isOurs == nullptr || isOurs(*element)))
        found.element = std::move(element);
    else
        found.unreadable = entryFrom(info);

    return found;
}

KROwnFile::Kept KROwnFile::keepAside(const juce::File& file, const Entry& entry, juce::File& keptAs)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return Kept::gone;

    const auto now = entryAt(path);

    if (!now.has_value())
        return errno == ENOENT || errno == ENOTDIR ? Kept::gone : Kept::stuck;

    // Replaced since it was read: by another process of the user, which wrote what it reads.
    if (*now != entry)
        return Kept::gone;

    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto name = file.getFileName() + ".unreadable-" + stamp +
                          (attempt > 1 ? "-" + juce::String(attempt) : juce::String());
        const auto aside = file.getSiblingFile(name);

        if (!renameWithoutReplacing(path, aside.getFullPathName()))
        {
            if (errno == EEXIST)
                continue;

            return errno == ENOENT ? Kept::gone : Kept::stuck;
        }

        if (auto* pause = afterRenameAside.load(std::memory_order_relaxed))
            pause(aside);

        // Another process may have put a file of its own there between the look above and the
        // rename: the one this start read is no longer there, and what was renamed goes back.
        // When its name has been taken again meanwhile, it stays whole under the new name; either
        // way, nothing this start read was kept.
        if (entryAt(aside.getFullPathName()) != std::optional<Entry>(entry))
        {
            renameWithoutReplacing(aside.getFullPathName(), path);
            return Kept::gone;
        }

        keptAs = aside;
        return Kept::aside;
    }

    return Kept::stuck;
}

juce::String KROwnFile::describe(const juce::File& file, Kept kept, const juce::File& keptAs)
{
    switch (kept)
    {
        case Kept::aside:
            return file.getFullPathName() + "\r\n\r\nIt is kept as " + keptAs.getFileName() +
                   ". The defaults are used instead.";
        case Kept::stuck:
            return file.getFullPathName() +
                   "\r\n\r\nIt is left as it is and not written over. The defaults are used instead.";
        case Kept::gone:
            break;
    }

    return {};
}
