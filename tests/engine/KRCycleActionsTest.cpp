/*
 * Tests the sequencer's three cycle actions: infinity, which counts passes and makes a new pattern
 * on every Nth one, and disintegration and grow, which share one countdown and change step levels
 * over a run of passes, then switch themselves off. Each test calls the actions directly or lets
 * processBlock reach the end of a pass. CycleLog counts the listener notifications and
 * KRHostPushLog records what is pushed to the host. The fixture starts both sequences with 16
 * full, unlocked steps, so the expected counts below are taken from that starting pattern.
 */
#include "core/KRDelivery.h"
#include "core/KRExposedParameter.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "support/KRHostPushLog.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Counts the notifications of the cycle actions. The tests run on the message thread, so each
    notification arrives before the call that raised it returns. */
struct CycleLog : KRSequencer::Listener
{
    // Registers on construction and removes itself on destruction, so a log counts only what
    // happens after it is created; tests create it after their setup calls for that reason.
    explicit CycleLog(KRSequencer& s) : sequencer(s) { sequencer.listeners.add(this); }
    ~CycleLog() override { sequencer.listeners.remove(this); }

    void sequencesWereUpdated() override { ++updates; }
    void infinityCycleCounterChanged() override { ++infinityCycles; }
    void disGrowCycleCounterChanged() override { ++disGrowCycles; }
    void infinityActiveChanged(bool on) override
    {
        // Switch changes are kept as strings in arrival order, so one comparison checks both which
        // switches moved and in what order.
        switches.push_back(std::string("infinity ") + (on ? "on" : "off"));
    }
    void disintegrationActiveChanged(bool on) override
    {
        switches.push_back(std::string("dis ") + (on ? "on" : "off"));
    }
    void growActiveChanged(bool on) override
    {
        switches.push_back(std::string("grow ") + (on ? "on" : "off"));
    }

    KRSequencer& sequencer;
    int updates = 0;
    int infinityCycles = 0;
    int disGrowCycles = 0;
    std::vector<std::string> switches;
};

// Positions in processor.getParameters() of the disintegration and grow switches; the host-push
// checks compare against these same indices.
constexpr int disIndex = 9;
constexpr int growIndex = 10;

/** A plug-in instance whose sequences hold 16 full, unlocked steps (range 0..15, gate mode)
    and silence beyond them. */
class KRCycleActions : public ::testing::Test
{
protected:
    KRCycleActions()
    {
        // Both sequences are written while holding the sequencer's mutex.
        const juce::ScopedLock sl(seq.mutex);
        for (auto* steps : {&seq.stepsLeft, &seq.stepsRight})
            for (size_t i = 0; i < steps->size(); ++i)
                (*steps)[i] = KRStep{false, i < 16 ? 1.0 : 0.0, 1};
    }

    // Counts steps in [from, to) whose volume is above zero; the default range covers all 64
    // steps.
    static int audible(const KRSteps& steps, int from = 0, int to = 64)
    {
        int n = 0;
        for (int i = from; i < to; ++i)
            n += steps[(size_t)i].volume > 0.0 ? 1 : 0;
        return n;
    }

    // Exact equality is enough here because the levels checked (0.0, 1.0) are only ever written
    // exactly.
    static int atLevel(const KRSteps& steps, double level, int from = 0, int to = 64)
    {
        int n = 0;
        for (int i = from; i < to; ++i)
            n += steps[(size_t)i].volume == level ? 1 : 0;
        return n;
    }

    // Zeroes every volume in both sequences but leaves the lock flags as they were.
    void silenceAll()
    {
        for (auto* steps : {&seq.stepsLeft, &seq.stepsRight})
            for (auto& step : *steps)
                step.volume = 0.0;
    }

    KRProcessor processor;
    // Declared after processor, so it binds to a sequencer that already exists.
    KRSequencer& seq = *processor.manager.sequencer;
};
} // namespace

