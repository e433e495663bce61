/*
 * Pins the XML tags and the preset extension, and checks the quantization and MIDI channel tables:
 * their sizes, their texts, factors that match their fractions, and empty text outside their
 * range.
 */
#include "core/KRGlobal.h"

#include <gtest/gtest.h>

TEST(KRGlobal, TagsAndExtension)
{
    EXPECT_EQ(KRGlobal::stateXmlTag, "kerrowan.ostinel2_State");
    EXPECT_EQ(KRGlobal::presetXmlTag, "KROstinelTag");
    EXPECT_EQ(KRGlobal::presetFileExtension, "osnl"); // no dot: callers add it
    EXPECT_EQ(KRGlobal::subdivisionProps, "density");
}

TEST(KRGlobal, NoteFactorsMatchTheirDisplayTexts)
{
    ASSERT_EQ(KRGlobal::QUANTIZATION_STRINGS.size(), 12);
    ASSERT_EQ(std::size(KRGlobal::noteFactors), 12u);

    for (int i = 0; i < 12; ++i)
    {
        const auto text = KRGlobal::QUANTIZATION_STRINGS[i];
        // Each text must have the form "1/n". The factor is then compared with 1/n, so "1/16" must
        // give exactly 0.0625.
        ASSERT_TRUE(text.startsWith("1/")) << text;

        // Exact equality: each factor must be the double nearest the fraction.
        EXPECT_EQ(KRGlobal::noteFactors[i],
                  1.0 / text.fromFirstOccurrenceOf("/", false, false).getDoubleValue())
            << text;
    }

    EXPECT_EQ(KRGlobal::QUANTIZATION_STRINGS[7], "1/16"); // the default step length
    // The last entry is 1/64, which is exactly 0.015625.
    EXPECT_EQ(KRGlobal::noteFactors[11], 0.015625);
}

TEST(KRGlobal, TablesYieldEmptyTextOutsideTheirRange)
{
    // An index one past the end and a negative index both give empty text.
    EXPECT_TRUE(KRGlobal::QUANTIZATION_STRINGS[12].isEmpty());
    EXPECT_TRUE(KRGlobal::QUANTIZATION_STRINGS[-1].isEmpty());
    EXPECT_TRUE(KRGlobal::midiChannelOtionsStrings[17].isEmpty());
}

TEST(KRGlobal, MidiChannelChoiceStartsWithOmni)
{
    const auto& channels = KRGlobal::midiChannelOtionsStrings;
    ASSERT_EQ(channels.size(), 17);
    EXPECT_EQ(channels[0], "OMNI");

    // Index n holds channel n as text, following OMNI at 0.
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ(channels[channel], juce::String(channel));
}
