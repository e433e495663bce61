#pragma once

#include <JuceHeader.h>

class KRStandaloneHolder;

/** The standalone program's only window: native title bar, minimise and close buttons, the
    holder's editor as its content. It owns the holder but not the editor it shows, and it follows
    the editor's size.

    The window keeps the editor's limits and 4:3 also against sizes from outside (a window
    manager's frame, a tool that resizes windows): such a size is brought back to the nearest the
    editor allows before the editor is laid out, and the window manager is told the limits and
    the aspect ratio. */
class KRStandaloneWindow : public juce::DocumentWindow
{
public:
    explicit KRStandaloneWindow(const juce::String& title);

    /** Deletes the holder (and with it the editor shown here) before the window goes. */
    ~KRStandaloneWindow() override;

    /** Quits at once, without the system's quit request. */
    void closeButtonPressed() override;

    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void paintOverChildren(juce::Graphics& g) override;

    std::unique_ptr<KRStandaloneHolder> holder;

private:
    /** The content's size that the editor's limits and aspect ratio allow nearest to size. */
    juce::Rectangle<int> allowedContentSize(juce::Rectangle<int> size) const;

    /** Tells the window manager the window's limits and aspect ratio. */
    void updateWindowManagerHints();

    /** The native window that has been painted and told its hints since. */
    void* paintedWindow = nullptr;

    /** Set while the window gives a size from outside back. */
    bool bringingBackSize = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRStandaloneWindow)
};
