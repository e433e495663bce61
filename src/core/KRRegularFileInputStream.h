#pragma once

#include <JuceHeader.h>

#include <optional>

/** Reads a file from outside only when it is a regular file, or a symbolic link to one. [any
    thread; no shared state]

    juce::FileInputStream opens whatever is named, and opening a FIFO waits for a writer that may
    never come; a device may never stop giving bytes. So the name is looked at first, and nothing
    but a regular file is opened; the open does not wait (O_NONBLOCK), and what was opened is looked
    at once more before a byte is read, since the name may have been given to something else in
    between. Reading then goes on as from any regular file, in calls of at most 64 KB.

    After each answer of the file system, whether the call worked or not (each look, identityOf's
    included, the open, every piece read, the close), a job of a KRThreadPool reading here tells
    its pool that it moves (KRThreadPool::jobIsMoving; nothing on any other thread): a file read
    slowly from a share that answers late is not taken for one stuck on a share that stopped
    answering. */
class KRRegularFileInputStream : public juce::InputStream
{
public:
    enum class Status
    {
        opened,
        missing,    // nothing of that name, or a link to nothing
        notRegular, // a folder, FIFO, device or socket, or a link to one
        failed      // it could not be opened, or a read failed
    };

    explicit KRRegularFileInputStream(const juce::File& file);
    ~KRRegularFileInputStream() override;

    Status getStatus() const noexcept { return status; }
    bool openedOk() const noexcept { return status == Status::opened; }

    /** The size the file had when it was opened. */
    juce::int64 getTotalLength() override;
    bool isExhausted() override;

    /** Reads up to maxBytesToRead; 0 at the end, -1 when reading failed (status becomes failed). */
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

    /** What tells one state of a regular file from another: a rewrite through a temporary file
        and a rename gives a new inode, a change in place a new size or modification time. */
    struct Identity
    {
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = 0, modifiedNanoseconds = 0;

        bool operator==(const Identity& other) const noexcept;
        bool operator!=(const Identity& other) const noexcept { return !(*this == other); }
    };

    /** The identity of a regular file (following links); nothing for anything else. Opens
        nothing. */
    static std::optional<Identity> identityOf(const juce::File& file);

    /** Whether file is a regular file, or a link to one. Opens nothing. */
    static bool isRegularFile(const juce::File& file) { return identityOf(file).has_value(); }

private:
    /** Closes the file, if open; the job moves once the close returns. */
    void closeDescriptor();

    int descriptor = -1;
    Status status = Status::failed;
    juce::int64 totalLength = 0, position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRRegularFileInputStream)
};
