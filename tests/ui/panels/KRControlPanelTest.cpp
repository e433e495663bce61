/*
 * Tests that a control panel lays out its dice, four buttons and complexity slider, and gives each
 * control its ID, tooltip, radio group and place. Other tests check that it shows the engine's
 * mode and complexity without sending anything back, and how many undo steps and host pushes each
 * click leaves. The rest follow INSTANT's hold: its remix on the press, its restore on the
 * release, on closing, and when a state restore ends it. Most tests drive a PanelOnScreen with
 * desktop mouse events. Each sets a mark with KRUndoSteps before acting and afterwards counts the
 * undo steps back to it.
 */
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "support/KRHostPushLog.h"
#include "support/KRTestPictures.h"
#include "support/KRWait.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRGestureSlider.h"
#include "ui/panels/KRPanelTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using KRUiTest::leftButton;
using KRUiTest::rightButton;

namespace
{
// The host parameter index whose pushes show a change of random mode reaching the host.
constexpr int randomModeHostIndex = 23;

// Compares only each step's lock, volume and density, over the length of a.
bool samePattern(const KRSteps& a, const KRSteps& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].lock != b[i].lock || a[i].volume != b[i].volume || a[i].density != b[i].density)
            return false;
    return true;
}

/** A control panel at its size in the 1067 x 800 editor, on a window. */
struct PanelOnScreen
{
    PanelOnScreen() { panel.setSize(1035, 152); }

    juce::Point<float> centreOf(const juce::Component& c) const
    {
        return c.getBounds().getCentre().toFloat();
    }

    // Members are built in declaration order, and later ones take earlier ones: the log and the
    // panel take the instance, and the mouse takes the panel. Reordering them would hand a member
    // an unbuilt one.
    KRTestInstance t;
    KRHostPushLog host{t.processor};
    KRControlPanel panel{t.manager};
    KRDesktopMouse mouse{panel};
    KRUndoSteps undo{t.manager};
};
} // namespace

TEST(KRControlPanel, LaysOutTheDiceTheButtonRowAndTheSlider)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> dice, random, remix, instant, reset, complexity;
    };
    // At 1035 wide the 113 px dice is centred: (1035 - 113) / 2 = 461. At 400 wide, (400 - 44) / 2
    // = 178.
    const Case cases[] = {
        {1035,
         152,
         {461, 0, 113, 113},
         {238, 45, 82, 21},
         {362, 45, 82, 21},
         {569, 45, 82, 21},
         {693, 45, 82, 21},
         {238, 106, 547, 24}},
        // Narrow and tall: the dice's side comes from the width, the slider's height too.
        {400,
         300,
         {178, 0, 44, 44},
         {92, 1, 32, 42},
         {140, 1, 32, 42},
         {220, 1, 32, 42},
         {268, 1, 32, 42},
         {92, 32, 212, 9}},
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };

    KRTestInstance t;
    // One panel serves every size, so each layout must depend only on the size it is given.
    KRControlPanel panel(t.manager);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        panel.setSize(c.w, c.h);
        EXPECT_EQ(panel.diceButton->getBounds(), c.dice);
        EXPECT_EQ(panel.randomButton->getBounds(), c.random);
        EXPECT_EQ(panel.remixButton->getBounds(), c.remix);
        EXPECT_EQ(panel.instantButton->getBounds(), c.instant);
        EXPECT_EQ(panel.resetButton->getBounds(), c.reset);
        EXPECT_EQ(panel.complexitySlider->getBounds(), c.complexity);
    }
}

