#include "core/KRProcessor.h"

#include <gtest/gtest.h>

TEST(KRProcessor, AcceptsMatchingMonoOrStereoLayouts)
{
    KRProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.checkBusesLayoutSupported(layout));
}
