/*
 * Pins a few palette colours to exact ARGB values, and checks that the warning window reuses the
 * popup background colour.
 */
#include "core/KRColours.h"

#include <gtest/gtest.h>

TEST(KRColours, SpotValues)
{
    EXPECT_EQ(KRColours::whiteText.getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(KRColours::background.getARGB(), 0xFF474755u);
    EXPECT_EQ(KRColours::filterText.getARGB(), 0xFF3EE9FBu);
}

TEST(KRColours, WarningBackgroundFollowsPopupBackground)
{
    EXPECT_EQ(KRColours::warningWindowBackground, KRColours::popupBackground);
    EXPECT_EQ(KRColours::warningWindowBackground.getARGB(), 0xFF444452u);
}