//==============================================================================
TEST_F(KRCycleActions, InfinityMakesANewPatternEveryNthPass)
{
    // The false argument marks the change as not coming from the host; the host-change test passes
    // true.
    seq.setInfinitySteps(4, false);
    seq.setInfinityActive(true, false);
    CycleLog log(seq);

    // Passes 1 to 3 only move the counter; no new pattern is made, so no update is reported.
    for (int pass = 1; pass <= 3; ++pass)
    {
        seq.infinityAction();
        EXPECT_EQ(seq.infinityCycleCounter.load(), pass);
    }
    EXPECT_EQ(log.updates, 0);

    // The fourth pass wraps the counter to 0 and generates. infinityCycles is 4 because every pass
    // notifies, the wrapping one included.
    seq.infinityAction();
    EXPECT_EQ(seq.infinityCycleCounter.load(), 0);
    EXPECT_GT(log.updates, 0) << "the fourth pass generates";
    EXPECT_EQ(log.infinityCycles, 4);
}

TEST_F(KRCycleActions, InfinityKeepsThePatternWhileInstantIsHeld)
{
    seq.setInfinitySteps(2, false);
    seq.setInfinityActive(true, false);
    // With a count of 2 this first pass leaves the counter at 1, so the next pass is the one that
    // would generate.
    seq.infinityAction();

    seq.instantHeld = true;
    const auto before = seq.stepsLeft;
    CycleLog log(seq);
    seq.infinityAction();

    EXPECT_EQ(seq.infinityCycleCounter.load(), 0);
    EXPECT_EQ(log.updates, 0);
    EXPECT_EQ(log.infinityCycles, 1);
    // Only the number of sounding steps is compared, not the exact pattern.
    EXPECT_EQ(audible(seq.stepsLeft), audible(before));
}

TEST_F(KRCycleActions, InfinitySettersRestartTheCount)
{
    seq.setInfinityActive(true, false);
    seq.setInfinitySteps(8, false);
    seq.infinityAction();
    seq.infinityAction();

    // After two of eight passes the counter is 2; a new count sends it back to 0.
    seq.setInfinitySteps(5, false);
    EXPECT_EQ(seq.infinityCycleCounter.load(), 0);

    seq.infinityAction();
    // Switching infinity off also clears the counter, here from 1.
    seq.setInfinityActive(false, false);
    EXPECT_EQ(seq.infinityCycleCounter.load(), 0);
}

//==============================================================================
TEST_F(KRCycleActions, GateDisintegrationSpreadsOverTheRunAndSwitchesItselfOff)
{
    KRHostPushLog host(processor);
    seq.setDisGrowStepsSize(4, false);
    seq.setDisintegrationActive(true, false);
    // Clears the pushes made while setting up, so only pushes from the run switching itself off
    // remain.
    host.pushes.clear();
    CycleLog log(seq);

    // Per pass, 16 sounding steps drop to 11, then 6, then 0. The fourth pass finds nothing left
    // and ends the run, as the active check below expects.
    const int expectedLeft[] = {11, 6, 0, 0};

    for (int pass = 0; pass < 4; ++pass)
    {
        SCOPED_TRACE(pass + 1);
        seq.disintegrationAction();
        EXPECT_EQ(audible(seq.stepsLeft, 0, 16), expectedLeft[pass]);
        EXPECT_EQ(audible(seq.stepsRight, 0, 16), expectedLeft[pass]);
        EXPECT_EQ(seq.disintegrationActive, pass < 3);
        EXPECT_EQ(log.disGrowCycles, pass + 1);
        // Every pass reports an update, the last one included.
        EXPECT_EQ(log.updates, pass + 1);
    }

    // Only the switch-off appears, because the log was created after disintegration was switched
    // on.
    EXPECT_EQ(log.switches, std::vector<std::string>{"dis off"});
    ASSERT_EQ(host.pushes.size(), 1u);
    EXPECT_EQ(host.pushes[0], std::make_pair(disIndex, 0.0f));
    // After its last pass the countdown is back at the full run length of 4.
    EXPECT_EQ(seq.disGrowCountdown.load(), 4) << "reloaded for the next run";
}

