#include "engine/KRSequencer.h"

#include "core/KRExposedParameter.h"
#include "core/KRManager.h"
#include "core/KRPlayhead.h"
#include "engine/KRSequencerInternal.h"

#include <algorithm>

using namespace krsequencer;

//==============================================================================
// Settings and step editing
//==============================================================================

namespace
{
float toNormalised(bool on)
{
    return on ? 1.0f : 0.0f;
}
} // namespace

//==============================================================================
void KRSequencer::pushToHost(KRExposedParameter* parameter, float normalisedValue)
{
    // The standalone application has no host parameters; a plug-in has them once the processor
    // has run the factories.
    if (parameter == nullptr || juce::JUCEApplicationBase::isStandaloneApp())
        return;

    manager.setExposedParameterValue(parameter, normalisedValue);
}

void KRSequencer::pushOtherRunOffToHost(KRExposedParameter* parameter)
{
    if (parameter == nullptr || juce::JUCEApplicationBase::isStandaloneApp())
        return;

    // The value that switched this run off may be the host's, arriving in a call it is still
    // making; a push inside that call would never reach it. So the host hears of it through the
    // manager's update, once its call has returned, with the switch as the engine holds it then.
    manager.setExposedParameterValueLater(parameter);
}

//==============================================================================
KRSequencer::ScopedChange::ScopedChange(KRSequencer& s) : sequencer(s), change(s.manager, s.mutex) {}

//==============================================================================
void KRSequencer::setDryWet(double newDryWet, bool fromHost)
{
    if (newDryWet == dryWet)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    dryWet = newDryWet;
    listeners.call([this](Listener& l) { l.dryWetChanged(dryWet); });

    if (!fromHost)
        pushToHost(dryWetParameter, static_cast<float>(dryWet));
}

void KRSequencer::setShuffle(double newShuffle, bool fromHost)
{
    if (newShuffle == shuffle)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    shuffle = newShuffle;
    listeners.call([this](Listener& l) { l.shuffleChanged(shuffle); });

    if (!fromHost)
        pushToHost(shuffleParameter, static_cast<float>(shuffle));
}

void KRSequencer::setSmooth(double newSmooth, bool fromHost)
{
    if (newSmooth == smooth)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    smooth = newSmooth;
    listeners.call([this](Listener& l) { l.smoothChanged(smooth); });

    if (!fromHost)
        pushToHost(smoothParameter, static_cast<float>(smooth));
}

void KRSequencer::setNumOfSteps(juce::uint8 newNumOfSteps, bool fromHost, bool followRange,
                                bool fromQuantization)
{
    if (newNumOfSteps == numOfSteps)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);

    // The length slider and the host drag the range end along when the length grows; MIDI, undo,
    // state loading and the step-length rescaling leave it where it is.
    const bool grow = (followRange || fromHost) && newNumOfSteps > numOfSteps;

    numOfSteps = newNumOfSteps;
    if (!fromQuantization)
        unscaledNumOfStepsFraction = -1.0;

    updateFixedSteps();
    listeners.call([this](Listener& l) { l.numOfStepsChanged(numOfSteps); });

    const int last = numOfSteps - 1;
    const int newEnd = grow ? last : std::min(static_cast<int>(sequenceEnd), last);

    // A range that would hold fewer than three steps gets its start moved to the step before the
    // end; a range ending on step 0 has no step before it and stays on step 0.
    int newStart = newEnd - sequenceStart >= 2 ? static_cast<int>(sequenceStart) : newEnd - 1;
    newStart = std::max(0, newStart);

    setSequenceRange(
        {static_cast<juce::uint8>(newStart), static_cast<juce::uint8>(std::max(newStart, newEnd))},
        fromQuantization);

    if (!fromHost)
        pushToHost(
            numOfStepsParameter,
            juce::jlimit(0.0f, 1.0f, static_cast<float>(static_cast<int>(numOfSteps.load()) - 2) / 62.0f));
}