TEST(KRControlPanel, GivesEachControlItsIDTooltipAndPlace)
{
    KRTestInstance t;
    // The engine's state is set before the panel exists, so the panel must read it as it is built.
    t.sequencer.setRandomMode(KRRandomMode::remix, true);
    t.sequencer.setComplexity(0.3, true, false);
    KRUndoSteps undo(t.manager);
    // The mark comes before the panel is built, so building it and running the message loop must
    // add no undo step.
    undo.mark();
    KRControlPanel panel(t.manager);

    const std::pair<juce::Button*, juce::String> ids[] = {
        {panel.diceButton.get(), KRParametersIDs::globalRandom},
        {panel.randomButton.get(), KRParametersIDs::randomMode},
        {panel.remixButton.get(), KRParametersIDs::remixMode},
        {panel.instantButton.get(), KRParametersIDs::instant},
        {panel.resetButton.get(), KRParametersIDs::resetSequencer},
    };
    for (const auto& [button, id] : ids)
    {
        EXPECT_EQ(button->getComponentID(), id);
        EXPECT_EQ(button->getTooltip(), KRToolTips::forID(id)) << id;
    }
    // The loop above has already matched INSTANT's tooltip to KRToolTips::forID, so both checks
    // pass only if that text is empty too.
    EXPECT_TRUE(panel.instantButton->getTooltip().isEmpty());

    const std::vector<juce::Component*> zOrder{panel.diceButton.get(),  panel.randomButton.get(),
                                               panel.remixButton.get(), panel.instantButton.get(),
                                               panel.resetButton.get(), panel.complexitySlider.get()};
    // The children's order is their z-order, dice first and slider on top.
    EXPECT_EQ(std::vector<juce::Component*>(panel.getChildren().begin(), panel.getChildren().end()), zOrder);

    // RANDOM and REMIX share radio group 1002, so lighting one turns the other off.
    EXPECT_EQ(panel.randomButton->getRadioGroupId(), 1002);
    EXPECT_EQ(panel.remixButton->getRadioGroupId(), 1002);
    EXPECT_FALSE(panel.instantButton->getClickingTogglesState());
    EXPECT_FALSE(panel.resetButton->getClickingTogglesState());
    // The panel itself takes no clicks; only its children do.
    bool self = true, children = false;
    panel.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);

    // The engine's state, shown without sending anything back.
    EXPECT_TRUE(panel.remixButton->getToggleState());
    EXPECT_FALSE(panel.randomButton->getToggleState());
    EXPECT_DOUBLE_EQ(panel.complexitySlider->slider->getValue(), 0.3);
    EXPECT_EQ(panel.complexitySlider->valueLabel->getText(), "30%");
    KRMessageLoop::runUntilIdle();
    // Only after the message loop has run can anything posted back to the engine have arrived, so
    // checking here catches it.
    EXPECT_EQ(t.sequencer.complexity.load(), 0.3);
    EXPECT_EQ(undo.stepsBackToMark(), 0);
}

