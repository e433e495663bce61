/*
 * Checks the factory preset table: the default preset's name, forty resource names numbered 01 to
 * 40 with distinct display names, and each listed length against the embedded resource of that
 * name.
 */
#include "core/KRFactoryPresets.h"

#include <gtest/gtest.h>

#include <set>

#include "KRBinaryDataFactoryPresets.h"

TEST(KRFactoryPresets, DefaultPresetIsInit)
{
    EXPECT_EQ(KRFactoryPresets::presetDefault, "INIT");
}

TEST(KRFactoryPresets, FortyNumberedResourceNames)
{
    const auto& presets = KRFactoryPresets::factoryPresets;
    ASSERT_EQ(presets.size(), 40u);
    EXPECT_EQ(presets.front().first, "OSNL2_Preset_01_osnl");
    EXPECT_EQ(presets.back().first, "OSNL2_Preset_40_osnl");

    // The library derives display names by dropping "_osnl"; they must stay distinct.
    std::set<juce::String> displayNames;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // The number is padded to two digits, so index 0 gives "01" and index 39 gives "40".
        const auto expected = "OSNL2_Preset_" + juce::String(int(i + 1)).paddedLeft('0', 2) + "_osnl";
        EXPECT_EQ(presets[i].first, expected);
        // Dropping five characters removes "_osnl", and underscores become spaces, as in "OSNL2
        // Preset 01".
        displayNames.insert(presets[i].first.dropLastCharacters(5).replaceCharacter('_', ' '));
    }
    EXPECT_EQ(displayNames.size(), 40u);
    EXPECT_EQ(*displayNames.begin(), "OSNL2 Preset 01");
}

TEST(KRFactoryPresets, LengthsAreThoseOfTheEmbeddedFiles)
{
    for (const auto& [name, length] : KRFactoryPresets::factoryPresets)
    {
        // It stays -1 if the lookup never sets it, so a missing resource cannot match a positive
        // listed length.
        int embeddedLength = -1;
        const auto* data = KRBinaryDataFactoryPresets::getNamedResource(name.toRawUTF8(), embeddedLength);

        ASSERT_NE(data, nullptr) << name;
        EXPECT_GT(length, 0) << name;
        EXPECT_EQ(length, embeddedLength) << name;
    }
}
