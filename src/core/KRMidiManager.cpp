#include "core/KRMidiManager.h"

KRMidiManager::KRMidiManager(KRManager& managerToUse, DeviceEnumerator enumerator)
    : manager(managerToUse), enumerateDevices(std::move(enumerator))
{
    jassert(enumerateDevices != nullptr);

    midiInputs = enumerateDevices();
    startTimer(pollIntervalMs);
}

KRMidiManager::~KRMidiManager()
{
    stopTimer();
}

void KRMidiManager::timerCallback()
{
    auto devices = enumerateDevices();

    // An empty list is published like any other: once every device is unplugged, the settings
    // page must stop offering inputs that are gone.
    if (devices == midiInputs)
        return;

    midiInputs = std::move(devices);
    listeners.call([](Listener& l) { l.midiInputsUpdated(); });
}
