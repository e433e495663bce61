#include "core/KRColours.h"
#include "support/KRTestInstance.h"
#include "support/KRTestPictures.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRUndoSteps.h"
#include "ui/toolkit/KRRangeBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using CellRange = juce::Range<juce::uint8>;
using Points = std::vector<juce::Point<float>>;

/** A bar on a real instance, wired as the sequencer page wires it: every range the user sets
    goes to the engine. A horizontal bar of 320 pixels has cells of 20 pixels and grips of 10. */
class RangeBar : public ::testing::Test
{
protected:
    std::unique_ptr<KRRangeBar> makeBar(CellRange range, bool horizontal = true)
    {
        seq.setSequenceRange(range, false);
        auto bar = std::make_unique<KRRangeBar>(t.manager, range, horizontal);
        bar->onRangeChanged = [this](CellRange r)
        {
            received.push_back(r);
            seq.setSequenceRange(r, false);
        };
        if (horizontal)
            bar->setSize(320, 20);
        else
            bar->setSize(40, 320);
        return bar;
    }

    static juce::Point<float> at(float x) { return {x, 10.0f}; }

    CellRange engineRange() const { return {seq.sequenceStart, seq.sequenceEnd}; }

    KRTestInstance t;
    KRSequencer& seq = t.sequencer;
    KRActionManager& history = t.manager.actionManager;
    KRUndoSteps undoSteps{t.manager};
    std::vector<CellRange> received;
};
} // namespace

TEST_F(RangeBar, APressPicksAnEdgeTheMiddleOrMovesTheNearerEnd)
{
    struct Case
    {
        float x;
        KRRangeBar::Zone zone;
        CellRange range;
    };
    const Case cases[] = {
        {85.0f, KRRangeBar::startEdge, {4, 9}}, // left half of the start cell
        {95.0f, KRRangeBar::middle, {4, 9}},    // right half of the start cell
        {185.0f, KRRangeBar::middle, {4, 9}},   // left half of the end cell
        {195.0f, KRRangeBar::endEdge, {4, 9}},  // right half of the end cell
        {150.0f, KRRangeBar::middle, {4, 9}},   //
        {30.0f, KRRangeBar::startEdge, {1, 9}}, // before the range: the start moves there
        {250.0f, KRRangeBar::endEdge, {4, 12}}, // after the range: the end moves there
        {-1.0f, KRRangeBar::none, {4, 9}},      // off the bar
        {320.0f, KRRangeBar::none, {4, 9}},     //
    };

    for (const auto& c : cases)
    {
        auto bar = makeBar({4, 9});
        bar->mouseDown(KRUiTest::mouseAt(*bar, at(c.x), KRUiTest::leftButton));
        EXPECT_EQ(bar->getDragZone(), c.zone) << c.x;
        EXPECT_EQ(bar->getRange(), c.range) << c.x;
        EXPECT_EQ(engineRange(), c.range) << c.x;
        bar->mouseUp(KRUiTest::mouseAt(*bar, at(c.x), KRUiTest::leftButton));
        EXPECT_EQ(bar->getDragZone(), KRRangeBar::none);
    }

    // A one-cell range: the left half grabs the start, the right half the end.
    auto bar = makeBar({6, 6});
    bar->mouseDown(KRUiTest::mouseAt(*bar, at(125.0f), KRUiTest::leftButton));
    EXPECT_EQ(bar->getDragZone(), KRRangeBar::startEdge);
    bar->mouseDown(KRUiTest::mouseAt(*bar, at(135.0f), KRUiTest::leftButton));
    EXPECT_EQ(bar->getDragZone(), KRRangeBar::endEdge);
}

