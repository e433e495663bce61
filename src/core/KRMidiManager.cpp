#include "core/KRMidiManager.h"

KRMidiManager::KRMidiManager(KRManager& managerToUse, DeviceEnumerator enumerator)
    : manager(managerToUse), enumerateDevices(std::move(enumerator))
{
    jassert(enumerateDevices != nullptr);
}

KRMidiManager::~KRMidiManager()
{
    // Every page that watched has gone with the editor, and the timer with the last of them.
    jassert(numWatches == 0);
    stopTimer();
}

KRMidiManager::Watch::Watch(KRMidiManager& m) : midiManager(m)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (midiManager.numWatches++ == 0)
    {
        midiManager.timerCallback();
        midiManager.startTimer(pollIntervalMs);
    }
}

KRMidiManager::Watch::~Watch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (--midiManager.numWatches == 0)
        midiManager.stopTimer();
}

void KRMidiManager::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto devices = enumerateDevices();

    // An empty list is published like any other: once every device is unplugged, the settings
    // page must stop offering inputs that are gone.
    if (devices == midiInputs)
        return;

    midiInputs = std::move(devices);
    listeners.call([](Listener& l) { l.midiInputsUpdated(); });
}
