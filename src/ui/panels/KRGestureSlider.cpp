#include "ui/panels/KRGestureSlider.h"

#include "core/KRActionManager.h"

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

juce::Label* KRGestureSlider::getValueLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;

    return nullptr;
}

void KRGestureSlider::startedDragging()
{
    gestureOn = true;
}

void KRGestureSlider::valueChanged()
{
    // JUCE calls this before any listener, so the snapshot still holds the state before the edit.
    if (gestureOn && !actionOpen && undoHistory != nullptr)
    {
        undoHistory->startAction();
        actionOpen = true;
    }
}

void KRGestureSlider::stoppedDragging()
{
    gestureOn = false;
    closeAction();
}

void KRGestureSlider::closeAction()
{
    if (std::exchange(actionOpen, false) && undoHistory != nullptr)
        undoHistory->endAction();
}
