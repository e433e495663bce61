/*
 * Tests four panel sections: the flow-mode switch, the filter section, the density controls and
 * the density-limits panel. Each test builds a KRTestInstance, constructs the section against its
 * sequencer or manager, sizes it, and then drives it with a KRDesktopMouse or with direct engine
 * calls. It then checks child bounds, toggle states, engine fields and undo-step counts. Layout
 * tables share SectionLayoutCase, whose bounds follow the child order named in the comment above
 * each table. KRMessageLoop::runUntilIdle is run wherever a change could still be queued, so that
 * anything posted during construction or a drag reaches the engine before it is checked.
 */
#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRDensityControlComponent.h"
#include "ui/panels/KRDensityLimitsPanel.h"
#include "ui/panels/KRFilterComponent.h"
#include "ui/panels/KRFlowModeComponent.h"
#include "ui/panels/KRPanelTestSupport.h"

#include <gtest/gtest.h>

using KRPanelTest::drawnArea;
using KRPanelTest::fitsCentred;
using KRUiTest::leftButton;
using KRUiTest::render;
using KRUiTest::rightButton;

//==============================================================================
TEST(KRFlowModeComponent, RelaysOnlyRealChangesThroughTheSwitch)
{
    // One click scenario: the starting mode, whether the click lands on the upper sine half or the
    // lower square half, the mouse button used, and how often the hidden switch's onClick must
    // fire.
    struct Case
    {
        bool flow;
        bool clickSine;
        juce::ModifierKeys button;
        int switchClicks;
    };
    const juce::ModifierKeys left = leftButton, right = rightButton;
    // A left click on the half already lit changes nothing and relays nothing; a left click on the
    // other half relays exactly once. For example, {true, false, left} starts in sine and clicks
    // square, so one relay is expected. Right clicks never relay, whichever half they hit.
    const Case cases[] = {
        {true, true, left, 0},   {true, false, left, 1},  {false, true, left, 1},
        {false, false, left, 0}, {true, false, right, 0}, {false, true, right, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flow " << c.flow << ", " << (c.clickSine ? "sine" : "square")
                                        << (c.button.isRightButtonDown() ? ", right" : ""));
        KRTestInstance t;
        t.sequencer.setFlowMode(c.flow, true);
        KRFlowModeComponent flow(&t.sequencer);
        flow.flowModeChanged(c.flow); // as the page sets it
        flow.setSize(56, 76);

        int clicks = 0;
        // The handler is replaced after construction and after the starting state is set, so only
        // the clicks made below are counted.
        flow.switchButton->onClick = [&] { ++clicks; };
        KRDesktopMouse mouse(flow);
        // In a 56 x 76 component the sine button covers rows 0..37 and the square button covers
        // rows 38..75. So y 19 hits sine and y 57 hits square, both at the centre column x 28.
        mouse.click({28.0f, c.clickSine ? 19.0f : 57.0f}, c.button);

        // Only a left press is handled. With a right press the expected mode stays at the start,
        // so for {false, true, right} nowFlow stays false and square stays lit.
        const bool handled = c.button.isLeftButtonDown();
        const bool nowFlow = handled ? c.clickSine : c.flow;
        EXPECT_EQ(clicks, c.switchClicks);
        EXPECT_EQ(flow.switchButton->getToggleState(), nowFlow);
        EXPECT_EQ(flow.sineButton->getToggleState(), nowFlow);
        EXPECT_EQ(flow.squareButton->getToggleState(), !nowFlow);
    }
}

