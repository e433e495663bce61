#include "ui/panels/KRGestureSlider.h"

#include "core/KRActionManager.h"
#include "ui/toolkit/KRTypedNumber.h"

KRGestureSlider::KRGestureSlider() : KRLeftButtonOnly<juce::Slider>(LinearBarVertical, TextBoxLeft) {}

KRGestureSlider::~KRGestureSlider()
{
    // JUCE ends a gesture still under way after this class is gone, so close its action here.
    closeAction();
}

void KRGestureSlider::setComponentID(const juce::String& newID)
{
    juce::Slider::setComponentID(newID);

    if (auto* label = getValueLabel())
        label->setComponentID(newID);
}

void KRGestureSlider::setTooltip(const juce::String& newTooltip)
{
    juce::Slider::setTooltip(newTooltip);

    if (auto* label = getValueLabel())
        label->setTooltip(newTooltip);
}

double KRGestureSlider::getValueFromText(const juce::String& text)
{
    // JUCE reads such a text as 0, which the range turns into its minimum.
    if (!KRTypedNumber::read(text))
        return getValue();

    return KRLeftButtonOnly<juce::Slider>::getValueFromText(text);
}

juce::Label* KRGestureSlider::getValueLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;

    return nullptr;
}

void KRGestureSlider::mouseDown(const juce::MouseEvent& e)
{
    continuesClick = e.getNumberOfClicks() > 1;
    KRLeftButtonOnly<juce::Slider>::mouseDown(e);
}

void KRGestureSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    continuesClick = true;
    KRLeftButtonOnly<juce::Slider>::mouseDoubleClick(e);
    continuesClick = false;
}

void KRGestureSlider::startedDragging()
{
    gestureOn = true;
    joinsLastStep = continuesClick && lastGestureMadeStep;
}

void KRGestureSlider::valueChanged()
{
    // JUCE calls this before any listener, so the snapshot still holds the state before the edit.
    // Changed outside an action, the value still goes with that step: undo captures the present
    // state before it restores the step's snapshot.
    if (gestureOn && !actionOpen && !joinsLastStep && undoHistory != nullptr)
    {
        undoHistory->startAction();
        actionOpen = true;
    }
}

void KRGestureSlider::stoppedDragging()
{
    gestureOn = false;
    lastGestureMadeStep = actionOpen || joinsLastStep;
    continuesClick = false;
    closeAction();
}

void KRGestureSlider::closeAction()
{
    if (std::exchange(actionOpen, false) && undoHistory != nullptr)
        undoHistory->endAction();
}
