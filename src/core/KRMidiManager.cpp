#include "core/KRMidiManager.h"

#include <algorithm>

KRMidiManager::KRMidiManager(KRManager& managerToUse, DeviceEnumerator enumerator)
    : manager(managerToUse), enumerateDevices(std::move(enumerator))
{
    jassert(enumerateDevices != nullptr);
}

KRMidiManager::~KRMidiManager()
{
    // Every page that watched has gone with the editor, and the timer with the last of them.
    jassert(watches.isEmpty());
    stopTimer();
}

KRMidiManager::Watch::Watch(KRMidiManager& m, std::function<bool()> shown)
    : midiManager(m), isShown(std::move(shown))
{
    JUCE_ASSERT_MESSAGE_THREAD

    midiManager.watches.add(this);
    midiManager.updatePolling();
}

KRMidiManager::Watch::~Watch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    midiManager.watches.removeFirstMatchingValue(this);
    midiManager.updatePolling();
}

void KRMidiManager::Watch::recheck()
{
    JUCE_ASSERT_MESSAGE_THREAD

    midiManager.updatePolling();
}

bool KRMidiManager::isWatchShown() const
{
    return std::any_of(watches.begin(), watches.end(),
                       [](const Watch* w) { return w->isShown == nullptr || w->isShown(); });
}

void KRMidiManager::updatePolling()
{
    if (!isWatchShown())
    {
        stopTimer();
    }
    else if (!isTimerRunning())
    {
        timerCallback();
        startTimer(pollIntervalMs);
    }
}

void KRMidiManager::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Polls asked for directly, with no Watch, are answered.
    if (!watches.isEmpty() && !isWatchShown())
    {
        stopTimer();
        return;
    }

    auto devices = enumerateDevices();

    // An empty list is published like any other: once every device is unplugged, the settings
    // page must stop offering inputs that are gone.
    if (devices == midiInputs)
        return;

    midiInputs = std::move(devices);
    listeners.call([](Listener& l) { l.midiInputsUpdated(); });
}
