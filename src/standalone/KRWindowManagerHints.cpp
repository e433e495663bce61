// The X headers come with JUCE's own declarations only when asked for before the first include,
// and only the GUI module: X's macros would break other modules' names, so nothing else is
// included here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/KRWindowManagerHints.h"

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