TEST(KRFlowModeComponent, FollowsTheEngineSilentlyAndLeavesItsListWhenGone)
{
    KRTestInstance t;
    {
        KRFlowModeComponent flow(&t.sequencer);
        int clicks = 0;
        flow.switchButton->onClick = [&] { ++clicks; };

        // Engine changes made with notification on must reach all three buttons, while the
        // switch's onClick stays silent, which the zero count after the loop checks.
        for (const bool mode : {true, false, true})
        {
            t.sequencer.setFlowMode(mode, true);
            EXPECT_EQ(flow.sineButton->getToggleState(), mode);
            EXPECT_EQ(flow.squareButton->getToggleState(), !mode);
            EXPECT_EQ(flow.switchButton->getToggleState(), mode);
        }
        EXPECT_EQ(clicks, 0);

        // All three buttons carry the flowMode parameter ID. Sine and square share radio group
        // 501, so JUCE clears one when the other is lit.
        for (auto* button : {flow.sineButton.get(), flow.squareButton.get(), flow.switchButton.get()})
            EXPECT_EQ(button->getComponentID(), KRParametersIDs::flowMode);
        EXPECT_EQ(flow.sineButton->getRadioGroupId(), 501);
        EXPECT_EQ(flow.squareButton->getRadioGroupId(), 501);
        const auto tip = KRToolTips::toolTipsForIDs.find(KRParametersIDs::flowMode);
        ASSERT_NE(tip, KRToolTips::toolTipsForIDs.end());
        EXPECT_EQ(flow.sineButton->getTooltip(), tip->second);
        // Only the sine button is checked against the tooltip table; the switch must carry no
        // tooltip of its own.
        EXPECT_TRUE(flow.switchButton->getTooltip().isEmpty());
    }
    // The component was destroyed at the end of the block, so this notifying change passes only if
    // the component removed itself from the engine's listeners.
    t.sequencer.setFlowMode(false, true); // no listener left behind
}

TEST(KRFlowModeComponent, StacksSineOverSquareWithTheirIconsAtAThirdOfTheWidth)
{
    KRTestInstance t;
    // The odd 57 x 77 size checks rounding: the sine half gets 77 / 2 = 38 rows, and the square
    // half must still reach the bottom at 77.
    for (const auto& [w, h] : {std::pair{56, 76}, std::pair{57, 77}, std::pair{168, 228}})
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        KRFlowModeComponent flow(&t.sequencer);
        flow.setSize(w, h);
        render(flow);

        EXPECT_EQ(flow.sineButton->getBounds(), juce::Rectangle<int>(0, 0, w, h / 2));
        // The square's top is aligned to the sine's bottom before the comparison, so only its left
        // edge, width and bottom are pinned; at 77 high it runs from 38 to 77.
        EXPECT_EQ(flow.squareButton->getBounds().withTop(flow.sineButton->getBottom()),
                  juce::Rectangle<int>(0, h / 2, w, h - h / 2).withTop(flow.sineButton->getBottom()));
        EXPECT_EQ(flow.squareButton->getBottom(), h);
        EXPECT_TRUE(flow.switchButton->getBounds().isEmpty()) << "never placed, never seen";

        for (auto* icon : {flow.sineButton.get(), flow.squareButton.get()})
        {
            // The icon must fit centred in a box 35 % of the width wide and 35 % of half the
            // height tall; at 56 x 76 that box is 19.6 x 13.3 px.
            const auto area = juce::Rectangle<float>(0.35f * (float)w, 0.35f * 0.5f * (float)h)
                                  .withCentre(icon->getLocalBounds().toFloat().getCentre());
            ASSERT_NE(icon->getCurrentImage(), nullptr);
            EXPECT_TRUE(fitsCentred(drawnArea(*icon->getCurrentImage()), area));
        }

        // The whole component is rendered to check its corners: the top-left pixel must be mostly
        // transparent, and the top-right and bottom-right pixels must be solid.
        const auto image = render(flow);
        EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 128) << "the top-left corner is rounded";
        EXPECT_TRUE(KRPanelTest::isSolid(image, w - 1, 0)) << "the others are square";
        EXPECT_TRUE(KRPanelTest::isSolid(image, w - 1, h - 1));
        // The centre column of the sine half's last row must be painted exactly mainLightGrayMid.
        EXPECT_EQ(image.getPixelAt(w / 2, h / 2 - 1), KRColours::mainLightGrayMid);
    }
}

//==============================================================================
namespace
{
// A section size and the bounds expected for its children, listed in the order that the test
// collects the children.
struct SectionLayoutCase
{
    int w, h;
    std::vector<juce::Rectangle<int>> bounds;
};
} // namespace

