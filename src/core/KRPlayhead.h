#pragma once

#include <JuceHeader.h>

#include "core/KRNoteLength.h"
#include "krk/krk_ListenerList.h"

#include <atomic>

/** The transport and timing model of one instance.

    Holds the sample rate, tempo, step length, play state, host sync, the transport position in
    samples and the lengths derived from them. The processor writes the host's transport into it
    at the start of each block and advances the position when running free; the gate reads the
    position and lengths for every sample.

    Every setter that changes what the audio thread reads takes the processor's callback lock, so
    no block sees half a change. That lock must be taken before the sequencer's mutex: the audio
    thread holds the callback lock for a whole block and may take the sequencer's mutex inside it,
    so a caller that already holds the sequencer's mutex (the sequencer's step-length and range
    setters) has to have taken the callback lock first. Listeners are told after the lock is
    released, so a block never waits for them.

    The values are atomics: the audio thread, host threads and the editor read them while a setter
    on another thread writes them. `range` is the exception: it is written under the callback
    lock and read under it.

    Tempos that are not finite or not above zero are refused, and every derived length stays
    finite and positive.
*/
class KRPlayhead
{
public:
    //==============================================================================
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void syncToHostChanged(bool) {}
        virtual void transportChanged(bool) {}
        virtual void tempoChanged(double) {}
        virtual void rangeChanged(const juce::Range<double>&) {}
    };

    //==============================================================================
    /** The processor is only stored: the playhead reaches its callback lock through it. */
    explicit KRPlayhead(const juce::AudioProcessor* processor);

    /** Recomputes the lengths in samples; a result that would not be finite and positive is not
        stored. */
    void updateSampleMeasurements(bool tempoChanged, bool quantizationChanged);

    void setSyncToHost(bool sync, bool notify);

    /** Starting the internal transport (sync off) starts it from the beginning. */
    void setPlaying(bool playing, bool notify);

    /** While running free the position is rescaled to stay at the same musical place. A tempo that
        is not finite, not above zero, or too small to give finite lengths is ignored. */
    void setTempo(double newBpm, bool notify);

    /** While running free the position is rescaled to stay at the same musical place. */
    void setQuantization(KRNoteLength q);

    /** Stores the sequence's playing range (step indices); nothing is derived from it. */
    void setRange(const juce::Range<double>& newRange, bool notify);

    //==============================================================================
    std::atomic<double> sampleRate{44100.0};
    std::atomic<juce::int64> samplePosition{0};
    std::atomic<double> samplesPerWholeNote{0.0};
    std::atomic<double> samplesPerQuarterNote{0.0};
    std::atomic<double> samplesPerStep{0.0};
    std::atomic<double> samplesPerCycle{0.0};
    const juce::AudioProcessor* processor;
    std::atomic<bool> syncToHost;
    std::atomic<bool> isPlaying{false};
    std::atomic<double> bpm{120.0};
    std::atomic<KRNoteLength> quantization{KRNoteLength::sixteenth};
    juce::Range<double> range{0.0, 1.0};
    krk::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPlayhead)
};
