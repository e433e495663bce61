#include "core/KRManager.h"

#include "core/KRExposedParameter.h"
#include "core/KRGlobal.h"
#include "core/KRPlayhead.h"
#include "core/KRProcessor.h"
#include "core/KRStorage.h"
#include "core/KRStoredNumber.h"
#include "core/KRXmlFile.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "krk/krk_AudioThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
bool isStandaloneApp()
{
    return juce::JUCEApplicationBase::isStandaloneApp();
}
} // namespace

//==============================================================================
KRManager::KRManager(KRProcessor* processorToUse, KRPlayhead& playheadToUse)
    : appDataFolder(KRStorage::getInstance().appDataFolder), processor(processorToUse),
      playhead(playheadToUse), midiManager(*this), actionManager(processorToUse),
      lastHostCallMs(juce::Time::getMillisecondCounter() - (juce::uint32)hostIdleMs)
{
    sequencer = std::make_unique<KRSequencer>(*this);
    libraryManager = std::make_unique<KRLibraryManager>(*this);

    // "INIT" must hold the engine's untouched defaults, so it is written before the first pattern.
    libraryManager->createDefaultPresetIfNeeded();
    sequencer->generateRandomSequence();

    midiMappingsManager = std::make_unique<KRMidiMappingsManager>(*this);
}

KRManager::~KRManager()
{
    // Marked pushes, waiting host values and learned functions' jobs are dropped with the
    // instance (its processor has dropped them already, before its playhead went).
    cancelDeliveries();

    midiMappingsManager.reset();
    libraryManager.reset();
    sequencer.reset();
}

void KRManager::cancelDeliveries()
{
    idleHostWatch.cancelUpdate();
    cancelUpdate();

    if (midiMappingsManager != nullptr)
        midiMappingsManager->cancelUpdate();
}

//==============================================================================
void KRManager::setEditorHeight(int height, bool notify)
{
    if (height == editorHeight)
        return;

    editorHeight = height;

    if (notify)
        listeners.call([this](Listener& l) { l.editorHeightChanged(editorHeight); });
}

// The learned "Save" function calls these on the audio thread: listeners run once the lock is
// released, so it never waits for them.

void KRManager::setExtraPanel(KRExtraPanel panel)
{
    if (panel == extraPanel)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(uiStateLock);
    extraPanel = panel;

    if (panel != KRExtraPanel::none && showLibrary)
        showLibrary = false;

    listeners.call([this](Listener& l) { l.extraPanelChanged(extraPanel); });
}

void KRManager::setShowLibrary(bool show, bool grabFocus)
{
    if (show == showLibrary)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(uiStateLock);
    showLibrary = show;
    libraryGrabsFocus = grabFocus;
    setExtraPanel(KRExtraPanel::none);
    listeners.call([this](Listener& l) { l.showLibraryChanged(showLibrary, libraryGrabsFocus); });
}

void KRManager::setToolTipsActive(bool active)
{
    if (active == toolTipsActive)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(uiStateLock);
    toolTipsActive = active;
    listeners.call([this](Listener& l) { l.toolTipsActiveChanged(toolTipsActive); });
}

//==============================================================================
void KRManager::setExposedParameterValue(KRExposedParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    // Off the message thread (the audio thread among others) a mark is all it takes: the message
    // thread pushes what the engine holds then.
    if (!krk::isMessageThread())
    {
        parameter->pushPending = true;
        triggerUpdate();
        return;
    }

    // The host answers a push by setting the parameter, which runs the engine's setter again:
    // that must not happen under the locks of the change being pushed. The held push runs when
    // the scope that raised it ends, while this instance still exists.
    if (krk::DeferredNotifications::isHolding())
    {
        krk::DeferredNotifications::hold([this, parameter] { pushNowOrMark(*parameter, parameter->getValue()); });
        return;
    }

    pushNowOrMark(*parameter, normalisedValue);
}

void KRManager::pushNowOrMark(KRExposedParameter& parameter, float normalisedValue)
{
    // Inside an update (a learned function's job, a listener, a posted call) the push would run
    // where the end of the update's owner waits for it to finish, and a host may wait for the
    // thread that ends it. That holds for any update, this instance's or not: a call out counts
    // only against the updates of the instance that makes it, so one made inside an update of
    // an object the instances share would keep that object's end waiting. The marked push calls
    // out of this instance's own update instead, which the end does not wait for: it follows at
    // once, with the value the engine holds then.
    if (krk::PolledUpdater::isDelivering())
    {
        parameter.pushPending = true;
        triggerUpdate();
        return;
    }

    pushToHost(parameter, normalisedValue);
}

