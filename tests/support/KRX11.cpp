// The X headers come with JUCE's own declarations only when asked for before the first include,
// and only the GUI module: X's macros break other modules' names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "KRMessageLoop.h"
#include "KRX11.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
int ignoreError(::Display*, XErrorEvent*)
{
    return 0;
}

::Display* display()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

::Window windowOf(juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    jassert(peer != nullptr);
    return (::Window)(juce::pointer_sized_uint)peer->getNativeHandle();
}

/** The time of the next pointer event: a press a second after the event before, so that presses
    never merge into double clicks; any other event 10 ms after. */
::Time nextPointerTime(bool press)
{
    static ::Time time = 1000;
    time += press ? 1000 : 10;
    return time;
}

/** The state of an event with this mouse button held (none for 0), as the server reports it. */
unsigned int heldState(unsigned int button)
{
    return button == 0 ? 0u : (unsigned int)(Button1Mask << (button - 1));
}

void sendButtonUnhandled(juce::Component& onDesktop, int type, juce::Point<int> position, unsigned int button,
                         unsigned int heldBefore)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto time = nextPointerTime(type == ButtonPress);

    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display();
    event.xbutton.window = windowOf(onDesktop);
    event.xbutton.root = x.xRootWindow(display(), x.xDefaultScreen(display()));
    event.xbutton.time = time;
    event.xbutton.x = position.x;
    event.xbutton.y = position.y;
    event.xbutton.state = heldBefore;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;

    // Sent with no mask, the event goes to the window's own process whatever the window listens
    // to.
    x.xSendEvent(display(), event.xbutton.window, False, NoEventMask, &event);
    x.xFlush(display());
}

void sendButton(juce::Component& onDesktop, int type, juce::Point<int> position, unsigned int button,
                unsigned int heldBefore)
{
    sendButtonUnhandled(onDesktop, type, position, button, heldBefore);
    KRX11::dispatchPendingEvents(onDesktop);
}

void sendKey(juce::Component& onDesktop, int type, long mask, unsigned long keySymbol, ::Time time)
{
    auto& x = *juce::X11Symbols::getInstance();

    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = display();
    event.xkey.window = windowOf(onDesktop);
    event.xkey.root = x.xRootWindow(display(), x.xDefaultScreen(display()));
    event.xkey.time = time;
    event.xkey.same_screen = True;
    event.xkey.keycode = x.xKeysymToKeycode(display(), (KeySym)keySymbol);

    x.xSendEvent(display(), event.xkey.window, True, mask, &event);
    x.xFlush(display());
    KRX11::dispatchPendingEvents(onDesktop);
}
} // namespace

namespace KRX11
{
void prepareForWindows()
{
    // Keep the X library loaded to the end: JUCE unloads it at shutdown while the display's
    // caches still live in it, which the leak checker would report as lost.
    static void* const keepLoaded = dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    juce::ignoreUnused(keepLoaded);

    if (display() != nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler(ignoreError);
}

void keepFocusFromOtherProcesses(juce::Component& onDesktop)
{
    auto& x = *juce::X11Symbols::getInstance();
    XWindowAttributes attributes{};

    if (x.xGetWindowAttributes(display(), windowOf(onDesktop), &attributes) != 0)
        x.xSelectInput(display(), windowOf(onDesktop), attributes.your_event_mask & ~FocusChangeMask);
}

void keepPointerFromOtherProcesses(juce::Component& onDesktop)
{
    auto& x = *juce::X11Symbols::getInstance();
    XWindowAttributes attributes{};
    constexpr long pointerMask = PointerMotionMask | ButtonMotionMask | ButtonPressMask | ButtonReleaseMask |
                                 EnterWindowMask | LeaveWindowMask;

    if (x.xGetWindowAttributes(display(), windowOf(onDesktop), &attributes) != 0)
        x.xSelectInput(display(), windowOf(onDesktop), attributes.your_event_mask & ~pointerMask);
}

void dispatchPendingEvents(juce::Component& onDesktop)
{
    auto& x = *juce::X11Symbols::getInstance();

    // Wait until the server has handled everything sent so far: what it sent back is then in
    // the X library's queue. JUCE reads that queue only when the connection becomes readable,
    // so send a message nobody handles until JUCE has worked the queue off; again now and then,
    // should the X library have read the wake-up itself without JUCE noticing.
    x.xSync(display(), False);

    const auto wakeUp = [&]
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = windowOf(onDesktop);
        event.xclient.message_type = XA_INTEGER; // a predefined atom no JUCE window reacts to
        event.xclient.format = 32;
        x.xSendEvent(display(), event.xclient.window, False, NoEventMask, &event);
        x.xFlush(display());
    };

    const auto end = juce::Time::getMillisecondCounter() + 20000;
    auto nextWakeUp = juce::Time::getMillisecondCounter();

    while (x.xEventsQueued(display(), QueuedAlready) != 0 && juce::Time::getMillisecondCounter() < end)
    {
        if (juce::Time::getMillisecondCounter() >= nextWakeUp)
        {
            wakeUp();
            nextWakeUp = juce::Time::getMillisecondCounter() + 10;
        }

        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }

    // Then what the events posted in turn (clicks, asynchronous updates).
    KRMessageLoop::runUntilIdle();
}

void parkPointerOutside(juce::Component& onDesktop)
{
    dispatchPendingEvents(onDesktop);

    if (auto* peer = onDesktop.getPeer())
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {-1.0f, -1.0f},
                               juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

void resizeFromOutside(juce::Component& onDesktop, int width, int height)
{
    auto& x = *juce::X11Symbols::getInstance();
    x.xResizeWindow(display(), windowOf(onDesktop), (unsigned int)width, (unsigned int)height);
    x.xFlush(display());

    // The window's answer (a resize of its own) comes back as one more round of events.
    for (int i = 0; i < 3; ++i)
        dispatchPendingEvents(onDesktop);
}

void prepareDisplay()
{
    auto* symbols = juce::X11Symbols::getInstance();

    if (symbols == nullptr || std::getenv("DISPLAY") == nullptr || !symbols->loadAllSymbols())
        return;

    if (auto* own = symbols->xOpenDisplay(nullptr))
    {
        // An atom lives as long as the server, whoever made it.
        symbols->xInternAtom(own, "WM_STATE", False);
        symbols->xCloseDisplay(own);
    }
}

void setMinimisedFromOutside(juce::Component& onDesktop, bool minimised)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto window = windowOf(onDesktop);
    const auto wmState = x.xInternAtom(display(), "WM_STATE", False);

    // WM_STATE: the state, then the icon window (none).
    const long state[] = {minimised ? IconicState : NormalState, (long)None};
    x.xChangeProperty(display(), window, wmState, wmState, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(state), 2);

    if (minimised)
        x.xUnmapWindow(display(), window);
    else
        x.xMapWindow(display(), window);

    x.xFlush(display());
    dispatchPendingEvents(onDesktop);
}

juce::Rectangle<int> screenBoundsOf(juce::Component& onDesktop)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto root = x.xRootWindow(display(), x.xDefaultScreen(display()));
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XWindowAttributes attributes{};

