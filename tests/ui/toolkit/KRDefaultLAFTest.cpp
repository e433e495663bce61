#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRDefaultLAF.h"
#include "ui/toolkit/KRFonts.h"

#include <gtest/gtest.h>

TEST(KRDefaultLAF, MenuItemsAreSizedForJucesMenuFont)
{
    KRDefaultLAF laf;
    const auto widthIn = [](float height, const char* text)
    { return (int)std::ceil(juce::Font(height).getStringWidthFloat(text)); };

    struct Case
    {
        int standardHeight;
        int height, width;
    };
    const Case cases[] = {
        {0, 22, widthIn(17.0f, "Load preset") + 22 + 20},  // 1.3 x 17 = 22.1
        {30, 30, widthIn(17.0f, "Load preset") + 30 + 20}, // 17 px fits 30 / 1.3
        {13, 13, widthIn(10.0f, "Load preset") + 13 + 20}, // the font shrinks to 13 / 1.3
    };
    for (const auto& c : cases)
    {
        int width = -1, height = -1;
        laf.getIdealPopupMenuItemSize("Load preset", false, c.standardHeight, width, height);
        EXPECT_EQ(height, c.height) << c.standardHeight;
        EXPECT_EQ(width, c.width) << c.standardHeight;
    }

    int width = -7, height = -7;
    laf.getIdealPopupMenuItemSize({}, true, 0, width, height);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(width, -7);
}

TEST(KRDefaultLAF, OnlyADefaultConstructedLabelFontIsReplaced)
{
    KRDefaultLAF laf;
    const auto bold = KRFonts::fonts().bold(12.0f);

    juce::Label fresh, blank, styled;
    blank.setFont(juce::Font());
    styled.setFont(bold);
    for (auto* label : {&fresh, &blank, &styled})
        label->setSize(100, 30);

    EXPECT_EQ(laf.getLabelFont(fresh), juce::Font(15.0f)); // a new juce::Label's own 15 px font stays
    EXPECT_EQ(laf.getLabelFont(styled), bold);
    EXPECT_EQ(laf.getLabelFont(blank), KRFonts::fonts().regular(15.0f, 0.1f));
}

TEST(KRDefaultLAF, AVerticalThumbStaysInsideItsTrack)
{
    KRDefaultLAF laf;
    juce::ScrollBar bar(true);
    bar.setSize(100, 400); // track: x 56.3 to 71.7, y 2 to 398
    const int centre = 64;

    struct Case
    {
        int thumbStart, thumbSize;
        int firstThumbRow, lastThumbRow; // one pixel inside the ends, clear of the antialiased edges
        int trackRow;                    // a row of bare track
    };
    const Case cases[] = {{0, 100, 3, 98, 102}, {150, 100, 151, 248, 147}, {300, 100, 301, 396, 297}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "thumb at " << c.thumbStart);
        const auto image = KRUiTest::draw(
            100, 400,
            [&](juce::Graphics& g)
            { laf.drawScrollbar(g, bar, 0, 0, 100, 400, true, c.thumbStart, c.thumbSize, false, false); });

        // Nothing above or below the track, even where the thumb would reach.
        EXPECT_EQ(image.getPixelAt(centre, 0).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(centre, 1).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(centre, 398).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(centre, c.firstThumbRow), KRColours::verticalRangeActiveBarThumb);
        EXPECT_EQ(image.getPixelAt(centre, c.lastThumbRow), KRColours::verticalRangeActiveBarThumb);
        EXPECT_EQ(image.getPixelAt(centre, c.trackRow), KRColours::verticalRangeActiveBar);
    }
}

TEST(KRDefaultLAF, AMenuItemNoHigherThanItsInsetDrawsNothing)
{
    KRDefaultLAF laf;

    for (const auto height : {10, 11})
    {
        const auto image =
            KRUiTest::draw(200, height,
                           [&](juce::Graphics& g)
                           {
                               laf.drawPopupMenuItem(g, {0, 0, 200, height}, false, true, true, true, false,
                                                     "Ticked", {}, nullptr, nullptr);
                           });
        EXPECT_EQ(KRUiTest::isBlank(image), height == 10) << height;
    }
}

TEST(KRDefaultLAF, AComboBoxShowsOnlyTheTextTheLookDraws)
{
    KRDefaultLAF laf;
    juce::ComboBox box;
    box.setLookAndFeel(&laf);
    box.addItemList({"Alpha", "Beta"}, 1);
    box.setSelectedId(1, juce::dontSendNotification);
    box.setSize(200, 40);

    auto* label = dynamic_cast<juce::Label*>(box.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->findColour(juce::Label::textColourId).getAlpha(), 0);
    EXPECT_EQ(label->findColour(juce::Label::backgroundColourId).getAlpha(), 0);

    // The look's own text is there: the box's fill is broken by the text colour.
    const auto image = KRUiTest::render(box);
    EXPECT_GT(KRUiTest::countPixels(image, KRColours::buttonInactive), 200 * 40 / 2);
    EXPECT_GT(KRUiTest::countPixels(image, KRColours::whiteActiveText), 0);
    box.setLookAndFeel(nullptr);
}