// At 134 x 76, power and type are 33 x 38 with a 2 px gap between them (38..40). Cutoff starts at
// 35 and is 67 wide, and resonance starts at 102 = 35 + 67, so the two boxes touch with no gap.
TEST(KRFilterComponent, PutsPowerOverTypeAndLetsResTouchCutoff)
{
    // power, type, cutoff, res
    const SectionLayoutCase cases[] = {
        {134, 76, {{0, 0, 33, 38}, {0, 40, 33, 38}, {35, 0, 67, 76}, {102, 0, 33, 76}}},
        {135, 77, {{0, 0, 33, 38}, {0, 40, 33, 38}, {35, 0, 67, 77}, {102, 0, 33, 77}}},
        {402, 228, {{0, 0, 100, 114}, {0, 116, 100, 114}, {102, 0, 201, 228}, {303, 0, 100, 228}}},
    };

    KRTestInstance t;
    for (const auto& c : cases)
    {
        KRFilterComponent filter(&t.manager);
        filter.setSize(c.w, c.h);
        const juce::Component* children[] = {filter.powerButton.get(), filter.typeButton.get(),
                                             filter.cutoffBox.get(), filter.resonanceBox.get()};
        // The children are compared one by one with the table, and the message names the size and
        // the child index.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(children[i]->getBounds(), c.bounds[i]) << c.w << "x" << c.h << ", child " << i;
    }
}

TEST(KRFilterComponent, CutoffReachesTwoThousandAtMidTravel)
{
    KRTestInstance t;
    KRFilterComponent filter(&t.manager);
    auto& cutoff = *filter.cutoffBox->slider;
    auto& resonance = *filter.resonanceBox->slider;

    // Cutoff runs from 20 to 20001 with a skew that puts 2000 at the middle of its travel. Its
    // text is truncated, not rounded: 20001 reads "20K" and 999.9 reads "999".
    EXPECT_EQ(cutoff.getRange(), juce::Range<double>(20.0, 20001.0));
    EXPECT_NEAR(cutoff.proportionOfLengthToValue(0.5), 2000.0, 1e-6);
    EXPECT_EQ(cutoff.getTextFromValue(20001.0), "20K");
    EXPECT_EQ(cutoff.getTextFromValue(999.9), "999");
    EXPECT_EQ(resonance.getRange(), juce::Range<double>(1.0, 15.0));
    EXPECT_EQ(cutoff.getName(), "CUTOFF");
    EXPECT_EQ(resonance.getName(), "RES");

    EXPECT_EQ(cutoff.getComponentID(), KRParametersIDs::frequencyFilter);
    EXPECT_EQ(cutoff.getValueLabel()->getComponentID(), KRParametersIDs::frequencyFilter);
    EXPECT_EQ(resonance.getValueLabel()->getComponentID(), KRParametersIDs::resonance);
    // The power and type buttons carry their parameter IDs, and the type button cycles through
    // three states.
    EXPECT_EQ(filter.powerButton->buttons[0]->getComponentID(), KRParametersIDs::filterActive);
    EXPECT_EQ(filter.typeButton->button->getComponentID(), KRParametersIDs::filterType);
    EXPECT_EQ(filter.typeButton->numStates, 3);
}

// The same 80 px upward drag is run on each box in a fresh instance, and each drag must record
// exactly one undo step.
TEST(KRFilterComponent, EachBoxDragIsOneUndoStep)
{
    for (const bool onCutoff : {true, false})
    {
        SCOPED_TRACE(onCutoff ? "CUTOFF" : "RES");
        KRTestInstance t;
        KRFilterComponent filter(&t.manager);
        filter.setSize(134, 76);
        auto& slider = *(onCutoff ? filter.cutoffBox : filter.resonanceBox)->slider;
        slider.onValueChange = [&] { t.sequencer.setFilterFrequency((float)slider.getValue(), true); };

        KRDesktopMouse mouse(filter);
        KRUndoSteps undo(t.manager);
        undo.mark();
        // At 134 x 76, x 60 lies in the cutoff box (35..101) and x 118 lies in the resonance box
        // (102..134), both near the bottom at y 65.
        const juce::Point<float> at{onCutoff ? 60.0f : 118.0f, 65.0f};
        mouse.drag(at, at.translated(0.0f, -80.0f), leftButton);
        // One step back to the mark means the whole drag was grouped into a single transaction
        // rather than one per mouse move.
        EXPECT_EQ(undo.stepsBackToMark(), 1);
    }
}