void KRManager::setExposedParameterValueLater(KRExposedParameter* parameter)
{
    if (parameter == nullptr)
        return;

    parameter->pushPending = true;
    triggerUpdate();
}

void KRManager::hostCalled() noexcept
{
    if (!krk::AudioThread::isCurrent() && !krk::isMessageThread())
        lastHostCallMs.store(juce::Time::getMillisecondCounter(), std::memory_order_release);
}

bool KRManager::isHostAtWork() const noexcept
{
    const auto sinceLastCall =
        juce::Time::getMillisecondCounter() - lastHostCallMs.load(std::memory_order_acquire);
    return sinceLastCall < (juce::uint32)hostIdleMs;
}

bool KRManager::isSwitchPushMarked() const
{
    return std::any_of(exposedParameters.begin(), exposedParameters.end(),
                       [](auto* parameter)
                       { return parameter->pushesWaitForIdleHost && parameter->pushPending.load(); });
}

void KRManager::pushMarkedBeforeSave()
{
    // Between two blocks as inside one, the audio's time is not spent waiting for the message
    // thread: what is marked reaches the host from there, as it would have without the save.
    if (krk::AudioThread::runsBlocks())
        return;

    if (krk::isMessageThread())
    {
        pushMarked(true);
        return;
    }

    if (!isSwitchPushMarked())
        return;

    // The message thread pushes them; a host thread cannot, since JUCE's wrapper hands what it
    // is told there to the next audio block instead of to the host's view. Should the message
    // thread not come round in time, the state is handed over all the same and the pushes follow.
    const auto request = pushRequests.fetch_add(1, std::memory_order_acq_rel) + 1;
    triggerUpdate();

    std::unique_lock<std::mutex> lock(pushRequestLock);
    pushRequestServed.wait_for(
        lock, std::chrono::milliseconds(pushesBeforeSaveTimeoutMs),
        [this, request] { return !isEarlier(pushRequestsServed.load(std::memory_order_acquire), request); });
}

void KRManager::pushMarked(bool evenWhileHostWorks)
{
    // Taken before the marks are read: a request made after this is served by a later run.
    const auto request = pushRequests.load(std::memory_order_acquire);
    const auto requested = request != pushRequestsServed.load(std::memory_order_relaxed);
    const auto now = juce::Time::getMillisecondCounter();
    const auto heldLongEnough = holdingBack && now - heldBackSinceMs >= (juce::uint32)longestHoldMs;
    const auto holdBack = !evenWhileHostWorks && !requested && !heldLongEnough && isHostAtWork();
    auto anyHeldBack = false;

    // A host may answer a push by deleting the instance.
    const auto delivery = presence();

    for (auto* p : processor->getParameters())
    {
        auto* parameter = dynamic_cast<KRExposedParameter*>(p);

        if (parameter == nullptr)
            continue;

        if (holdBack && parameter->pushesWaitForIdleHost)
        {
            anyHeldBack = anyHeldBack || parameter->pushPending.load();
            continue;
        }

        if (parameter->pushPending.exchange(false))
            if (!pushToHost(*parameter, parameter->getValue()) || !delivery.stillThere())
                return;
    }

    if (anyHeldBack)
    {
        if (!holdingBack)
            heldBackSinceMs = now;

        holdingBack = true;
        idleHostWatch.triggerUpdateAtPollersPace();
    }
    else
    {
        holdingBack = false;
    }

    if (requested)
    {
        {
            const std::lock_guard<std::mutex> lock(pushRequestLock);
            pushRequestsServed.store(request, std::memory_order_release);
        }

        pushRequestServed.notify_all();
    }
}

bool KRManager::pushToHost(KRExposedParameter& parameter, float normalisedValue)
{
    return processor->tellHost(parameter.getParameterIndex(), normalisedValue, !parameter.gestureOpen);
}

void KRManager::addExposedParameter(KRExposedParameter* parameter)
{
    parameter->manager = this;
    exposedParameters.add(parameter);
}

void KRManager::hostValueSet(KRExposedParameter&)
{
    hostCalled();

    // The message thread may wait for the locks.
    if (krk::isMessageThread())
    {
        settleWaitingChanges();
        return;
    }

    // Any other thread only tries them: it may be the audio thread, which a VST3 host sets
    // parameters on before the block (and before the first block, before it is known as such).
    {
        const krk::DeferredNotifications deferred;
        const ChangeLocks locks(*this, false);

        if (locks.isLocked() && settleWithLocksHeld())
            return;
    }

    // The next block, or the message thread if it comes first.
    triggerUpdate();
}

