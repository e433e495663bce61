#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"

#include <functional>

class KRManager;

/** Keeps the list of MIDI input devices up to date for one instance.

    Polls the system every 2000 ms on the message thread and publishes the list whenever it
    differs from the last one published (a renamed or reordered device counts as a change, and so
    does the last device going away). midiInputs is written only by the timer callback and read
    directly on the message thread.
*/
class KRMidiManager : public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The published device list changed; read midiInputs for the new one. */
        virtual void midiInputsUpdated() {}

        /** Reserved: nothing sends it. */
        virtual void midiConnectionsUpdated() {}
    };

    /** Returns the MIDI input devices present now, in the order the system reports them. */
    using DeviceEnumerator = std::function<juce::Array<juce::MidiDeviceInfo>()>;

    /** Reads the present devices into midiInputs, without notifying, and starts polling.
        The enumerator defaults to the system's; tests hand in their own. */
    explicit KRMidiManager(KRManager& manager,
                           DeviceEnumerator enumerateDevices = juce::MidiInput::getAvailableDevices);
    ~KRMidiManager() override;

    /** One poll: publishes the present devices when they differ from midiInputs. */
    void timerCallback() override;

    KRManager& manager;
    juce::Array<juce::MidiDeviceInfo> midiInputs;
    krk::ListenerList<Listener> listeners;

private:
    static constexpr int pollIntervalMs = 2000;

    DeviceEnumerator enumerateDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiManager)
};
