/*
 * Checks a KRSequencer straight after construction: its default members, its own random generator,
 * what prepareToPlay may change and that neither prepareToPlay nor destruction sends any listener
 * notification. Each test builds a second sequencer on the processor's manager, because the
 * manager's own sequencer already holds a generated pattern.
 */
#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"
#include "core/KRDelivery.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
/** Records every notification, to show that construction, destruction and prepareToPlay stay
    silent. */
struct AnyNotification : KRSequencer::Listener
{
    // All seven overrides add to a single count, so any notification of any kind makes a nonzero
    // count.
    void sequencesWereUpdated() override { ++count; }
    void numOfStepsChanged(juce::uint8) override { ++count; }
    void sequenceRangeChanged(juce::Range<juce::uint8>) override { ++count; }
    void quantizationChanged(KRNoteLength, bool) override { ++count; }
    void dryWetChanged(double) override { ++count; }
    void filterFrequencyChanged(float) override { ++count; }
    void complexityChanged(double) override { ++count; }
    int count = 0;
};

// Matches the constructor's step: unlocked, full volume and density 1. A reader default would have
// volume 0.5 instead.
bool isDefaultStep(const KRStep& s)
{
    return !s.lock && s.volume == 1.0 && s.density == 1;
}

/** The processor's manager generates a pattern at start-up, so a second sequencer built on the
    same manager is the way to see the constructor's own values. */
class KRSequencerModel : public ::testing::Test
{
protected:
    KRProcessor processor;
    // Declared after processor, so the manager it is given already exists when it is built.
    KRSequencer sequencer{processor.manager};
};
} // namespace

TEST_F(KRSequencerModel, FreshSequencerHoldsTheConstructorValues)
{
    EXPECT_EQ(sequencer.playhead, &processor.playhead);
    EXPECT_EQ(&sequencer.manager, &processor.manager);

    for (const auto* steps : {&sequencer.stepsLeft, &sequencer.stepsRight, &sequencer.fixedSteps[0],
                              &sequencer.fixedSteps[1], &sequencer.savedSteps[0], &sequencer.savedSteps[1],
                              &sequencer.savedFixedSteps[0], &sequencer.savedFixedSteps[1]})
        EXPECT_TRUE(std::all_of(steps->begin(), steps->end(), isDefaultStep));

    EXPECT_EQ(sequencer.numOfSteps, 16);
    EXPECT_EQ(sequencer.sequenceStart, 0);
    EXPECT_EQ(sequencer.sequenceEnd, 15);
    EXPECT_EQ(sequencer.quantization, KRNoteLength::sixteenth);
    EXPECT_FALSE(sequencer.isTriplet);
    // These values, currentStep, rawStep and lastRawStep all start at -1, while playedStep starts
    // at 0.
    EXPECT_EQ(sequencer.unscaledNumOfStepsFraction, -1.0);
    EXPECT_EQ(sequencer.unscaledSequenceStart, -1.0);
    EXPECT_EQ(sequencer.unscaledSequenceEnd, -1.0);

    EXPECT_EQ(sequencer.currentStep.load(), -1) << "no step plays before the first block";
    EXPECT_EQ(sequencer.rawStep, -1);
    EXPECT_EQ(sequencer.lastRawStep, -1);
    EXPECT_EQ(sequencer.playedStep, 0);
    EXPECT_FALSE(sequencer.instantHeld);
    EXPECT_FALSE(sequencer.momentarySaved);

    EXPECT_TRUE(sequencer.stereoSequencerActive);
    EXPECT_FALSE(sequencer.linkSequencersActive);
    EXPECT_FALSE(sequencer.lockStepsActive);
    EXPECT_FALSE(sequencer.bypassActive);
    EXPECT_EQ(sequencer.motion, KRMotion::forward);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::random);
    EXPECT_EQ(sequencer.infinitySteps, 1);
    EXPECT_FALSE(sequencer.infinityActive);
    EXPECT_FALSE(sequencer.disintegrationActive);
    EXPECT_FALSE(sequencer.growActive);
    // The constructor gives 1 here, while loading an element without attributes gives 32.
    EXPECT_EQ(sequencer.disGrowStepsSize, 1);
    EXPECT_EQ(sequencer.infinityCycleCounter.load(), 0);
    EXPECT_EQ(sequencer.disGrowCountdown.load(), 1);

    EXPECT_EQ(sequencer.dryWet, 1.0);
    EXPECT_EQ(sequencer.previousDryWet, -1.0f);
    EXPECT_EQ(sequencer.complexity, 0.55);
    EXPECT_EQ(sequencer.smooth, 0.5);
    EXPECT_EQ(sequencer.shuffle, 0.0);
    EXPECT_EQ(sequencer.gainLeft, 0.0);
    EXPECT_EQ(sequencer.gainRight, 0.0);
    EXPECT_TRUE(sequencer.densityEnabled);
    EXPECT_FALSE(sequencer.flowMode);
    EXPECT_EQ(sequencer.densityCounter, 0);
    // These 1 to 4 limits match the range that loading clamps step densities to.
    EXPECT_EQ(sequencer.densityLimits, juce::Range<juce::uint8>(1, 4));

    EXPECT_EQ(sequencer.filterFrequency, 20001.0f);
    EXPECT_EQ(sequencer.filterResonance, 1.0f);
    EXPECT_EQ(sequencer.filterType, KRFilterType::lowPass);
    EXPECT_FALSE(sequencer.filterActive);
    EXPECT_NE(sequencer.filter, nullptr);

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(sequencer.muteOrder[i].empty());
        EXPECT_TRUE(sequencer.savedMuteOrder[i].empty());
        EXPECT_TRUE(sequencer.activeSteps[i].empty());
    }

    // There is one channel and an empty wet buffer until prepareToPlay gives the real channel
    // count and block size.
    EXPECT_EQ(sequencer.numChannels, 1);
    EXPECT_EQ(sequencer.wetBuffer.getNumChannels(), 0);
    EXPECT_EQ(sequencer.dryWetParameter, nullptr);
    EXPECT_EQ(sequencer.flowModeParameter, nullptr);
}