bool KRManager::hasWaitingChanges() const noexcept
{
    return hostValuesPending.load(std::memory_order_acquire) ||
           (midiMappingsManager != nullptr && midiMappingsManager->hasWaitingMessages());
}

bool KRManager::settleWaitingChanges()
{
    // A block waits for nothing. A thread inside a change holds a lock already, and must not wait
    // for a publication holding it: it tries once (KROrderedChange lets its lock go and waits).
    const auto onAudioThread = krk::AudioThread::isCurrent();
    const auto mayWaitForPublications = !onAudioThread && !KROrderedChange::isInside();

    for (;;)
    {
        if (!hasWaitingChanges())
            return true;

        {
            // Declared first, so that what the changes raise runs once the locks are released.
            const krk::DeferredNotifications deferred;
            const ChangeLocks locks(*this, !onAudioThread);

            if (!locks.isLocked())
                return false;

            if (settleWithLocksHeld())
                return true;
        }

        if (!mayWaitForPublications)
            return false;

        // A change is being published: waited for without the locks, then looked at again.
        waitForPublications();
    }
}

KROrderedChange::KROrderedChange(KRManager& manager, const juce::CriticalSection& lockToHold)
    : lock(&lockToHold)
{
    const auto settles = !isInside() && !krk::AudioThread::isCurrent();

    // Inside from here on: the settle below does not wait for a publication while the lock is
    // held, and the setters it runs do not settle again.
    ++depth();

    for (;;)
    {
        lock->enter();

        // Holding the lock, this change comes after whatever waits now.
        if (!settles || manager.settleWaitingChanges())
            return;

        // A change is being published: waited for holding nothing, then looked at again.
        lock->exit();
        manager.waitForPublications();
    }
}

bool KRManager::publishedStamps(juce::uint32& upTo) const noexcept
{
    // A stamp is taken before the change it orders is published: while a publication is under
    // way, a change older than the newest stamp may still be missing.
    upTo = changeStamp.load();
    return publishers.load() == 0;
}

void KRManager::waitForPublications() const noexcept
{
    // A publication is a few stores long, and takes no lock.
    while (publishers.load() != 0)
        std::this_thread::yield();
}

KRExposedParameter* KRManager::firstWaitingHostValue(juce::uint32 upTo) const
{
    KRExposedParameter* first = nullptr;
    juce::uint32 firstStamp = 0;

    for (auto* parameter : exposedParameters)
    {
        juce::uint32 stamp = 0;

        if (parameter->getPendingStamp(stamp) && !isEarlier(upTo, stamp) &&
            (first == nullptr || isEarlier(stamp, firstStamp)))
        {
            first = parameter;
            firstStamp = stamp;
        }
    }

    return first;
}

bool KRManager::settleWithLocksHeld()
{
    // A setter that a waiting change runs settles again from inside: it finds this run under way.
    if (settling)
        return true;

    juce::uint32 upTo = 0;

    if (!publishedStamps(upTo))
        return false;

    const juce::ScopedValueSetter<bool> inSettle(settling, true);
    auto* mappings = midiMappingsManager.get();

    if (mappings != nullptr)
        mappings->gatherWaitingMessages(upTo);

    // Cleared first: a value set while this runs sets it again.
    auto hostValues = hostValuesPending.exchange(false, std::memory_order_acq_rel);

    for (;;)
    {
        auto* host = hostValues ? firstWaitingHostValue(upTo) : nullptr;
        hostValues = host != nullptr;

        juce::uint32 midiStamp = 0;
        const auto midi = mappings != nullptr && mappings->getNextGatheredStamp(midiStamp);

        juce::uint32 hostStamp = 0;

        if (host != nullptr && host->getPendingStamp(hostStamp) && (!midi || isEarlier(hostStamp, midiStamp)))
        {
            host->applyPendingValue(upTo);
            continue;
        }

        if (midi)
        {
            mappings->runNextGatheredMessage();
            continue;
        }

        break;
    }

    // Values set after the newest stamp seen wait for the next run.
    for (auto* parameter : exposedParameters)
    {
        juce::uint32 stamp = 0;

        if (parameter->getPendingStamp(stamp))
        {
            hostValuesPending.store(true, std::memory_order_release);
            break;
        }
    }

    return true;
}

void KRManager::handleUpdate()
{
    // Changes that found a lock taken, unless a block has run them already; their listeners and
    // pushes run once the locks are released, before the marked pushes below.
    const auto delivery = presence();
    settleWaitingChanges();

    if (delivery.stillThere())
        pushMarked(false);
}

