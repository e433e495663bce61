// The X headers come with JUCE's own declarations only when asked for before the first include,
// and only the GUI module: X's macros would break other modules' names, so nothing else is
// included here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/KRWindowManagerHints.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
namespace
{
::Window windowOf(juce::ComponentPeer& peer)
{
    return (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
}

/** Reads a property of 32-bit items (longs, as Xlib hands them out); empty when it is absent. */
std::vector<long> readProperty(::Display* display, ::Window window, Atom property, Atom type)
{
    auto& x = *juce::X11Symbols::getInstance();
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;

    if (x.xGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count,
                             &after, &data) == Success &&
        data != nullptr && format == 32 && actualType == type)
    {
        const auto* first = reinterpret_cast<const long*>(data);
        items.assign(first, first + count);
    }

    if (data != nullptr)
        x.xFree(data);

    return items;
}

/** The window just below the root that holds window: the window manager's frame, or the window
    itself when nothing framed it. */
::Window topLevelOf(::Display* display, ::Window window)
{
    auto& x = *juce::X11Symbols::getInstance();

    for (;;)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (x.xQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return window;

        if (children != nullptr)
            x.xFree(children);

        if (parent == root || parent == 0)
            return window;

        window = parent;
    }
}
} // namespace
#endif

void KRWindowManagerHints::set(juce::Component& window, juce::Point<int> minimumSize,
                               juce::Point<int> maximumSize, double aspectRatio)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    const auto scale = peer->getPlatformScaleFactor();
    const auto physical = [scale](int logical) { return juce::jmax(1, juce::roundToInt(logical * scale)); };
    const auto bounds = peer->getBounds();

    if (auto* hints = x.xAllocSizeHints())
    {
        // Position and size as JUCE gives them, so that nothing it told stays untold.
        hints->flags = USPosition | USSize | PMinSize | PMaxSize | PAspect;
        hints->x = physical(bounds.getX());
        hints->y = physical(bounds.getY());
        hints->width = physical(bounds.getWidth());
        hints->height = physical(bounds.getHeight());
        hints->min_width = physical(minimumSize.x);
        hints->min_height = physical(minimumSize.y);
        hints->max_width = physical(maximumSize.x);
        hints->max_height = physical(maximumSize.y);
        // Widths from one pixel narrower to one pixel wider at the smallest height.
        const auto height = hints->min_height;
        const auto width = juce::roundToInt(aspectRatio * height);
        hints->min_aspect.x = juce::jmax(1, width - 1);
        hints->max_aspect.x = width + 1;
        hints->min_aspect.y = hints->max_aspect.y = height;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSetWMNormalHints(display, (::Window)(juce::pointer_sized_uint)peer->getNativeHandle(), hints);
        x.xFree(hints);
    }
#else
    juce::ignoreUnused(window, minimumSize, maximumSize, aspectRatio);
#endif
}

bool KRWindowManagerHints::requestSize(juce::Component& window, juce::Point<int> size)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return false;

    const auto scale = peer->getPlatformScaleFactor();
    const auto physical = [scale](int logical)
    { return (unsigned int)juce::jmax(1, juce::roundToInt(logical * scale)); };

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto& x = *juce::X11Symbols::getInstance();
    x.xResizeWindow(display, (::Window)(juce::pointer_sized_uint)peer->getNativeHandle(), physical(size.x),
                    physical(size.y));
    x.xFlush(display);
    return true;
#else
    juce::ignoreUnused(window, size);
    return false;
#endif
}

bool KRWindowManagerHints::tellFrameSize(juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto& x = *juce::X11Symbols::getInstance();
    const auto client = windowOf(*peer);
    const auto root = x.xRootWindow(display, x.xDefaultScreen(display));
    const auto frameExtents = x.xInternAtom(display, "_NET_FRAME_EXTENTS", False);

    // Told already, by the window manager or by an earlier call.
    if (!readProperty(display, client, frameExtents, XA_CARDINAL).empty())
        return true;

    const auto supported =
        readProperty(display, root, x.xInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM);
    if (std::find(supported.begin(), supported.end(), (long)frameExtents) != supported.end())
        return true;

    const auto frame = topLevelOf(display, client);
    if (frame == client)
        return false;

    XWindowAttributes clientAttributes{}, frameAttributes{};
    int clientX = 0, clientY = 0, frameX = 0, frameY = 0;
    ::Window child = 0;

    if (x.xGetWindowAttributes(display, client, &clientAttributes) == 0 ||
        x.xGetWindowAttributes(display, frame, &frameAttributes) == 0 ||
        !x.xTranslateCoordinates(display, client, root, 0, 0, &clientX, &clientY, &child) ||
        !x.xTranslateCoordinates(display, frame, root, 0, 0, &frameX, &frameY, &child))
        return false;

    // The frame's inside against the client, in physical pixels as JUCE reads them: left, right,
    // top, bottom. A frame's own X border lies outside the position a window manager places it
    // by (twm puts the inside of its frame where a window asks to be), so it does not count.
    const long extents[] = {
        juce::jmax(0, clientX - frameX),
        juce::jmax(0, frameX + frameAttributes.width - (clientX + clientAttributes.width)),
        juce::jmax(0, clientY - frameY),
        juce::jmax(0, frameY + frameAttributes.height - (clientY + clientAttributes.height))};

    x.xChangeProperty(display, client, frameExtents, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(extents), 4);
    x.xFlush(display);
    return true;
#else
    juce::ignoreUnused(window);
    return true;
#endif
}
