/*
 * Tests the playhead's timing: the lengths it derives from sample rate, tempo and note length,
 * when it rescales the position, which tempos it refuses, and when and with what value it notifies
 * listeners. A Recorder listener collects every value it hears, and the fixture prepares the
 * playhead at 44100 Hz the way the processor does. The later tests run a processor's blocks on an
 * audio thread while a StoppedWrite holds the playhead's write open on another thread. They check
 * that neither blocks nor audio-thread setters wait for that write, that no block sees half a
 * change, and that the later of two competing changes stands.
 */
#include "core/KRGlobal.h"
#include "core/KRParametersIDs.h"
#include "core/KRPlayhead.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "support/KRAudioThreadRunner.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Appends each notified value in arrival order, so tests compare whole sequences. An empty vector
// means that kind of notification never arrived.
struct Recorder : KRPlayhead::Listener
{
    void syncToHostChanged(bool v) override { sync.push_back(v); }
    void transportChanged(bool v) override { transport.push_back(v); }
    void tempoChanged(double v) override { tempo.push_back(v); }
    void rangeChanged(const juce::Range<double>& r) override { ranges.push_back(r); }

    std::vector<bool> sync, transport;
    std::vector<double> tempo;
    std::vector<juce::Range<double>> ranges;
};

// Runs f on a new thread and joins it before returning, so the setters inside f are called off the
// test's own thread. The test of queued notifications depends on this.
void onOtherThread(std::function<void()> f)
{
    std::thread t(std::move(f));
    t.join();
}

class KRPlayheadTest : public ::testing::Test
{
protected:
    KRPlayheadTest()
    {
        playhead.listeners.add(&recorder);
        prepare(44100.0);
    }

    // The recorder is declared after the playhead and so is destroyed first. Removing it here,
    // before any member is destroyed, keeps the playhead from holding a dangling listener.
    ~KRPlayheadTest() override { playhead.listeners.remove(&recorder); }

    // What the processor's prepareToPlay does to the playhead.
    void prepare(double rate)
    {
        playhead.sampleRate = rate;
        // Recomputes the lengths from the new rate. At 44100 Hz and 120 bpm this gives 88200
        // samples per whole note.
        playhead.updateSampleMeasurements(true, true);
    }

    // Runs free with sync switched off, so later tempo and step-length changes rescale this
    // position.
    void runFree(juce::int64 position)
    {
        playhead.setSyncToHost(false, true);
        playhead.samplePosition = position;
    }

    KRPlayhead playhead;
    Recorder recorder;
};
} // namespace

TEST_F(KRPlayheadTest, StartsAt120BpmSixteenthsWithUsableLengths)
{
    KRPlayhead fresh;

    // A freshly constructed playhead is used here, not the fixture's prepared one.
    EXPECT_TRUE(fresh.syncToHost); // the test program is not a standalone application
    EXPECT_FALSE(fresh.isPlaying);
    EXPECT_EQ(fresh.bpm, 120.0);
    EXPECT_EQ(fresh.quantization, KRNoteLength::sixteenth);
    EXPECT_EQ(fresh.samplePosition, 0);
    EXPECT_EQ(fresh.getRange(), juce::Range<double>(0.0, 1.0));

    // Lengths are usable before the first prepare, so a block processed too early cannot divide
    // by zero.
    EXPECT_DOUBLE_EQ(fresh.samplesPerWholeNote, 88200.0);
    // A quarter of the 88200-sample whole note; the step is a sixteenth (88200 / 16). The cycle is
    // 64 steps: 64 × 5512.5 = 352800.
    EXPECT_DOUBLE_EQ(fresh.samplesPerQuarterNote, 22050.0);
    EXPECT_DOUBLE_EQ(fresh.samplesPerStep, 5512.5);
    EXPECT_DOUBLE_EQ(fresh.samplesPerCycle, 352800.0);
}