void KRSequencer::setSequenceRange(juce::Range<juce::uint8> range, bool fromQuantization)
{
    // The requested values are compared before they are limited.
    if (range.getStart() == sequenceStart && range.getEnd() == sequenceEnd)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);

    if (!fromQuantization)
    {
        unscaledSequenceStart = -1.0;
        unscaledSequenceEnd = -1.0;
    }

    const int last = std::max(0, numOfSteps - 1);
    sequenceStart = static_cast<juce::uint8>(std::min(static_cast<int>(range.getStart()), last));
    sequenceEnd = static_cast<juce::uint8>(std::min(static_cast<int>(range.getEnd()), last));

    playhead->setRange(juce::Range<double>(sequenceStart, sequenceEnd), true);

    listeners.call([this](Listener& l)
                   { l.sequenceRangeChanged(juce::Range<juce::uint8>(sequenceStart, sequenceEnd)); });
}

void KRSequencer::setQuantization(KRNoteLength newQuantization, bool fromHost)
{
    if (newQuantization == quantization)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    quantization = newQuantization;
    playhead->setQuantization(newQuantization);

    const bool wasTriplet = isTriplet;
    isTriplet = isTripletLength(newQuantization);

    // Switching between straight and triplet keeps the same number of groups (4 straight steps or
    // 3 triplet steps fill a quarter note). The fraction of a group and the range in groups are
    // kept, so switching back returns to the same length and range unless a limit applied.
    if (isTriplet != wasTriplet)
    {
        const int oldGroup = wasTriplet ? 3 : 4;
        const int newGroup = isTriplet ? 3 : 4;
        const int quotient = numOfSteps / oldGroup;
        const int remainder = numOfSteps % oldGroup;

        if (unscaledNumOfStepsFraction < 0.0)
            unscaledNumOfStepsFraction = static_cast<double>(remainder) / oldGroup;
        if (unscaledSequenceStart < 0.0)
            unscaledSequenceStart = static_cast<double>(sequenceStart) / oldGroup;
        if (unscaledSequenceEnd < 0.0)
            unscaledSequenceEnd = static_cast<double>(sequenceEnd) / oldGroup;

        int newLength = static_cast<int>((unscaledNumOfStepsFraction + quotient) * newGroup);
        if (isTriplet && newLength < 4)
            newLength = 3;
        if (!isTriplet && newLength > 64)
            newLength = 64;

        setNumOfSteps(static_cast<juce::uint8>(newLength), false, false, true);

        const int last = newLength - 1;
        const int newStart =
            juce::jlimit(0, last, static_cast<int>(std::round(unscaledSequenceStart * newGroup)));
        const int newEnd = std::max(
            newStart, juce::jlimit(0, last, static_cast<int>(std::round(unscaledSequenceEnd * newGroup))));

        setSequenceRange({static_cast<juce::uint8>(newStart), static_cast<juce::uint8>(newEnd)}, true);
    }

    listeners.call([this](Listener& l) { l.quantizationChanged(quantization, isTriplet); });

    if (!fromHost)
        pushToHost(quantizationParameter,
                   std::min(1.0f, static_cast<float>(static_cast<int>(quantization.load())) / 11.0f));
}

void KRSequencer::setMotion(KRMotion newMotion, bool fromHost)
{
    if (newMotion == motion)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    motion = newMotion;
    listeners.call([this](Listener& l) { l.motionChanged(motion); });

    if (!fromHost)
        pushToHost(motionParameter, static_cast<float>(static_cast<int>(motion.load())) * 0.5f);
}

