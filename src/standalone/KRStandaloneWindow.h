#pragma once

#include <JuceHeader.h>

class KRStandaloneHolder;

/** The standalone program's only window: native title bar, minimise and close buttons, the
    holder's editor as its content. It owns the holder but not the editor it shows, and it follows
    the editor's size.

    The window keeps the editor's limits and 4:3 also against sizes from outside (a window
    manager's frame, a tool that resizes windows): such a size is brought back to the nearest the
    editor allows before the editor is laid out, and the window manager is told the limits and
    the aspect ratio. A size the window takes by itself (that one, or the editor's after a drag of
    its corner) keeps the window where it is, also under a window manager that tells no frame
    sizes; once painted, the window takes such a size when the window manager grants it.

    The window shows only once it has its title bar, size and place, and has painted: a window
    manager frames a window at the size and place it has as it shows, and JUCE's first paint of a
    window sets its bounds once more, which on screen could come between the window manager's
    reports of its frame and of its place and move the window off that place.

    The window also stays as it is across idle periods: JUCE's X11 window drops the image it
    paints into after 3 s without painting, and the next paint, making a new one, sets the native
    window's bounds once more to the component's. That drops the size hints, undoes a size asked
    for but not yet granted and, under a window manager that tells no frame sizes, moves the
    window down by its title bar's height. So the window keeps the image in use, and tells JUCE
    the size of a frame the window manager does not tell of, so that JUCE's own moves land where
    they should. */
class KRStandaloneWindow : public juce::DocumentWindow
{
public:
    /** Made off the desktop: KRStandaloneApp::createWindow puts it there once it has its title
        bar, content and place. */
    explicit KRStandaloneWindow(const juce::String& title);

    /** Deletes the holder (and with it the editor shown here) before the window goes. */
    ~KRStandaloneWindow() override;

    /** Quits at once, without the system's quit request. */
    void closeButtonPressed() override;

    void resized() override;
    void childBoundsChanged(juce::Component* child) override;
    void moved() override;
    void visibilityChanged() override;
    void paintOverChildren(juce::Graphics& g) override;

    /** Whether the native window has had its first paint, after which JUCE no longer sets its
        bounds of its own accord and sizes from outside hold. */
    bool hasBeenPainted() const;

    std::unique_ptr<KRStandaloneHolder> holder;

private:
    /** The content's size that the editor's limits and aspect ratio allow nearest to size. */
    juce::Rectangle<int> allowedContentSize(juce::Rectangle<int> size) const;

    /** Tells the window manager the window's limits and aspect ratio. */
    void updateWindowManagerHints();

    /** Takes a new size (with the title bar) and keeps the window's position. */
    void resizeInPlace(juce::Point<int> size);

    /** The native window that has been painted and told its hints since. */
    void* paintedWindow = nullptr;

    /** Once a second: marks JUCE's paint image as used, so that JUCE keeps it through idle
        periods, and tells JUCE the frame's size until it knows it. */
    struct IdleKeeper : juce::Timer
    {
        explicit IdleKeeper(KRStandaloneWindow& w) : window(w) {}
        void timerCallback() override;

        KRStandaloneWindow& window;
    };
    IdleKeeper idleKeeper{*this};

    /** The native window whose frame's size JUCE knows. */
    void* frameToldWindow = nullptr;

    /** Tells JUCE the frame's size, once for each native window that is framed. */
    void tellFrameSize();

    /** Set while the window gives a size from outside back. */
    bool bringingBackSize = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRStandaloneWindow)
};