TEST_F(KRPlayheadTest, LengthsFollowEveryNoteLength)
{
    // The note lengths in enum order, as divisors of a whole note. Index q must give a step of
    // 88200 / denominators[q].
    const double denominators[12] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};

    for (int q = 0; q < 12; ++q)
    {
        playhead.setQuantization(static_cast<KRNoteLength>(q));
        SCOPED_TRACE(q);
        EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 88200.0 / denominators[q]);
        // Exact equality shows the step is this very product of the note factor and the whole-note
        // length.
        EXPECT_EQ(playhead.samplesPerStep, KRGlobal::noteFactors[q] * playhead.samplesPerWholeNote);
        // Whatever the note length, a cycle is always 64 steps.
        EXPECT_EQ(playhead.samplesPerCycle, 64.0 * playhead.samplesPerStep);
    }

    // At 48000 Hz and 120 bpm a whole note is 96000 samples. An eighth triplet is 1/12 of that,
    // 8000, and the cycle is 64 × 8000 = 512000.
    prepare(48000.0);
    playhead.setQuantization(KRNoteLength::eighthTriplet);
    EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 8000.0);
    EXPECT_DOUBLE_EQ(playhead.samplesPerCycle, 512000.0);

    // Halving the tempo doubles every length: a quarter note becomes 48000 samples and the step
    // becomes 16000.
    playhead.setTempo(60.0, true);
    EXPECT_DOUBLE_EQ(playhead.samplesPerQuarterNote, 48000.0);
    EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 16000.0);
}

TEST_F(KRPlayheadTest, TempoRescalesThePositionOnlyWhileRunningFree)
{
    runFree(1000);
    // Free-running, 120 to 60 bpm doubles the lengths, so the position doubles from 1000 to 2000
    // to stay at the same musical place.
    playhead.setTempo(60.0, true);
    EXPECT_EQ(playhead.samplePosition, 2000);
    EXPECT_EQ(playhead.bpm, 60.0);

    playhead.setSyncToHost(true, true);
    playhead.samplePosition = 1000;
    // While synced the position belongs to the host and is left at 1000. The lengths still follow:
    // at 30 bpm a whole note is 4 × 88200.
    playhead.setTempo(30.0, true);
    EXPECT_EQ(playhead.samplePosition, 1000);
    EXPECT_DOUBLE_EQ(playhead.samplesPerWholeNote, 352800.0);
}

TEST_F(KRPlayheadTest, StepLengthRescalesThePositionOnlyWhileRunningFree)
{
    struct Case
    {
        KRNoteLength to;
        bool free;
        juce::int64 expected;
    };

    // Each case starts from a sixteenth at 1001. A switch to an eighth doubles the step, giving
    // 2002. A switch to an eighth triplet scales by 16/12, giving 1334.67, which comes out as
    // 1334: the result is rounded down, not to the nearest.
    for (const auto& c :
         {Case{KRNoteLength::eighth, true, 2002}, Case{KRNoteLength::eighthTriplet, true, 1334},
          Case{KRNoteLength::eighth, false, 1001}})
    {
        // A fresh playhead per case, so every case starts from a sixteenth at position 1001.
        KRPlayhead p;
        p.setSyncToHost(!c.free, true);
        p.samplePosition = 1001;
        p.setQuantization(c.to);
        EXPECT_EQ(p.samplePosition, c.expected);
        EXPECT_EQ(p.quantization, c.to);
    }
}