TEST_F(KRSequencerModel, TwoSequencersDrawDifferentRandomNumbers)
{
    KRSequencer other(processor.manager);
    // One draw from each generator is enough to show that the two are not seeded alike.
    EXPECT_NE(sequencer.randomGenerator.nextInt64(), other.randomGenerator.nextInt64());
}

TEST_F(KRSequencerModel, PrepareToPlaySizesTheWetBufferAndChangesNothingElse)
{
    AnyNotification log;
    sequencer.listeners.add(&log);

    // A step, the left gain and the previous dry/wet value are set away from their defaults, so
    // the test can show that prepareToPlay leaves them alone.
    sequencer.stepsLeft[3] = {true, 0.25, 3};
    sequencer.gainLeft = 0.7;
    sequencer.previousDryWet = 0.4f;

    sequencer.prepareToPlay(48000.0, 512, 2);
    EXPECT_EQ(sequencer.numChannels, 2);
    EXPECT_EQ(sequencer.wetBuffer.getNumChannels(), 2);
    EXPECT_EQ(sequencer.wetBuffer.getNumSamples(), 512);

    // A second, smaller call shrinks the buffer again, so its size follows the latest call rather
    // than the largest one.
    sequencer.prepareToPlay(44100.0, 128, 1);
    EXPECT_EQ(sequencer.numChannels, 1);
    EXPECT_EQ(sequencer.wetBuffer.getNumChannels(), 1);
    EXPECT_EQ(sequencer.wetBuffer.getNumSamples(), 128);

    EXPECT_TRUE(sequencer.stepsLeft[3].lock);
    EXPECT_EQ(sequencer.stepsLeft[3].volume, 0.25);
    EXPECT_EQ(sequencer.stepsLeft[3].density, 3);
    EXPECT_EQ(sequencer.gainLeft, 0.7);
    EXPECT_EQ(sequencer.previousDryWet, 0.4f);
    EXPECT_EQ(sequencer.numOfSteps, 16);
    EXPECT_EQ(sequencer.currentStep.load(), -1);

    // This is asserted before the count is read, so the count is checked only once
    // KRDelivery::everythingWaiting() holds.
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(log.count, 0);
    sequencer.listeners.remove(&log);
}

TEST_F(KRSequencerModel, DestructionNotifiesNobody)
{
    AnyNotification log;
    {
        // The inner scope destroys the sequencer while log is still alive, so any notification
        // sent from the destructor would be counted.
        KRSequencer doomed(processor.manager);
        doomed.listeners.add(&log);
    }
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(log.count, 0);
}