TEST_F(KRCycleActions, ARunOfOnePassChangesEverythingAtOnce)
{
    // A locked step at 0.25 inside the range and an unlocked one at 0.5 at step 20, beyond the
    // range end of 15.
    seq.stepsLeft[3] = KRStep{true, 0.25, 1};
    seq.stepsLeft[20] = KRStep{false, 0.5, 1}; // outside the range
    seq.setDisGrowStepsSize(1, false);

    seq.setDisintegrationActive(true, false);
    seq.disintegrationAction();
    // After a one-pass run only the locked step still sounds in 0..15, and step 20 is untouched.
    EXPECT_EQ(audible(seq.stepsLeft, 0, 16), 1);
    EXPECT_EQ(seq.stepsLeft[3].volume, 0.25);
    EXPECT_EQ(seq.stepsLeft[20].volume, 0.5);
    EXPECT_FALSE(seq.disintegrationActive);

    // Unlocked step 5 is set to 0.4; grow must raise it to full along with the other 14 unlocked
    // steps in range, while locked step 3 stays at 0.25.
    seq.stepsLeft[5].volume = 0.4;
    seq.setGrowActive(true, false);
    seq.growAction();
    EXPECT_EQ(atLevel(seq.stepsLeft, 1.0, 0, 16), 15);
    EXPECT_EQ(seq.stepsLeft[3].volume, 0.25);
    EXPECT_EQ(seq.stepsLeft[20].volume, 0.5);
    EXPECT_FALSE(seq.growActive);
}

TEST_F(KRCycleActions, FlowDisintegrationTakesARandomPartOfTheShare)
{
    // In flow mode the actions move levels part of the way on each pass instead of switching steps
    // on or off.
    seq.setFlowMode(true, false);
    for (int i = 0; i < 16; ++i)
        seq.stepsLeft[(size_t)i].volume = 0.8;

    seq.setDisGrowStepsSize(3, false);
    seq.setDisintegrationActive(true, false);
    seq.disintegrationAction(); // countdown 2: each level loses less than 0.8 / 2

    for (int i = 0; i < 16; ++i)
    {
        // Strictly above 0.4 and at most 0.8: a step may lose nothing on this pass, but never half
        // its level or more.
        EXPECT_GT(seq.stepsLeft[(size_t)i].volume, 0.4);
        EXPECT_LE(seq.stepsLeft[(size_t)i].volume, 0.8);
    }

    seq.disintegrationAction();
    seq.disintegrationAction(); // countdown 0: the last pass empties every level
    EXPECT_EQ(audible(seq.stepsLeft), 0);
    EXPECT_FALSE(seq.disintegrationActive);
}

TEST_F(KRCycleActions, FlowGrowRaisesOnlyTheStepsThatSoundedWhenItBegan)
{
    seq.setFlowMode(true, false);
    // Even steps sound at 0.2 and odd steps are silent, so grow has eight sounding steps to work
    // from.
    for (int i = 0; i < 16; ++i)
        seq.stepsLeft[(size_t)i].volume = i % 2 == 0 ? 0.2 : 0.0;

    seq.setDisGrowStepsSize(2, false);
    seq.setGrowActive(true, false);
    seq.growAction();

    for (int i = 0; i < 16; i += 2)
    {
        // After the first of two passes, each even step lies between its start of 0.2 and full
        // level.
        EXPECT_GE(seq.stepsLeft[(size_t)i].volume, 0.2);
        EXPECT_LE(seq.stepsLeft[(size_t)i].volume, 1.0);
    }

    seq.growAction();
    // The second pass brings all eight even steps to full, and the odd ones, silent when grow
    // began, stay at 0.
    EXPECT_EQ(atLevel(seq.stepsLeft, 1.0, 0, 16), 8);
    EXPECT_EQ(atLevel(seq.stepsLeft, 0.0, 0, 16), 8);
}

