#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What tests need of the X server under the virtual display. */
namespace KRX11
{
/** Makes the display carry what a window manager's presence leaves on it and JUCE looks for as
    it opens the display: the WM_STATE atom, without which JUCE never finds a window minimised.
    Call before JUCE opens the display; a display without X does nothing. */
void prepareDisplay();

/** Readies the process for windows of its own: X errors pass unreported, as in JUCE's
    standalone programs (a bare X server without a window manager lacks atoms JUCE reads when a
    window comes up, and the default X handler ends the process on the first such error), and
    the X library stays loaded until the process ends. */
void prepareForWindows();

/** Stops the window of a component on the desktop from hearing of keyboard-focus changes. The
    test programs share one X server and every window that takes the focus takes it from all the
    others, which would clear the focus inside this process at random; what has the focus here
    then changes only by this process's own doing. */
void keepFocusFromOtherProcesses(juce::Component& onDesktop);

/** Stops the window of a component on the desktop from hearing of the real pointer: its moves,
    buttons, and its entering and leaving (which other test programs' windows cause as they come
    and go under it). A test that drives the window with synthetic mouse events would otherwise
    have a press ended at random by an event carrying the real pointer's released buttons. */
void keepPointerFromOtherProcesses(juce::Component& onDesktop);

/** Lets the message loop handle the events the window of a component on the desktop has had so
    far, then tells JUCE that the pointer is outside it. JUCE repeats the pointer's last position
    it knows as a move whenever a window changes size; one inside the window (from its entering
    as it came up, under a pointer another program put there) would move over whatever comes to
    lie under it. */
void parkPointerOutside(juce::Component& onDesktop);

/** Lets the message loop handle every X event that has reached the process, also those the
    X library has queued without JUCE noticing. */
void dispatchPendingEvents(juce::Component& onDesktop);

/** Sends a key press and its release, by X key symbol (XK_Escape, XK_Return), to the window of
    a component on the desktop, and lets the message loop handle both as if typed. */
void pressKey(juce::Component& onDesktop, unsigned long keySymbol);

/** Sends a mouse button's press, or its release, at a position in the window of a component on
    the desktop (in its coordinates), as the X server reports the real mouse, and lets the message
    loop handle it. Button 1 is the left one, 2 the middle, 3 the right. The window gets the event
    even where it stopped listening to the real pointer. */
void pressButton(juce::Component& onDesktop, juce::Point<int> position, unsigned int button);
void releaseButton(juce::Component& onDesktop, juce::Point<int> position, unsigned int button);

/** Sends a left button's press and release at a position in the window of a component on the
    desktop, then waits for a reply from the server, as a repaint's sync does outside JUCE's
    handler of the X socket: the reply comes after both events, which the wait reads into the X
    library's queue, leaving the socket empty. Nothing is handled; returns how many events the
    queue holds then. */
int queueClickUnhandled(juce::Component& onDesktop, juce::Point<int> position);

/** Sends a move of the pointer to a position in the window of a component on the desktop (in its
    coordinates), with a mouse button held (a drag) or none (0), as the X server reports the real
    mouse, and lets the message loop handle it. */
void movePointer(juce::Component& onDesktop, juce::Point<int> position, unsigned int heldButton = 0);

/** Resizes the window of a component on the desktop from outside, as a window manager's frame
    or a tool that resizes windows does, and lets the message loop handle what follows. */
void resizeFromOutside(juce::Component& onDesktop, int width, int height);

/** Minimises the window of a component on the desktop, or restores it, as a window manager
    does (ICCCM): its WM_STATE becomes Iconic and the window is unmapped, or Normal and mapped
    again; then lets the message loop handle what follows. JUCE hears of the minimising only by
    asking, and of the restoring as the window's coming to the front. */
void setMinimisedFromOutside(juce::Component& onDesktop, bool minimised);

/** Where the window of a component on the desktop lies on the screen and its size, as the X
    server has them: the window itself, inside any frame a window manager put around it. */
juce::Rectangle<int> screenBoundsOf(juce::Component& onDesktop);

/** Whether a window manager has put the window of a component on the desktop into a frame of its
    own (the window's parent is no longer the screen's root window). */
bool isFramed(juce::Component& onDesktop);

/** Whether the window of a component on the desktop has been asked to show (mapped), as the X
    server has it: a window manager takes a window in, and frames and places it, at that moment. */
bool isMapped(juce::Component& onDesktop);

/** What a window tells the window manager about its size (WM_NORMAL_HINTS), as far as tests
    look at it; flags are X's (PMinSize 16, PMaxSize 32, PAspect 128). */
struct SizeHints
{
    long flags = 0;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int minAspectX = 0, minAspectY = 0, maxAspectX = 0, maxAspectY = 0;
};

SizeHints sizeHintsOf(juce::Component& onDesktop);

constexpr unsigned long escapeKey = 0xff1b; // XK_Escape
constexpr unsigned long returnKey = 0xff0d; // XK_Return
} // namespace KRX11