TEST_F(KRPlayheadTest, PlayRestartsTheInternalTransportOnly)
{
    runFree(5000);
    // Starting the internal transport puts the position back to 0.
    playhead.setPlaying(true, true);
    EXPECT_TRUE(playhead.isPlaying);
    EXPECT_EQ(playhead.samplePosition, 0);

    playhead.samplePosition = 700;
    // Stopping keeps the position where it is.
    playhead.setPlaying(false, true);
    EXPECT_EQ(playhead.samplePosition, 700);

    playhead.setSyncToHost(true, true);
    // While synced, starting leaves the position alone.
    playhead.setPlaying(true, true);
    EXPECT_EQ(playhead.samplePosition, 700);

    // Each change is heard once, in order, and without delay, since the setters ran on this
    // thread. The sync list holds runFree's false and then the true set above.
    EXPECT_EQ(recorder.transport, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(recorder.sync, (std::vector<bool>{false, true}));
}

TEST_F(KRPlayheadTest, RefusesTemposThatGiveNoUsableLength)
{
    runFree(1000);
    // Zero, negative, not-a-number and infinite tempos, and the smallest denormal. For that last
    // one the lengths would come out infinite.
    const double refused[] = {0.0,
                              -60.0,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::denorm_min()};

    for (auto tempo : refused)
    {
        playhead.setTempo(tempo, true);
        EXPECT_EQ(playhead.bpm, 120.0) << tempo;
    }

    // A refused tempo changes nothing: not the position, not the lengths, and no listener hears of
    // it.
    EXPECT_EQ(playhead.samplePosition, 1000);
    EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 5512.5);
    EXPECT_TRUE(recorder.tempo.empty());

    // The lengths stay usable even for extreme tempos that are accepted.
    playhead.setTempo(1.0e-200, true);
    // All three lengths must be finite and positive, even for a tempo this small.
    for (double length : {playhead.samplesPerWholeNote.load(), playhead.samplesPerStep.load(),
                          playhead.samplesPerCycle.load()})
        EXPECT_TRUE(std::isfinite(length) && length > 0.0);
}

// Each value equals what the fixture already holds: 120 bpm, a range of 0 to 1, synced, stopped.
// So none of these setters may notify.
TEST_F(KRPlayheadTest, UnchangedValuesRaiseNothing)
{
    playhead.setTempo(120.0, true);
    playhead.setRange({0.0, 1.0}, true);
    playhead.setSyncToHost(true, true);
    playhead.setPlaying(false, true);

    EXPECT_TRUE(recorder.tempo.empty());
    EXPECT_TRUE(recorder.ranges.empty());
    EXPECT_TRUE(recorder.sync.empty());
    EXPECT_TRUE(recorder.transport.empty());
}

TEST_F(KRPlayheadTest, RangeIsStoredAndAnnounced)
{
    playhead.setRange({2.0, 13.0}, true);
    EXPECT_EQ(playhead.getRange(), juce::Range<double>(2.0, 13.0));
    ASSERT_EQ(recorder.ranges.size(), 1u);
    EXPECT_EQ(recorder.ranges[0], juce::Range<double>(2.0, 13.0));

    // Only the range is stored: the lengths do not depend on it.
    EXPECT_DOUBLE_EQ(playhead.samplesPerCycle, 352800.0);
}

// Setters called off the test thread queue their notifications. Each notification reads the value
// current when it is delivered, not the value that was set, so both tempo notifications carry the
// final 100.
TEST_F(KRPlayheadTest, QueuedNotificationsCarryTheValueAtDelivery)
{
    onOtherThread(
        [this]
        {
            playhead.setTempo(90.0, true);
            playhead.setTempo(100.0, true);
            playhead.setRange({1.0, 4.0}, true);
            playhead.setRange({3.0, 7.0}, true);
            playhead.setPlaying(true, true);
            playhead.setPlaying(false, true);
            playhead.setSyncToHost(false, true);
            playhead.setSyncToHost(true, true);
        });

    EXPECT_TRUE(recorder.tempo.empty()); // nothing runs before the message loop does
    // Waits until every listener has heard at least twice. It fails rather than hangs if that
    // never happens.
    EXPECT_TRUE(KRWait::until(
        [this]
        {
            return recorder.tempo.size() >= 2 && recorder.ranges.size() >= 2 &&
                   recorder.transport.size() >= 2 && recorder.sync.size() >= 2;
        }));

    // Both deliveries report the last value set, and likewise for every other kind.
    EXPECT_EQ(recorder.tempo, (std::vector<double>{100.0, 100.0}));
    EXPECT_EQ(recorder.ranges, (std::vector<juce::Range<double>>{{3.0, 7.0}, {3.0, 7.0}}));
    EXPECT_EQ(recorder.transport, (std::vector<bool>{false, false}));
    EXPECT_EQ(recorder.sync, (std::vector<bool>{true, true}));
}