TEST_F(KRCycleActions, GrowSeedsASilentSequence)
{
    // 16 steps at complexity 0.55 leave 9 audible: grow scatters one more than that over all 64
    // steps. A run of one pass sets the seeds to full level.
    seq.setFlowMode(true, false);
    silenceAll();
    seq.setDisGrowStepsSize(1, false);
    seq.setGrowActive(true, false);
    // Checks that activeSteps[0] is empty beforehand, so this test exercises the silent-sequence
    // case.
    ASSERT_TRUE(seq.activeSteps[0].empty());

    seq.growAction();

    for (const auto* steps : {&seq.stepsLeft, &seq.stepsRight})
    {
        // 10 seeds at full and 54 silent account for all 64 steps, in each sequence.
        EXPECT_EQ(atLevel(*steps, 1.0), 10);
        EXPECT_EQ(atLevel(*steps, 0.0), 54);
    }
    // After seeding, activeSteps[0] holds as many entries as there are sounding steps in 0..15.
    EXPECT_EQ((int)seq.activeSteps[0].size(), audible(seq.stepsLeft, 0, 16));
}

TEST_F(KRCycleActions, GrowSeedsAreAPartOfTheCountdown)
{
    seq.setFlowMode(true, false);
    silenceAll();
    seq.setDisGrowStepsSize(5, false);
    seq.setGrowActive(true, false);

    seq.growAction(); // countdown 4: seeds get at most a quarter of full level before growing

    // At most the 10 seeds sound, and at least one does.
    EXPECT_LE(audible(seq.stepsLeft), 10);
    EXPECT_GT(audible(seq.stepsLeft), 0);
    // The bound is 0.25 + 0.75 / 4 = 0.4375.
    for (const auto& step : seq.stepsLeft)
        EXPECT_LE(step.volume, 0.25 + 0.75 / 4);
}

TEST_F(KRCycleActions, StereoOffLeavesTheRightSequenceAlone)
{
    // With the sequencers linked and stereo off, the actions are expected to work on the left
    // sequence alone.
    seq.setLinkSequencersActive(true, false);
    seq.setStereoSequencerActive(false, false);
    seq.stepsRight[7].volume = 0.3;
    // Step 7 of the right sequence is set to 0.3 as a marker, and a copy is kept so every
    // right-hand step can be compared afterwards.
    const auto right = seq.stepsRight;

    seq.setDisGrowStepsSize(2, false);
    seq.setDisintegrationActive(true, false);
    seq.disintegrationAction();
    // Confirms that the left sequence really did change, so the unchanged right side shows more
    // than an action that did nothing.
    EXPECT_LT(audible(seq.stepsLeft, 0, 16), 16);
    seq.setGrowActive(true, false);
    seq.growAction();

    for (size_t i = 0; i < right.size(); ++i)
        EXPECT_EQ(seq.stepsRight[i].volume, right[i].volume) << i;
}

TEST_F(KRCycleActions, LockedStepsKeepTheirLevels)
{
    // Locks six steps (0, 3, 6, 9, 12 and 15) at 0.6.
    for (int i = 0; i < 16; i += 3)
        seq.stepsLeft[(size_t)i] = KRStep{true, 0.6, 2};
    const auto before = seq.stepsLeft;

    seq.setFlowMode(true, false);
    seq.setDisGrowStepsSize(3, false);
    seq.setDisintegrationActive(true, false);
    for (int pass = 0; pass < 3; ++pass)
        seq.disintegrationAction();

    // After three flow passes of a three-pass run, every unlocked step is silent and every locked
    // one still reads 0.6.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(seq.stepsLeft[(size_t)i].volume, before[(size_t)i].lock ? 0.6 : 0.0) << i;
}

