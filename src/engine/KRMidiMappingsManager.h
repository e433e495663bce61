#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"

#include <array>
#include <atomic>
#include <functional>

class KRManager;

/** The MIDI mapping table of one instance: incoming notes and controller messages drive 57
    functions of the interface, one per learnable control.

    Each function has a Controller record with a controller number and a note number; the record's
    mode says which of the two it answers to, and a function answers only to messages of that
    kind. Numbers are 0..127, and 255 means none.

    The audio thread reads the block's MIDI through processMidiBuffer before the block is gated:
    a message on the input channel either completes a learn armed from the editor or is dispatched
    to the functions by controllerChanged. Functions that read or write preset files are posted to
    the message thread instead of running in the audio callback.

    The editor's MIDI-learn menu and the settings page read `controllers` directly; they arm a learn
    by writing `learnIndex` and `learnArmed` together while holding `mappingsLock`.
*/
class KRMidiMappingsManager
{
public:
    /** Number of learnable functions. */
    static constexpr int numControllers = 57;

    /** The number stored for "no note" or "no controller". */
    static constexpr int none = 255;

    /** One learnable function. The numbers and the mode are atomics: the audio thread reads
        them for every incoming message while the settings page or a host thread changes them. */
    struct Controller
    {
        juce::int32 index = 0;               // position in the table, 0..56; the stored "cId"
        juce::String parameterID;            // control identifier of the function's control
        std::atomic<bool> ccMode{true};      // true: answers to cc; false: to note
        std::atomic<juce::int32> cc{none};   // controller number 0..127, or none
        std::atomic<juce::int32> note{none}; // note number 0..127, or none
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The input channel changed; receives the channel current at delivery. */
        virtual void midiInputChannelChanged(int /*channel*/) {}

        /** A number or mode of the table changed. */
        virtual void midiMappgingChanged() {}
    };

    //==============================================================================
    explicit KRMidiMappingsManager(KRManager& manager);
    ~KRMidiMappingsManager();

    /** 0 accepts every channel, 1..16 only that channel. [any thread] */
    void setMidiInputChannel(int channel);

    /** Learns from or dispatches every note and controller message of the block on the input
        channel; the buffer is left unchanged. [audio thread] */
    void processMidiBuffer(juce::MidiBuffer& midi);

    /** Completes an armed learn with a note (isCC false) or controller number: the number and
        the mode are written together, then listeners are told once. When another function of the
        same kind already answers to the number, the user is asked whether to move the assignment;
        nothing is assigned until they answer YES. [audio thread] */
    void addMappingToList(int number, bool isCC);

    /** Performs the functions whose controller answers to this message. value is the controller
        value, or 127 for a note-on and 0 for a note-off. [audio thread] */
    void controllerChanged(int number, int value, bool isCC);

    /** The first controller whose identifier equals parameterID exactly, or null. No lock. */
    Controller* getControllerWithName(const juce::String& parameterID);

    /** Removes both numbers of a controller (its mode stays) and ends an armed learn. Always
        notifies. */
    void clearMidiAssignment(int index);

    /** Removes every assignment; modes stay. */
    void resetMappingsList();

    /** Field setters for the settings page; they check neither range nor duplicates. */
    void setCCModeActiveWithIndex(int index, bool ccMode);
    void setControllerCC(int index, int cc);
    void setControllerNote(int index, int note);

    /** Writes the "MidiMappings" child and the "midiInputChannel" attribute into parent; writes
        nothing for a preset. No lock. */
    void saveToXml(juce::XmlElement* parent, bool isPreset);

    /** Reads what saveToXml wrote; reads nothing for a preset. Numbers out of range read as none
        and a channel out of range as 0. */
    void loadFromXml(const juce::XmlElement* parent, bool isPreset);

    //==============================================================================
    KRManager& manager;
    juce::CriticalSection mappingsLock;
    krk::ListenerList<Listener> listeners;

    // Written under mappingsLock, read by the audio thread without it.
    std::atomic<int> midiInputChannel{0};
    std::atomic<int> learnIndex{0};
    std::atomic<bool> learnArmed{false};

    std::array<Controller, numControllers> controllers;

private:
    /** Stores one field of a controller and notifies, unless it already holds the value. */
    template <typename Value>
    void setControllerField(int index, std::atomic<Value> Controller::*field, Value value);

    /** Gives a function a number and the mode it belongs to together, then notifies once if
        either changed. Call with mappingsLock held. */
    void assign(int index, int number, bool isCC);

    bool answersTo(int index, int number, bool isCC) const;
    void performFunction(int index, int value, bool isCC);
    void postToMessageThread(std::function<void(KRManager&)> job);

    JUCE_DECLARE_WEAK_REFERENCEABLE(KRMidiMappingsManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiMappingsManager)
};
