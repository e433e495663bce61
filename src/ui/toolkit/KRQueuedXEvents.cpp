// Xlib's declarations come with JUCE's own only when asked for before JUCE's first include, and
// only with the GUI module: X's macros break other modules' names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "KRQueuedXEvents.h"

#include <cstdint>

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

std::array<KRQueuedXEvents::WireToEvent, KRQueuedXEvents::endEvent> KRQueuedXEvents::converters{};
std::atomic<int> KRQueuedXEvents::wake{-1};
std::atomic<bool> KRQueuedXEvents::woken{false};

KRQueuedXEvents::KRQueuedXEvents()
{
    display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return;

    // From the library JUCE loaded, without loading another: JUCE does not link Xlib.
    if (auto* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
    {
        setWireToEvent = reinterpret_cast<decltype(setWireToEvent)>(::dlsym(xlib, "XESetWireToEvent"));
        // Still loaded by JUCE for as long as its display is open.
        ::dlclose(xlib);
    }

    const auto descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (setWireToEvent == nullptr || descriptor == -1)
    {
        if (descriptor != -1)
            ::close(descriptor);
        display = nullptr;
        return;
    }

    // A wake left unhandled by the instance before (its descriptor went with it) holds back none.
    woken = false;
    wake = descriptor;
    // The handler may still be called once this is gone (the loop collects the handlers of a
    // round before it calls them, and one before it may delete the last editor): it keeps nothing
    // of this object.
    juce::LinuxEventLoop::registerFdCallback(descriptor,
                                             [xSocket = ConnectionNumber(display)](int) { handOver(xSocket); });

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (int type = firstEvent; type < endEvent; ++type)
        converters[(size_t)type] = setWireToEvent(display, type, queued);
}

KRQueuedXEvents::~KRQueuedXEvents()
{
    if (display == nullptr)
        return;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        for (int type = firstEvent; type < endEvent; ++type)
            setWireToEvent(display, type, converters[(size_t)type]);
    }

    const auto descriptor = wake.exchange(-1);
    juce::LinuxEventLoop::unregisterFdCallback(descriptor);
    ::close(descriptor);
}

int KRQueuedXEvents::queued(_XDisplay* display, _XEvent* event, _xEvent* wire)
{
    // Xlib picks the converter by the wire event's first byte, less the bit of a sent event.
    const auto kind = (size_t)(*reinterpret_cast<const unsigned char*>(wire) & 0x7f);
    const auto keep = converters[kind](display, event, wire);

    // Once until the handler has run: a burst of events wakes the loop once.
    if (const auto descriptor = wake.load(); descriptor != -1 && !woken.exchange(true))
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(descriptor, &one, sizeof(one));
    }

    return keep;
}

void KRQueuedXEvents::handOver(int xSocket)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wake.load(), &count, sizeof(count));
    woken = false;

    // JUCE's handler takes every event in Xlib's queue, and returns at once when there is none.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(xSocket);
}