TEST(KRControlPanel, MakesOneUndoStepPerPatternChangeAndNoneForTheRest)
{
    struct Case
    {
        const char* what;
        std::function<KRControlButton*(KRControlPanel&)> button; // null: the dice
        juce::ModifierKeys mouseButton;
        bool patternChanges;
        KRRandomMode mode;
        int steps;
        size_t modePushes;
    };
    const auto random = [](KRControlPanel& p) { return p.randomButton.get(); };
    const auto remix = [](KRControlPanel& p) { return p.remixButton.get(); };
    const auto instant = [](KRControlPanel& p) { return p.instantButton.get(); };
    const auto reset = [](KRControlPanel& p) { return p.resetButton.get(); };
    // RANDOM starts lit in each case, as the cases whose click changes nothing show.
    const Case cases[] = {
        {"dice", nullptr, leftButton, true, KRRandomMode::random, 1, 0},
        {"RESET", reset, leftButton, true, KRRandomMode::random, 1, 0},
        // The history holds no mode: a step would restore nothing.
        {"REMIX while RANDOM is lit", remix, leftButton, false, KRRandomMode::remix, 0, 1},
        {"the lit RANDOM", random, leftButton, false, KRRandomMode::random, 0, 0},
        {"INSTANT", instant, leftButton, false, KRRandomMode::random, 0, 0},
        {"right on the dice", nullptr, rightButton, false, KRRandomMode::random, 0, 0},
        {"right on REMIX", remix, rightButton, false, KRRandomMode::random, 0, 0},
        {"right on RESET", reset, rightButton, false, KRRandomMode::random, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh panel and instance per case keep the mode, the pattern and the history from
        // leaking between cases.
        PanelOnScreen s;
        s.t.sequencer.generateRandomSequence();
        const auto before = s.t.sequencer.stepsLeft;
        // The pattern is generated before the mark, and the pushes are cleared after it, so only
        // the click's own steps and pushes are counted.
        s.undo.mark();
        s.host.pushes.clear();

        juce::Component* target =
            c.button ? static_cast<juce::Component*>(c.button(s.panel)) : s.panel.diceButton.get();
        s.mouse.click(s.centreOf(*target), c.mouseButton);

        EXPECT_EQ(!samePattern(before, s.t.sequencer.stepsLeft), c.patternChanges);
        EXPECT_EQ(s.t.sequencer.randomMode.load(), c.mode);
        EXPECT_EQ(s.panel.remixButton->getToggleState(), c.mode == KRRandomMode::remix);
        EXPECT_EQ(s.panel.randomButton->getToggleState(), c.mode == KRRandomMode::random);
        EXPECT_EQ(s.host.pushesTo(randomModeHostIndex).size(), c.modePushes);
        // Even the cases with no undo step must leave the mark in force, or stepsBackToMark would
        // not return 0.
        EXPECT_EQ(s.undo.stepsBackToMark(), c.steps);
    }
}

TEST(KRControlPanel, InstantRemixesWhileHeldAndRestoresOnReleaseAnywhere)
{
    PanelOnScreen s;
    s.t.sequencer.generateRandomSequence();
    const auto before = s.t.sequencer.stepsLeft;
    s.undo.mark();

    const auto centre = s.centreOf(*s.panel.instantButton);
    s.mouse.press(centre, leftButton);
    EXPECT_FALSE(samePattern(before, s.t.sequencer.stepsLeft)) << "remixed on the press";
    EXPECT_TRUE(KRControlButtonLAF::isShownOn(*s.panel.instantButton));

    // (5, 140) lies outside INSTANT, which sits at 569..651 by 45..66. The release therefore
    // happens away from the button.
    s.mouse.dragTo({5.0f, 140.0f});
    s.mouse.release();
    // Releasing away from the button still puts the pattern back, unlike a normal button, whose
    // click needs the release inside.
    EXPECT_TRUE(samePattern(before, s.t.sequencer.stepsLeft)) << "released outside the button";
    EXPECT_FALSE(KRControlButtonLAF::isShownOn(*s.panel.instantButton));

    // A right press is the learn menu's: nothing is remixed.
    s.mouse.press(centre, rightButton);
    EXPECT_TRUE(samePattern(before, s.t.sequencer.stepsLeft));
    s.mouse.release();
    // A hold and its restore leave no undo step.
    EXPECT_EQ(s.undo.stepsBackToMark(), 0);
}

TEST(KRControlPanel, ClosingWhileInstantIsHeldPutsThePatternBack)
{
    KRTestInstance t;
    t.sequencer.generateRandomSequence();
    const auto before = t.sequencer.stepsLeft;
    {
        KRControlPanel panel(t.manager);
        panel.setSize(1035, 152);
        auto& instant = *panel.instantButton;
        // The press goes straight to the button, with no release; destroying the panel at the end
        // of the scope is what must end the hold.
        instant.mouseDown(KRUiTest::mouseAt(instant, {10.0f, 10.0f}, leftButton));
        ASSERT_TRUE(instant.isDown());
        ASSERT_FALSE(samePattern(before, t.sequencer.stepsLeft));
    }
    EXPECT_TRUE(samePattern(before, t.sequencer.stepsLeft));
}

TEST(KRControlPanel, FollowsTheEnginesModeAndComplexitySilently)
{
    PanelOnScreen s;
    s.t.sequencer.setComplexity(0.3, true, false);
    s.undo.mark();
    s.host.pushes.clear();

    // A mode from the host, MIDI or undo lights its button without a click or an action.
    s.t.sequencer.setRandomMode(KRRandomMode::remix, true);
    EXPECT_TRUE(s.panel.remixButton->getToggleState());
    EXPECT_FALSE(s.panel.randomButton->getToggleState());

    // This only shows a value; the engine's complexity must stay at 0.3.
    s.panel.complexityChanged(0.55);
    EXPECT_EQ(s.panel.complexitySlider->valueLabel->getText(), "55%");
    EXPECT_DOUBLE_EQ(s.panel.complexitySlider->slider->getValue(), 0.55);
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(s.t.sequencer.complexity.load(), 0.3) << "showing a value sets nothing";
    EXPECT_EQ(s.t.sequencer.randomMode.load(), KRRandomMode::remix);
    // Neither the mode change from the engine nor the shown complexity may push to the host or
    // leave an undo step.
    EXPECT_TRUE(s.host.pushes.empty());
    EXPECT_EQ(s.undo.stepsBackToMark(), 0);

    // And an engine change of complexity reaches the read-out.
    s.t.sequencer.setComplexity(0.025, true, false);
    // 0.025 is 2.5 %, which the read-out shows as 2%.
    EXPECT_EQ(s.panel.complexitySlider->valueLabel->getText(), "2%");
}

TEST(KRControlPanel, AStateRestoredWhileInstantIsHeldEndsTheHeldLookAndStandsAfterTheRelease)
{
    PanelOnScreen s;
    auto& instant = *s.panel.instantButton;
    s.t.sequencer.generateRandomSequence();
    juce::MemoryBlock state;
    // The state is saved with the first pattern, then a second pattern is made, so a restore is
    // visible as a return to the saved one.
    s.t.processor.getStateInformation(state);
    const auto saved = s.t.sequencer.stepsLeft;
    s.t.sequencer.generateRandomSequence();

    const auto centre = s.centreOf(instant);
    const auto picture = [&] { return s.panel.createComponentSnapshot(instant.getBounds()); };
    juce::Array<juce::Image> looks;

    s.mouse.press(centre, leftButton);
    ASSERT_TRUE(KRControlButtonLAF::isShownOn(instant));
    looks.add(picture());

    // The host restores a state on a thread of its own while the mouse still holds the button.
    std::thread([&] { s.t.processor.setStateInformation(state.getData(), (int)state.getSize()); }).join();
    ASSERT_TRUE(samePattern(saved, s.t.sequencer.stepsLeft));
    EXPECT_TRUE(KRWait::until([&] { return !KRControlButtonLAF::isShownOn(instant); }));
    EXPECT_EQ(instant.getCurrentImage(), instant.getNormalImage());

    // Leaving the button and coming back over it with the mouse still down shows no hold either.
    s.mouse.dragTo({5.0f, 140.0f});
    // Coming back over the button with the mouse still down must not bring the held look back: the
    // restore ended the hold for good.
    s.mouse.dragTo(centre);
    EXPECT_FALSE(KRControlButtonLAF::isShownOn(instant));
    EXPECT_EQ(instant.getCurrentImage(), instant.getNormalImage());
    looks.add(picture());

    s.mouse.release();
    // The release must not put back the pattern from before the press; the restored state stands.
    EXPECT_TRUE(samePattern(saved, s.t.sequencer.stepsLeft)) << "the release keeps the state";

    // The next press holds, and shows it, as before.
    s.mouse.press(centre, leftButton);
    EXPECT_TRUE(KRControlButtonLAF::isShownOn(instant));
    EXPECT_FALSE(samePattern(saved, s.t.sequencer.stepsLeft));
    s.mouse.release();
    EXPECT_TRUE(samePattern(saved, s.t.sequencer.stepsLeft));
    looks.add(picture());

    // Held, then ended by the state with the mouse still down, then released: the last two alike.
    const auto sheet = KRTestPictures::stack(looks, juce::Colours::black);
    // The sheet is written out as a picture, so the three looks can be inspected when the
    // comparisons fail.
    KRTestPictures::write(sheet, "instant-held-ended-released");
    // The held look (looks[0]) must differ from the ended one (looks[1]), while the released look
    // (looks[2]) must match the ended one pixel for pixel.
    EXPECT_GT(KRTestPictures::differingFrom(sheet, KRTestPictures::stackedAt(looks, 0), looks[1],
                                            juce::Colours::black),
              0);
    EXPECT_EQ(KRTestPictures::differingFrom(sheet, KRTestPictures::stackedAt(looks, 2), looks[1],
                                            juce::Colours::black),
              0);
}
