#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"
#include "krk/krk_PolledUpdater.h"

#include <array>
#include <atomic>

class KRManager;
class KRPlayhead;
class KRSequencer;

/** The MIDI mapping table of one instance: incoming notes and controller messages drive the
    functions of the interface, one per learnable control (the table `functions`).

    Each function has a Controller record with a controller number and a note number; the record's
    mode says which of the two it answers to, and a function answers only to messages of that
    kind. Numbers are 0..127, and 255 means none.

    The audio thread reads the block's MIDI through processMidiBuffer before the block is gated.
    When it gets every lock the functions could meet without waiting (KRManager::ChangeLocks), it
    hands the engine every change still waiting and then runs each note or controller message on
    the input channel that some function answers to (or that may complete an armed learn) at
    once, in the order they come. Otherwise each such message waits, with the stamp of when it
    came, in storage the audio thread fills without any lock: the newest release of each note and
    the newest value of each controller that drives a continuous value have places of their own,
    so a note release is never lost and a continuous value keeps only its newest message; any
    other message takes a place in a ring, and one that finds the ring full is dropped, counted,
    and reported once on the message thread. Whoever next holds the locks (a later block, or
    another thread that changes something) runs what waits in stamp order, together with the
    waiting host values (KRManager::settleWaitingChanges). Running, a message either completes a
    learn armed from the editor or is dispatched to the functions by controllerChanged. Functions
    that read or write preset files, and the question a learn may ask, are handed to the message
    thread as jobs, which merge (steps through the presets add up, a slot pressed again is
    recalled once); nothing of this allocates or posts.

    The editor's MIDI-learn menu and the settings page read `controllers` directly; they arm a learn
    by writing `learnIndex` and `learnArmed` together while holding `mappingsLock`.
*/
class KRMidiMappingsManager : private krk::PolledUpdater
{
public:
    /** Drops the jobs waiting for the message thread and stops them for good, waiting for one
        under way on another thread; the instance is going. [any thread] */
    using krk::PolledUpdater::cancelUpdate;

    /** Number of learnable functions. */
    static constexpr int numControllers = 57;

    /** The number stored for "no note" or "no controller". */
    static constexpr int none = 255;

    /** One learnable function. The numbers and the mode are atomics: the audio thread reads
        them for every incoming message while the settings page or a host thread changes them. */
    struct Controller
    {
        juce::int32 index = 0;               // position in the table; the stored "cId"
        juce::String parameterID;            // control identifier of the function's control
        std::atomic<bool> ccMode{true};      // true: answers to cc; false: to note
        std::atomic<juce::int32> cc{none};   // controller number 0..127, or none
        std::atomic<juce::int32> note{none}; // note number 0..127, or none
    };

    /** What a function is performed with: the instance, and the value of the message. */
    struct Call
    {
        KRMidiMappingsManager& mappings;
        KRSequencer& sequencer;
        KRPlayhead& playhead;
        int value; // the controller value, or 127 for a note-on and 0 for a note-off
        bool isCC;

        /** The value as a share of full scale, 0..1. */
        double level() const noexcept { return value / 127.0; }
    };

    /** One learnable function: a row of `functions`. */
    struct Function
    {
        /** How the function takes a message's value. */
        enum class Kind
        {
            value,      // acts on every value, zero included: a switch, a hold or a choice
            continuous, // sets a level outright: of several values still waiting, only the newest matters
            trigger,    // acts on any value but zero; a zero goes on to the functions after it
            slot        // a trigger that also lets the functions after it act: every quick preset on
                        // one number is recalled
        };

        const juce::String& identifier; // its control's identifier, stored as the mapping's "name"
        Kind kind;

        /** Where it is offered a message, 0 first. The first function that takes the message ends
            the dispatch (a slot excepted), so where the settings page has put two functions on
            one number this decides which one wins. */
        int dispatchOrder;

        /** Runs on the thread the message runs on, the audio thread included: anything that reads
            or writes files or asks the user must post a Job. */
        void (*perform)(const Call&);

        bool ignoresZero() const noexcept { return kind == Kind::trigger || kind == Kind::slot; }
    };

    /** Every function, in table order (KRMidiMappingsFunctions.cpp). A row's position is its
        controller's index, stored as "cId" and the order the settings page lists them in, so a new
        function goes at the end. */
    static const std::array<Function, numControllers> functions;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The input channel changed; receives the channel current at delivery. */
        virtual void midiInputChannelChanged(int /*channel*/) {}

