#pragma once

#include <JuceHeader.h>

#include "core/KRActionManager.h"
#include "core/KRMidiManager.h"
#include "engine/KRMidiOut.h"
#include "krk/krk_ListenerList.h"
#include "ui/toolkit/KRPopupController.h"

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
*/
class KRManager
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

        Off the message thread the push is posted and this returns at once; the posted push
        reports the value the engine holds when it is delivered, and is dropped when the instance
        has gone in the meantime. On the message thread inside a krk::DeferredNotifications scope
        the push waits for the end of the scope in the same way. [any thread] */
    void setExposedParameterValue(KRExposedParameter* parameter, float normalisedValue);

    //==============================================================================
    /** Writes the instance state (or, with isPreset, the preset form of it) onto element. */
    void saveStateToXml(juce::XmlElement* element, bool isPreset);

    /** Applies a state or preset element, under the processor's callback lock; listeners and the
        host hear of the changes once the lock is released. */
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
    /** Lets posted host pushes find out whether this instance still exists. */
    struct PushGuard
    {
        juce::CriticalSection lock;
        bool alive = true;
    };

    static void pushToHost(KRExposedParameter& parameter, float normalisedValue);

    std::shared_ptr<PushGuard> pushGuard = std::make_shared<PushGuard>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRManager)
};