//==============================================================================
TEST_F(KRCycleActions, OneRunAtATimeAndTheHostHearsOfTheOtherSwitchingOff)
{
    seq.setDisGrowStepsSize(6, false);
    KRHostPushLog host(processor);
    CycleLog log(seq);
    auto* disParameter = processor.getParameters()[disIndex];
    auto* growParameter = processor.getParameters()[growIndex];

    // Setting the parameter stands for a change made by the host, which switches grow on.
    growParameter->setValue(1.0f);
    seq.growAction();
    // One pass of a six-pass run leaves the countdown at 5.
    ASSERT_EQ(seq.disGrowCountdown.load(), 5);
    EXPECT_TRUE(host.pushes.empty()) << "a change from the host is not pushed back";

    // The host hears of the other run going off once its own call has returned.
    disParameter->setValue(1.0f);
    EXPECT_TRUE(seq.disintegrationActive);
    EXPECT_FALSE(seq.growActive);
    // Switching disintegration on reloads the countdown to the full 6.
    EXPECT_EQ(seq.disGrowCountdown.load(), 6);
    // Grow is reported off before disintegration is reported on.
    EXPECT_EQ(log.switches, (std::vector<std::string>{"grow on", "grow off", "dis on"}));
    EXPECT_TRUE(host.pushes.empty());
    // The push arrives later, so the test polls for it instead of reading it straight away.
    ASSERT_TRUE(KRWait::until([&] { return !host.pushes.empty(); }));
    // Once the push has arrived, KRDelivery::everythingWaiting() is expected to report true.
    EXPECT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(host.pushes, (std::vector<std::pair<int, float>>{{growIndex, 0.0f}}));

    host.pushes.clear();
    // The same in the other direction: switching grow on by the host turns disintegration off, and
    // only that switch-off is pushed.
    growParameter->setValue(1.0f);
    EXPECT_FALSE(seq.disintegrationActive);
    ASSERT_TRUE(KRWait::until([&] { return !host.pushes.empty(); }));
    EXPECT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(host.pushes, (std::vector<std::pair<int, float>>{{disIndex, 0.0f}}));
}

TEST_F(KRCycleActions, ChangingTheRunLengthRestartsTheCount)
{
    seq.setDisGrowStepsSize(4, false);
    seq.setDisintegrationActive(true, false);
    seq.disintegrationAction();
    seq.disintegrationAction();
    // Two passes of a four-pass run leave the countdown at 2.
    ASSERT_EQ(seq.disGrowCountdown.load(), 2);

    seq.setDisGrowStepsSize(8, false);
    // A new run length reloads the countdown to that length, here 8, instead of keeping 2.
    EXPECT_EQ(seq.disGrowCountdown.load(), 8);
}

TEST_F(KRCycleActions, ZeroCyclesFromAStoredStateCountAsOne)
{
    // A state may hold 0 for either count. Taken literally, infinity would never come round and
    // a run would never end, its flow levels drifting past full scale.
    seq.infinitySteps = 0;
    seq.infinityActive = true;
    CycleLog log(seq);
    // With a count of 0 the very first pass wraps and generates, just as a count of 1 would.
    seq.infinityAction();
    EXPECT_EQ(seq.infinityCycleCounter.load(), 0);
    EXPECT_GT(log.updates, 0);

    seq.setFlowMode(true, false);
    // A run length of 0 behaves as one pass: grow takes all 16 levels from 0.5 straight to 1.0,
    // and disintegration empties them, each switching itself off.
    seq.setDisGrowStepsSize(0, false);
    for (int i = 0; i < 16; ++i)
        seq.stepsLeft[(size_t)i].volume = 0.5;

    seq.setGrowActive(true, false);
    seq.growAction();
    EXPECT_FALSE(seq.growActive);
    EXPECT_EQ(atLevel(seq.stepsLeft, 1.0, 0, 16), 16);

    seq.setDisintegrationActive(true, false);
    seq.disintegrationAction();
    EXPECT_FALSE(seq.disintegrationActive);
    EXPECT_EQ(audible(seq.stepsLeft, 0, 16), 0);
}

