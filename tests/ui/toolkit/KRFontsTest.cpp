#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <gtest/gtest.h>

TEST(KRFonts, EachRoleHasItsOwnTypeface)
{
    auto& fonts = KRFonts::fonts();
    EXPECT_EQ(&fonts, &KRFonts::fonts());

    struct Role
    {
        juce::Font font;
        const char* family;
        const char* style;
    };
    const Role roles[] = {
        {fonts.bold(20.0f, 0.1f), "League Spartan", "Bold"},
        {fonts.regular(20.0f, 0.1f), "League Spartan", "Regular"},
        {fonts.gothicBold(20.0f), "TeX Gyre Adventor", "Bold"},
    };
    for (const auto& role : roles)
    {
        auto typeface = role.font.getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), role.family);
        EXPECT_EQ(typeface->getStyle(), role.style);
        EXPECT_GT(role.font.getStringWidthFloat("Ostinel"), 20.0f) << role.family;
    }
}

TEST(KRFonts, HeightAndKerningFollowTheRequest)
{
    auto& fonts = KRFonts::fonts();
    EXPECT_FLOAT_EQ(fonts.bold(20.0f, 0.1f).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(fonts.bold(20.0f, 0.1f).getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ(fonts.regular(13.0f, 0.0f).getExtraKerningFactor(), 0.0f);

    // The gothic face always takes 0.1, whatever is asked.
    EXPECT_FLOAT_EQ(fonts.gothicBold(20.0f, 0.5f).getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ(fonts.gothicBold(20.0f, 0.5f).getHeight(), 20.0f);
}

TEST(KRFonts, EveryRequestAppliesTheCurrentTextSize)
{
    auto& setting = KRGlobalSettingsManager::getInstance().extraFontHeight;
    const auto saved = setting;
    auto& fonts = KRFonts::fonts();

    struct Case
    {
        int extra;
        float height;
    };
    for (const auto c : {Case{0, 20.0f}, Case{10, 22.0f}, Case{20, 24.0f}})
    {
        setting = c.extra;
        EXPECT_FLOAT_EQ(fonts.bold(20.0f).getHeight(), c.height) << c.extra;
        EXPECT_FLOAT_EQ(fonts.regular(20.0f).getHeight(), c.height) << c.extra;
        EXPECT_FLOAT_EQ(fonts.gothicBold(20.0f, 0.5f).getHeight(), c.height) << c.extra;
    }
    setting = saved;
}
