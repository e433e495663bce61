#pragma once

#include <JuceHeader.h>

#include "core/KRNoteLength.h"
#include "krk/krk_ListenerList.h"

#include <array>
#include <atomic>

/** The transport and timing model of one instance.

    Holds the sample rate, tempo, step length, play state, host sync, the transport position in
    samples and the lengths derived from them. The processor writes the host's transport into it
    at the start of each block and advances the position when running free; the gate reads the
    position and lengths once per block (getTiming).

    The values are atomics that any thread may read. The settings (tempo, step length, play state,
    range) and what follows from them change under `writeLock` (ScopedWrite), a mutex held only for
    a few stores and never around a call: the threads that set them wait there for each other, and
    listeners are told after it is released. The audio thread never waits for it:
    - A block reads the play state, the lengths and the position as one copy without the lock:
      each write under it counts up `writeSequence` before and after it stores, and a read that
      meets a write under way, or sees the count move while it reads, keeps the block's last
      copy, moved on by the block's own advances. A block never sees half a tempo change.
    - The position moves by single atomic steps: the audio thread's advance adds and a host's
      position replaces without the lock; a new tempo or step length while running free rescales
      it, and starting the internal transport sets it to 0, under the lock, each after whatever
      the audio thread added before.
    - A setting made on the audio thread (host sync, learned MIDI functions) is made at once when
      the lock is free. Otherwise it waits with the audio thread, which tries again with every
      later call, and is made then unless another thread has set the same thing since: of any
      two changes the later one stands.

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
        stored. Waits for the lock: not for the audio thread. */
    void updateSampleMeasurements(bool tempoChanged, bool quantizationChanged);

    /** The play state, position and lengths as one consistent copy; makes the audio thread's
        waiting settings first if it can. [audio thread] */
    Timing getTiming() noexcept;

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

    /** The range; on the audio thread the last one it could read, or the one it set. */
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

    //==============================================================================
    /** One write to the settings, as every setter makes it: holds writeLock, and from its start
        to its end a block's read of the published values finds it under way. Writes nest (the
        count moves at the outermost only). Not for the audio thread, which only tries the lock. */
    class ScopedWrite
    {
    public:
        explicit ScopedWrite(KRPlayhead& p) : playhead(p), lock(p.writeLock) { playhead.beginWrite(); }
        ~ScopedWrite() { playhead.endWrite(); }

    private:
        KRPlayhead& playhead;
        const juce::ScopedLock lock;

        JUCE_DECLARE_NON_COPYABLE(ScopedWrite)
    };

private:
    enum Setting
    {
        tempoSetting,
        playingSetting,
        quantizationSetting,
        rangeSetting,
        numSettings
    };

    /** A setting the audio thread made while the lock was held elsewhere. */
    template <typename Value>
    struct Waiting
    {
        juce::Optional<Value> value;
        juce::uint64 ticket = 0; // the writes begun before it; a write begun later stands over it
        bool notify = false;
    };

    /** The notifications a write owes once the lock is released. */
    struct Told
    {
        bool tempo = false, range = false;
        juce::Optional<bool> playing;
    };

    /** What a block last read together. */
    struct Copy
    {
        bool playing = false;
        double samplesPerStep = 0.0, samplesPerCycle = 0.0;
    };

    /** A setter's change: made under the lock, waiting for it on any thread but the audio
        thread, which keeps the change (keep) unless it is unchanged and nothing of its own waits. */
    template <typename Value>
    void change(Waiting<Value>& waiting, Value value, bool unchanged, bool notify,
                Told (KRPlayhead::*write)(Value, bool));

    // With writeLock held: each stamps its setting as written now, and returns what to tell (the
    // step length tells nobody).
    Told writeTempo(double newBpm, bool notify);
    Told writePlaying(bool playing, bool notify);
    Told writeQuantization(KRNoteLength q, bool);
    Told writeRange(juce::Range<double> newRange, bool notify);
    void beginWrite() noexcept;
    void endWrite() noexcept;
    void computeLengths(bool tempoChanged, bool quantizationChanged) noexcept;
    void rescalePosition(double ratio) noexcept;
    void tell(const Told& told);

    // The audio thread's side.
    template <typename Value>
    void keep(Waiting<Value>& waiting, Value value, bool notify) noexcept;
    template <typename Value>
    juce::Optional<Value> takeWaiting(Waiting<Value>& waiting, Setting setting) noexcept;
    void makeWaitingChanges() noexcept;
    void readTiming() noexcept;

    // Held by whoever changes the settings; the audio thread only ever tries it.
    juce::CriticalSection writeLock;

    // Under writeLock.
    juce::Range<double> range{0.0, 1.0};
    std::array<juce::uint64, numSettings> lastWrites{};
    int writeDepth = 0;

    // Counted up under writeLock by every write (tickets) and around every store a block reads
    // (sequence); read by the audio thread without it.
    std::atomic<juce::uint64> writeTickets{0};
    std::atomic<juce::uint64> writeSequence{0};

    // The audio thread's alone.
    Copy copy;
    juce::int64 blockPosition = 0;
    mutable juce::Range<double> rangeSeen{0.0, 1.0};
    Waiting<double> waitingTempo;
    Waiting<bool> waitingPlaying;
    Waiting<KRNoteLength> waitingQuantization;
    Waiting<juce::Range<double>> waitingRange;
    bool anythingWaiting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPlayhead)
};
