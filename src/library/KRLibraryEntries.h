#pragma once

#include "library/KRFileCopy.h"

#include <JuceHeader.h>

#include <functional>
#include <map>

class KRFileDescriptor;

/** What a backup copies of the presets folder, and what the library reaches, which a backup
    leaves as it is: the presets folder and every folder below it that the walk finds, every entry
    in them, and for each link of the library every link of its chain, every link met on the way
    (a linked folder in a link's path), and what each of them leads to. Each is noted with the
    entry of the library that reaches it. [made on a job's thread: it walks folders; then read
    only] */
class KRLibraryEntries
{
public:
    using EntryId = KRFileCopy::EntryId;

    /** How the library reaches an entry; the lowest kind wins when it reaches one in two ways. */
    enum class Kind
    {
        tree,       // the presets folder or a folder below it: a backup never writes into one
        linkedTree, // a folder a link of the library leads to: nor into that
        entry       // a file, a link, or a folder a link on the way leads to: never replaced
    };

    struct Reach
    {
        Kind kind;
        juce::String entryPath; // the library's entry, below the presets folder; empty for that
    };

    /** What presetsFolder holds, as a backup copies it: regular files and links to regular files
        (copied as the file they point at), in every subfolder, with everything the library
        reaches. A linked folder is never entered: one that points outside would bring in whatever
        it points at (a link to "/" the whole file system), and one that points inside holds only
        what the walk reaches at its real place, so entering it would copy that again, or loop.
        Temporary files a crash left behind, FIFOs, devices, sockets and links to nothing are no
        part of a backup. Nothing (isEmpty()) once stop says so, or when presetsFolder is no
        folder. */
    static KRLibraryEntries walk(const juce::File& presetsFolder, const std::function<bool()>& stop);

    /** The paths, relative to the presets folder and sorted, of every file a backup copies. */
    const juce::StringArray& getFiles() const noexcept { return files; }

    /** How the library reaches the entry with this device and inode; nullptr when it does not.
        Asked of the backup's folder and every folder above it, of each folder a copy goes into,
        and of what a copy finds at its name (a file or a link; where nothing is, nothing is
        asked). */
    const Reach* find(EntryId id) const;

    /** Whether this is a folder of the library, which a backup never writes into. */
    bool isFolderOfTheLibrary(EntryId id) const;

    /** Whether the walk found nothing, not even the presets folder. */
    bool isEmpty() const noexcept { return reached.empty(); }

private:
    void note(EntryId id, Kind kind, const juce::String& entryPath);

    /** Notes, as reached through entryPath, the link at name in folder, every link of its chain,
        every link met on the way and what each of them leads to. */
    void noteChain(const KRFileDescriptor& folder, const char* name, const juce::String& entryPath);

    juce::StringArray files;
    std::map<EntryId, Reach> reached;
};
