#include "core/KRActionManager.h"

#include "core/KRManager.h"
#include "core/KRProcessor.h"

namespace
{
int wrap(int index)
{
    return ((index % KRActionManager::numSnapshots) + KRActionManager::numSnapshots) %
           KRActionManager::numSnapshots;
}
} // namespace

KRActionManager::KRActionManager(KRProcessor* p) : processor(p), manager(&p->manager) {}

// The editor opens and closes actions on the message thread while a learned MIDI undo may run
// on the audio thread. The sequencer's mutex keeps the ring and the captured state consistent:
// the audio thread only ever tries it (a learned undo waits for a later block when it is taken),
// and each section only copies a few kilobytes. An undo or redo step hands on what still waits
// once it holds the mutex (KROrderedChange), so that the step and the snapshot it keeps for the
// way back come after every older change. A restore's listeners and host pushes run once the
// mutex is released.

const juce::CriticalSection& KRActionManager::lock() const
{
    return manager->sequencer->mutex;
}

void KRActionManager::startAction()
{
    const juce::ScopedLock sl(lock());

    if (actionOpen)
        return;

    actionOpen = true;

    if (redoCount > 0)
    {
        for (int i = 0; i < redoCount; ++i)
        {
            snapshots[(size_t)headIndex].valid = false;
            headIndex = (juce::int8)wrap(headIndex - 1);
        }
        redoCount = 0;
    }

    capture();
}

void KRActionManager::saveState()
{
    const juce::ScopedLock sl(lock());
    capture();
}

void KRActionManager::endAction()
{
    const juce::ScopedLock sl(lock());
    closeAction();
}

void KRActionManager::closeAction()
{
    if (!actionOpen)
        return;

    actionOpen = false;
    headIndex = (juce::int8)wrap(headIndex + 1);
}

void KRActionManager::undo()
{
    const krk::DeferredNotifications deferred;
    const KROrderedChange change(*manager, lock());

    closeAction();

    const int target = wrap(headIndex - redoCount - 1);
    if (redoCount >= numSnapshots - 1 || !snapshots[(size_t)target].valid)
        return;

    if (redoCount++ == 0)
        capture();

    restoreState(target);
}

void KRActionManager::redo()
{
    const krk::DeferredNotifications deferred;
    const KROrderedChange change(*manager, lock());

    closeAction();

    if (redoCount <= 0)
        return;

    --redoCount;
    restoreState(wrap(headIndex - redoCount));
}

void KRActionManager::capture()
{
    auto& seq = *manager->sequencer;
    auto& s = snapshots[(size_t)headIndex];

    // The steps change under the sequencer's mutex (edits, generation, cycle actions), and the
    // settings are read under it too, so the snapshot is one state, not a mix of two.
    const juce::ScopedLock sequencerLock(seq.mutex);

    // While INSTANT is held the steps are a remix that its release takes back: the history keeps
    // the pattern the hold has set aside, so that no undo or redo step brings the remix back.
    const auto held = seq.momentarySaved;
    s.stepsLeft = held ? seq.savedSteps[0] : seq.stepsLeft;
    s.stepsRight = held ? seq.savedSteps[1] : seq.stepsRight;
    s.numOfSteps = seq.numOfSteps;
    s.sequenceStart = seq.sequenceStart;
    s.sequenceEnd = seq.sequenceEnd;
    s.dryWet = seq.dryWet;
    s.complexity = seq.complexity;
    s.shuffle = seq.shuffle;
    s.smooth = seq.smooth;
    s.filterFrequency = seq.filterFrequency;
    s.filterResonance = seq.filterResonance;
    s.filterType = (juce::uint8)seq.filterType.load();
    s.filterActive = seq.filterActive;
    s.quantization = (juce::uint8)seq.quantization.load();
    s.infinitySteps = seq.infinitySteps;
    s.infinityActive = seq.infinityActive;
    s.motion = (juce::uint8)seq.motion.load();
    s.stereoSequencerActive = seq.stereoSequencerActive;
    s.linkSequencersActive = seq.linkSequencersActive;
    s.lockStepsActive = seq.lockStepsActive;
    s.quickPresetsState = manager->libraryManager->getQuickPresetsState();
    s.valid = true;
}

void KRActionManager::restoreState(int slot)
{
    const krk::DeferredNotifications deferred;
    const KROrderedChange change(*manager, lock());

    const auto& snapshot = snapshots[(size_t)wrap(slot)];

    // One change of the settings the history keeps; the rest stay as they are now. A step that is
    // locked now keeps what it holds, as it would against any edit.
    manager->sequencer->changeSettings(
        [&snapshot](KRSequencer::Settings& s)
        {
            s.quantization = (KRNoteLength)snapshot.quantization;
            s.numOfSteps = snapshot.numOfSteps;
            s.sequenceStart = snapshot.sequenceStart;
            s.sequenceEnd = snapshot.sequenceEnd;
            s.dryWet = snapshot.dryWet;
            s.infinitySteps = snapshot.infinitySteps;
            s.infinityActive = snapshot.infinityActive;
            s.motion = (KRMotion)snapshot.motion;
            s.stereoSequencerActive = snapshot.stereoSequencerActive;
            s.linkSequencersActive = snapshot.linkSequencersActive;
            s.lockStepsActive = snapshot.lockStepsActive;
            s.complexity = snapshot.complexity;
            s.shuffle = snapshot.shuffle;
            s.smooth = snapshot.smooth;
            s.filterFrequency = snapshot.filterFrequency;
            s.filterResonance = snapshot.filterResonance;
            s.filterType = (KRFilterType)snapshot.filterType;
            s.filterActive = snapshot.filterActive;

            for (size_t i = 0; i < s.left.size(); ++i)
            {
                if (!s.left[i].lock)
                    s.left[i] = snapshot.stepsLeft[i];
                if (!s.right[i].lock)
                    s.right[i] = snapshot.stepsRight[i];
            }
        });

    // Slot contents are not part of the history: only the loaded marks come back, and only on
    // slots that still hold something.
    auto& library = *manager->libraryManager;
    auto slots = library.getQuickPresetsState();
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].loaded = slots[i].occupied && snapshot.quickPresetsState[i].loaded;
    library.setQuickPresetsState(slots);
}
