#pragma once

#include <JuceHeader.h>

#include <functional>

/** The editor's text button, with a pointing-hand cursor and the same right-click, focus rules
    and hooks as KRDrawableButton. [message thread]
*/
class KRTextButton : public juce::TextButton
{
public:
    KRTextButton();
    ~KRTextButton() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    /** When set, right-button presses and releases are not handled. */
    bool ignoreRightClick = true;

    /** Called after every press the button handles. */
    std::function<void()> onMouseDown;
    /** Called after every release the button handles, also outside the button. */
    std::function<void()> onMouseUp;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRTextButton)
};
