/*
 * Tests KRDefaultLAF, the default look, by calling its LookAndFeel overrides directly or by
 * rendering components that use it. It covers popup menu item sizing and drawing, the choice of
 * label font and the painting of a vertical scroll bar. Most of the tests are on combo boxes: they
 * render boxes and compare them pixel by pixel with the KRUiTest helpers, so that the text shows
 * once, stays in its place and is hidden while typed. The combo box tests share aPath and
 * textLabelOf. Each test that sets the look on a component clears it before the look goes out of
 * scope, and the settings test puts extraFontHeight back.
 */
#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRDefaultLAF.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <gtest/gtest.h>

TEST(KRDefaultLAF, MenuItemsAreSizedForJucesMenuFont)
{
    KRDefaultLAF laf;
    // Width in whole pixels, rounded up, of text in a plain JUCE font of the given height.
    const auto widthIn = [](float height, const char* text)
    { return (int)std::ceil(juce::Font(height).getStringWidthFloat(text)); };

    struct Case
    {
        int standardHeight;
        int height, width;
    };
    // Height is the standard height, or 22 when it is 0; the font is height / 1.3, capped at 17
    // px; width is the text width + height + 20. At 13 the font is 13 / 1.3 = 10 px, so the width
    // is the text at 10 px + 13 + 20.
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

    // A separator gets height 1 and leaves width as it was, so -7 stays.
    int width = -7, height = -7;
    laf.getIdealPopupMenuItemSize({}, true, 0, width, height);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(width, -7);
}

TEST(KRDefaultLAF, OnlyADefaultConstructedLabelFontIsReplaced)
{
    KRDefaultLAF laf;
    const auto bold = KRFonts::fonts().bold(12.0f);

    // fresh keeps juce::Label's own font, blank has a default-constructed juce::Font set on it and
    // styled a bold one; only blank's font is replaced, by the regular 15 px one.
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
    // Starts and sizes are in pixels of the 400 px bar. At 0 the thumb covers rows 3 to 98 and
    // bare track shows at 102; at 300 the last row checked is 396, as the track stops at 398.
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
        // Rows 0 and 1 lie above the track, which starts at y 2.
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

    // At 10 px high nothing is left to draw inside the look's inset; at 11 px something must be
    // drawn.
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

    // The box's first child is the label holding its text.
    auto* label = dynamic_cast<juce::Label*>(box.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    // The label's own text and background colours are fully transparent, so only the look's
    // drawing of the text can be seen.
    EXPECT_EQ(label->findColour(juce::Label::textColourId).getAlpha(), 0);
    EXPECT_EQ(label->findColour(juce::Label::backgroundColourId).getAlpha(), 0);

    // The look's own text is there: the box's fill is broken by the text colour.
    const auto image = KRUiTest::render(box);
    // More than half of the 8000 pixels carry the inactive fill, and some carry the white text
    // colour.
    EXPECT_GT(KRUiTest::countPixels(image, KRColours::buttonInactive), 200 * 40 / 2);
    EXPECT_GT(KRUiTest::countPixels(image, KRColours::whiteActiveText), 0);
    box.setLookAndFeel(nullptr);
}

namespace
{
// A path long enough to be wider than the boxes it is put into below.
const juce::String aPath = "/home/player/Music/Ostinel 2 Presets/Live Set";

// The first child of the box that is a juce::Label, or null when there is none.
juce::Label* textLabelOf(juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}
} // namespace

// The owner of a box may give it colours of its own (JUCE's file browser does, for its editable
// path box); the box must still look exactly like one without, the text drawn once by the look.
TEST(KRDefaultLAF, AComboBoxWithColoursOfItsOwnLooksLikeOneWithout)
{
    KRDefaultLAF laf;
    // Same look, size and text for each box, so the only difference left is the colours set
    // before.
    const auto prepare = [&](juce::ComboBox& box)
    {
        box.setLookAndFeel(&laf);
        box.setSize(320, 24);
        box.setText(aPath, juce::dontSendNotification);
    };
    juce::ComboBox plain;
    prepare(plain);
    // Reference image of a box with no colours of its own.
    const auto expected = KRUiTest::render(plain);
    ASSERT_GT(KRUiTest::countPixels(expected, KRColours::whiteActiveText), 0);

    struct Case
    {
        const char* name;
        bool editable;
        juce::Colour text;
    };
    const Case cases[] = {
        {"own text colour", false, juce::Colours::white},
        {"editable, own colours", true, juce::Colours::lightgrey},
    };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setEditableText(c.editable);
        box.setColour(juce::ComboBox::textColourId, c.text);
        box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::darkblue);
        prepare(box);

        auto* label = textLabelOf(box);
        ASSERT_NE(label, nullptr) << c.name;
        // The label paints nothing itself, and the whole box matches the reference pixel for
        // pixel.
        EXPECT_TRUE(KRUiTest::isBlank(KRUiTest::render(*label))) << c.name;
        EXPECT_EQ(KRUiTest::differingPixels(KRUiTest::render(box), expected), 0) << c.name;
        box.setLookAndFeel(nullptr);
    }
    plain.setLookAndFeel(nullptr);
}