TEST_F(KRPlayheadTest, SettersNeverWaitForABlockAndABlockNeverSeesHalfAChange)
{
    // A block in progress holds the processor's callback lock: no setter may wait for it.
    juce::AudioProcessorGraph processor; // any processor: only its callback lock is taken
    // Each setter is called while another thread holds the callback lock. That thread lets go only
    // after the setter returns, so a setter that took the lock would hang the test.
    const std::vector<std::function<void()>> setters = {
        [this] { playhead.setQuantization(KRNoteLength::eighth); },
        [this] {
            playhead.setRange({4.0, 9.0}, true);
        },
        [this] { playhead.setTempo(97.0, true); },
        [this] { playhead.setPlaying(true, true); },
        [this] { playhead.setSyncToHost(false, true); },
    };

    for (size_t i = 0; i < setters.size(); ++i)
    {
        // Fresh events each round, so no signal from an earlier round can carry over.
        juce::WaitableEvent locked, setterDone;
        std::thread audio(
            [&]
            {
                const juce::ScopedLock sl(processor.getCallbackLock());
                locked.signal();
                setterDone.wait(); // released only once the setter has returned
            });

        // Makes sure the lock is really held before the setter runs.
        locked.wait();
        setters[i]();
        setterDone.signal();
        audio.join();
    }

    // While tempo and step length change on one thread, every block on another reads lengths
    // that belong together.
    std::atomic<bool> stop{false};
    std::thread changes(
        [&]
        {
            // Alternates tempo and step length without pause. Their periods of 2 and 3 make the
            // pairs of values keep changing.
            for (int n = 0; !stop; ++n)
            {
                playhead.setTempo(n % 2 == 0 ? 97.0 : 141.0, false);
                playhead.setQuantization(n % 3 == 0 ? KRNoteLength::sixteenth : KRNoteLength::eighthTriplet);
            }
        });

    // Counts snapshots whose cycle is not 64 steps. Such a snapshot mixes lengths from two
    // different changes.
    int torn = 0;
    for (int block = 0; block < 200000; ++block)
    {
        const auto timing = playhead.getTiming();
        torn += timing.samplesPerCycle == 64.0 * timing.samplesPerStep ? 0 : 1;
    }

    stop = true;
    changes.join();
    EXPECT_EQ(torn, 0);
}

//==============================================================================
// The audio thread never waits for a setter of another thread. These tests stop a writer inside
// its write (on a thread of its own, holding the playhead's lock with its stores made) while the
// audio thread runs: each block must return while the writer is stopped, which a block that
// waited for it would never do. The wait for a block has a generous cap only so that such a
// block fails the test instead of hanging it.
namespace
{
// Samples each block advances the playhead by.
constexpr int blockLength = 64;

/** A writer stopped inside its write: opens a write on a thread of its own, makes the given
    changes in it, and stays there until it is let go. */
class StoppedWrite
{
public:
    // The events are declared before the thread, so they exist by the time it starts using them.
    // The constructor returns only once the changes have been made inside the write.
    StoppedWrite(KRPlayhead& playhead, std::function<void()> changes)
        : thread(
              [this, &playhead, changes]
              {
                  // Holds the playhead's write for as long as this thread waits on release.
                  const KRPlayhead::ScopedWrite write(playhead);
                  changes();
                  inside.signal();
                  release.wait();
              })
    {
        inside.wait();
    }

    // Leaving the scope ends the write and joins its thread.
    ~StoppedWrite() { letGo(); }

