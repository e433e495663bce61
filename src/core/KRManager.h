#pragma once

#include <JuceHeader.h>

#include "core/KRActionManager.h"
#include "core/KRMidiManager.h"
#include "engine/KRMidiOut.h"
#include "krk/krk_ListenerList.h"
#include "krk/krk_PolledUpdater.h"
#include "ui/toolkit/KRPopupController.h"

#include <array>
#include <atomic>
#include <memory>

class KRProcessor;
class KRPlayhead;
class KRSequencer;
class KRLibraryManager;
class KRMidiMappingsManager;
class KRExposedParameter;

/** The worker threads shared by every instance of the process; only preset import and export
    run on it. */
class KRThreadPool : public juce::ThreadPool
{
public:
    KRThreadPool();

    /** Has each worker end by itself before JUCE's destructor stops them: that one gives a
        worker 500 ms to wake and end and then kills it by force, leaving its locks and memory in
        a broken state, and on a machine under heavy load a waiting thread can take longer than
        that to be scheduled. */
    ~KRThreadPool();
};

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
    such locks (learned MIDI functions, host values) runs at the start of a block only when the
    audio thread gets every lock it could meet without waiting (ChangeLocks); otherwise it waits
    for the next block. Host values and learned MIDI messages carry a stamp of when they came, and
    what waits runs in that order, so of two changes to one setting the later one wins. What the
    audio thread raises for the message thread (notifications, host pushes, posted work) goes
    through storage sized beforehand and flags the message thread polls; it never posts.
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

    //==============================================================================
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
        engine holds at that time (nothing, when the instance has gone in the meantime). On the
        message thread inside a krk::DeferredNotifications scope the push waits for the end of
        the scope. [any thread] */
    void setExposedParameterValue(KRExposedParameter* parameter, float normalisedValue);

    /** A number that orders host values and learned MIDI messages by when they came; compare
        two with isEarlier. [any thread] */
    juce::uint32 nextChangeStamp() noexcept
    {
        return changeStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    /** Whether stamp a was given out before stamp b (stamps wrap round). */
    static bool isEarlier(juce::uint32 a, juce::uint32 b) noexcept { return (juce::int32)(a - b) < 0; }

    /** The processor registers each host parameter here, in host order, before any audio runs. */
    void addExposedParameter(KRExposedParameter* parameter);

    /** A host has set one of the processor's parameters. On the message thread the value
        reaches the engine at once, after any learned MIDI message that came before it and still
        waits (then it waits with it for the next block). On any other thread (a VST3 host sets
        parameters on its audio thread, before the block) it does so only if every lock it could
        meet is free; otherwise it waits for the next block or the message thread, whichever
        comes first. [any thread] */
    void hostValueSet(KRExposedParameter& parameter);

    /** Runs what waits for the audio thread (host values and learned MIDI messages, in the order
        they came) when it gets every lock they could meet without waiting; otherwise it all waits
        for the next block. [audio thread] */
    void runPendingChanges();

    /** Hands waiting host values to the engine, waiting for the locks: those that came before any
        learned message still waiting, or with everyThing, all of them (a host that asks for the
        state must find its values in it). [any thread but the audio thread] */
    void applyPendingHostValues(bool everything = false);

    /** Forgets the host values that came before stamp and still wait: a state restored after
        them replaces them. [any thread] */
    void discardHostValuesBefore(juce::uint32 stamp);

    /** Every lock a change that arrives on the audio thread can meet: the sequencer's, the
        interface state's and the mapping table's (the callback lock, which the audio thread holds
        anyway, no other thread takes). The audio thread only tries them, in that order, and holds
        all or none; any other thread waits for them. Since each is recursive, every setter and
        learned function then runs without waiting. */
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

    //==============================================================================
    /** Writes the instance state (or, with isPreset, the preset form of it) onto element. */
    void saveStateToXml(juce::XmlElement* element, bool isPreset);

    /** Applies a state or preset element: each part is read first and then stored in one short
        hold of its own lock (never the callback lock); listeners and the host hear of the changes
        once the locks are released. A state (not a preset) also replaces the host values still
        waiting from before it. */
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
    std::atomic<int> editorHeight{800};
    std::atomic<KRExtraPanel> extraPanel{KRExtraPanel::none};
    std::atomic<bool> showLibrary{false};
    std::atomic<bool> toolTipsActive{true};

    juce::CriticalSection uiStateLock;
    krk::ListenerList<Listener> listeners;

private:
    enum class WaitingChanges
    {
        inOrder,       // the audio thread: host values and learned messages, oldest first
        beforeMidi,    // the host values that came before every waiting learned message
        everyHostValue // all host values
    };

    /** Runs waiting changes; call with ChangeLocks held. */
    void runWaitingChanges(WaitingChanges which);

    /** The waiting host value that came first, or null. */
    KRExposedParameter* firstWaitingHostValue() const;

    static void pushToHost(KRExposedParameter& parameter, float normalisedValue);

    /** On the message thread: host values that found a lock taken, and marked pushes. */
    void handleUpdate() override;

    std::atomic<juce::uint32> changeStamp{0};
    std::atomic<bool> hostValuesPending{false};
    juce::Array<KRExposedParameter*> exposedParameters;

    // Whether the library page takes the keyboard focus when it shows; written with showLibrary
    // and read when the notification is delivered, like showLibrary itself.
    std::atomic<bool> libraryGrabsFocus{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRManager)
};
