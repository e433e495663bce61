#include "core/KRPlayhead.h"

#include "core/KRGlobal.h"

#include <cmath>

namespace
{
using Deferred = krk::DeferredNotifications;

double noteFactor(KRNoteLength q)
{
    return KRGlobal::noteFactors[static_cast<int>(q)];
}

bool isUsableLength(double samples)
{
    return std::isfinite(samples) && samples > 0.0;
}

/** Scales a position, keeping the result inside the range of a 64-bit position. */
juce::int64 rescaledPosition(juce::int64 position, double ratio)
{
    constexpr double limit = 9.0e18;
    return static_cast<juce::int64>(
        juce::jlimit(-limit, limit, std::floor(static_cast<double>(position) * ratio)));
}
} // namespace

KRPlayhead::KRPlayhead(const juce::AudioProcessor* processorToUse)
    : processor(processorToUse), syncToHost(juce::JUCEApplicationBase::createInstance == nullptr)
{
    // The gate divides by these lengths, so they must be usable even before the first prepare.
    updateSampleMeasurements(true, true);
}

void KRPlayhead::updateSampleMeasurements(bool tempoChanged, bool quantizationChanged)
{
    if (tempoChanged)
    {
        const auto wholeNote = 240.0 / bpm * sampleRate;

        if (isUsableLength(wholeNote))
        {
            samplesPerWholeNote = wholeNote;
            samplesPerQuarterNote = wholeNote * 0.25;
        }
    }

    if (quantizationChanged)
    {
        const auto step = noteFactor(quantization) * samplesPerWholeNote;
        const auto cycle = step * 64.0;

        if (isUsableLength(step) && isUsableLength(cycle))
        {
            samplesPerStep = step;
            samplesPerCycle = cycle;
        }
    }
}

void KRPlayhead::setSyncToHost(bool sync, bool notify)
{
    if (sync == syncToHost)
        return;

    const Deferred deferred;
    const juce::ScopedLock sl(processor->getCallbackLock());
    syncToHost = sync;

    if (notify)
        listeners.call([this](Listener& l) { l.syncToHostChanged(syncToHost); });
}

void KRPlayhead::setPlaying(bool playing, bool notify)
{
    // The host's play state arrives with every block: an unchanged one takes no lock.
    if (playing == isPlaying)
        return;

    const Deferred deferred;
    const juce::ScopedLock sl(processor->getCallbackLock());

    if (playing == isPlaying)
        return;

    if (playing && !syncToHost)
        samplePosition = 0;

    isPlaying = playing;

    if (notify)
        listeners.call([playing](Listener& l) { l.transportChanged(playing); });

    updateSampleMeasurements(true, true);
}

void KRPlayhead::setTempo(double newBpm, bool notify)
{
    // A host hands over its tempo with every block: an unchanged one costs no more than this.
    if (newBpm == bpm)
        return;

    // A state, a host or a MIDI controller may hand over any number; one that gives no usable
    // length (even for the longest cycle) would stop the gate, so the tempo stays where it was.
    if (!std::isfinite(newBpm) || newBpm <= 0.0 || !std::isfinite(64.0 * 240.0 / newBpm * sampleRate))
        return;

    const Deferred deferred;
    const juce::ScopedLock sl(processor->getCallbackLock());

    if (!syncToHost)
        samplePosition = rescaledPosition(samplePosition, bpm / newBpm);

    bpm = newBpm;
    updateSampleMeasurements(true, true);

    if (notify)
        listeners.call([this](Listener& l) { l.tempoChanged(bpm); });
}

void KRPlayhead::setQuantization(KRNoteLength q)
{
    if (q == quantization)
        return;

    const juce::ScopedLock sl(processor->getCallbackLock());

    if (!syncToHost)
        samplePosition = rescaledPosition(samplePosition, noteFactor(q) / noteFactor(quantization));

    quantization = q;
    updateSampleMeasurements(true, true);
}

void KRPlayhead::setRange(const juce::Range<double>& newRange, bool notify)
{
    if (newRange.getStart() == range.getStart() && newRange.getEnd() == range.getEnd())
        return;

    const Deferred deferred;
    const juce::ScopedLock sl(processor->getCallbackLock());
    range = newRange;

    // Reports the range at delivery; it is no atomic, so it is read under the lock it is written
    // under.
    if (notify)
        listeners.call(
            [this](Listener& l)
            {
                juce::Range<double> current;
                {
                    const juce::ScopedLock readLock(processor->getCallbackLock());
                    current = range;
                }
                l.rangeChanged(current);
            });
}