//==============================================================================
TEST(KRDensityControlComponent, KeepsTwoPixelsEitherSideOfTheDensityBox)
{
    // power, random, density, reset, sets
    const SectionLayoutCase cases[] = {
        {134, 76, {{0, 0, 33, 38}, {0, 40, 33, 38}, {35, 0, 67, 76}, {104, 0, 33, 38}, {104, 40, 33, 38}}},
        {135, 77, {{0, 0, 33, 38}, {0, 40, 33, 38}, {35, 0, 67, 77}, {104, 0, 33, 38}, {104, 40, 33, 38}}},
        {402,
         228,
         {{0, 0, 100, 114},
          {0, 116, 100, 114},
          {102, 0, 201, 228},
          {305, 0, 100, 114},
          {305, 116, 100, 114}}},
    };

    // At 134 x 76 the density box spans 35..101, and reset and sets start at 104, which leaves 2
    // px on each side (33→35, 102→104). Sets sits under reset at y 40, just as type sits under
    // power.
    for (const auto& c : cases)
    {
        // This section is built without any engine or manager pointer.
        KRDensityControlComponent density;
        density.setSize(c.w, c.h);
        const juce::Component* children[] = {density.powerButton.get(), density.randomButton.get(),
                                             density.densityBox.get(), density.resetButton.get(),
                                             density.setsButton.get()};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(children[i]->getBounds(), c.bounds[i]) << c.w << "x" << c.h << ", child " << i;
    }
}

TEST(KRDensityControlComponent, StartsSilentlyAndToggleOnlyPowerAndSets)
{
    KRTestInstance t;
    KRDensityControlComponent density;
    auto& box = *density.densityBox->slider;
    int changes = 0;
    box.onValueChange = [&changes] { ++changes; };
    // Anything queued during construction would run here; the counter must stay at zero, so the
    // initial value 2 is never sent on.
    KRMessageLoop::runUntilIdle();

    EXPECT_EQ(changes, 0) << "a pending change would write the first value into the engine";
    EXPECT_EQ(box.getValue(), 2.0) << "held by the box's first range";
    EXPECT_EQ(box.getRange(), juce::Range<double>(0.0, 16.0));
    EXPECT_EQ(box.getName(), "DENSITY");
    EXPECT_EQ(box.getComponentID(), KRParametersIDs::densityCount);
    EXPECT_EQ(density.powerButton->buttons[0]->getComponentID(), KRParametersIDs::densityEnabled);
    EXPECT_EQ(density.randomButton->buttons[0]->getComponentID(), KRParametersIDs::randomDensity);

    density.setSize(134, 76);
    KRDesktopMouse mouse(density);
    // A column button and whether one click leaves it toggled on.
    struct Case
    {
        KRMultiButton* column;
        bool toggles;
    };
    // Power and sets toggle on, while random and reset fire onClick but stay off. Each click lands
    // at the centre of its column in the 134 x 76 layout; for power that is (16.5, 19).
    for (const auto& c : {Case{density.powerButton.get(), true}, Case{density.randomButton.get(), false},
                          Case{density.resetButton.get(), false}, Case{density.setsButton.get(), true}})
    {
        auto& button = *c.column->buttons[0];
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };
        mouse.click(c.column->getBounds().toFloat().getCentre(), leftButton);
        EXPECT_EQ(clicks, 1) << button.getButtonText();
        EXPECT_EQ(button.getToggleState(), c.toggles) << button.getButtonText();
    }

    // Not undoable.
    KRUndoSteps undo(t.manager);
    undo.mark();
    // x 68 lies inside the density box (35..101). The 60 px upward drag must move the value, yet
    // add no undo step.
    mouse.drag({68.0f, 65.0f}, {68.0f, 5.0f}, leftButton);
    EXPECT_NE(box.getValue(), 2.0);
    EXPECT_EQ(undo.stepsBackToMark(), 0);
}

//==============================================================================
TEST(KRDensityLimitsPanel, PlacesTheTwoBoxesInsideATenthOfItsHeight)
{
    // The inset is a tenth of the height, rounded: 57 → 6, 59 → 6, 171 → 17. The two boxes split
    // the rest of the width: 134 − 12 = 122 gives 61 + 61, 135 − 12 = 123 gives 61 + 62, and 402 −
    // 34 = 368 gives 184 + 184. Heights follow the same way, for example 57 − 12 = 45.
    const SectionLayoutCase cases[] = {{134, 57, {{6, 6, 61, 45}, {67, 6, 61, 45}}},
                                       {135, 59, {{6, 6, 61, 47}, {67, 6, 62, 47}}},
                                       {402, 171, {{17, 17, 184, 137}, {201, 17, 184, 137}}}};

    KRTestInstance t;
    for (const auto& c : cases)
    {
        KRDensityLimitsPanel panel(&t.sequencer);
        panel.setSize(c.w, c.h);
        EXPECT_EQ(panel.minBox->getBounds(), c.bounds[0]) << c.w << "x" << c.h;
        EXPECT_EQ(panel.maxBox->getBounds(), c.bounds[1]) << c.w << "x" << c.h;
        // The boxes use the compact look-and-feel; the test checks only the min box.
        EXPECT_TRUE(panel.minBox->lookAndFeel.compact);
    }
}