//==============================================================================
KRManager::ChangeLocks::ChangeLocks(KRManager& manager, bool wait) noexcept
    : locks{&manager.sequencer->mutex, &manager.uiStateLock,
            manager.midiMappingsManager != nullptr ? &manager.midiMappingsManager->mappingsLock : nullptr}
{
    for (auto* lock : locks)
    {
        if (lock != nullptr)
        {
            if (wait)
                lock->enter();
            else if (!lock->tryEnter())
                break;
        }

        ++numTaken;
    }

    // Holding them, the thread is inside a change: the setters it runs do not settle again.
    if (isLocked())
        ++KROrderedChange::depth();
}

KRManager::ChangeLocks::~ChangeLocks()
{
    if (isLocked())
        --KROrderedChange::depth();

    for (int i = numTaken; --i >= 0;)
        if (locks[(size_t)i] != nullptr)
            locks[(size_t)i]->exit();
}

//==============================================================================
void KRManager::saveStateToXml(juce::XmlElement* element, bool isPreset)
{
    if (element == nullptr)
        return;

    const auto isPlugin = !isStandaloneApp();

    element->setAttribute("pv", KRGlobal::programVersion);

    if (!isPreset)
    {
        element->setAttribute("editor-h", editorHeight);
        element->setAttribute("toolTipActive", toolTipsActive ? 1 : 0);

        if (isPlugin)
        {
            element->setAttribute("isSync", playhead.syncToHost ? 1 : 0);
            element->setAttribute("bpm", KRStoredNumber::doubleText(playhead.bpm.load()));
        }
    }

    if (isPlugin)
    {
        // Presets never carry MIDI mappings: the child stays empty. It is also written while the
        // "INIT" preset is saved during construction, before the mappings exist.
        auto* mappings = element->createNewChildElement("midiMappings");

        if (!isPreset && midiMappingsManager != nullptr)
            midiMappingsManager->saveToXml(mappings, isPreset);

        midiOut.saveState(element->createNewChildElement("midiOut"));
    }

    sequencer->saveStateToXml(element->createNewChildElement("sequencer"));
    libraryManager->saveStateToXml(element, isPreset);
}

void KRManager::loadStateFromXml(juce::XmlElement* element, bool isPreset)
{
    if (element == nullptr)
        return;

    const krk::DeferredNotifications deferred;
    const auto isPlugin = !isStandaloneApp();

    // What waits from before this state or preset reaches the engine first, rather than on top
    // of it once this is in place.
    settleWaitingChanges();

    if (!isPreset)
    {
        // Preset steps and quick-preset recalls that learned messages asked for before a restored
        // state would replace it once the message thread came to them.
        if (midiMappingsManager != nullptr)
            midiMappingsManager->dropWaitingPresetJobs();

        // A height no editor can have reads as a missing one does, whether it is no number at
        // all or one below 1, so the state kept is the same with an editor open or not. The
        // editor holds any other height to the limits of its monitor.
        setEditorHeight(KRStoredNumber::readIntOrDefault(*element, "editor-h", defaultEditorHeight, 1,
                                                         std::numeric_limits<int>::max()),
                        true);
        setToolTipsActive(element->getBoolAttribute("toolTipActive", toolTipsActive));

        if (isPlugin)
        {
            const auto sync = element->getBoolAttribute("isSync", true);
            playhead.setSyncToHost(sync, true);

            // While synced the host's tempo takes over with the next block. A stored tempo that
            // is no usable number (damaged or hand-edited state) keeps the current one; any other
            // is held to the tempos the transport and a learned controller set, 0.1 to 999.
            if (!sync)
            {
                const auto bpm = element->hasAttribute("bpm")
                                     ? KRStoredNumber::parseDouble(element->getStringAttribute("bpm"))
                                     : 120.0;

                if (std::isfinite(bpm) && bpm > 0.0)
                    playhead.setTempo(juce::jlimit(0.1, 999.0, bpm), true);
            }
        }
    }

    if (auto* sequencerState = KRXmlFile::firstChildIgnoringCase(*element, "sequencer"))
        sequencer->loadStateFromXml(sequencerState);

    if (isPlugin)
    {
        auto* mappings = KRXmlFile::firstChildIgnoringCase(*element, "midiMappings");

        if (mappings != nullptr && midiMappingsManager != nullptr)
            midiMappingsManager->loadFromXml(mappings, isPreset);

        if (auto* midiOutState = KRXmlFile::firstChildIgnoringCase(*element, "midiOut"))
            midiOut.loadState(midiOutState);
    }

    libraryManager->loadStateFromXml(element, isPreset);
}