        /** A number or mode of the table changed. */
        virtual void midiMappingChanged() {}
    };

    //==============================================================================
    explicit KRMidiMappingsManager(KRManager& manager);
    ~KRMidiMappingsManager();

    /** 0 accepts every channel, 1..16 only that channel. [any thread] */
    void setMidiInputChannel(int channel);

    /** Runs, or leaves waiting, every note and controller message of the block on the input
        channel (see the class description); the buffer is left unchanged. [audio thread] */
    void processMidiBuffer(juce::MidiBuffer& midi);

    /** Whether learned messages wait to run. [any thread] */
    bool hasWaitingMessages() const noexcept { return messagesWaiting.load(std::memory_order_acquire); }

    /** Takes every waiting message stamped no later than upTo, in stamp order, for
        runNextGatheredMessage. Call with the manager's ChangeLocks held. */
    void gatherWaitingMessages(juce::uint32 upTo);

    /** The stamp of the next gathered message, if one is left. [with ChangeLocks held] */
    bool getNextGatheredStamp(juce::uint32& stamp) const noexcept;

    /** Learns from or dispatches the next gathered message. [with ChangeLocks held] */
    void runNextGatheredMessage();

    /** How many messages have found no room since the instance began. */
    int getNumDroppedMessages() const noexcept { return numDropped.load(std::memory_order_relaxed); }

    /** Forgets the preset steps, quick-preset recalls and the clearing of every slot that learned
        messages have left for the message thread: a restored state replaces what they would
        load. [any thread] */
    void dropWaitingPresetJobs();

    /** Completes an armed learn with a note (isCC false) or controller number: the number and
        the mode are written together, then listeners are told once. When another function of the
        same kind already answers to the number, the user is asked whether to move the assignment
        (off the message thread, the question is handed to it); nothing is assigned until they
        answer YES. [any thread; the audio thread, only with the manager's ChangeLocks held] */
    void addMappingToList(int number, bool isCC);

    /** Performs the functions whose controller answers to this message. value is the controller
        value, or 127 for a note-on and 0 for a note-off. [any thread; the audio thread, only with
        the manager's ChangeLocks held] */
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

    /** Places in the ring of waiting messages (presses, and controllers that do not drive a
        continuous value). */
    static constexpr int queueCapacity = 1024;

private:
    /** A note or controller message waiting to run. */
    struct QueuedMessage
    {
        enum Kind : juce::uint8
        {
            release,
            press,
            controller
        };

        Kind kind = release;
        juce::uint8 number = 0;
        juce::uint8 value = 0;
        juce::uint32 stamp = 0;
    };

    /** Work for the message thread: preset files, and the question a learn asks. */
    struct Job
    {
        enum Kind : juce::uint8
        {
            presetStep, // steps: how far through the list, and which way
            clearAllQuickPresets,
            quickPreset,     // a: the slot
            askAboutConflict // a: the function that has the number, b: the learning one
        };

        Kind kind = presetStep;
        int steps = 0;
        juce::uint8 a = 0, b = 0, number = 0;
        bool isCC = false;

        /** Two jobs of one key merge into one. */
        bool hasSameKeyAs(const Job& other) const noexcept;
    };

    /** Stores one field of a controller and notifies, unless it already holds the value. */
    template <typename Value>
    void setControllerField(int index, std::atomic<Value> Controller::*field, Value value);

    /** Gives a function a number and the mode it belongs to together, then notifies once if
        either changed. Call with mappingsLock held. */
    void assign(int index, int number, bool isCC);

    /** Asks whether to move a number from one function to the learning one. [message thread] */
    void askAboutConflict(int conflictIndex, int target, int number, bool isCC);

    bool answersTo(int index, int number, bool isCC) const;

    /** The function a message goes to first, or -1 when none answers. */
    int firstFunctionFor(int number, bool isCC) const;

    /** Runs one message now; call with the manager's ChangeLocks held. */
    void runMessage(const QueuedMessage& message);

    /** Leaves a message waiting: see the class description. [audio thread] */
    void leaveWaiting(QueuedMessage message);

    /** Hands a job to the message thread, merged with a waiting one of the same key. */
    void post(const Job& job);
    void postPresetStep(int steps) { post({Job::presetStep, steps}); }
    void postQuickPreset(int slot) { post({Job::quickPreset, 0, (juce::uint8)slot}); }
    void handleUpdate() override;
    void runJob(const Job& job);

    // The indices of the functions sorted by their dispatch order.
    std::array<juce::uint8, numControllers> dispatchSequence;

    // The waiting messages. The audio thread alone adds them, without a lock; whoever holds the
    // manager's ChangeLocks takes them. The ring's indices count on without wrapping round.
    std::array<QueuedMessage, queueCapacity> queue;
    std::atomic<juce::uint32> queueWritten{0};
    std::atomic<juce::uint32> queueRead{0};

    // The newest waiting release of each note and value of each continuous controller, as
    // packMessage writes them; 0 for none.
    static constexpr int numNumbers = 128;
    std::array<std::atomic<juce::uint64>, numNumbers> waitingReleases{};
    std::array<std::atomic<juce::uint64>, numNumbers> waitingValues{};
    std::atomic<bool> messagesWaiting{false};

    // What gatherWaitingMessages took, in stamp order, and how far running has come. Guarded by
    // the manager's ChangeLocks.
    std::array<QueuedMessage, queueCapacity + 2 * numNumbers> gathered;
    int numGathered = 0;
    int nextGathered = 0;

    std::atomic<int> numDropped{0};
    int numDroppedReported = 0; // message thread

    // The jobs for the message thread, one per key (a kind, and a slot for the quick presets),
    // the newest last. There are fewer keys than places, so a job is never dropped. Learned
    // messages post them while their thread holds mappingsLock; the message thread takes them
    // one at a time under it, and runs at most maxJobsPerTurn at a time, so that learned recalls
    // arriving without end never hold it up for long.
    static constexpr int jobCapacity = 32;
    static constexpr int maxJobsPerTurn = 4;
    std::array<Job, jobCapacity> jobs;
    int numJobs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(KRMidiMappingsManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiMappingsManager)
};