    // Safe to call twice: after the first join, joinable is false and the join is skipped.
    void letGo()
    {
        release.signal();
        if (thread.joinable())
            thread.join();
    }

private:
    juce::WaitableEvent inside, release;
    std::thread thread;
};

/** Stops and joins the threads that hammer an instance, however the test ends. */
struct Hammering
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    // Joins the threads even when a failed ASSERT leaves the test early.
    ~Hammering() { end(); }

    void end()
    {
        stop = true;
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }
};

/** One setting of the playhead, set and read as a number. */
struct Control
{
    const char* name;
    std::function<void(KRPlayhead&, double)> set;
    std::function<double(KRPlayhead&)> get;
};

// Each control sets one value and reads it back as a number, so the rows of a single table can
// cover every setting.
const Control tempo{"tempo", [](KRPlayhead& p, double v) { p.setTempo(v, true); },
                    [](KRPlayhead& p) { return p.bpm.load(); }};
// A note length travels as its enum's integer value.
const Control stepLength{"step length", [](KRPlayhead& p, double v) { p.setQuantization((KRNoteLength)(int)v); },
                         [](KRPlayhead& p) { return (double)(int)p.quantization.load(); }};
const Control playState{"play state", [](KRPlayhead& p, double v) { p.setPlaying(v != 0.0, true); },
                        [](KRPlayhead& p) { return p.isPlaying ? 1.0 : 0.0; }};
// A range is set as v to v + 4 and read back by its start.
const Control range{"range", [](KRPlayhead& p, double v) { p.setRange({v, v + 4.0}, true); },
                    [](KRPlayhead& p) { return p.getRange().getStart(); }};
} // namespace

TEST(KRPlayheadThreads, BlocksRunThroughAStoppedWriteAndTakeItOnceItEnds)
{
    KRProcessor processor;
    processor.prepareToPlay(48000.0, blockLength);
    auto& playhead = processor.playhead;
    // Free-running and playing, so each advance moves the position by blockLength.
    playhead.setSyncToHost(false, true);
    playhead.setPlaying(true, true);
    KRAudioThreadRunner audio(processor, blockLength);

    KRPlayhead::Timing seen;
    // Runs one block on the audio thread. It gives false if the block does not finish within the
    // cap.
    const auto block = [&]
    {
        return audio.run(
            [&]
            {
                seen = playhead.getTiming();
                playhead.advance(blockLength);
            });
    };

    ASSERT_TRUE(block());
    // Reference values taken before the write starts.
    const auto step = seen.samplesPerStep;
    const auto from = playhead.samplePosition.load();

    {
        // Half the tempo: twice the lengths, and the free-running position doubled where the
        // write finds it.
        StoppedWrite write(playhead, [&] { playhead.setTempo(60.0, true); });

        // The first block in the loop reads position from, because seen is taken before each
        // block's advance.
        for (int b = 0; b < 3; ++b)
        {
            // The block must finish while the writer still holds the write.
            ASSERT_TRUE(block()) << "a block waited for the write";
            EXPECT_EQ(seen.samplesPerStep, step) << "a block saw half a tempo change";
            EXPECT_EQ(seen.samplesPerCycle, 64.0 * step);
            EXPECT_EQ(seen.position, from + b * blockLength) << "the block's own transport moves on";
        }
    }

    ASSERT_TRUE(block());
    // Once the write is let go, the next block sees the doubled lengths.
    EXPECT_EQ(seen.samplesPerStep, 2.0 * step);
    EXPECT_EQ(seen.samplesPerCycle, 128.0 * step);
    // Only the position the write found, from, is doubled. The three advances made during the
    // write are added unscaled on top.
    EXPECT_EQ(seen.position, 2 * from + 3 * blockLength) << "no advance lost, none rescaled twice";
}

