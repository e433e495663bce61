#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the standalone window tells the window manager about the sizes it may take.

    JUCE tells an X window manager the fixed size of a window that is not resizable only when the
    window comes up, and every later move or resize overwrites that with the position and size
    alone; a window manager then lets its frame resize the window freely. [message thread] */
struct KRWindowManagerHints
{
    /** Sets the size hints of window's native window: its present position and size, the
        smallest and largest size, and the aspect ratio width / height, give or take one pixel at
        the smallest height (a size is whole pixels, so 4:3 is met only to the nearest one).
        Sizes are in logical pixels, as the components use them. Does nothing without a native
        window or on other platforms. */
    static void set(juce::Component& window, juce::Point<int> minimumSize, juce::Point<int> maximumSize,
                    double aspectRatio);

    /** Asks for a new size of window's native window, in logical pixels, naming no position, so
        that the window stays where it is. JUCE's own resize names the window's position as well,
        which a window manager that tells no frame sizes (_NET_FRAME_EXTENTS) takes for its
        frame's: the window then moves down by the height of its title bar. The component follows
        once the size is granted, as for a size from outside. False without a native window or on
        other platforms: the caller resizes through JUCE then. */
    static bool requestSize(juce::Component& window, juce::Point<int> size);

    /** Tells JUCE the size of the frame a window manager has put around window's native window,
        where the window manager does not (_NET_FRAME_EXTENTS). JUCE reads that size to place a
        window and takes none for a frame it is not told of: every move or resize it then asks for
        names the window's own position where X takes the frame's, and the window ends up lower
        by the height of its title bar. The size is read off the frame and written to the window
        once it is framed; a window manager that says it tells frame sizes is left to do so.
        Returns whether JUCE knows the frame's size now (or there is no frame or no X). */
    static bool tellFrameSize(juce::Component& window);

    KRWindowManagerHints() = delete;
};
