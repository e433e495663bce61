#include "ui/panels/KRDensitySlider.h"

#include "core/KRManager.h"

KRDensitySlider::KRDensitySlider(KRManager& m) : manager(m) {}

KRDensitySlider::~KRDensitySlider() = default;

void KRDensitySlider::startedDragging()
{
    manager.actionManager.startAction();
    clickPending = true;
}

void KRDensitySlider::valueChanged()
{
    clickPending = false;
}

void KRDensitySlider::stoppedDragging()
{
    if (clickPending)
    {
        const auto next = getValue() + getInterval();
        setValue(next > getMaximum() ? getMinimum() : next, juce::sendNotificationSync);
    }

    manager.actionManager.endAction();
}