TEST(KRPlayheadThreads, ASettingTheAudioThreadMakesDuringAWriteWaitsAndTheLaterChangeStands)
{
    struct Row
    {
        const Control* control;
        juce::Optional<double> inWrite; // made by the stopped writer
        double onAudio;                 // made by the audio thread while the writer is stopped
        juce::Optional<double> after;   // made on the message thread once the writer has let go
        double expected;
    };

    const auto sixteenth = (double)(int)KRNoteLength::sixteenth;
    const auto eighth = (double)(int)KRNoteLength::eighth;
    const auto eighthTriplet = (double)(int)KRNoteLength::eighthTriplet;

    // In each group the first row has the audio thread's change outlast the writer's. The other
    // rows have a message-thread change made after the write outlast the audio thread's. Setting
    // 120 bpm, a sixteenth or a range start of 0 repeats the value already in place, yet it must
    // still win.
    const Row rows[] = {
        {&tempo, 90.0, 130.0, {}, 130.0},
        {&tempo, {}, 130.0, 90.0, 90.0},
        {&tempo, {}, 130.0, 120.0, 120.0}, // set again to the tempo in place: still the later
        {&stepLength, eighth, eighthTriplet, {}, eighthTriplet},
        {&stepLength, {}, eighthTriplet, eighth, eighth},
        {&stepLength, {}, eighthTriplet, sixteenth, sixteenth},
        {&playState, 1.0, 0.0, {}, 0.0},
        {&playState, {}, 1.0, 0.0, 0.0},
        {&range, 2.0, 3.0, {}, 3.0},
        {&range, {}, 3.0, 2.0, 2.0},
        {&range, {}, 3.0, 0.0, 0.0},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.control->name) + ", in the write " +
                     (row.inWrite ? juce::String(*row.inWrite) : "nothing") + ", after " +
                     (row.after ? juce::String(*row.after) : "nothing"));

        // A fresh processor per row, so every row starts from the defaults.
        KRProcessor processor;
        processor.prepareToPlay(48000.0, blockLength);
        auto& playhead = processor.playhead;
        KRAudioThreadRunner audio(processor, blockLength);

        {
            StoppedWrite write(playhead,
                               [&]
                               {
                                   if (row.inWrite)
                                       row.control->set(playhead, *row.inWrite);
                               });

            // Sets the control from inside a block while the write is held. The setter must
            // return.
            ASSERT_TRUE(audio.runInBlock([&] { row.control->set(playhead, row.onAudio); }))
                << "the setter waited";
            ASSERT_TRUE(audio.block()) << "a block waited for the write";
        }

        if (row.after)
            row.control->set(playhead, *row.after);

        // A block after the write, so the value checked is the one left once every pending change
        // has been settled.
        ASSERT_TRUE(audio.block());
        EXPECT_EQ(row.control->get(playhead), row.expected);
    }
}

TEST(KRPlayheadThreads, LearnedTransportFunctionsRunInABlockDuringAWriteAndArriveAfterIt)
{
    KRProcessor processor;
    processor.prepareToPlay(48000.0, blockLength);
    auto& mappings = *processor.manager.midiMappingsManager;
    auto& sequencer = *processor.manager.sequencer;
    int cc = 20;
    // Learns CC 20 to 23 for tempo, play, step length and sequence end, in that order.
    for (const auto& id : {KRParametersIDs::transportTempo, KRParametersIDs::transportPlay,
                           KRParametersIDs::sequenceQuantization, KRParametersIDs::sequenceEnd})
        mappings.setControllerCC(mappings.getControllerWithName(id)->index, cc++);

    auto& playhead = processor.playhead;
    playhead.setSyncToHost(false, true);
    KRAudioThreadRunner audio(processor, blockLength);

    juce::MidiBuffer midi;
    // CC values 64, 127, 0 and 9, all at the first sample of a block.
    for (const auto& [number, value] : {std::pair{20, 64}, {21, 127}, {22, 0}, {23, 9}})
        midi.addEvent(juce::MidiMessage::controllerEvent(1, number, value), 0);

    {
        // An empty write that only holds the playhead's lock.
        StoppedWrite write(playhead, [] {});
        ASSERT_TRUE(audio.block(midi)) << "a block waited for the write";
        ASSERT_TRUE(audio.block()) << "a later block waited for the write";

        // During the write the learned changes have not reached the playhead: it still has its
        // defaults.
        EXPECT_EQ(playhead.bpm, 120.0);
        EXPECT_FALSE(playhead.isPlaying);
        EXPECT_EQ(playhead.quantization, KRNoteLength::sixteenth);
    }

    ASSERT_TRUE(audio.block());
    // CC 64 of 127 mapped linearly over 0.1 to 999 bpm gives about 50.44.
    EXPECT_DOUBLE_EQ(playhead.bpm, 64.0 / 127.0 * 998.9 + 0.1);
    EXPECT_TRUE(playhead.isPlaying);
    EXPECT_EQ(playhead.quantization, sequencer.quantization.load());
    // CC value 0 selects the first note length, a whole note, the same as the sequencer's.
    EXPECT_EQ(playhead.quantization, KRNoteLength::whole);
    // The range follows the sequence start and end, with the end now set by CC 23.
    EXPECT_EQ(playhead.getRange(), juce::Range<double>(sequencer.sequenceStart, sequencer.sequenceEnd));
    EXPECT_NE(sequencer.sequenceEnd, 15);
}

