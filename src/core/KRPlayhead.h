#pragma once

#include <JuceHeader.h>

#include "core/KRNoteLength.h"
#include "krk/krk_ListenerList.h"

#include <atomic>

/** The transport and timing model of one instance.

    Holds the sample rate, tempo, step length, play state, host sync, the transport position in
    samples and the lengths derived from them. The processor writes the host's transport into it
    at the start of each block and advances the position when running free; the gate reads the
    position and lengths once per block (getTiming).

    The values are atomics: the audio thread, host threads and the editor read them while a setter
    on another thread writes them. What must change together (the position, the lengths and the
    play state) is written under `timingLock`, a spin lock held only for those few stores and
    never around a call, so the audio thread may take it: a block never sees half a tempo change,
    and a setter never waits for a block. The range is guarded by a spin lock of its own. Listeners
    are told after the locks are released.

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

    /** What a block reads of the transport, taken together. */
    struct Timing
    {
        bool playing = false;
        juce::int64 position = 0;
        double samplesPerStep = 0.0;
        double samplesPerCycle = 0.0;
    };

    //==============================================================================
    KRPlayhead();

    /** Recomputes the lengths in samples; a result that would not be finite and positive is not
        stored. */
    void updateSampleMeasurements(bool tempoChanged, bool quantizationChanged);

    /** The play state, position and lengths as one consistent copy. [audio thread] */
    Timing getTiming() const noexcept;

    /** Moves the free-running transport on by a block. [audio thread] */
    void advance(int numSamples) noexcept;

    /** Places the transport where the host says it is. [audio thread] */
    void setHostPosition(juce::int64 position) noexcept;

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

    juce::Range<double> getRange() const noexcept;

    //==============================================================================
    std::atomic<double> sampleRate{44100.0};
    std::atomic<juce::int64> samplePosition{0};
    std::atomic<double> samplesPerWholeNote{0.0};
    std::atomic<double> samplesPerQuarterNote{0.0};
    std::atomic<double> samplesPerStep{0.0};
    std::atomic<double> samplesPerCycle{0.0};
    std::atomic<bool> syncToHost;
    std::atomic<bool> isPlaying{false};
    std::atomic<double> bpm{120.0};
    std::atomic<KRNoteLength> quantization{KRNoteLength::sixteenth};
    krk::ListenerList<Listener> listeners;

private:
    /** Recomputes the lengths; call with timingLock held. */
    void computeLengths(bool tempoChanged, bool quantizationChanged) noexcept;

    mutable juce::SpinLock timingLock;
    mutable juce::SpinLock rangeLock;
    juce::Range<double> range{0.0, 1.0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPlayhead)
};
