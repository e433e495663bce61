#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <thread>

/** One look at whether a folder is there, on a thread of its own, for the file dialogs of every
    instance of the process: a dialog must not look at a folder on the message thread, since a
    share that stopped answering would freeze the program there.

    The process has at most one look under way for a folder, whichever instances ask: a dialog
    opened on a folder that a look is already at waits for that look's answer, for what is left of
    its wait since that look began, and starts no other. So instances that come and go on a share
    that stopped answering add no thread after the first. The thread owns what it touches (the
    folder, the function that looks, the answer) and nothing of any instance.

    Going, a look joins its thread once it has returned, and otherwise leaves the thread to end
    alone, keeping the program's code loaded for it (KRLoadedCode). The process keeps each look
    until, after it has returned, a dialog of any instance looks at a folder or an instance ends:
    until then a returned look's thread has ended but stays unjoined. [message thread, and any
    thread that ends an instance] */
class KRFolderLook
{
public:
    using Look = std::function<bool(const juce::File&)>;

    /** Whether look finds folder there within waitMs of the start of the look at it, the one
        under way or a new one; false when it does not answer in time, or no thread could be made.
        Waits waitMs at most. [message thread] */
    static bool isThere(const juce::File& folder, const Look& look, int waitMs);

    /** Lets go of the looks that have returned, joining their threads. When a look has not
        returned, the program's code stays loaded from now on: its thread still has to return
        through it, after the host has unloaded the plug-in too. Waits for no look. [any thread] */
    static void letReturnedLooksGo();

    /** Starts the look on a thread of its own; throws std::system_error when no thread can be
        made. */
    KRFolderLook(const juce::File& folder, const Look& look);

    /** Joins the thread when the look has returned; otherwise leaves it to end alone. */
    ~KRFolderLook();

    bool hasReturned() const;

    /** The answer, when it comes within waitMs of the look's start. */
    bool isThereWithin(int waitMs) const;

private:
    struct Answer;

    const std::shared_ptr<Answer> answer;
    const juce::uint32 startedAt;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE(KRFolderLook)
};