    if (x.xGetWindowAttributes(display(), windowOf(onDesktop), &attributes) == 0 ||
        !x.xTranslateCoordinates(display(), windowOf(onDesktop), root, 0, 0, &rootX, &rootY, &child))
        return {};

    return {rootX, rootY, attributes.width, attributes.height};
}

bool isMapped(juce::Component& onDesktop)
{
    XWindowAttributes attributes{};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes(display(), windowOf(onDesktop),
                                                                 &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
}

bool isFramed(juce::Component& onDesktop)
{
    auto& x = *juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (x.xQueryTree(display(), windowOf(onDesktop), &root, &parent, &children, &count) == 0)
        return false;

    if (children != nullptr)
        x.xFree(children);

    return parent != root;
}

SizeHints sizeHintsOf(juce::Component& onDesktop)
{
    auto& x = *juce::X11Symbols::getInstance();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    SizeHints hints;

    // The property as X stores it: 18 numbers, from the flags to the window gravity.
    if (x.xGetWindowProperty(display(), windowOf(onDesktop), XA_WM_NORMAL_HINTS, 0, 18, False,
                             XA_WM_SIZE_HINTS, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 15)
    {
        const auto* v = reinterpret_cast<const long*>(data);
        hints = {v[0],       (int)v[5],  (int)v[6],  (int)v[7], (int)v[8],
                 (int)v[11], (int)v[12], (int)v[13], (int)v[14]};
    }

    if (data != nullptr)
        x.xFree(data);

    return hints;
}

void pressButton(juce::Component& onDesktop, juce::Point<int> position, unsigned int button)
{
    sendButton(onDesktop, ButtonPress, position, button, 0);
}

int queueClickUnhandled(juce::Component& onDesktop, juce::Point<int> position)
{
    sendButtonUnhandled(onDesktop, ButtonPress, position, 1, 0);
    sendButtonUnhandled(onDesktop, ButtonRelease, position, 1, heldState(1));

    auto& x = *juce::X11Symbols::getInstance();
    x.xSync(display(), False);
    return x.xEventsQueued(display(), QueuedAlready);
}

void releaseButton(juce::Component& onDesktop, juce::Point<int> position, unsigned int button)
{
    // The state of a release names the button as still held, as the server reports it.
    sendButton(onDesktop, ButtonRelease, position, button, heldState(button));
}

void movePointer(juce::Component& onDesktop, juce::Point<int> position, unsigned int heldButton)
{
    auto& x = *juce::X11Symbols::getInstance();

    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = display();
    event.xmotion.window = windowOf(onDesktop);
    event.xmotion.root = x.xRootWindow(display(), x.xDefaultScreen(display()));
    event.xmotion.time = nextPointerTime(false);
    event.xmotion.x = position.x;
    event.xmotion.y = position.y;
    event.xmotion.state = heldState(heldButton);
    event.xmotion.same_screen = True;

    x.xSendEvent(display(), event.xmotion.window, False, NoEventMask, &event);
    x.xFlush(display());
    dispatchPendingEvents(onDesktop);
}

void pressKey(juce::Component& onDesktop, unsigned long keySymbol)
{
    static ::Time time = 1000;
    time += 100;
    sendKey(onDesktop, 2 /* KeyPress, a name JUCE takes for its own class */, KeyPressMask, keySymbol, time);
    sendKey(onDesktop, KeyRelease, KeyReleaseMask, keySymbol, time + 50);
}
} // namespace KRX11
