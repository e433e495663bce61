/*
 * Copies the press and arms a one-shot timer that hands the copy on, unless the pressed component
 * has since been deleted.
 */
#include "ui/toolkit/KRTouchAndHold.h"

void KRTouchAndHold::startTouch(const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr || e.eventComponent->getComponentID().isEmpty())
        return;

    lastEvent = std::make_unique<juce::MouseEvent>(e);
    pressedComponent = e.eventComponent;
    // A hold time of zero or less still waits 1 ms.
    startTimer(juce::jmax(1, holdTimeMs));
}

void KRTouchAndHold::timerCallback()
{
    stopTimer();

    if (pressedComponent == nullptr || lastEvent == nullptr)
        return;

    if (onTouchAndHold)
        onTouchAndHold(lastEvent.get());
}