TEST(KRPlayheadThreads, SettersHammeredFromTwoThreadsWhileBlocksRunLeaveTheLastChange)
{
    KRProcessor processor;
    processor.prepareToPlay(48000.0, blockLength);
    auto& playhead = processor.playhead;
    playhead.setSyncToHost(false, true);
    KRAudioThreadRunner audio(processor, blockLength);

    Hammering hammering;
    // Seeds 0 and 1 split the values of n between the two threads, so they keep setting different
    // values.
    for (int seed : {0, 1})
        hammering.threads.emplace_back(
            [&, seed]
            {
                for (int n = seed; !hammering.stop; n += 2)
                {
                    playhead.setTempo(n % 4 < 2 ? 97.0 : 141.0, true);
                    playhead.setQuantization(n % 3 == 0 ? KRNoteLength::sixteenth : KRNoteLength::eighthTriplet);
                    playhead.setPlaying(n % 5 != 0, true);
                    playhead.setRange({(double)(n % 7), (double)(n % 7 + 3)}, true);
                    playhead.setSyncToHost(n % 11 == 0, true);
                }
            });

    // Blocks, and between them what the host and learned functions set on the audio thread.
    int torn = 0;
    // Each round runs a plain block, then a block whose function reads a snapshot and makes
    // host-like changes on the audio thread.
    for (int b = 0; b < 1000; ++b)
    {
        ASSERT_TRUE(audio.block()) << b;
        ASSERT_TRUE(audio.run(
            [&]
            {
                const auto timing = playhead.getTiming();
                torn += timing.samplesPerCycle == 64.0 * timing.samplesPerStep ? 0 : 1;
                playhead.setTempo(b % 2 == 0 ? 120.0 : 60.0, true);
                playhead.setQuantization(b % 3 == 0 ? KRNoteLength::eighth : KRNoteLength::sixteenth);
                playhead.setRange({1.0, 2.0 + b % 5}, true);
                playhead.advance(blockLength);
            }))
            << b;
    }

    hammering.end();
    EXPECT_EQ(torn, 0) << "blocks saw half a change";

    // Whatever the audio thread still holds from the hammering is older than these.
    std::thread([&] { playhead.setTempo(90.0, true); }).join();
    std::thread([&] { playhead.setTempo(100.0, true); }).join();
    std::thread([&] { playhead.setRange({5.0, 6.0}, true); }).join();
    ASSERT_TRUE(audio.block());

    EXPECT_EQ(playhead.bpm, 100.0);
    EXPECT_EQ(playhead.getRange(), juce::Range<double>(5.0, 6.0));
    const auto timing = playhead.getTiming();
    EXPECT_EQ(timing.samplesPerCycle, 64.0 * timing.samplesPerStep);
    EXPECT_TRUE(std::isfinite(timing.samplesPerStep) && timing.samplesPerStep > 0.0);
}
