#pragma once

#include <JuceHeader.h>

class KRStandaloneHolder;

/** The standalone program's only window: native title bar, minimise and close buttons, the
    holder's editor as its content. It owns the holder but not the editor it shows, and it follows
    the editor's size. */
class KRStandaloneWindow : public juce::DocumentWindow
{
public:
    explicit KRStandaloneWindow(const juce::String& title);

    /** Deletes the holder (and with it the editor shown here) before the window goes. */
    ~KRStandaloneWindow() override;

    /** Quits at once, without the system's quit request. */
    void closeButtonPressed() override;

    std::unique_ptr<KRStandaloneHolder> holder;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRStandaloneWindow)
};