TEST(KRDefaultLAF, TheFileBrowsersPathBoxShowsThePathOnce)
{
    KRDefaultLAF laf;
    // Makes the look the process default while in scope, so the browser's children use it without
    // setLookAndFeel.
    const KRUiTest::ScopedDefaultLook scoped(laf);
    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Presets");
    ASSERT_TRUE(folder.createDirectory());

    using Browser = juce::FileBrowserComponent;
    Browser browser(Browser::openMode | Browser::canSelectFiles, folder, nullptr, nullptr);
    browser.setSize(560, 400);

    juce::ComboBox* pathBox = nullptr;
    // Keeps the last combo box child found as the path box.
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*>(child))
            pathBox = box;
    ASSERT_NE(pathBox, nullptr);
    ASSERT_EQ(pathBox->getText(), folder.getFullPathName());
    // The browser gives its path box a visible text colour of its own.
    ASSERT_GT(pathBox->findColour(juce::ComboBox::textColourId).getAlpha(), 0);

    juce::ComboBox plain;
    // The plain box gets the default look too, and only the path box's size and text.
    plain.setSize(pathBox->getWidth(), pathBox->getHeight());
    plain.setText(pathBox->getText(), juce::dontSendNotification);

    const auto shown = KRUiTest::render(*pathBox);
    EXPECT_EQ(KRUiTest::differingPixels(shown, KRUiTest::render(plain)), 0);
    EXPECT_GT(KRUiTest::countPixels(shown, KRColours::whiteActiveText), 0);
}

// A folder's path is wider than the place a short choice is centred in: it must keep its first
// letters and leave the arrow visible, at either text size.
TEST(KRDefaultLAF, AComboBoxTextTooWideForItsPlaceStaysBetweenTheEdgeAndTheArrow)
{
    KRDefaultLAF laf;
    auto& settings = KRGlobalSettingsManager::getInstance();
    // Saved so that the shared setting can be put back after the loops.
    const auto savedExtra = settings.extraFontHeight;

    // Extra font heights of 0 and 20 percent, each at box heights of 22 and 36.
    for (const auto extra : {0, 20})
    {
        settings.extraFontHeight = extra;
        for (const auto height : {22, 36})
        {
            const int width = 330;
            juce::ComboBox box, empty;
            for (auto* b : {&box, &empty})
            {
                b->setLookAndFeel(&laf);
                b->setSize(width, height);
            }
            box.setText(aPath, juce::dontSendNotification);

            const auto drawBox = [&](juce::ComboBox& b)
            {
                return KRUiTest::draw(width, height,
                                      [&](juce::Graphics& g)
                                      { laf.drawComboBox(g, width, height, false, 0, 0, 0, 0, b); });
            };
            const auto withText = drawBox(box);
            const auto withoutText = drawBox(empty);

            // The left margin and everything from the arrow's left side on are untouched by the text.
            const auto h = (float)height;
            // The left quarter of the height is the margin, and from width - 0.666 H on is the
            // arrow side. At 36 high that gives a 9 px margin and an arrow side from x 306.
            const juce::Rectangle<int> leftMargin(0, 0, (int)(0.25f * h), height);
            const auto arrowX = (int)(width - 0.666f * h);
            const juce::Rectangle<int> arrowSide(arrowX, 0, width - arrowX, height);
            for (const auto& region : {leftMargin, arrowSide})
                EXPECT_EQ(KRUiTest::differingPixels(withText.getClippedImage(region),
                                                    withoutText.getClippedImage(region)),
                          0)
                    << "+" << extra << " %, height " << height << ", x " << region.getX();
            // The text must still be drawn somewhere between the margin and the arrow.
            EXPECT_GT(KRUiTest::differingPixels(withText, withoutText), 0) << extra << ", " << height;

            box.setLookAndFeel(nullptr);
            empty.setLookAndFeel(nullptr);
        }
    }
    settings.extraFontHeight = savedExtra;
}

TEST(KRDefaultLAF, WhileAComboBoxsTextIsTypedOnlyItsEditorShowsIt)
{
    KRDefaultLAF laf;
    juce::ComboBox box, empty;
    for (auto* b : {&box, &empty})
    {
        b->setLookAndFeel(&laf);
        b->setSize(320, 24);
    }
    box.setEditableText(true);
    box.setColour(juce::ComboBox::textColourId, juce::Colours::white);
    box.setText(aPath, juce::dontSendNotification);

    const auto drawBox = [&](juce::ComboBox& b)
    {
        return KRUiTest::draw(320, 24,
                              [&](juce::Graphics& g) { laf.drawComboBox(g, 320, 24, false, 0, 0, 0, 0, b); });
    };
    const auto withoutText = drawBox(empty);

    // On the desktop so that showEditor can open the label's text editor.
    KRUiTest::OnDesktop shown(box);
    box.showEditor();
    auto* label = textLabelOf(box);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isBeingEdited());
    // While the text is being edited the look draws none, so the box paints exactly like the empty
    // one.
    EXPECT_EQ(KRUiTest::differingPixels(drawBox(box), withoutText), 0);

    // hideEditor(false) closes the editor without discarding the text, and the look draws the path
    // again.
    label->hideEditor(false);
    EXPECT_EQ(box.getText(), aPath);
    EXPECT_GT(KRUiTest::differingPixels(drawBox(box), withoutText), 0);

    box.setLookAndFeel(nullptr);
    empty.setLookAndFeel(nullptr);
}
