#include "ui/toolkit/KRTextButton.h"

#include "ui/toolkit/KRButtonGestures.h"

KRTextButton::KRTextButton()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // A button holding the keyboard focus would click again on Return.
    setWantsKeyboardFocus(false);
}

KRTextButton::~KRTextButton() = default;

void KRTextButton::mouseDown(const juce::MouseEvent& e)
{
    if (!KRButtonGestures::acceptPress(*this, e, ignoreRightClick))
        return;

    // A click handler may delete this button.
    juce::Component::SafePointer<KRTextButton> alive(this);
    juce::TextButton::mouseDown(e);

    if (alive != nullptr && onMouseDown)
        onMouseDown();
}

void KRTextButton::mouseDrag(const juce::MouseEvent& e)
{
    if (KRButtonGestures::acceptDrag(e))
        juce::TextButton::mouseDrag(e);
}

void KRTextButton::mouseUp(const juce::MouseEvent& e)
{
    if (!KRButtonGestures::acceptRelease(e, ignoreRightClick))
        return;

    // A click handler may delete this button.
    juce::Component::SafePointer<KRTextButton> alive(this);
    juce::TextButton::mouseUp(e);

    if (alive != nullptr && onMouseUp)
        onMouseUp();
}
