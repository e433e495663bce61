#include "core/KRPlayhead.h"

#include "core/KRGlobal.h"

#include <cmath>

namespace
{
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

KRPlayhead::KRPlayhead() : syncToHost(juce::JUCEApplicationBase::createInstance == nullptr)
{
    // The gate divides by these lengths, so they must be usable even before the first prepare.
    updateSampleMeasurements(true, true);
}

void KRPlayhead::updateSampleMeasurements(bool tempoChanged, bool quantizationChanged)
{
    const juce::SpinLock::ScopedLockType sl(timingLock);
    computeLengths(tempoChanged, quantizationChanged);
}

void KRPlayhead::computeLengths(bool tempoChanged, bool quantizationChanged) noexcept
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

KRPlayhead::Timing KRPlayhead::getTiming() const noexcept
{
    const juce::SpinLock::ScopedLockType sl(timingLock);
    return {isPlaying.load(), samplePosition.load(), samplesPerStep.load(), samplesPerCycle.load()};
}

void KRPlayhead::advance(int numSamples) noexcept
{
    const juce::SpinLock::ScopedLockType sl(timingLock);
    samplePosition.store(samplePosition.load(std::memory_order_relaxed) + numSamples,
                         std::memory_order_relaxed);
}

void KRPlayhead::setHostPosition(juce::int64 position) noexcept
{
    const juce::SpinLock::ScopedLockType sl(timingLock);
    samplePosition.store(position, std::memory_order_relaxed);
}

void KRPlayhead::setSyncToHost(bool sync, bool notify)
{
    if (sync == syncToHost.exchange(sync))
        return;

    if (notify)
        listeners.call([this](Listener& l) { l.syncToHostChanged(syncToHost); });
}

void KRPlayhead::setPlaying(bool playing, bool notify)
{
    // The host's play state arrives with every block: an unchanged one costs no more than this.
    if (playing == isPlaying)
        return;

    {
        const juce::SpinLock::ScopedLockType sl(timingLock);

        if (playing == isPlaying)
            return;

        if (playing && !syncToHost)
            samplePosition = 0;

        isPlaying = playing;
        computeLengths(true, true);
    }

    if (notify)
        listeners.call([playing](Listener& l) { l.transportChanged(playing); });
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

    {
        const juce::SpinLock::ScopedLockType sl(timingLock);

        if (!syncToHost)
            samplePosition = rescaledPosition(samplePosition, bpm / newBpm);

        bpm = newBpm;
        computeLengths(true, true);
    }

    if (notify)
        listeners.call([this](Listener& l) { l.tempoChanged(bpm); });
}

void KRPlayhead::setQuantization(KRNoteLength q)
{
    if (q == quantization)
        return;

    const juce::SpinLock::ScopedLockType sl(timingLock);

    if (!syncToHost)
        samplePosition = rescaledPosition(samplePosition, noteFactor(q) / noteFactor(quantization));

    quantization = q;
    computeLengths(true, true);
}

void KRPlayhead::setRange(const juce::Range<double>& newRange, bool notify)
{
    {
        const juce::SpinLock::ScopedLockType sl(rangeLock);

        if (newRange.getStart() == range.getStart() && newRange.getEnd() == range.getEnd())
            return;

        range = newRange;
    }

    // Reports the range at delivery.
    if (notify)
        listeners.call([this](Listener& l) { l.rangeChanged(getRange()); });
}

juce::Range<double> KRPlayhead::getRange() const noexcept
{
    const juce::SpinLock::ScopedLockType sl(rangeLock);
    return range;
}