TEST(KRDensityLimitsPanel, StartsFromTheEngineWithoutWritingItBack)
{
    KRTestInstance t;
    // The limits are set without notification before the panel exists, so the panel can learn them
    // only by reading the engine in its constructor.
    t.sequencer.setDensityLimits({2, 3}, false);
    KRDensityLimitsPanel panel(&t.sequencer);

    EXPECT_EQ(panel.minBox->slider->getValue(), 2.0);
    EXPECT_EQ(panel.maxBox->slider->getValue(), 3.0);
    // The value labels show their own texts instead of the raw numbers ("H" at 2, "2" at 3), and
    // the labels cannot be edited.
    EXPECT_EQ(panel.minBox->slider->getValueLabel()->getText(), "H");
    EXPECT_EQ(panel.maxBox->slider->getValueLabel()->getText(), "2");
    EXPECT_FALSE(panel.minBox->slider->getValueLabel()->isEditable());

    // A change pending from construction would write 2..3 back over this.
    t.sequencer.setDensityLimits({1, 4}, false);
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(t.sequencer.densityLimits, juce::Range<juce::uint8>(1, 4));

    // Notified changes reach the boxes, silently.
    t.sequencer.setDensityLimits({1, 3}, true);
    EXPECT_EQ(panel.minBox->slider->getValue(), 1.0);
    EXPECT_EQ(panel.maxBox->slider->getValue(), 3.0);
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(t.sequencer.densityLimits, juce::Range<juce::uint8>(1, 3));
}

TEST(KRDensityLimitsPanel, HoldsABoxMovedPastTheOtherAtItsValue)
{
    struct Case
    {
        bool moveMin;
        juce::Range<juce::uint8> start;
        float dragBy;
        double settled; // where both boxes end
    };
    // Min is dragged up 200 px from 1..2 and can climb only to max 2. Max is dragged down 200 px
    // from 3..4 and can fall only to min 3. Both boxes end on the limit that did not move.
    const Case cases[] = {{true, {1, 2}, -200.0f, 2.0}, {false, {3, 4}, 200.0f, 3.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.moveMin ? "MIN up" : "MAX down");
        KRTestInstance t;
        t.sequencer.setDensityLimits(c.start, false);
        KRDensityLimitsPanel panel(&t.sequencer);
        panel.setSize(134, 57);
        KRDesktopMouse mouse(panel);
        KRUndoSteps undo(t.manager);
        undo.mark();

        // At 134 x 57, x 36 lies in the min box (6..66) and x 97 lies in the max box (67..127), at
        // y 45 near the bottom of the 6..50 box rows.
        const juce::Point<float> from{c.moveMin ? 36.0f : 97.0f, 45.0f};
        mouse.press(from, leftButton);
        // The drag is cut into ten equal steps of dragBy / 10. After each step the engine must
        // keep start ≤ end and must keep the untouched limit, and once idle it must hold exactly
        // what the boxes show.
        for (int i = 1; i <= 10; ++i)
        {
            mouse.dragTo(from.translated(0.0f, c.dragBy * (float)i / 10.0f));
            const auto limits = t.sequencer.densityLimits;
            EXPECT_LE(limits.getStart(), limits.getEnd()) << "step " << i;
            EXPECT_EQ(c.moveMin ? limits.getEnd() : limits.getStart(), c.settled)
                << "step " << i << ": the box not moved keeps its limit";
            KRMessageLoop::runUntilIdle();
            EXPECT_EQ(t.sequencer.densityLimits,
                      juce::Range<juce::uint8>((juce::uint8)panel.minBox->slider->getValue(),
                                               (juce::uint8)panel.maxBox->slider->getValue()))
                << "step " << i << ": the engine holds what the boxes show";
        }
        mouse.release();
        KRMessageLoop::runUntilIdle();

        EXPECT_EQ(panel.minBox->slider->getValue(), c.settled);
        EXPECT_EQ(panel.maxBox->slider->getValue(), c.settled);
        EXPECT_EQ(t.sequencer.densityLimits,
                  juce::Range<juce::uint8>((juce::uint8)c.settled, (juce::uint8)c.settled));
        EXPECT_EQ(undo.stepsBackToMark(), 0) << "the limits are not undoable";
    }
}
