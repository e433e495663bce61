#include "ui/toolkit/KRDrawableButton.h"

#include "ui/toolkit/KRButtonGestures.h"

KRDrawableButton::KRDrawableButton() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // A button holding the keyboard focus would click again on Return.
    setWantsKeyboardFocus(false);
}

KRDrawableButton::~KRDrawableButton() = default;

void KRDrawableButton::mouseDown(const juce::MouseEvent& e)
{
    if (!KRButtonGestures::acceptPress(*this, e, ignoreRightClick))
        return;

    pressUnderWay = true;
    pressShownEnded = false;

    // A click handler may delete this button.
    juce::Component::SafePointer<KRDrawableButton> alive(this);
    juce::DrawableButton::mouseDown(e);

    if (alive != nullptr && onMouseDown)
        onMouseDown();
}

void KRDrawableButton::mouseDrag(const juce::MouseEvent& e)
{
    if (KRButtonGestures::acceptDrag(e))
        juce::DrawableButton::mouseDrag(e);
}

void KRDrawableButton::mouseUp(const juce::MouseEvent& e)
{
    if (!KRButtonGestures::acceptRelease(e, ignoreRightClick))
        return;

    pressUnderWay = false;
    pressShownEnded = false;

    // A click handler may delete this button.
    juce::Component::SafePointer<KRDrawableButton> alive(this);
    juce::DrawableButton::mouseUp(e);

    if (alive != nullptr && onMouseUp)
        onMouseUp();
}

void KRDrawableButton::showPressEnded()
{
    if (!pressUnderWay || pressShownEnded)
        return;

    pressShownEnded = true;
    buttonStateChanged();
}

void KRDrawableButton::buttonStateChanged()
{
    // A drag back over the button, or anything else that looks at the mouse again, would show the
    // press as down once more: it is turned back at once, before anything is painted. The nested
    // call then shows the image of the new state.
    if (pressShownEnded && isDown())
    {
        setState(juce::Button::buttonOver);
        return;
    }

    juce::DrawableButton::buttonStateChanged();
}

juce::Rectangle<float> KRDrawableButton::getImageBounds() const
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto padding = (float)imagePaddingPercent * 0.01f * (float)h;
    const auto side = juce::jmax(0.0f, (float)h - 2.0f * padding);
    const auto x = (float)((w - h) / 2) + padding + (float)imageOffsetXPercent * 0.01f * (float)w;
    const auto y = padding + (float)imageOffsetYPercent * 0.01f * (float)h;
    return {x, y, side, side};
}
