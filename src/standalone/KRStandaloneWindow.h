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
    sizes; once painted on screen, the window takes such a size when the window manager grants
    it. */
class KRStandaloneWindow : public juce::DocumentWindow
{
public:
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

    /** Set while the window gives a size from outside back. */
    bool bringingBackSize = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRStandaloneWindow)
};
