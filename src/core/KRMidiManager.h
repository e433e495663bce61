#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"

#include <functional>

class KRManager;

/** Keeps the list of MIDI input devices up to date for one instance, while a page shows it.

    Asking the system for its devices is left to the message thread (two threads asking at once
    race inside JUCE) and to the time a page shows the list: an instance made on any thread asks
    nothing, and the list stays empty until a page takes a Watch. While at least one Watch lives
    whose page is on screen, the list is read at once and then every 2000 ms, and published
    whenever it differs from the last one published (a renamed or reordered device counts as a
    change, and so does the last device going away). With no such Watch, nothing polls and no
    timer runs. midiInputs is written only by a poll and read directly on the message thread.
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

    /** Keeps the list polled while it lives and its page is on screen; a page that shows the
        inputs holds one while it is showing. Polling that starts polls at once. [message thread] */
    class Watch
    {
    public:
        /** isShown tells whether the page is on screen; none means always. A window can be
            minimised without its pages hearing of it: a poll that finds no Watch's page on screen
            asks nothing and stops polling, until a Watch is made or one calls recheck. */
        explicit Watch(KRMidiManager& midiManager, std::function<bool()> isShown = {});
        ~Watch();

        /** Starts polling again if it stopped and this page is on screen now. */
        void recheck();

    private:
        friend class KRMidiManager;

        KRMidiManager& midiManager;
        const std::function<bool()> isShown;

        JUCE_DECLARE_NON_COPYABLE(Watch)
    };

    /** One poll: publishes the present devices when they differ from midiInputs; with Watches
        none of whose pages is on screen, stops polling instead. [message thread] */
    void timerCallback() override;

    KRManager& manager;
    juce::Array<juce::MidiDeviceInfo> midiInputs;
    krk::ListenerList<Listener> listeners;

private:
    static constexpr int pollIntervalMs = 2000;

    /** Whether a Watch's page is on screen. */
    bool isWatchShown() const;

    /** Polls at once and starts the timer when a Watch's page is on screen and the timer does not
        run; stops it when none is. */
    void updatePolling();

    DeviceEnumerator enumerateDevices;
    juce::Array<Watch*> watches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiManager)
};
