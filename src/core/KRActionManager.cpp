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

KRActionManager::KRActionManager(KRProcessor* p) : processor(p), manager(&p->manager)
{
    const juce::ScopedLock sl(processor->getCallbackLock());
    actionOpen = false;
    headIndex = 0;
    redoCount = 0;
    for (auto& s : snapshots)
        s.valid = false;
}

// The editor opens and closes actions on the message thread while a learned MIDI undo may run
// on the audio thread; the callback lock keeps the ring and the captured state consistent. Each
// section only copies a few kilobytes, so the audio thread never waits long. A restore's
// listeners and host pushes run once the lock is released.

void KRActionManager::startAction()
{
    const juce::ScopedLock sl(processor->getCallbackLock());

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
    const juce::ScopedLock sl(processor->getCallbackLock());
    capture();
}

void KRActionManager::endAction()
{
    const juce::ScopedLock sl(processor->getCallbackLock());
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
    const juce::ScopedLock sl(processor->getCallbackLock());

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
    const juce::ScopedLock sl(processor->getCallbackLock());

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

    std::copy(std::begin(seq.stepsLeft), std::end(seq.stepsLeft), s.stepsLeft.begin());
    std::copy(std::begin(seq.stepsRight), std::end(seq.stepsRight), s.stepsRight.begin());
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
    const juce::ScopedLock sl(processor->getCallbackLock());

    const auto& s = snapshots[(size_t)wrap(slot)];
    auto& seq = *manager->sequencer;

    // Step length first, then the length, then the range, as the state reader applies them: a
    // straight/triplet switch rescales the length and range, and a range is cut to the present
    // length, so any other order can miss the snapshot's values.
    seq.setQuantization((KRNoteLength)s.quantization, false);
    seq.setNumOfSteps(s.numOfSteps, false, false, false);
    seq.setSequenceRange(juce::Range<juce::uint8>(s.sequenceStart, s.sequenceEnd), false);
    seq.setDryWet(s.dryWet, false);
    seq.setInfinitySteps(s.infinitySteps, false);
    seq.setInfinityActive(s.infinityActive, false);
    seq.setMotion((KRMotion)s.motion, false);
    seq.setStereoSequencerActive(s.stereoSequencerActive, false);
    seq.setLinkSequencersActive(s.linkSequencersActive, false);
    seq.setLockStepsActive(s.lockStepsActive, false);
    seq.setComplexity(s.complexity, false, true);
    seq.setShuffle(s.shuffle, false);
    seq.setSmooth(s.smooth, false);
    seq.setFilterFrequency(s.filterFrequency, false);
    seq.setFilterResonance(s.filterResonance, false);
    seq.setFilterType((KRFilterType)s.filterType, false);
    seq.setFilterActive(s.filterActive, false);

    for (juce::uint8 i = 0; i < 64; ++i)
    {
        seq.setStep(true, i, s.stepsLeft[i], true);
        seq.setStep(false, i, s.stepsRight[i], true);
    }

    // Slot contents are not part of the history: only the loaded marks come back, and only on
    // slots that still hold something.
    auto& library = *manager->libraryManager;
    auto slots = library.getQuickPresetsState();
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].loaded = slots[i].occupied && s.quickPresetsState[i].loaded;
    library.setQuickPresetsState(slots);
}