TEST_F(RangeBar, DragsMoveEdgesKeepingTwoCellsAndMoveTheWholeRange)
{
    struct Case
    {
        const char* name;
        CellRange before;
        Points points;
        CellRange after;
    };
    const Case cases[] = {
        {"start onto the end", {4, 9}, {at(85), at(185)}, {8, 9}},
        {"start past the end is ignored", {4, 9}, {at(85), at(150), at(250)}, {7, 9}},
        {"end onto the start", {4, 9}, {at(195), at(85)}, {4, 5}},
        {"end before the start is ignored", {4, 9}, {at(195), at(110), at(20)}, {4, 5}},
        {"press outside then drag the start", {4, 9}, {at(30), at(50)}, {2, 9}},
        {"press outside then drag the end", {4, 9}, {at(250), at(290)}, {4, 14}},
        {"drag off the bar changes nothing", {4, 9}, {at(85), at(-5), at(400)}, {4, 9}},
        {"middle by +3", {4, 9}, {at(150), at(210)}, {7, 12}},
        {"middle past the last cell keeps the length", {10, 13}, {at(230), at(290)}, {12, 15}},
        {"middle past the first cell keeps the length", {2, 5}, {at(90), at(10)}, {0, 3}},
        {"middle back from the end follows the mouse",
         {10, 13},
         {at(230), at(270), at(310), at(250)},
         {9, 12}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto bar = makeBar(c.before);
        undoSteps.mark();
        KRUiTest::gesture(*bar, c.points);
        EXPECT_EQ(bar->getRange(), c.after);
        EXPECT_EQ(engineRange(), c.after);
        EXPECT_EQ(undoSteps.stepsBackToMark(), c.after == c.before ? 0 : 1);
        EXPECT_EQ(engineRange(), c.before);
    }
}

TEST_F(RangeBar, SetRangeLimitsToTheCellsAndNotifiesOnlyWhenAsked)
{
    auto bar = makeBar({4, 9});

    bar->setRange({12, 20}, juce::dontSendNotification);
    EXPECT_EQ(bar->getRange(), CellRange(12, 15));
    bar->setRange({9, 3}, juce::dontSendNotification);
    EXPECT_EQ(bar->getRange(), CellRange(9, 9));
    bar->setRange({30, 40}, juce::dontSendNotification);
    EXPECT_EQ(bar->getRange(), CellRange(15, 15));
    EXPECT_TRUE(received.empty());

    undoSteps.mark();
    bar->setRange({2, 6}, juce::sendNotification);
    bar->setRange({2, 6}, juce::sendNotification); // unchanged: nothing
    EXPECT_EQ(received, std::vector<CellRange>{CellRange(2, 6)});
    bar->mouseUp(KRUiTest::mouseAt(*bar, at(0), KRUiTest::leftButton));
    EXPECT_EQ(undoSteps.stepsBackToMark(), 1);

    // Fewer cells limit the range silently.
    bar->setRange({4, 9}, juce::dontSendNotification);
    bar->setNumCells(8);
    EXPECT_EQ(bar->getNumCells(), 8);
    EXPECT_EQ(bar->getRange(), CellRange(4, 7));
    bar->mouseDown(KRUiTest::mouseAt(*bar, at(315), KRUiTest::leftButton)); // cells of 40 pixels: cell 7
    EXPECT_EQ(bar->getDragZone(), KRRangeBar::endEdge);
}

TEST_F(RangeBar, DoubleClickRestoresTheFullRangeAsOneClosedStep)
{
    auto bar = makeBar({4, 9});
    undoSteps.mark();

    KRUiTest::doubleClick(*bar, at(150));
    EXPECT_EQ(bar->getRange(), CellRange(0, 15));
    EXPECT_EQ(received, std::vector<CellRange>{CellRange(0, 15)});
    EXPECT_LT(bar->getAlpha(), 1.0f); // the flash is under way

    // The next edit is a step of its own.
    KRUiTest::gesture(*bar, {at(5), at(50)});
    EXPECT_EQ(engineRange(), CellRange(2, 15));
    history.undo();
    EXPECT_EQ(engineRange(), CellRange(0, 15));
    EXPECT_EQ(undoSteps.stepsBackToMark(), 1);
    EXPECT_EQ(engineRange(), CellRange(4, 9));

    // On the full range it only flashes.
    auto full = makeBar({0, 15});
    received.clear();
    undoSteps.mark();
    KRUiTest::doubleClick(*full, at(150));
    EXPECT_TRUE(received.empty());
    EXPECT_LT(full->getAlpha(), 1.0f);
    EXPECT_EQ(undoSteps.stepsBackToMark(), 0);
}

TEST_F(RangeBar, RightPressesAndAMissingCallbackOpenNoAction)
{
    auto bar = makeBar({4, 9});
    undoSteps.mark();
    KRUiTest::gesture(*bar, {at(30), at(60)}, KRUiTest::rightButton);
    KRUiTest::gesture(*bar, {at(150), at(250)}, KRUiTest::rightButton);
    EXPECT_EQ(bar->getRange(), CellRange(4, 9));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(undoSteps.stepsBackToMark(), 0);

    // Without a callback the bar follows the mouse and leaves the history alone.
    auto unwired = std::make_unique<KRRangeBar>(t.manager, CellRange(4, 9), true);
    unwired->setSize(320, 20);
    undoSteps.mark();
    KRUiTest::gesture(*unwired, {at(30)});
    KRUiTest::gesture(*unwired, {at(195), at(250)});
    KRUiTest::gesture(*unwired, {at(150), at(170)});
    KRUiTest::doubleClick(*unwired, at(150));
    EXPECT_EQ(unwired->getRange(), CellRange(0, 15));
    EXPECT_EQ(undoSteps.stepsBackToMark(), 0);
}

TEST_F(RangeBar, VerticalBarsCountCellsFromTheBottom)
{
    struct Case
    {
        float y;
        KRRangeBar::Zone zone;
        CellRange range;
    };
    // 320 pixels high: cell c spans y from 300 - 20c to 320 - 20c.
    const Case cases[] = {
        {225.0f, KRRangeBar::startEdge, {4, 9}}, // cell 4
        {135.0f, KRRangeBar::endEdge, {4, 9}},   // cell 9
        {190.0f, KRRangeBar::middle, {4, 9}},    // cell 6
        {310.0f, KRRangeBar::startEdge, {0, 9}}, // cell 0, below the range
        {10.0f, KRRangeBar::endEdge, {4, 15}},   // cell 15, above the range
    };

    for (const auto& c : cases)
    {
        auto bar = makeBar({4, 9}, false);
        const juce::Point<float> p(20.0f, c.y);
        bar->mouseDown(KRUiTest::mouseAt(*bar, p, KRUiTest::leftButton));
        EXPECT_EQ(bar->getDragZone(), c.zone) << c.y;
        EXPECT_EQ(bar->getRange(), c.range) << c.y;
        bar->mouseUp(KRUiTest::mouseAt(*bar, p, KRUiTest::leftButton));
    }

    // Dragging the top edge upwards raises the end.
    auto bar = makeBar({4, 9}, false);
    KRUiTest::gesture(*bar, {{20.0f, 135.0f}, {20.0f, 75.0f}});
    EXPECT_EQ(bar->getRange(), CellRange(4, 12));
}

TEST_F(RangeBar, PaintsTheRangeWithGreenGripsInsideTheMargin)
{
    auto bar = makeBar({4, 9});
    bar->setSize(320, 33);
    bar->marginPercent = 44.0f;
    const auto image = KRUiTest::render(*bar);

    // Margin 0.44 x 33 = 14.52 on each side: the track runs from y 14.52 to 18.48.
    const int y = 16;
    EXPECT_EQ(image.getPixelAt(70, y).getAlpha(), 0);            // before the range
    EXPECT_EQ(image.getPixelAt(84, y), KRColours::greenControl); // start grip, 80..90
    EXPECT_EQ(image.getPixelAt(150, y), KRColours::sliderInactive);
    EXPECT_EQ(image.getPixelAt(195, y), KRColours::greenControl); // end grip, 190..200
    EXPECT_EQ(image.getPixelAt(210, y).getAlpha(), 0);            // after the range
    EXPECT_EQ(image.getPixelAt(150, 5).getAlpha(), 0);            // in the margin

    auto vertical = makeBar({4, 9}, false);
    const auto upright = KRUiTest::render(*vertical);
    // Track 40 - 2 x 8.8 wide; cells 9 down to 4 span y 120..240; top and bottom cells filled.
    EXPECT_EQ(upright.getPixelAt(20, 130), KRColours::whiteActiveText);
    EXPECT_EQ(upright.getPixelAt(20, 230), KRColours::whiteActiveText);
    EXPECT_EQ(upright.getPixelAt(20, 170).getAlpha(), 0);
    EXPECT_EQ(upright.getPixelAt(20, 100).getAlpha(), 0);
}

TEST_F(RangeBar, LookAtIt)
{
    // Each range shows as a bar of its own, and each sheet written for people to look at holds
    // every bar where it was put.
    const auto background = KRColours::darkSequencerBackground;
    const CellRange ranges[] = {CellRange(0, 15), CellRange(4, 9), CellRange(10, 10)};

    juce::Array<juce::Image> horizontal;
    for (auto range : ranges)
    {
        auto bar = makeBar(range);
        bar->marginPercent = 44.0f;
        bar->setSize(970, 33);
        horizontal.add(KRUiTest::render(*bar));
        EXPECT_FALSE(KRUiTest::isBlank(horizontal.getLast()))
            << (int)range.getStart() << ".." << (int)range.getEnd();
    }
    for (int i = 1; i < horizontal.size(); ++i)
        EXPECT_GT(KRUiTest::differingPixels(horizontal[i - 1], horizontal[i]), 0)
            << "bars " << i - 1 << " and " << i;

    const auto stacked = KRTestPictures::stack(horizontal, background);
    for (int i = 0; i < horizontal.size(); ++i)
        EXPECT_EQ(KRTestPictures::differingFrom(stacked, KRTestPictures::stackedAt(horizontal, i),
                                                horizontal[i], background),
                  0)
            << "horizontal bar " << i;
    KRTestPictures::write(stacked, "range-bar-horizontal");

    juce::Image sheet(juce::Image::ARGB, 3 * 56 + 8, 336, true);
    juce::Array<juce::Image> upright;
    {
        juce::Graphics g(sheet);
        g.fillAll(background);
        int x = 8;
        for (auto range : {CellRange(0, 15), CellRange(4, 9), CellRange(7, 7)})
        {
            auto bar = makeBar(range, false);
            upright.add(KRUiTest::render(*bar));
            g.drawImageAt(upright.getLast(), x, 8);
            x += 56;
        }
    }
    for (int i = 0; i < upright.size(); ++i)
    {
        EXPECT_FALSE(KRUiTest::isBlank(upright[i])) << "upright bar " << i;
        EXPECT_EQ(KRTestPictures::differingFrom(sheet, {8 + 56 * i, 8}, upright[i], background), 0)
            << "upright bar " << i;
    }
    KRTestPictures::write(sheet, "range-bar-vertical");
}
