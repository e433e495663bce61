#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

// Xlib's types, kept out of the headers that include this one.
struct _XDisplay;
union _XEvent;
struct _xEvent;

/** Hands the window events that Xlib has already read to JUCE at once, on Linux.

    JUCE's message loop learns of window events by polling the X server's socket. But other Xlib
    calls read from that socket too (one that waits for a reply, as a repaint's sync or a look at
    the focus, or a look for an event of one kind), and queue whatever events have arrived; made
    outside JUCE's handler of the socket, say from a timer, they leave it empty, and the loop
    sleeps with the events unhandled until the server sends something else. A button's release
    read that way is lost until the next click (the button clicks one click late), an Escape
    until the next key.

    While one lives, every event Xlib reads off the socket also wakes the loop, once until it has
    run, through a descriptor of its own, whose handler gives the events waiting in Xlib's queue to
    JUCE's handler of the X socket. Nothing runs while no event comes, and a plug-in's host wakes
    it like any of JUCE's descriptors.

    One for the process, shared by every editor through juce::SharedResourcePointer; nothing where
    JUCE has no X display. [message thread]
*/
class KRQueuedXEvents
{
public:
    KRQueuedXEvents();
    ~KRQueuedXEvents();

private:
    using WireToEvent = int (*)(_XDisplay*, _XEvent*, _xEvent*);

    /** Xlib's converter of each core event from its wire form, called as the event is queued. */
    static int queued(_XDisplay* display, _XEvent* event, _xEvent* wire);
    static void handOver(int xSocket);

    // The core events: KeyPress (2) to MappingNotify (34).
    static constexpr int firstEvent = 2, endEvent = 35;

    _XDisplay* display = nullptr;
    WireToEvent (*setWireToEvent)(_XDisplay*, int, WireToEvent) = nullptr;

    // Xlib's own converters, which every event still goes through, and the descriptor that wakes
    // the loop: the process's, as the converters are the display's.
    static std::array<WireToEvent, endEvent> converters;
    static std::atomic<int> wake;
    static std::atomic<bool> woken;

    JUCE_DECLARE_NON_COPYABLE(KRQueuedXEvents)
};
