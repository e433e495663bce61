#pragma once

#include <JuceHeader.h>

#include <optional>
#include <tuple>
#include <vector>

#include <sys/stat.h>

/** What the tests of files kept aside look at: an entry itself, its bytes, and what was put
    beside it. */
namespace KRFileEntries
{
/** The entry at a path itself (a link is not followed), to tell it from one put in its place,
    with its modes. */
inline std::optional<std::tuple<dev_t, ino_t, mode_t>> entryAt(const juce::File& file)
{
    struct stat info;

    if (::lstat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return std::make_tuple(info.st_dev, info.st_ino, info.st_mode);
}

/** The bytes of a regular file, as root reads them; nothing for anything else (a FIFO would
    wait for a writer). */
inline std::vector<char> bytesOf(const juce::File& file)
{
    struct stat info;
    juce::MemoryBlock bytes;

    if (::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode))
        file.loadFileAsData(bytes);

    // Not a MemoryBlock: JUCE compares two empty ones by handing memcmp a null pointer.
    return {bytes.begin(), bytes.end()};
}

/** The files beside file whose names start with its own and ".unreadable-". */
inline juce::Array<juce::File> keptAside(const juce::File& file)
{
    return file.getParentDirectory().findChildFiles(
        juce::File::findFiles, false, file.getFileName() + ".unreadable-*", juce::File::FollowSymlinks::no);
}
} // namespace KRFileEntries