TEST_F(KRCycleActions, TheGateRunsTheActionsAtTheEndOfEachPass)
{
    // 1/16 at 120 BPM and 48 kHz: 6000 samples per step. Range 0..15 forward ends a pass when
    // step 15 begins, four times per 64-step cycle.
    processor.prepareToPlay(48000.0, 6000);
    // The playhead runs on its own tempo instead of following the host.
    processor.playhead.setSyncToHost(false, false);
    processor.playhead.setTempo(120.0, false);
    processor.playhead.setPlaying(true, false);
    // A count of 64 keeps the counter from wrapping during the test, so it shows the raw number of
    // passes.
    seq.setInfinitySteps(64, false);
    seq.setInfinityActive(true, false);

    juce::AudioBuffer<float> buffer(2, 6000);
    juce::MidiBuffer midi;
    // 32 blocks play steps 0 to 31, so step 15 begins twice (as step 15 and step 31) and the
    // counter reaches 2.
    for (int block = 0; block < 32; ++block)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    }

    EXPECT_EQ(seq.infinityCycleCounter.load(), 2);
}

TEST_F(KRCycleActions, AOneStepRangeEndsACycleWithEveryPassInEveryMotion)
{
    // One block per step (1/16 at 120 BPM and 48 kHz). A learned "Sequence_End" sent to the
    // bottom brings the end onto the start: the range is step 0 alone.
    processor.prepareToPlay(48000.0, 6000);
    processor.playhead.setSyncToHost(false, false);
    processor.playhead.setTempo(120.0, false);
    processor.playhead.setPlaying(true, false);
    auto& mappings = *processor.manager.midiMappingsManager;
    // Assigns CC 30 to the learned Sequence_End control.
    mappings.setControllerCC(mappings.getControllerWithName("Sequence_End")->index, 30);

    juce::AudioBuffer<float> buffer(2, 6000);
    // The MIDI is cleared after the first block, so a controller message passed in is sent only
    // once.
    auto play = [&](int blocks, juce::MidiBuffer midi = {})
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            midi.clear();
        }
    };

    for (const auto motion : {KRMotion::forward, KRMotion::backward, KRMotion::pingPong})
    {
        SCOPED_TRACE((int)motion);
        seq.setMotion(motion, false);
        // Each motion starts from the full range 0..15 before CC 30 at 0 pulls the end onto the
        // start.
        seq.setSequenceRange({0, 15}, false);
        juce::MidiBuffer endToTheStart;
        endToTheStart.addEvent(juce::MidiMessage::controllerEvent(1, 30, 0), 0);
        play(1, endToTheStart);
        ASSERT_EQ(seq.sequenceStart, 0);
        ASSERT_EQ(seq.sequenceEnd, 0);

        // Disintegration over three cycles ends after three passes, and grow likewise.
        seq.setDisGrowStepsSize(3, false);
        seq.setDisintegrationActive(true, false);
        // With one block per step and a one-step range, each block is one pass, so three blocks
        // end a three-pass run.
        play(3);
        EXPECT_FALSE(seq.disintegrationActive);

        seq.setGrowActive(true, false);
        play(3);
        EXPECT_FALSE(seq.growActive);

        // Infinity counts each pass.
        seq.setInfinitySteps(64, false);
        seq.setInfinityActive(true, false);
        play(5);
        EXPECT_EQ(seq.infinityCycleCounter.load(), 5);
        // Switching infinity off clears its counter, so the next motion counts from 0 again.
        seq.setInfinityActive(false, false);
    }
}
