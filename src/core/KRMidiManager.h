#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"

#include <functional>

class KRManager;

/** Keeps the list of MIDI input devices up to date for one instance, while a page shows it.

    Asking the system for its devices is left to the message thread (two threads asking at once
    race inside JUCE) and to the time a page shows the list: an instance made on any thread asks
    nothing, and the list stays empty until a page takes a Watch. While at least one Watch lives,
    the list is read at once and then every 2000 ms, and published whenever it differs from the
    last one published (a renamed or reordered device counts as a change, and so does the last
    device going away). With no Watch, nothing polls and no timer runs. midiInputs is written only
    by a poll and read directly on the message thread.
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

    /** Asks for nothing yet. The enumerator defaults to the system's; tests hand in their own.
        [any thread] */
    explicit KRMidiManager(KRManager& manager,
                           DeviceEnumerator enumerateDevices = juce::MidiInput::getAvailableDevices);
    ~KRMidiManager() override;

    /** Keeps the list polled while it lives; a page that shows the inputs holds one while it is
        visible. The first Watch polls at once. [message thread] */
    class Watch
    {
    public:
        explicit Watch(KRMidiManager& midiManager);
        ~Watch();

    private:
        KRMidiManager& midiManager;

        JUCE_DECLARE_NON_COPYABLE(Watch)
    };

    /** One poll: publishes the present devices when they differ from midiInputs. [message thread] */
    void timerCallback() override;

    KRManager& manager;
    juce::Array<juce::MidiDeviceInfo> midiInputs;
    krk::ListenerList<Listener> listeners;

private:
    static constexpr int pollIntervalMs = 2000;

    DeviceEnumerator enumerateDevices;
    int numWatches = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiManager)
};
