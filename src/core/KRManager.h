#pragma once

#include <JuceHeader.h>

#include "core/KRActionManager.h"
#include "core/KRMidiManager.h"
#include "core/KROrderedChange.h"
#include "core/KRThreadPool.h"
#include "engine/KRMidiOut.h"
#include "krk/krk_ListenerList.h"
#include "krk/krk_PolledUpdater.h"
#include "ui/toolkit/KRPopupController.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class KRProcessor;
class KRPlayhead;
class KRSequencer;
class KRLibraryManager;
class KRMidiMappingsManager;
class KRExposedParameter;

/** The page the editor shows over its main pages. */
enum class KRExtraPanel : int
{
    none = 0,
    info = 1,
    settings = 2,
    midiOut = 3
};

/** The hub of one instance: owns every model object except the timing model, keeps the
    editor's interface state (so it survives closing the editor) and pushes engine values to the
    host.

    Construction order matters: the library writes the "INIT" preset from the sequencer's
    untouched defaults, before the first random pattern and before the MIDI mappings exist.

    The audio thread never waits for a lock another thread holds. What arrives on it and needs
    such locks (learned MIDI functions, host values) runs at once only when the audio thread gets
    every lock it could meet without waiting (ChangeLocks); otherwise it waits, with a stamp of
    when it came, for a later block or for the next thread that changes something. Whoever runs
    waiting changes runs all of them, oldest first, before its own change, so of any two changes
    the later one stands. What the audio thread raises for the message thread (notifications, host
    pushes, posted work) goes through storage sized beforehand and flags that the poller thread
    looks at; it never posts.
*/
class KRManager : private krk::PolledUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void editorHeightChanged(int) {}
        virtual void extraPanelChanged(KRExtraPanel) {}
        virtual void mustShowToolTipsChanged(bool) {}
        virtual void showLibraryChanged(bool /*show*/, bool /*grabFocus*/) {}
        virtual void toolTipsActiveChanged(bool) {}
    };

    /** The playhead is only referenced here: the processor constructs it after the manager. */
    KRManager(KRProcessor* processor, KRPlayhead& playhead);
    ~KRManager();

    /** Drops what waits for the message thread (marked pushes, waiting host values, the jobs of
        learned functions) and stops it for good, waiting for a delivery under way on another
        thread, but not for a marked push's call into the host, which may wait for this very
        thread (a host that ends the instance holding a lock its performEdit takes): that push
        touches nothing of the instance once its call returns. The processor calls it first thing
        as it goes, since its playhead, which these reach, goes before the manager. [any thread] */
    void cancelDeliveries();

    /** Makes call, a call into the host, as a call out of this instance: it counts against the
        updates under way on this thread of three updaters, the manager's own (instanceUpdater(),
        whose update makes the marked push) and the two made with it as their owner (IdleHostWatch
        and the learned functions' KRMidiMappingsManager), and only against those, so that the
        instance's end waits for none of them while the call runs, and an update of another
        instance around it neither waits for it nor stops it. Returns false when the instance's
        deliveries have been cancelled (it is going): before the call, which is then not made, or
        during it. [message thread] */
    using krk::PolledUpdater::callOut;

    /** The owner the instance's other updaters are made with (krk::PolledUpdater(sameOwnerAs)),
        so that the instance's calls out count against their updates too. A new updater whose
        update can call the host must be made with this as its owner: a call out counts against
        no other updater's update (a krk::ListenerList's, say), whose end would then wait for the
        host's call. */
    const krk::PolledUpdater* instanceUpdater() const noexcept { return this; }

    //==============================================================================
    /** The editor height of a new instance, and of a state that holds no usable one. */
    static constexpr int defaultEditorHeight = 800;

    /** Stores the editor height. The editor itself passes notify false after a resize, so the
        height is kept without an echo. [any thread] */
    void setEditorHeight(int height, bool notify);

    /** Switches the extra page; any page but none closes the library silently. [any thread] */
    void setExtraPanel(KRExtraPanel panel);

    /** Shows or hides the library; an open extra page closes first. [any thread] */
    void setShowLibrary(bool show, bool grabFocus);

    void setToolTipsActive(bool active);

    /** Tells the host that an engine setting changed, as one change gesture. The engine already
        holds the value, so the parameter's setter is not run again: running it would feed a
        rounded value back into the engine.

        Off the message thread the parameter is marked and this returns at once, allocating
        nothing; the message thread then pushes every marked parameter once, with the value the
        engine holds at that time (nothing, when the instance has gone in the meantime). So it is
        on the message thread inside an update (krk::PolledUpdater::isDelivering), since the
        instance's end waits for an update to finish, but not for the marked push's calls into
        the host. Elsewhere on the message thread, inside a krk::DeferredNotifications scope the
        push waits for the end of the scope. [any thread] */
    void setExposedParameterValue(KRExposedParameter* parameter, float normalisedValue);

    /** As setExposedParameterValue, but always through the marked push of the update, on the
        message thread too: for a setting the engine changed in answer to another one, which may
        have come from the host. A push made inside the host's own call never reaches it (JUCE's
        VST3 wrapper drops whatever the plug-in tells it while the host is handing it a value), so
        the host hears of it once its call has returned, with the value the engine holds then.

        A parameter marked pushesWaitForIdleHost waits, besides, while a host works with the
        instance from a thread of its own (one that is neither the message thread nor the audio
        thread, as a Linux host's own thread is while no editor is open): until hostIdleMs have
        passed since its last call, or longestHoldMs since the push was first held back,
        whichever comes first, so that a host that keeps calling (automation) still hears of it.
        Told to such a host in the middle of its work, the value comes back to the instance with
        the host's next flush of its own values, which may come after a state it restores
        meanwhile, and would switch the restored state's setting back. A host that asks for the
        state hears of it first where it can (pushMarkedBeforeSave). [any thread] */
    void setExposedParameterValueLater(KRExposedParameter* parameter);

    /** How long a host's own thread must have left the instance alone before a push that waits
        for an idle host goes out, in milliseconds: far longer than a host pauses between the
        calls of one piece of its work (handing over its values, then restoring a state). */
    static constexpr int hostIdleMs = 100;

    /** How long a push that waits for an idle host is held back at most, in milliseconds, while
        a host keeps calling without such a pause. */
    static constexpr int longestHoldMs = 100;

    /** Notes a call from a host on a thread of its own; a no-op on the message thread and the
        audio thread. [any thread] */
    void hostCalled() noexcept;

    /** Before a host is handed the state: the pushes that wait for an idle host reach it first,
        where that costs no real wait, so that the state it saves holds what its parameters say
        of the two switches. On the message thread every marked push is made here. On a host's
        own thread, when a push that waits for an idle host is marked, this asks the message
        thread and waits for it at most pushesBeforeSaveTimeoutMs; should it not come round in
        time, the state is handed over all the same and the pushes follow. Other marked pushes
        are on their way already and are not waited for. A thread that runs blocks (see
        krk::AudioThread::runsBlocks) waits for nothing here, between blocks too. [any thread] */
    void pushMarkedBeforeSave();

    /** How long a host's own thread waits at most for the message thread to push the switches
        before it is handed the state: a responsive message thread comes round well within it. */
    static constexpr int pushesBeforeSaveTimeoutMs = 10;

    /** Whether stamp a was given out before stamp b (stamps wrap round). */
    static bool isEarlier(juce::uint32 a, juce::uint32 b) noexcept { return (juce::int32)(a - b) < 0; }

    /** Stamps one change that is about to wait (a host value, a learned MIDI message) and keeps
        every thread that settles waiting changes from acting on the stamps given out until the
        change is published: take the stamp, publish the change, then let this go. A settling
        thread then finds every change older than the newest stamp it saw. Wait-free. [any thread] */
    class ChangePublication
    {
    public:
        explicit ChangePublication(KRManager& m) noexcept
            : manager(m), stamp((manager.publishers.fetch_add(1), manager.changeStamp.fetch_add(1) + 1))
        {
        }

        ~ChangePublication() { manager.publishers.fetch_sub(1); }

        /** Tells the settling threads that a host value waits; once it is stored, and before the
            publication ends, so that a thread that settles up to this stamp finds it. */
        void hostValueStored() const noexcept
        {
            manager.hostValuesPending.store(true, std::memory_order_release);
        }

    private:
        KRManager& manager;

    public:
        const juce::uint32 stamp;

        JUCE_DECLARE_NON_COPYABLE(ChangePublication)
    };

    /** The processor registers each host parameter here, in host order, before any audio runs. */
    void addExposedParameter(KRExposedParameter* parameter);

    /** A host has set one of the processor's parameters, and the parameter keeps the value with
        its stamp. The message thread hands it to the engine at once, with every older change still
        waiting before it; any other thread does so only if it gets every lock without waiting (a
        VST3 host sets parameters on its audio thread, before the block), and otherwise leaves it
        for the next block or the message thread, whichever comes first. [any thread] */
    void hostValueSet(KRExposedParameter& parameter);

    /** Whether host values or learned MIDI messages wait for the engine. [any thread] */
    bool hasWaitingChanges() const noexcept;

    /** Hands every waiting change to the engine in the order the changes came, so that of any two
        the later one stands: host values and learned messages, oldest first. The audio thread (a
        thread inside a block, see krk::AudioThread) only tries the locks and, when one is taken or
        a change is being published just then, leaves it all for a later block (returning false).
        Any other thread waits for the locks, and for a change being published holding none of
        them; inside a change (KROrderedChange, which holds a lock already) it returns false
        instead, and the change lets its lock go to wait. Every change made outside a block (an
        edit, a preset, a quick preset, an undo step, a restored state) settles first, and so does
        a host that asks for the state: it then finds what the engine will hold. Listeners and host
        pushes that the waiting changes raise run once the locks are released. [any thread] */
    bool settleWaitingChanges();

    /** Every lock a change that arrives on the audio thread can meet: the sequencer's, the
        interface state's and the mapping table's (the callback lock, which the audio thread holds
        anyway, no other thread takes). The audio thread only tries them, in that order, and holds
        all or none; any other thread waits for them. Since each is recursive, every setter and
        learned function then runs without waiting. Open a krk::DeferredNotifications scope
        first, so that what the changes raise runs after the locks. */
    class ChangeLocks
    {
    public:
        ChangeLocks(KRManager& manager, bool wait) noexcept;
        ~ChangeLocks();

        bool isLocked() const noexcept { return numTaken == (int)locks.size(); }

    private:
        std::array<const juce::CriticalSection*, 3> locks;
        int numTaken = 0;

        JUCE_DECLARE_NON_COPYABLE(ChangeLocks)
    };

    /** settleWaitingChanges, for a thread that holds ChangeLocks already. It waits for nothing:
        when a change is being published just then it runs nothing and returns false. */
    bool settleWithLocksHeld();

    //==============================================================================
    /** Writes the instance state (or, with isPreset, the preset form of it) onto element. */
    void saveStateToXml(juce::XmlElement* element, bool isPreset);

    /** Applies a state or preset element: each part is read first and then stored in one short
        hold of its own lock (never the callback lock); listeners and the host hear of the changes
        once the locks are released. Every change still waiting from before it reaches the engine
        first, so none of them lands on top of it; a state (not a preset) also drops the preset
        steps and quick-preset recalls that learned MIDI messages left for the message thread. */
    void loadStateFromXml(juce::XmlElement* element, bool isPreset);

    //==============================================================================
    juce::SharedResourcePointer<KRThreadPool> threadPool;
    juce::File appDataFolder;
    KRProcessor* processor;
    KRPlayhead& playhead;
    KRMidiManager midiManager;
    KRActionManager actionManager;
    KRPopupController popupController;
    std::unique_ptr<KRSequencer> sequencer;
    std::unique_ptr<KRLibraryManager> libraryManager;
    std::unique_ptr<KRMidiMappingsManager> midiMappingsManager;
    KRMidiOut midiOut;

    // Atomics: the learned "Save" function shows the library from the audio thread, and a host
    // may save the state on a thread of its own.
    std::atomic<int> editorHeight{defaultEditorHeight};
    std::atomic<KRExtraPanel> extraPanel{KRExtraPanel::none};
    std::atomic<bool> showLibrary{false};
    std::atomic<bool> toolTipsActive{true};

    juce::CriticalSection uiStateLock;
    krk::ListenerList<Listener> listeners;

