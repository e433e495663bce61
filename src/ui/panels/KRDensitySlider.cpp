/*
 * Turns a press that leaves the value untouched into a one-step advance. It brackets each gesture
 * that opens a step in a single startAction/endAction pair on the manager's action manager.
 * startedDragging arms clickPending, valueChanged disarms it, and stoppedDragging steps the value
 * and closes any step that openStep began.
 */
#include "ui/panels/KRDensitySlider.h"

#include "core/KRManager.h"

KRDensitySlider::KRDensitySlider(KRManager& m) : manager(m) {}

KRDensitySlider::~KRDensitySlider()
{
    // A gesture cut short by closing the editor still ends its step.
    if (stepOpen)
        manager.actionManager.endAction();
}

void KRDensitySlider::startedDragging()
{
    clickPending = true;
}

void KRDensitySlider::openStep()
{
    if (!std::exchange(stepOpen, true))
        manager.actionManager.startAction();
}

void KRDensitySlider::valueChanged()
{
    clickPending = false;
}

void KRDensitySlider::stoppedDragging()
{
    if (clickPending)
    {
        // Example with range 1 to 4 and interval 1: 4 + 1 = 5 exceeds the maximum, so the value
        // wraps to 1. The synchronous notification runs the onValueChange handler, which may call
        // openStep, before the step is closed below.
        const auto next = getValue() + getInterval();
        setValue(next > getMaximum() ? getMinimum() : next, juce::sendNotificationSync);
    }

    if (std::exchange(stepOpen, false))
        manager.actionManager.endAction();
}
