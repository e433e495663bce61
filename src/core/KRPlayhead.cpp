#include "core/KRPlayhead.h"

#include "core/KRGlobal.h"

#include <cmath>
#include <utility>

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
    copy = {isPlaying, samplesPerStep, samplesPerCycle};
}

void KRPlayhead::updateSampleMeasurements(bool tempoChanged, bool quantizationChanged)
{
    const ScopedWrite write(*this);
    computeLengths(tempoChanged, quantizationChanged);
}

void KRPlayhead::beginWrite() noexcept
{
    if (writeDepth++ == 0)
        writeSequence.fetch_add(1);
}

void KRPlayhead::endWrite() noexcept
{
    if (--writeDepth == 0)
        writeSequence.fetch_add(1);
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

void KRPlayhead::rescalePosition(double ratio) noexcept
{
    // The audio thread adds to the position without the lock: an advance that comes in between
    // is rescaled with the rest.
    auto position = samplePosition.load();
    while (!samplePosition.compare_exchange_weak(position, rescaledPosition(position, ratio)))
    {
    }
}

//==============================================================================
KRPlayhead::Timing KRPlayhead::getTiming() noexcept
{
    makeWaitingChanges();
    readTiming();
    return {copy.playing, blockPosition, copy.samplesPerStep, copy.samplesPerCycle};
}

void KRPlayhead::readTiming() noexcept
{
    // Every access is sequentially consistent: a value stored by a write that began after the
    // first look at the count makes the second look see the count moved.
    const auto before = writeSequence.load();
    if ((before & 1) != 0)
        return;

    const Copy read{isPlaying, samplesPerStep, samplesPerCycle};
    const auto position = samplePosition.load();

    if (writeSequence.load() != before)
        return;

    copy = read;
    blockPosition = position;
}

void KRPlayhead::advance(int numSamples) noexcept
{
    makeWaitingChanges();
    samplePosition.fetch_add(numSamples);
    blockPosition += numSamples;
}

void KRPlayhead::setHostPosition(juce::int64 position) noexcept
{
    makeWaitingChanges();
    samplePosition.store(position);
    blockPosition = position;
}

//==============================================================================
template <typename Value>
void KRPlayhead::keep(Waiting<Value>& waiting, Value value, bool notify) noexcept
{
    // Replaces what waits for the same setting: the newer value is the later change.
    waiting.notify = notify || (waiting.value.hasValue() && waiting.notify);
    waiting.value = value;
    waiting.ticket = writeTickets.load();
    anythingWaiting = true;
    makeWaitingChanges();
}

template <typename Value>
juce::Optional<Value> KRPlayhead::takeWaiting(Waiting<Value>& waiting, Setting setting) noexcept
{
    // A setting stamped by a write that began after the audio thread's change is the later one.
    auto value = std::exchange(waiting.value, {});
    if (lastWrites[setting] > waiting.ticket)
        return {};

    return value;
}

void KRPlayhead::makeWaitingChanges() noexcept
{
    if (!anythingWaiting)
        return;

    Told told;
    {
        const juce::ScopedTryLock sl(writeLock);
        if (!sl.isLocked())
            return;

        beginWrite();

        if (const auto tempo = takeWaiting(waitingTempo, tempoSetting))
            told.tempo = writeTempo(*tempo, waitingTempo.notify).tempo;
        if (const auto q = takeWaiting(waitingQuantization, quantizationSetting))
            writeQuantization(*q, false);
        if (const auto playing = takeWaiting(waitingPlaying, playingSetting))
            told.playing = writePlaying(*playing, waitingPlaying.notify).playing;
        if (const auto r = takeWaiting(waitingRange, rangeSetting))
            told.range = writeRange(*r, waitingRange.notify).range;

        anythingWaiting = false;
        endWrite();
    }

    tell(told);
}

//==============================================================================
void KRPlayhead::setSyncToHost(bool sync, bool notify)
{
    if (sync == syncToHost.exchange(sync))
        return;

    if (notify)
        listeners.call([this](Listener& l) { l.syncToHostChanged(syncToHost); });
}

template <typename Value>
void KRPlayhead::change(Waiting<Value>& waiting, Value value, bool unchanged, bool notify,
                        Told (KRPlayhead::*write)(Value, bool))
{
    if (krk::AudioThread::isCurrent())
    {
        // A host hands over its play state and tempo with every block: an unchanged one costs no
        // more than this, unless a change of the audio thread's own still waits.
        if (!unchanged || waiting.value.hasValue())
            keep(waiting, value, notify);

        return;
    }

    Told told;
    {
        const ScopedWrite scopedWrite(*this);
        told = (this->*write)(value, notify);
    }
    tell(told);
}

void KRPlayhead::setPlaying(bool playing, bool notify)
{
    change(waitingPlaying, playing, playing == isPlaying, notify, &KRPlayhead::writePlaying);
}

void KRPlayhead::setTempo(double newBpm, bool notify)
{
    // A state, a host or a MIDI controller may hand over any number; one that gives no usable
    // length (even for the longest cycle) would stop the gate, so the tempo stays where it was.
    if (!std::isfinite(newBpm) || newBpm <= 0.0 || !std::isfinite(64.0 * 240.0 / newBpm * sampleRate))
        return;

    change(waitingTempo, newBpm, newBpm == bpm, notify, &KRPlayhead::writeTempo);
}

void KRPlayhead::setQuantization(KRNoteLength q)
{
    change(waitingQuantization, q, q == quantization, false, &KRPlayhead::writeQuantization);
}

void KRPlayhead::setRange(const juce::Range<double>& newRange, bool notify)
{
    // The range is read under the lock only: whether it is unchanged is left to the write.
    change(waitingRange, newRange, false, notify, &KRPlayhead::writeRange);
}

juce::Range<double> KRPlayhead::getRange() const noexcept
{
    if (krk::AudioThread::isCurrent())
    {
        if (waitingRange.value.hasValue())
            return *waitingRange.value;

        const juce::ScopedTryLock sl(writeLock);
        if (sl.isLocked())
            rangeSeen = range;

        return rangeSeen;
    }

    const juce::ScopedLock sl(writeLock);
    return range;
}

//==============================================================================
// The writes, each inside a write. Each is stamped even when it changes nothing: a value set
// again after a change the audio thread still holds is the later change.

KRPlayhead::Told KRPlayhead::writeTempo(double newBpm, bool notify)
{
    lastWrites[tempoSetting] = ++writeTickets;

    if (newBpm == bpm)
        return {};

    if (!syncToHost)
        rescalePosition(bpm / newBpm);

    bpm = newBpm;
    computeLengths(true, true);

    Told told;
    told.tempo = notify;
    return told;
}

KRPlayhead::Told KRPlayhead::writePlaying(bool playing, bool notify)
{
    lastWrites[playingSetting] = ++writeTickets;

    if (playing == isPlaying)
        return {};

    if (playing && !syncToHost)
        samplePosition = 0;

    isPlaying = playing;
    computeLengths(true, true);

    Told told;
    if (notify)
        told.playing = playing;
    return told;
}

KRPlayhead::Told KRPlayhead::writeQuantization(KRNoteLength q, bool)
{
    lastWrites[quantizationSetting] = ++writeTickets;

    if (q == quantization)
        return {};

    if (!syncToHost)
        rescalePosition(noteFactor(q) / noteFactor(quantization));

    quantization = q;
    computeLengths(true, true);
    return {};
}

KRPlayhead::Told KRPlayhead::writeRange(juce::Range<double> newRange, bool notify)
{
    lastWrites[rangeSetting] = ++writeTickets;

    if (newRange.getStart() == range.getStart() && newRange.getEnd() == range.getEnd())
        return {};

    range = newRange;

    Told told;
    told.range = notify;
    return told;
}

void KRPlayhead::tell(const Told& told)
{
    // Every notification reads the playhead at delivery: the audio thread's ring drops a repeat
    // of a waiting call, so a value carried in the call could arrive stale.
    if (told.tempo)
        listeners.call([this](Listener& l) { l.tempoChanged(bpm); });

    if (told.playing.hasValue())
        listeners.call([this](Listener& l) { l.transportChanged(isPlaying); });

    if (told.range)
        listeners.call([this](Listener& l) { l.rangeChanged(getRange()); });
}
