#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** The program's own files at fixed places, which a start reads and a later write replaces:
    "settings.krx" (shared by every program and plug-in of the user) and the standalone program's
    "state.krx". [any thread; no shared state]

    Something found there that does not read (it cannot be opened, is too large, is damaged, is
    not the program's, is a link that leads nowhere or to something other than a file) may be the
    user's own work, hand-edited or brought from another machine: it is never written over. The
    start goes on from the defaults, and what is there is renamed aside, beside itself, under a name
    that says so ("state.krx.unreadable-20250131-093000"), with its bytes and modes as they were;
    a link is renamed itself, whatever it leads to stays. The user is told once: several processes
    may find the same file at once, and only the one whose rename moves that very file tells. */
struct KROwnFile
{
    /** A name in a folder itself, not what a link there leads to: a rename over it, or a new
        file in its place, gives another. */
    struct Entry
    {
        juce::uint64 device = 0, inode = 0;

        bool operator==(const Entry& other) const noexcept
        {
            return device == other.device && inode == other.inode;
        }
        bool operator!=(const Entry& other) const noexcept { return !(*this == other); }
    };

    /** What a start found at the file's place. */
    struct Found
    {
        /** The document, when it read and is the program's. */
        std::unique_ptr<juce::XmlElement> element;

        /** What is there when it did not read or is not the program's; nothing when there is no
            such name, or a folder (also one a link leads to), as at a first start. */
        std::optional<Entry> unreadable;
    };

    /** Reads the file as a start does (KRXmlFile::read); isOurs, when given, tells the program's
        documents from others. Renames nothing. */
    static Found read(const juce::File& file,
                      const std::function<bool(const juce::XmlElement&)>& isOurs = nullptr);

    /** What became of an unreadable file. */
    enum class Kept
    {
        aside, // renamed, and still the same entry under its new name
        gone,  // no longer there, or something else is there now: another process dealt with it
        stuck  // still there, but it could not be renamed: it must not be written over
    };

    /** Renames what is at file to a new name beside it that no other entry has, when it is
        still entry; keptAs then names it. */
    static Kept keepAside(const juce::File& file, const Entry& entry, juce::File& keptAs);

    /** For tests, which play another process at this point: called right after keepAside has
        renamed what was at the file's place to aside, when set. Null in the program. */
    static inline std::atomic<void (*)(const juce::File& aside)> afterRenameAside{nullptr};

    /** What the user is told about it (KRPopupType::settingsFileUnreadable); empty for gone. */
    static juce::String describe(const juce::File& file, Kept kept, const juce::File& keptAs);

    KROwnFile() = delete;
};