private:
    friend class KROrderedChange;

    /** The waiting host value with the earliest stamp not after upTo, or null. */
    KRExposedParameter* firstWaitingHostValue(juce::uint32 upTo) const;

    /** The newest stamp every change up to which has been published; false when a change is
        being published just now. */
    bool publishedStamps(juce::uint32& upTo) const noexcept;

    /** Waits until no change is being published; call holding none of ChangeLocks. */
    void waitForPublications() const noexcept;

    /** Tells the host, or, inside an update, marks the parameter for the marked push. */
    void pushNowOrMark(KRExposedParameter& parameter, float normalisedValue);

    /** Returns false when the instance was ended during the push (see KRProcessor::tellHost). */
    bool pushToHost(KRExposedParameter& parameter, float normalisedValue);

    /** On the message thread: changes that found a lock taken, and marked pushes. */
    void handleUpdate() override;

    /** Pushes every marked parameter with the value the engine holds now, except those that wait
        for an idle host while one is at work (unless a host waits to save the state, or
        evenWhileHostWorks); those come round again at the poller's pace. [message thread] */
    void pushMarked(bool evenWhileHostWorks);

    /** Whether a host's own thread has called within hostIdleMs. [any thread] */
    bool isHostAtWork() const noexcept;

    /** Whether a push that waits for an idle host is marked. [any thread] */
    bool isSwitchPushMarked() const;

    /** Comes round at the poller's pace while pushes wait for an idle host, without posting to
        the message thread in between. */
    struct IdleHostWatch : krk::PolledUpdater
    {
        explicit IdleHostWatch(KRManager& m) : krk::PolledUpdater(m.instanceUpdater()), manager(m) {}
        ~IdleHostWatch() override { cancelUpdate(); }
        void handleUpdate() override { manager.pushMarked(false); }
        KRManager& manager;
    };

    std::atomic<juce::uint32> changeStamp{0};
    std::atomic<int> publishers{0};
    std::atomic<bool> hostValuesPending{false};

    // Set while waiting changes are settled, by the thread that holds ChangeLocks: the setters
    // they run would otherwise settle again from inside.
    bool settling = false;
    juce::Array<KRExposedParameter*> exposedParameters;

    // Whether the library page takes the keyboard focus when it shows; written with showLibrary
    // and read when the notification is delivered, like showLibrary itself.
    std::atomic<bool> libraryGrabsFocus{false};

    // When a host's own thread last called (the millisecond counter), and the hosts waiting on
    // those threads for the marked pushes before they are handed the state: a request is served
    // once a push of everything marked has begun after it. The lock is taken only around the
    // wait and the notice, never around a call.
    std::atomic<juce::uint32> lastHostCallMs;
    std::atomic<juce::uint32> pushRequests{0};
    std::atomic<juce::uint32> pushRequestsServed{0};
    std::mutex pushRequestLock;
    std::condition_variable pushRequestServed;
    IdleHostWatch idleHostWatch{*this};

    // Since when (the millisecond counter) the update has held back pushes that wait for an idle
    // host, while it does. Message thread only.
    bool holdingBack = false;
    juce::uint32 heldBackSinceMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRManager)
};
