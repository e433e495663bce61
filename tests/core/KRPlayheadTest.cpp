#include "core/KRGlobal.h"
#include "core/KRPlayhead.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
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

    ~KRPlayheadTest() override { playhead.listeners.remove(&recorder); }

    // What the processor's prepareToPlay does to the playhead.
    void prepare(double rate)
    {
        playhead.sampleRate = rate;
        playhead.updateSampleMeasurements(true, true);
    }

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

    EXPECT_TRUE(fresh.syncToHost); // the test program is not a standalone application
    EXPECT_FALSE(fresh.isPlaying);
    EXPECT_EQ(fresh.bpm, 120.0);
    EXPECT_EQ(fresh.quantization, KRNoteLength::sixteenth);
    EXPECT_EQ(fresh.samplePosition, 0);
    EXPECT_EQ(fresh.getRange(), juce::Range<double>(0.0, 1.0));

    // Lengths are usable before the first prepare, so a block processed too early cannot divide
    // by zero.
    EXPECT_DOUBLE_EQ(fresh.samplesPerWholeNote, 88200.0);
    EXPECT_DOUBLE_EQ(fresh.samplesPerQuarterNote, 22050.0);
    EXPECT_DOUBLE_EQ(fresh.samplesPerStep, 5512.5);
    EXPECT_DOUBLE_EQ(fresh.samplesPerCycle, 352800.0);
}

TEST_F(KRPlayheadTest, LengthsFollowEveryNoteLength)
{
    const double denominators[12] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};

    for (int q = 0; q < 12; ++q)
    {
        playhead.setQuantization(static_cast<KRNoteLength>(q));
        SCOPED_TRACE(q);
        EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 88200.0 / denominators[q]);
        EXPECT_EQ(playhead.samplesPerStep, KRGlobal::noteFactors[q] * playhead.samplesPerWholeNote);
        EXPECT_EQ(playhead.samplesPerCycle, 64.0 * playhead.samplesPerStep);
    }

    prepare(48000.0);
    playhead.setQuantization(KRNoteLength::eighthTriplet);
    EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 8000.0);
    EXPECT_DOUBLE_EQ(playhead.samplesPerCycle, 512000.0);

    playhead.setTempo(60.0, true);
    EXPECT_DOUBLE_EQ(playhead.samplesPerQuarterNote, 48000.0);
    EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 16000.0);
}

TEST_F(KRPlayheadTest, TempoRescalesThePositionOnlyWhileRunningFree)
{
    runFree(1000);
    playhead.setTempo(60.0, true);
    EXPECT_EQ(playhead.samplePosition, 2000);
    EXPECT_EQ(playhead.bpm, 60.0);

    playhead.setSyncToHost(true, true);
    playhead.samplePosition = 1000;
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

    for (const auto& c :
         {Case{KRNoteLength::eighth, true, 2002}, Case{KRNoteLength::eighthTriplet, true, 1334},
          Case{KRNoteLength::eighth, false, 1001}})
    {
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
    playhead.setPlaying(true, true);
    EXPECT_TRUE(playhead.isPlaying);
    EXPECT_EQ(playhead.samplePosition, 0);

    playhead.samplePosition = 700;
    playhead.setPlaying(false, true);
    EXPECT_EQ(playhead.samplePosition, 700);

    playhead.setSyncToHost(true, true);
    playhead.setPlaying(true, true);
    EXPECT_EQ(playhead.samplePosition, 700);

    EXPECT_EQ(recorder.transport, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(recorder.sync, (std::vector<bool>{false, true}));
}

TEST_F(KRPlayheadTest, RefusesTemposThatGiveNoUsableLength)
{
    runFree(1000);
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

    EXPECT_EQ(playhead.samplePosition, 1000);
    EXPECT_DOUBLE_EQ(playhead.samplesPerStep, 5512.5);
    EXPECT_TRUE(recorder.tempo.empty());

    // The lengths stay usable even for extreme tempos that are accepted.
    playhead.setTempo(1.0e-200, true);
    for (double length : {playhead.samplesPerWholeNote.load(), playhead.samplesPerStep.load(),
                          playhead.samplesPerCycle.load()})
        EXPECT_TRUE(std::isfinite(length) && length > 0.0);
}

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

TEST_F(KRPlayheadTest, QueuedNotificationsCarryTheValueAtDeliveryExceptThePlayState)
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
    EXPECT_TRUE(KRWait::until(
        [this]
        {
            return recorder.tempo.size() >= 2 && recorder.ranges.size() >= 2 &&
                   recorder.transport.size() >= 2 && recorder.sync.size() >= 2;
        }));

    EXPECT_EQ(recorder.tempo, (std::vector<double>{100.0, 100.0}));
    EXPECT_EQ(recorder.ranges, (std::vector<juce::Range<double>>{{3.0, 7.0}, {3.0, 7.0}}));
    EXPECT_EQ(recorder.transport, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder.sync, (std::vector<bool>{true, true}));
}

TEST_F(KRPlayheadTest, SettersNeverWaitForABlockAndABlockNeverSeesHalfAChange)
{
    // A block in progress holds the processor's callback lock: no setter may wait for it.
    juce::AudioProcessorGraph processor; // any processor: only its callback lock is taken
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
        juce::WaitableEvent locked, setterDone;
        std::thread audio(
            [&]
            {
                const juce::ScopedLock sl(processor.getCallbackLock());
                locked.signal();
                setterDone.wait(); // released only once the setter has returned
            });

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
            for (int n = 0; !stop; ++n)
            {
                playhead.setTempo(n % 2 == 0 ? 97.0 : 141.0, false);
                playhead.setQuantization(n % 3 == 0 ? KRNoteLength::sixteenth : KRNoteLength::eighthTriplet);
            }
        });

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
