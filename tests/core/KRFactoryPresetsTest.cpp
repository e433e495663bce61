#include "core/KRFactoryPresets.h"

#include <gtest/gtest.h>

#include <set>

#if __has_include("KRBinaryDataFactoryPresets.h")
#include "KRBinaryDataFactoryPresets.h"
#define KR_TEST_HAS_FACTORY_PRESET_DATA 1
#else
#define KR_TEST_HAS_FACTORY_PRESET_DATA 0
#endif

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
        const auto expected = "OSNL2_Preset_" + juce::String(int(i + 1)).paddedLeft('0', 2) + "_osnl";
        EXPECT_EQ(presets[i].first, expected);
        displayNames.insert(presets[i].first.dropLastCharacters(5).replaceCharacter('_', ' '));
    }
    EXPECT_EQ(displayNames.size(), 40u);
    EXPECT_EQ(*displayNames.begin(), "OSNL2 Preset 01");
}

TEST(KRFactoryPresets, LengthsAreThoseOfTheEmbeddedFiles)
{
    for (const auto& [name, length] : KRFactoryPresets::factoryPresets)
    {
#if KR_TEST_HAS_FACTORY_PRESET_DATA
        int embeddedLength = -1;
        const auto* data = KRBinaryDataFactoryPresets::getNamedResource(name.toRawUTF8(), embeddedLength);

        // While the catalogue is still empty every preset is listed as empty; once it holds
        // files, each listed preset must be among them.
        if (KRBinaryDataFactoryPresets::namedResourceListSize > 0)
        {
            EXPECT_NE(data, nullptr) << name;
            EXPECT_GT(length, 0) << name;
        }
        EXPECT_EQ(length, data != nullptr ? embeddedLength : 0) << name;
#else
        EXPECT_EQ(length, 0) << name; // nothing embedded in this build
#endif
    }
}