void KRSequencer::setStereoSequencerActive(bool active, bool fromHost)
{
    if (active == stereoSequencerActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    stereoSequencerActive = active;
    listeners.call([this](Listener& l) { l.stereoSequencerActiveChanged(stereoSequencerActive); });

    if (!fromHost)
        pushToHost(stereoSequencerActiveParameter, toNormalised(stereoSequencerActive));
}

void KRSequencer::setLinkSequencersActive(bool active, bool fromHost)
{
    if (active == linkSequencersActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    linkSequencersActive = active;
    listeners.call([this](Listener& l) { l.linkSequencersActiveChanged(linkSequencersActive); });

    if (!fromHost)
        pushToHost(linkSequencersActiveParameter, toNormalised(linkSequencersActive));
}

void KRSequencer::setLockStepsActive(bool active, bool fromHost)
{
    if (active == lockStepsActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    lockStepsActive = active;
    listeners.call([this](Listener& l) { l.lockStepsActiveChanged(lockStepsActive); });

    if (!fromHost)
        pushToHost(lockStepsActiveParameter, toNormalised(lockStepsActive));
}

void KRSequencer::setBypassActive(bool active, bool fromHost)
{
    if (active == bypassActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    bypassActive = active;
    listeners.call([this](Listener& l) { l.bypassChanged(bypassActive); });

    if (!fromHost)
        pushToHost(bypassParameter, toNormalised(bypassActive));
}

void KRSequencer::setDensityEnabled(bool enabled, bool fromHost)
{
    // No unchanged test: every call stores, notifies and (from the editor) pushes again.
    const Deferred deferred;
    const ScopedChange change(*this);
    densityEnabled = enabled;
    listeners.call([this](Listener& l) { l.densityEnabledChanged(densityEnabled); });

    if (!fromHost)
        pushToHost(densityEnabledParameter, toNormalised(densityEnabled));
}

void KRSequencer::setRandomMode(KRRandomMode mode, bool fromHost)
{
    if (mode == randomMode)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    randomMode = mode;
    listeners.call([this](Listener& l) { l.randomModeChanged(randomMode); });

    if (!fromHost)
        pushToHost(randomModeParameter, static_cast<float>(static_cast<int>(randomMode.load())));
}

//==============================================================================
void KRSequencer::setVolumeForSeqAndStep(bool isLeft, juce::uint8 step, double volume)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    if ((isLeft || linkSequencersActive) && !stepsLeft[step].lock)
        stepsLeft[step].volume = volume;

    if ((!isLeft || linkSequencersActive) && !stepsRight[step].lock)
        stepsRight[step].volume = volume;

    updateFixedSteps();

    // Each step grid heeds only its own sequence, so a linked edit tells both.
    listeners.call([isLeft, step](Listener& l) { l.sequenceStepChanged(isLeft, step); });
    if (linkSequencersActive)
        listeners.call([isLeft, step](Listener& l) { l.sequenceStepChanged(!isLeft, step); });
}

void KRSequencer::setLockForStep(bool isLeft, juce::uint8 step)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    auto& chosen = isLeft ? stepsLeft : stepsRight;
    auto& other = isLeft ? stepsRight : stepsLeft;

    chosen[step].lock = !chosen[step].lock;
    if (linkSequencersActive)
        other[step].lock = chosen[step].lock;

    // The complexity rebuild starts from the fixed steps, so they must see the new lock: a step
    // locked now keeps exactly what it holds now, and one unlocked now may be muted again.
    auto followLock = [this, step](const KRSteps& steps, KRSteps& fixed)
    {
        if (steps[step].lock)
            fixed[step] = steps[step];
        else
            fixed[step].lock = false;
    };

    const size_t side = isLeft ? 0 : 1;
    followLock(chosen, fixedSteps[side]);
    if (linkSequencersActive)
        followLock(other, fixedSteps[1 - side]);

    // One notification: a linked step grid refreshes the other sequence's lock as well.
    listeners.call([isLeft, step](Listener& l) { l.lockForStepChanged(isLeft, step); });
}

void KRSequencer::setStep(bool isLeft, juce::uint8 step, KRStep newStep, bool notify)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    auto& steps = isLeft ? stepsLeft : stepsRight;
    if (!steps[step].lock)
        steps[step] = newStep;

    updateFixedSteps();

    if (notify)
        listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::setMoveSequenceToRight()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    const auto n = static_cast<size_t>(std::min(64, static_cast<int>(numOfSteps.load())));
    for (auto* steps : {&stepsLeft, &stepsRight})
    {
        if (n <= 2)
            std::swap((*steps)[0], (*steps)[1]);
        else
            std::rotate(steps->begin(), steps->begin() + static_cast<std::ptrdiff_t>(n - 1),
                        steps->begin() + static_cast<std::ptrdiff_t>(n));
    }

    updateFixedSteps();
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::setMoveSequenceToLeft()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    const auto n = static_cast<std::ptrdiff_t>(juce::jlimit(2, 64, static_cast<int>(numOfSteps.load())));
    for (auto* steps : {&stepsLeft, &stepsRight})
        std::rotate(steps->begin(), steps->begin() + 1, steps->begin() + n);

    updateFixedSteps();
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

KRSteps KRSequencer::getSteps(bool isLeft)
{
    const juce::ScopedLock sl(mutex);
    return isLeft ? stepsLeft : stepsRight;
}
