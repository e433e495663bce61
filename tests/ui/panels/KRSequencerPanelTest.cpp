/*
 * Tests the sequencer page by pressing its controls with a simulated desktop mouse and by calling
 * the engine's setters directly. Each check looks at four things: the engine state, what the page
 * shows, the parameter pushes logged for the host, and how many undo entries the action left. Most
 * tests build a fresh PageOnScreen, which is an instance, a page at editor size, a push log, a
 * mouse and an UndoWalk. Before each action they set the undo mark, run the message loop to idle
 * and clear the push log, so only the action's own effects are counted. Table-driven tests loop
 * over rows with SCOPED_TRACE naming the row, and the rest cover the momentary bypass, child order
 * and IDs, layout geometry, painting and a full undo walk in a real editor.
 */
#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "support/KREditorFixture.h"
#include "support/KRHostPushLog.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRGestureSlider.h"
#include "ui/panels/KRInfinitySliderLAF.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/toolkit/KREditor.h"

#include <gtest/gtest.h>

using KRUiTest::leftButton;
using KRUiTest::rightButton;

namespace
{
// Host indices of the parameters, in the order the processor registers them.
enum HostIndex
{
    // Sentinel for rows that expect no host push at all; it lies outside the range of real
    // indices.
    none = -1,
    // The members after this count up implicitly, so each value depends on its position: inserting
    // or reordering a member shifts every later index and misaims every push check.
    dryWetIndex = 0,
    shuffleIndex,
    smoothIndex,
    complexityIndex,
    stepsIndex,
    quantizationIndex,
    motionIndex,
    infinityStepsIndex,
    infinityActiveIndex,
    disIndex,
    growIndex,
    disGrowStepsIndex,
    stereoIndex,
    linkIndex,
    lockIndex,
    bypassIndex,
    frequencyIndex,
    resonanceIndex,
    filterActiveIndex,
    filterTypeIndex,
    densityCountIndex,
    densityEnabledIndex,
    flowModeIndex,
};

/** Counts undo steps back to a mark that no single control can undo by itself: the mark sets
    both the dry/wet share and the resonance, so a row may change either one. */
class UndoWalk
{
public:
    // Holds references into the manager, so the manager must outlive the walk; PageOnScreen
    // declares the instance before the walk for this reason.
    explicit UndoWalk(KRManager& m) : history(m.actionManager), sequencer(*m.sequencer) {}

    // Adds one history entry that sets both marker values. The rows rely on those values being in
    // place afterwards: WET expects dryWet above 0.3 and RES expects resonance below 7.75.
    void mark()
    {
        // The lambda captures this, so it reaches the walk's own sequencer reference whenever the
        // history runs it.
        history.undoable(
            [this]
            {
                sequencer.setDryWet(markDryWet, false);
                sequencer.setFilterResonance(markResonance, false);
            });
    }

    // Undoes until neither marker value is left, counting each undo. The last undo counted is the
    // mark itself, so one is taken off the count. Trace for WET: the drag raised dry/wet but
    // resonance is still 7.75, so undo 1 runs; dry/wet is back to 0.3, so undo 2 runs and removes
    // the mark; both values now differ, so steps is 2 and the result is 1. With no change, undo 1
    // removes the mark and the result is 0.
    int stepsBack()
    {
        int steps = 0;
        // The bound of numSnapshots + 1 undos ends the loop even if the marker values never leave,
        // for example when the state before the mark already held them.
        while (markInForce() && steps <= KRActionManager::numSnapshots)
        {
            history.undo();
            ++steps;
        }
        // If markInForce is false on entry, no undo runs and the result is -1.
        return steps - 1;
    }

private:
    bool markInForce() const
    {
        // The loop stops only when both values differ from the marks. That holds only if the
        // values in place before the mark differ from 0.3 and 7.75.
        return sequencer.dryWet == markDryWet || sequencer.filterResonance == markResonance;
    }

    // Rows compare against these numbers directly, so a drag on WET must move up and a drag on RES
    // must move down to pass.
    static constexpr double markDryWet = 0.3;
    static constexpr float markResonance = 7.75f;
    KRActionManager& history;
    KRSequencer& sequencer;
};

/** The sequencer page at its size in the 1067 x 800 editor, on a window. */
struct PageOnScreen
{
    // The layout test expects the range bar at (26, 78, 970, 33) at this size, and all mouse
    // coordinates in this fixture are in this page's space.
    PageOnScreen() { page.setSize(1024, 478); }

    // Converts the child's centre through any nesting into page coordinates, because the mouse
    // posts its events relative to the page.
    juce::Point<float> centreOf(juce::Component& c) const
    {
        return page.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }

    // Press and release happen at the same point, so nothing is dragged.
    void click(juce::Component& c, juce::ModifierKeys button = leftButton)
    {
        mouse.click(centreOf(c), button);
    }

    /** A drag from the lower part of a box or slider, up (negative) or down by dy. */
    void drag(juce::Component& c, float dy)
    {
        // The drag starts 4/5 of the way down the control; for a 50 px high box that is y 40 in
        // the box's own space.
        const auto from =
            page.getLocalPoint(&c, juce::Point<int>(c.getWidth() / 2, c.getHeight() * 4 / 5)).toFloat();
        mouse.drag(from, from.translated(0.0f, dy), leftButton, 6);
    }

    // Declaration order matters: seq, host, page, mouse and undo are built from t or page, and
    // they are destroyed in reverse order, so the mouse and page go before the instance.
    KRTestInstance t;
    KRSequencer& seq = t.sequencer;
    // Logs what the processor pushes to the host; tests clear it after setup so only the action's
    // pushes remain.
    KRHostPushLog host{t.processor};
    KRSequencerPanel page{t.manager};
    // Bound to the page, so the points passed to it are page coordinates.
    KRDesktopMouse mouse{page};
    UndoWalk undo{t.manager};
};

// Rows use index 0 as forward, 1 as backward and 2 as ping-pong, as the motion checks show. The
// size_t cast is there because buttons is indexed with size_t.
juce::DrawableButton& motionButton(KRSequencerPanel& p, int i)
{
    return *p.motionButtons->buttons[(size_t)i];
}
} // namespace

//==============================================================================
TEST(KRSequencerPanel, EachControlCallsItsSetterAndMakesTheStepsItsRowSays)
{
    // One control per row: an optional setup, the gesture, the check of its result, and the undo
    // and push expectations.
    struct Row
    {
        const char* control;
        std::function<void(PageOnScreen&)> prepare; // may be empty
        std::function<void(PageOnScreen&)> drive;
        std::function<bool(PageOnScreen&)> done; // the engine change, and what the page shows of it
        // The number of undo entries the gesture should leave, as counted by UndoWalk::stepsBack.
        int steps;
        // Set to none when the gesture must push nothing to the host.
        int hostIndex;
        bool pushesElsewhere = false; // a step length may change the step count with it
    };
    // Rows take a function that picks the control from a page, rather than the control itself,
    // because each row builds its own fresh page.
    const auto clickOn = [](auto pick) { return [pick](PageOnScreen& s) { s.click(pick(s.page)); }; };
    // Same as clickOn, but it drags the picked control by dy; negative values drag upwards.
    const auto dragOn = [](auto pick, float dy)
    { return [pick, dy](PageOnScreen& s) { s.drag(pick(s.page), dy); }; };

    // Rows with steps 0 but a host index push the parameter without leaving an undo entry that the
    // walk counts. Rows that click a control already in the clicked state, such as the lit Stereo
    // and the lit forward, expect neither pushes nor undo entries.
    const Row rows[] = {
        {"sine (flow mode)",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.flowModeComponent->sineButton; }),
         [](PageOnScreen& s)
         { return s.seq.flowMode && !s.page.leftGrid->gateMode && !s.page.rightGrid->gateMode; },
         0,
         flowModeIndex},
        {"Mono while stereo",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.stereoButtons->buttons[0]; }),
         [](PageOnScreen& s) { return !s.seq.stereoSequencerActive && !s.page.rightGrid->isVisible(); },
         1,
         stereoIndex},
        {"the lit Stereo",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.stereoButtons->buttons[1]; }),
         [](PageOnScreen& s)
         { return s.seq.stereoSequencerActive && s.page.stereoButtons->buttons[1]->getToggleState(); },
         0,
         none},
        {"LINK L-R",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.linkButton; }),
         [](PageOnScreen& s) { return s.seq.linkSequencersActive.load(); },
         1,
         linkIndex},
        {"ping-pong while forward",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return motionButton(p, 2); }),
         [](PageOnScreen& s)
         { return s.seq.motion == KRMotion::pingPong && !motionButton(s.page, 0).getToggleState(); },
         1,
         motionIndex},
        {"the lit forward",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return motionButton(p, 0); }),
         [](PageOnScreen& s) { return s.seq.motion == KRMotion::forward; },
         0,
         none},
        {"RATE",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.rateBox; }, -60.0f),
         [](PageOnScreen& s) { return s.seq.quantization > KRNoteLength::sixteenth; },
         1,
         quantizationIndex,
         true},
        {"STEPS",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.stepsBox; }, -60.0f),
         [](PageOnScreen& s)
         { return s.seq.numOfSteps > 16 && s.page.rangeBar->getNumCells() == s.seq.numOfSteps; },
         1,
         stepsIndex},
        {"SWING",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.swingBox; }, -60.0f),
         [](PageOnScreen& s)
         { return s.seq.shuffle == s.page.swingBox->slider->getValue() * 0.01 && s.seq.shuffle > 0.0; },
         1,
         shuffleIndex},
        {"SMOOTH",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.smoothBox; }, -60.0f),
         [](PageOnScreen& s) { return s.seq.smooth > 0.5; },
         1,
         smoothIndex},
        {"WET",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.wetBox; }, -60.0f),
         [](PageOnScreen& s) { return s.seq.dryWet > 0.3; },
         1,
         dryWetIndex},
        {"lock",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.lockButtons->buttons[0]; }),
         [](PageOnScreen& s) { return s.seq.lockStepsActive.load(); },
         1,
         lockIndex},
        {"lock reset", [](PageOnScreen& s) { s.seq.setLockForStep(true, 3); },
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.lockButtons->buttons[1]; }),
         [](PageOnScreen& s) { return !s.seq.stepsLeft[3].lock; }, 0, none},
        {"density power",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.densityComponent->powerButton; }),
         [](PageOnScreen& s) {
             // Clicking power turns density off, so it starts enabled; the random button's toggle
             // must go dark together with it.
             return !s.seq.densityEnabled &&
                    !s.page.densityComponent->randomButton->buttons[0]->getToggleState();
         },
         0,
         densityEnabledIndex},
        {"density Reset", [](PageOnScreen& s) { s.seq.setDensityForSlider(true, 2, 3); },
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.densityComponent->resetButton; }),
         [](PageOnScreen& s) { return s.seq.stepsLeft[2].density == 1; }, 0, none},
        {"density random", [](PageOnScreen& s) { s.seq.setDensityCounter(16, true); },
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.densityComponent->randomButton; }),
         [](PageOnScreen& s)
         {
             // The setup set a density counter of 16; after the random click, at least one of the
             // first 16 left steps must hold a density above 1.
             for (int i = 0; i < 16; ++i)
                 if (s.seq.stepsLeft[(size_t)i].density > 1)
                     return true;
             return false;
         },
         0, none},
        {"Sets",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.densityComponent->setsButton; }),
         [](PageOnScreen& s) { return s.page.densityLimitsPanel->isVisible(); },
         0,
         none},
        {"DENSITY",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.densityComponent->densityBox; }, -60.0f),
         [](PageOnScreen& s) { return s.seq.densityCounter > 0; },
         0,
         densityCountIndex},
        {"filter power",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.filterComponent->powerButton; }),
         [](PageOnScreen& s) { return s.seq.filterActive && s.page.filterComponent->typeButton->active; },
         1,
         filterActiveIndex},
        {"filter type",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.filterComponent->typeButton; }),
         [](PageOnScreen& s) {
             // The first click from the starting type reaches band-pass, which the button shows as
             // state 1; CyclesTheFilterTypeOneStepPerClick walks the whole cycle.
             return s.seq.filterType == KRFilterType::bandPass &&
                    s.page.filterComponent->typeButton->state == 1;
         },
         1,
         filterTypeIndex},
        {"CUTOFF",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.filterComponent->cutoffBox; }, 60.0f),
         [](PageOnScreen& s) { return s.seq.filterFrequency < 20001.0f; },
         1,
         frequencyIndex},
        {"RES",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.filterComponent->resonanceBox; }, 60.0f),
         [](PageOnScreen& s) { return s.seq.filterResonance < 7.75f; },
         1,
         resonanceIndex},
        {"infinity",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.infinityComponent->toggleButton; }),
         [](PageOnScreen& s) { return s.seq.infinityActive.load(); },
         1,
         infinityActiveIndex},
        {"infinity cycles",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.infinityComponent->slider; }, -40.0f),
         [](PageOnScreen& s) { return s.seq.infinitySteps > 1; },
         1,
         infinityStepsIndex},
        {"disintegrate",
         {},
         clickOn(
             [](KRSequencerPanel & p) -> auto& { return *p.disintegrationComponent->disintegrateButton; }),
         [](PageOnScreen& s) { return s.seq.disintegrationActive.load(); },
         0,
         disIndex},
        {"grow",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.disintegrationComponent->growButton; }),
         [](PageOnScreen& s) { return s.seq.growActive.load(); },
         0,
         growIndex},
        {"dis/grow cycles",
         {},
         dragOn(
             [](KRSequencerPanel & p) -> auto& { return *p.disintegrationComponent->slider; }, -40.0f),
         [](PageOnScreen& s) { return s.seq.disGrowStepsSize > 1; },
         0,
         disGrowStepsIndex},
        {"BYPASS",
         {},
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.bypassButton; }),
         [](PageOnScreen& s) { return s.seq.bypassActive.load(); },
         0,
         bypassIndex},
        {"range bar start",
         {},
         [](PageOnScreen& s)
         {
             // The range bar is a direct child of the page, so its bounds are already in the page
             // coordinates that the mouse uses.
             const auto bar = s.page.rangeBar->getBounds().toFloat();
             // Grabs 3 px inside the bar's left edge and drags 250 px right, which moves the
             // sequence start off 0.
             s.mouse.drag({bar.getX() + 3.0f, bar.getCentreY()}, {bar.getX() + 250.0f, bar.getCentreY()},
                          leftButton);
         },
         [](PageOnScreen& s)
         { return s.seq.sequenceStart > 0 && s.page.rangeBar->getRange().getStart() == s.seq.sequenceStart; },
         1,
         none},
        {"left arrow",
         [](PageOnScreen& s) {
             // Gives step 1 of the left sequencer (true selects left, as in the lock reset row) a
             // volume of 0.25. A shift left moves it to step 0 and a shift right moves it to step
             // 2.
             s.seq.setStep(true, 1, {false, 0.25, 1}, true);
         },
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.shiftLeftButton; }),
         [](PageOnScreen& s) { return s.seq.stepsLeft[0].volume == 0.25; }, 0, none},
        {"right arrow",
         [](PageOnScreen& s) {
             s.seq.setStep(true, 1, {false, 0.25, 1}, true);
         },
         clickOn([](KRSequencerPanel & p) -> auto& { return *p.shiftRightButton; }),
         [](PageOnScreen& s) { return s.seq.stepsLeft[2].volume == 0.25; }, 0, none},
    };

    // Each row gets a fresh PageOnScreen, so no row sees another row's engine state, pushes or
    // history.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.control);
        PageOnScreen s;
        // The setup runs before the mark, so its own history entries fall outside what stepsBack
        // counts.
        if (row.prepare)
            row.prepare(s);
        s.undo.mark();
        // Lets any queued updates from the setup and the mark land before the log is cleared, so
        // they are not blamed on the gesture.
        KRMessageLoop::runUntilIdle();
        s.host.pushes.clear();

        row.drive(s);
        // Deferred pushes and page updates from the gesture must have arrived before done() and
        // the push log are read.
        KRMessageLoop::runUntilIdle();

        EXPECT_TRUE(row.done(s));
        if (row.hostIndex == none)
        {
            // Braces keep the EXPECT macro's own if/else from pairing with the outer else.
            EXPECT_TRUE(s.host.pushes.empty());
        }
        else
        {
            EXPECT_FALSE(s.host.pushesTo(row.hostIndex).empty());
            // When set, the row only requires pushes to its own index; other parameters may also
            // have been pushed.
            if (!row.pushesElsewhere)
            {
                // Every logged push must target the row's own parameter.
                EXPECT_EQ(s.host.pushesTo(row.hostIndex).size(), s.host.pushes.size())
                    << "pushes to other parameters";
            }
        }
        // Called last, because stepsBack undoes through the history and changes the engine state.
        EXPECT_EQ(s.undo.stepsBack(), row.steps);
    }
}

// Every engine notification must update the page, without the page pushing anything back, changing
// the saved state or adding history.
TEST(KRSequencerPanel, FollowsEveryEngineChangeSilently)
{
    struct Row
    {
        const char* notification;
        // The second argument of each setter is passed as true here; setNumOfSteps and
        // setSequenceRange take their own forms.
        std::function<void(KRSequencer&)> set; // as the host, MIDI or undo would
        std::function<bool(KRSequencerPanel&)> shown;
    };
    // Reads the slider value, not the label text, so the scaled value is compared exactly; for
    // example, a dry/wet of 0.25 must read 25.0.
    const auto valueOf = [](KRSliderBox& box) { return box.slider->getValue(); };
    const Row rows[] = {
        {"numOfStepsChanged", [](KRSequencer& q) { q.setNumOfSteps(8, true, true, false); },
         [valueOf](KRSequencerPanel& p)
         {
             // Eight steps also cap the density box at 8. An interval of 0.0 is JUCE's way of
             // saying the slider has no step size.
             return valueOf(*p.stepsBox) == 8.0 && p.rangeBar->getNumCells() == 8 &&
                    p.densityComponent->densityBox->slider->getMaximum() == 8.0 &&
                    p.densityComponent->densityBox->slider->getInterval() == 0.0;
         }},
        {"densityEnabledChanged", [](KRSequencer& q) { q.setDensityEnabled(false, true); },
         [](KRSequencerPanel& p)
         {
             // Turning density off also darkens the random button, as in the density power row of
             // the first test.
             return !p.densityComponent->powerButton->buttons[0]->getToggleState() &&
                    !p.densityComponent->randomButton->buttons[0]->getToggleState();
         }},
        {"densityCounterChanged", [](KRSequencer& q) { q.setDensityCounter(5, true); },
         [valueOf](KRSequencerPanel& p) { return valueOf(*p.densityComponent->densityBox) == 5.0; }},
        {"sequenceRangeChanged",
         [](KRSequencer& q) {
             // The bar's range is compared as juce::uint8 bounds, so {2, 9} must come back as
             // exactly 2 to 9.
             q.setSequenceRange({2, 9}, false);
         },
         [](KRSequencerPanel& p) { return p.rangeBar->getRange() == juce::Range<juce::uint8>(2, 9); }},
        {"dryWetChanged", [](KRSequencer& q) { q.setDryWet(0.25, true); },
         [valueOf](KRSequencerPanel& p) { return valueOf(*p.wetBox) == 25.0; }},
        {"quantizationChanged", [](KRSequencer& q) { q.setQuantization(KRNoteLength::eighth, true); },
         [valueOf](KRSequencerPanel& p) { return valueOf(*p.rateBox) == (double)KRNoteLength::eighth; }},
        {"motionChanged", [](KRSequencer& q) { q.setMotion(KRMotion::backward, true); },
         [](KRSequencerPanel& p)
         {
             // Exactly one motion button is lit, and for backward that is index 1.
             return !motionButton(p, 0).getToggleState() && motionButton(p, 1).getToggleState() &&
                    !motionButton(p, 2).getToggleState();
         }},
        {"flowModeChanged", [](KRSequencer& q) { q.setFlowMode(true, true); },
         [](KRSequencerPanel& p)
         {
             auto& flow = *p.flowModeComponent;
             return flow.sineButton->getToggleState() && !flow.squareButton->getToggleState() &&
                    flow.switchButton->getToggleState();
         }},
        {"infinityStepsChanged", [](KRSequencer& q) { q.setInfinitySteps(9, true); },
         [](KRSequencerPanel& p) { return p.infinityComponent->slider->getValue() == 9.0; }},
        {"infinityActiveChanged", [](KRSequencer& q) { q.setInfinityActive(true, true); },
         [](KRSequencerPanel& p) { return p.infinityComponent->toggleButton->getToggleState(); }},
        {"stereoSequencerActiveChanged", [](KRSequencer& q) { q.setStereoSequencerActive(false, true); },
         [](KRSequencerPanel& p)
         {
             // In mono the right grid hides and the left grid takes both halves: 183 + 183 = 366
             // px at this size.
             return !p.rightGrid->isVisible() && p.stereoButtons->buttons[0]->getToggleState() &&
                    !p.stereoButtons->buttons[1]->getToggleState() && p.leftGrid->getHeight() == 366;
         }},
        {"linkSequencersActiveChanged", [](KRSequencer& q) { q.setLinkSequencersActive(true, true); },
         [](KRSequencerPanel& p) { return p.linkButton->getToggleState(); }},
        {"lockStepsActiveChanged", [](KRSequencer& q) { q.setLockStepsActive(true, true); },
         [](KRSequencerPanel& p) { return p.lockButtons->buttons[0]->getToggleState(); }},
        {"bypassChanged", [](KRSequencer& q) { q.setBypassActive(true, true); },
         [](KRSequencerPanel& p) { return p.bypassButton->getToggleState(); }},
        {"filterFrequencyChanged", [](KRSequencer& q) { q.setFilterFrequency(1234.5f, true); },
         [valueOf](KRSequencerPanel& p) { return valueOf(*p.filterComponent->cutoffBox) == 1234.5; }},
        {"filterResonanceChanged", [](KRSequencer& q) { q.setFilterResonance(3.0f, true); },
         [valueOf](KRSequencerPanel& p) { return valueOf(*p.filterComponent->resonanceBox) == 3.0; }},
        {"filterTypeChanged", [](KRSequencer& q) { q.setFilterType(KRFilterType::highPass, true); },
         [](KRSequencerPanel& p) { return p.filterComponent->typeButton->state == 2; }},
        {"filterActiveChanged", [](KRSequencer& q) { q.setFilterActive(true, true); },
         [](KRSequencerPanel& p)
         {
             // Turning the filter on also makes the type button active.
             return p.filterComponent->powerButton->buttons[0]->getToggleState() &&
                    p.filterComponent->typeButton->active;
         }},
        {"smoothChanged", [](KRSequencer& q) { q.setSmooth(0.2, true); },
         [valueOf](KRSequencerPanel& p) { return valueOf(*p.smoothBox) == 20.0; }},
        {"shuffleChanged", [](KRSequencer& q) { q.setShuffle(0.25, true); },
         [valueOf](KRSequencerPanel& p) { return valueOf(*p.swingBox) == 25.0; }},
        {"disintegrationActiveChanged", [](KRSequencer& q) { q.setDisintegrationActive(true, true); },
         [](KRSequencerPanel& p) { return p.disintegrationComponent->disintegrateButton->getToggleState(); }},
        {"growActiveChanged", [](KRSequencer& q) { q.setGrowActive(true, true); },
         [](KRSequencerPanel& p) { return p.disintegrationComponent->growButton->getToggleState(); }},
        {"disGrowStepsSizeChanged", [](KRSequencer& q) { q.setDisGrowStepsSize(7, true); },
         [](KRSequencerPanel& p) { return p.disintegrationComponent->slider->getValue() == 7.0; }},
    };

    // A fresh page per row, set up exactly as in the first test, so each row is judged alone.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.notification);
        PageOnScreen s;
        // The mark lets stepsBack prove that the row's setter and the page's reaction added no
        // history.
        s.undo.mark();
        KRMessageLoop::runUntilIdle();
        s.host.pushes.clear();

        // shown() is read right after the setter, with no message-loop run, so the page must
        // already reflect the change by the time the setter returns.
        row.set(s.seq);
        EXPECT_TRUE(row.shown(s.page));

        // Nothing comes back from the page once the message loop has run: no event can end this
        // wait, so the window is what the test claims to cover.
        juce::MemoryBlock before;
        // Compares the processor's whole saved state before and after the wait, so any write-back
        // from the page shows up as a difference.
        s.t.processor.getStateInformation(before);
        KRWait::quietFor(100);
        juce::MemoryBlock after;
        s.t.processor.getStateInformation(after);
        EXPECT_EQ(before, after);
        EXPECT_TRUE(s.host.pushes.empty());
        // A result of 0 means the only entry above the starting point is the mark itself.
        EXPECT_EQ(s.undo.stepsBack(), 0);
    }
}

// The cycle counters appear on the sliders only while the host is playing, and -1 stands for no
// counter.
TEST(KRSequencerPanel, CountsDownCyclesOnlyWhilePlaying)
{
    KRTestInstance t;
    t.sequencer.setInfinitySteps(8, true);
    t.sequencer.setInfinityActive(true, true);
    // Written directly to the field, with no setter, to put the engine in the middle of a run.
    t.sequencer.infinityCycleCounter = 3;
    t.sequencer.setDisintegrationActive(true, true);
    t.sequencer.disGrowCountdown = 4;
    KRSequencerPanel page(t.manager);

    // The page publishes each counter as a property on the slider for its look-and-feel to draw;
    // reading it tests the value without drawing.
    const auto counter = [](juce::Slider& slider)
    { return (int)slider.getProperties()[KRInfinitySliderLAF::counterProperty]; };
    auto& infinity = *page.infinityComponent->slider;
    auto& disGrow = *page.disintegrationComponent->slider;

    EXPECT_EQ(counter(infinity), -1) << "stopped";
    EXPECT_EQ(counter(disGrow), -1) << "stopped";

    // The page learns of the transport change through the message loop, hence the run to idle
    // before reading.
    t.playhead.setPlaying(true, true);
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(counter(infinity), 5) << "8 cycles of which 3 have passed";
    // The dis/grow slider shows the countdown as it is, while the infinity slider shows the cycles
    // left, 8 - 3 = 5.
    EXPECT_EQ(counter(disGrow), 4);

    // The engine's cycle ends, raised on the audio thread, arrive through the queue.
    t.sequencer.infinityCycleCounter = 4;
    t.sequencer.disGrowCountdown = 2;
    // Each notification is raised on a separate thread and joined, so the page must hand it over
    // to the message thread.
    std::thread(
        [&t]
        { t.sequencer.listeners.call([](KRSequencer::Listener& l) { l.infinityCycleCounterChanged(); }); })
        .join();
    std::thread(
        [&t]
        { t.sequencer.listeners.call([](KRSequencer::Listener& l) { l.disGrowCycleCounterChanged(); }); })
        .join();
    // Polls because the queued updates arrive asynchronously; the two EXPECT_EQs after it report
    // the actual numbers if the wait times out.
    EXPECT_TRUE(KRWait::until([&] { return counter(infinity) == 4 && counter(disGrow) == 2; }));
    EXPECT_EQ(counter(infinity), 4);
    EXPECT_EQ(counter(disGrow), 2);

    t.sequencer.setDisintegrationActive(false, true);
    // Read without running the loop, so turning disintegration off must clear the counter at once.
    EXPECT_EQ(counter(disGrow), -1) << "neither disintegration nor grow";
    t.sequencer.setGrowActive(true, true);
    // Grow alone brings the countdown back to the slider.
    EXPECT_EQ(counter(disGrow), t.sequencer.disGrowCountdown.load()) << "grow counts too";

    // Stopping the transport hides both counters again.
    t.playhead.setPlaying(false, true);
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(counter(infinity), -1);
    EXPECT_EQ(counter(disGrow), -1);
}

TEST(KRSequencerPanel, CyclesTheFilterTypeOneStepPerClick)
{
    // A KRUndoSteps helper, not the fixture's UndoWalk, counts the history here; three clicks are
    // expected to leave three entries.
    PageOnScreen s;
    KRUndoSteps undo(s.t.manager);
    undo.mark();

    // From the starting type, one click per step cycles band-pass, high-pass, low-pass, so the
    // third click lands back on low-pass.
    for (const auto expected : {KRFilterType::bandPass, KRFilterType::highPass, KRFilterType::lowPass})
    {
        s.click(*s.page.filterComponent->typeButton);
        EXPECT_EQ(s.seq.filterType.load(), expected);
        // The button's state equals the enum value, which puts low-pass at 0, band-pass at 1 and
        // high-pass at 2.
        EXPECT_EQ(s.page.filterComponent->typeButton->state, (int)expected);
    }
    EXPECT_EQ(undo.stepsBackToMark(), 3);
}

TEST(KRSequencerPanel, ScalesTheSharesAndKeepsWhatTheSlidersCannotShow)
{
    PageOnScreen s;

    // "SWING" at 37.5 is a swing of 0.375.
    s.page.swingBox->slider->setValue(37.5, juce::sendNotificationSync);
    // The box shows percent and the engine keeps a share from 0 to 1.
    EXPECT_DOUBLE_EQ(s.seq.shuffle.load(), 0.375);

    // Eight steps with a density count of 12: the box shows 8, the engine keeps 12.
    s.seq.setDensityCounter(12, true);
    // Cleared before the change, so any push caused by the box clamping would be caught.
    s.host.pushes.clear();
    s.seq.setNumOfSteps(8, true, true, false);
    KRMessageLoop::runUntilIdle();
    // The box's maximum follows the step count, so it clamps its displayed value to 8.
    EXPECT_EQ(s.page.densityComponent->densityBox->slider->getValue(), 8.0);
    // The box's clamping must not write back: the engine keeps 12 and the host hears nothing.
    EXPECT_EQ(s.seq.densityCounter.load(), 12);
    EXPECT_TRUE(s.host.pushes.empty());
}

namespace
{
// Runs in a full editor from EditorFixture, so the parameter's text as the host sees it can be
// read next to the box's label.
class SharesInAnEditor : public EditorFixture
{
protected:
    /** The text the host shows for a parameter, without its "%". */
    juce::String hostText(int index)
    {
        // Cuts the text at the first "%" and drops the sign; the last false makes the search
        // case-sensitive, which does not matter for "%".
        return instance->processor.getParameters()[index]->getCurrentValueAsText().upToFirstOccurrenceOf(
            "%", false, false);
    }
};
} // namespace

TEST_F(SharesInAnEditor, TheSharesShowTheWholePercentTheHostShows)
{
    // Two notches of an X11 wheel (JUCE reads each as 50 / 256) from 0 leave a swing of 5.8 %:
    // the host and the box both say 6 (the box truncated it to 5).
    auto& swing = *editor->sequencerPanel->swingBox;
    // Scrolls with the mouse over the centre of the box, in the fixture's coordinates, one notch
    // per loop.
    for (int notch = 0; notch < 2; ++notch)
        mouse->wheel(centreOf(swing), 50.0f / 256.0f);
    // Lets the wheel's changes reach the engine, the host parameter and the label before any of
    // them is read.
    settle();
    // ASSERT so that the text checks below, which assume 5.8 %, do not run on another value.
    ASSERT_NEAR(sequencer().shuffle.load(), 0.058, 1e-9);
    EXPECT_EQ(swing.slider->getValueLabel()->getText(), "6");
    EXPECT_EQ(hostText(shuffleIndex), "6");

    // Every share the engine may hold, from the host, from a preset or from a box, halves too.
    auto& page = *editor->sequencerPanel;
    // Each entry ties a box to its host parameter and a setter that bypasses the box, so the value
    // reaches the box only through the engine.
    const struct
    {
        KRSliderBox& box;
        int hostIndex;
        std::function<void(double)> set;
    } shares[] = {{*page.swingBox, shuffleIndex, [this](double v) { sequencer().setShuffle(v, true); }},
                  {*page.smoothBox, smoothIndex, [this](double v) { sequencer().setSmooth(v, true); }},
                  {*page.wetBox, dryWetIndex, [this](double v) { sequencer().setDryWet(v, true); }}};
    for (const auto& share : shares)
    {
        // The list includes values that sit just beside a half percent, such as 0.005, 0.015,
        // 0.025, 0.059 and 0.4449, where rounding and truncating give different whole numbers, and
        // it includes both ends, 0 and 1.
        for (const auto value : {0.0, 0.005, 0.015, 0.025, 0.059, 0.375, 0.4449, 0.995, 1.0})
        {
            // Set through the engine, so the box must format the value that it received, not a
            // value that it produced.
            share.set(value);
            settle();
            // On failure, the message names the slider and the share that disagreed.
            EXPECT_EQ(share.box.slider->getValueLabel()->getText(), hostText(share.hostIndex))
                << share.box.slider->getName() << " at " << value;
        }
    }
}

TEST(KRSequencerPanel, TheMomentaryBypassActsOnlyWhileHeldAndGivesBackTheLatch)
{
    PageOnScreen s;
    auto& momentary = *s.page.tempBypassButton;
    // Centre of the momentary button in page coordinates, for the presses below.
    const auto over = s.centreOf(momentary);
    // A fixed point on the page, used as somewhere off the button to move or drag the pointer to.
    const juce::Point<float> away{500.0f, 300.0f};

    // A latched bypass survives the pointer passing over the momentary button.
    s.click(*s.page.bypassButton);
    // ASSERT, because every later step in the test assumes the latch is on.
    ASSERT_TRUE(s.seq.bypassActive.load());
    s.mouse.moveTo(over);
    s.mouse.moveTo(away);
    EXPECT_TRUE(s.seq.bypassActive.load());
    EXPECT_TRUE(s.page.bypassButton->getToggleState());

    // Holding bypasses (the latching button lights); letting go gives back what the latch held,
    // also when the pointer leaves the button first.
    for (const bool latched : {true, false})
    {
        // Clicks the latch only when needed to bring it to the state this pass tests, because a
        // click toggles it.
        if (s.seq.bypassActive.load() != latched)
            s.click(*s.page.bypassButton);
        ASSERT_EQ(s.seq.bypassActive.load(), latched);

        for (const bool leaveFirst : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (latched ? "latched, " : "not latched, ")
                                            << (leaveFirst ? "released away" : "released over"));
            // Cleared for each press, so the push check below sees only this hold.
            s.host.pushes.clear();
            s.mouse.press(over, leftButton);
            EXPECT_TRUE(s.seq.bypassActive.load());
            // While held, the latching button lights even when it was off before.
            EXPECT_TRUE(s.page.bypassButton->getToggleState());
            if (leaveFirst)
                s.mouse.dragTo(away);
            s.mouse.release();
            // On release the bypass goes back to the latch's value, wherever the pointer is.
            EXPECT_EQ(s.seq.bypassActive.load(), latched);
            EXPECT_EQ(s.page.bypassButton->getToggleState(), latched);
            // A latched bypass is never switched off and on again on its way.
            EXPECT_EQ(s.host.pushesTo(bypassIndex).empty(), latched);
        }
    }

    // A right press is the learn menu's.
    s.mouse.press(over, rightButton);
    // The loop ended with the latch off, so a right press that bypassed would show up here.
    EXPECT_FALSE(s.seq.bypassActive.load());
    // Releases the right press so that the mouse is not left held down.
    s.mouse.release();
}

TEST(KRSequencerPanel, RightPressesChangeNothing)
{
    PageOnScreen s;
    // Marked and cleared before the clicks, so any push or undo entry would come from a right
    // click.
    s.undo.mark();
    s.host.pushes.clear();

    // Link, bypass, ping-pong and Mono would each change the engine if clicked with the left
    // button.
    s.click(*s.page.linkButton, rightButton);
    s.click(*s.page.bypassButton, rightButton);
    s.click(motionButton(s.page, 2), rightButton);
    s.click(*s.page.stereoButtons->buttons[0], rightButton);

    EXPECT_FALSE(s.seq.linkSequencersActive.load());
    EXPECT_FALSE(s.seq.bypassActive.load());
    // Forward is the starting motion, so ping-pong was not selected.
    EXPECT_EQ(s.seq.motion.load(), KRMotion::forward);
    // Stereo starts on, so Mono was not taken.
    EXPECT_TRUE(s.seq.stereoSequencerActive.load());
    EXPECT_TRUE(s.host.pushes.empty());
    EXPECT_EQ(s.undo.stepsBack(), 0);
}

TEST(KRSequencerPanel, OpeningTheEditorChangesNothing)
{
    for (const bool filterOn : {true, false})
    {
        SCOPED_TRACE(filterOn ? "filter on" : "filter off");
        KRTestInstance t;
        auto& q = t.sequencer;
        // These values have more digits than a box shows, so a box that wrote back its shown value
        // would change the state.
        q.setShuffle(0.33333333, true);
        q.setSmooth(0.123456789, true);
        q.setDryWet(0.987654321, true);
        q.setFilterFrequency(1234.5678f, true);
        q.setFilterResonance(3.14159f, true);
        // 50 exceeds the 8 steps set next, so the density box will clamp to 8 when shown; the
        // engine must still keep 50.
        q.setDensityCounter(50, true);
        q.setNumOfSteps(8, true, true, false);
        // Both filter states are covered, since the filter's controls draw differently when it is
        // off.
        q.setFilterActive(filterOn, true);

        // One edit undone, so a redo is waiting.
        t.manager.actionManager.undoable([&q] { q.setLinkSequencersActive(true, false); });
        t.manager.actionManager.undo();
        ASSERT_FALSE(q.linkSequencersActive.load());
        // Lets the queued notifications from the setup run out before the state is saved.
        KRMessageLoop::runUntilIdle();

        juce::MemoryBlock before;
        t.processor.getStateInformation(before);
        // Built after the setup, so only pushes from the editor are logged.
        KRHostPushLog host(t.processor);
        {
            // The editor lives only inside this block, so it is opened and also closed within the
            // window that is checked.
            KREditor editor(t.processor);
            // Proves that the open editor, its timers running, changes nothing: no event can end
            // this wait, so the window is what the test claims to cover.
            KRWait::quietFor(200);
        }
        // Runs anything the editor queued before it closed, so late effects count too.
        KRMessageLoop::runUntilIdle();

        juce::MemoryBlock after;
        t.processor.getStateInformation(after);
        EXPECT_EQ(before, after);
        EXPECT_TRUE(host.pushes.empty());
        // Redo succeeds only if nothing in the editor added to the history after the undo.
        t.manager.actionManager.redo();
        EXPECT_TRUE(q.linkSequencersActive.load()) << "the redo step survived";
    }
}

//==============================================================================
TEST(KRSequencerPanel, ClosingThePageDuringAHoldGivesBackTheLatch)
{
    for (const bool latched : {true, false})
    {
        SCOPED_TRACE(latched ? "latched" : "not latched");
        KRTestInstance t;
        // The latch starts in this pass's state; the false second argument is the one the test
        // gives the setter.
        t.sequencer.setBypassActive(latched, false);

        // Held through a unique_ptr so the page can be destroyed in the middle of the hold.
        auto page = std::make_unique<KRSequencerPanel>(t.manager);
        page->setSize(1024, 478);
        // The press goes to the inner button directly rather than to the tempBypassButton wrapper.
        juce::Component& button = *page->tempBypassButton->buttons[0];
        // mouseDown is called directly, with no desktop mouse, so no mouseUp will ever follow;
        // only destroying the page can end the hold.
        button.mouseDown(
            KRUiTest::mouseAt(button, button.getLocalBounds().getCentre().toFloat(), leftButton));
        // ASSERT, because with no hold there is nothing for the destructor to give back.
        ASSERT_TRUE(t.sequencer.bypassActive.load());

        // The page's destructor must give back the latch's value.
        page.reset();
        EXPECT_EQ(t.sequencer.bypassActive.load(), latched);
    }
}

TEST(KRSequencerPanel, BuildsItsChildrenInOrderWithIDsAndTooltips)
{
    KRTestInstance t;
    KRSequencerPanel p(t.manager);

    // Bottom to top; the limits panel stays above everything.
    const std::vector<juce::Component*> order{p.flowModeComponent.get(),
                                              p.stereoButtons.get(),
                                              p.linkButton.get(),
                                              p.motionButtons.get(),
                                              p.tempBypassButton.get(),
                                              p.filterComponent.get(),
                                              p.infinityComponent.get(),
                                              p.bypassButton.get(),
                                              p.rateBox.get(),
                                              p.stepsBox.get(),
                                              p.swingBox.get(),
                                              p.smoothBox.get(),
                                              p.wetBox.get(),
                                              p.lockButtons.get(),
                                              p.densityComponent.get(),
                                              p.disintegrationComponent.get(),
                                              p.leftGrid.get(),
                                              p.rightGrid.get(),
                                              p.rangeBar.get(),
                                              p.shiftLeftButton.get(),
                                              p.shiftRightButton.get(),
                                              p.densityLimitsPanel.get()};
    // In JUCE, a parent's child list runs from back to front, so this also checks which control is
    // drawn over which.
    EXPECT_EQ(std::vector<juce::Component*>(p.getChildren().begin(), p.getChildren().end()), order);
    // The limits panel is built hidden; the Sets row in the first test shows it.
    EXPECT_FALSE(p.densityLimitsPanel->isVisible());

    struct Control
    {
        juce::Component* component;
        // A reference to the named ID string, so it also gives the expected tooltip key.
        const juce::String& id;
        // False means the control must have an empty tooltip.
        bool tooltip;
    };
    const Control controls[] = {
        {p.flowModeComponent->sineButton.get(), KRParametersIDs::flowMode, true},
        {p.stereoButtons->buttons[0].get(), KRParametersIDs::stereoSequencers, false},
        {p.stereoButtons->buttons[1].get(), KRParametersIDs::stereoSequencers, false},
        {p.linkButton.get(), KRParametersIDs::linkStereoSequencers, true},
        {&motionButton(p, 0), KRParametersIDs::motion, true},
        {&motionButton(p, 2), KRParametersIDs::motion, true},
        {p.rateBox->slider.get(), KRParametersIDs::sequenceQuantization, true},
        {p.stepsBox->slider.get(), KRParametersIDs::sequenceLength, true},
        {p.swingBox->slider.get(), KRParametersIDs::shuffle, true},
        {p.smoothBox->slider.get(), KRParametersIDs::smoother, true},
        {p.wetBox->slider.get(), KRParametersIDs::dryWet, true},
        {p.lockButtons->buttons[0].get(), KRParametersIDs::lockStepsActive, true},
        {p.lockButtons->buttons[1].get(), KRParametersIDs::resetLockSteps, true},
        {p.tempBypassButton->buttons[0].get(), KRParametersIDs::tempBypass, true},
        {p.densityComponent->powerButton->buttons[0].get(), KRParametersIDs::densityEnabled, true},
        {p.densityComponent->resetButton->buttons[0].get(), KRParametersIDs::resetDensity, true},
        {p.densityComponent->randomButton->buttons[0].get(), KRParametersIDs::randomDensity, true},
        {p.densityComponent->setsButton->buttons[0].get(), KRParametersIDs::densityRange, true},
        {p.densityComponent->densityBox->slider.get(), KRParametersIDs::densityCount, true},
        {p.filterComponent->powerButton->buttons[0].get(), KRParametersIDs::filterActive, true},
        {p.filterComponent->typeButton->button.get(), KRParametersIDs::filterType, false},
        {p.filterComponent->cutoffBox->slider.get(), KRParametersIDs::frequencyFilter, false},
        {p.filterComponent->resonanceBox->slider.get(), KRParametersIDs::resonance, false},
        {p.infinityComponent->toggleButton.get(), KRParametersIDs::infinityActive, true},
        {p.infinityComponent->slider.get(), KRParametersIDs::infinitySteps, false},
        {p.disintegrationComponent->disintegrateButton.get(), KRParametersIDs::disEnabled, true},
        {p.disintegrationComponent->growButton.get(), KRParametersIDs::growEnabled, true},
        {p.disintegrationComponent->slider.get(), KRParametersIDs::disGrowSteps, false},
        {p.bypassButton.get(), KRParametersIDs::bypass, true},
        {p.rangeBar.get(), KRParametersIDs::sequenceRangeBar, true},
    };
    for (const auto& c : controls)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.component->getComponentID(), c.id);
        // Each control must be a TooltipClient; ASSERT_NE ends the test before a null pointer
        // would be dereferenced.
        auto* client = dynamic_cast<juce::TooltipClient*>(c.component);
        ASSERT_NE(client, nullptr);
        // Controls with a tooltip must have exactly the text KRToolTips gives for their ID.
        EXPECT_EQ(client->getTooltip(), c.tooltip ? KRToolTips::forID(c.id) : juce::String());
    }
    // The flow mode wrapper carries the same ID as its sine button.
    EXPECT_EQ(p.flowModeComponent->getComponentID(), KRParametersIDs::flowMode);
    // The shift arrows have neither an ID nor a tooltip.
    EXPECT_TRUE(p.shiftLeftButton->getComponentID().isEmpty());
    EXPECT_TRUE(p.shiftLeftButton->getTooltip().isEmpty());
    EXPECT_EQ(p.bypassButton->getName(), "Bypass");
    EXPECT_EQ(p.linkButton->getButtonText(), "LINK L-R");
    // The page's own button look-and-feel must have textLayout set to 1.
    EXPECT_EQ(p.buttonLookAndFeel.textLayout, 1);
}

TEST(KRSequencerPanel, LaysOutTheStripTheBarAndTheGrids)
{
    // One page size and stereo setting, with the expected bounds of the range bar, both grids and
    // the strip height.
    struct Case
    {
        int w, h;
        bool stereo;
        juce::Rectangle<int> bar, left, right;
        int strip;
    };
    // The last two cases are so small that the bar and grids get zero height or zero size; even at
    // 0 x 0, every y comes out at 1.
    const Case cases[] = {
        {1024, 478, true, {26, 78, 970, 33}, {26, 111, 970, 183}, {26, 294, 970, 183}, 76},
        {1024, 478, false, {26, 78, 970, 33}, {26, 111, 970, 366}, {}, 76},
        // L = 151: the upper grid takes the odd pixel.
        {1024, 200, true, {26, 34, 970, 14}, {26, 48, 970, 76}, {26, 124, 970, 75}, 32},
        {409, 184, true, {10, 31, 387, 13}, {10, 44, 387, 70}, {10, 114, 387, 69}, 29},
        {100, 1, true, {2, 1, 94, 0}, {2, 1, 94, 0}, {2, 1, 94, 0}, 0},
        {0, 0, true, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.stereo ? " stereo" : " mono"));
        KRTestInstance t;
        // Set before the page exists, so the page reads the stereo state during construction.
        t.sequencer.setStereoSequencerActive(c.stereo, true);
        KRSequencerPanel p(t.manager);
        // setSize makes JUCE call resized, which lays out every child that is checked below.
        p.setSize(c.w, c.h);

        EXPECT_EQ(p.rangeBar->getBounds(), c.bar);
        EXPECT_EQ(p.leftGrid->getBounds(), c.left);
        // In mono, the right grid is hidden and its bounds are not checked.
        if (c.stereo)
        {
            EXPECT_EQ(p.rightGrid->getBounds(), c.right);
        }

        // The strip: sixteen items in their order, 2 px apart, widths in proportion to their
        // fractions of 177 (JUCE rounds each track).
        const std::pair<juce::Component*, int> strip[] = {{p.flowModeComponent.get(), 10},
                                                          {p.stereoButtons.get(), 10},
                                                          {p.linkButton.get(), 6},
                                                          {p.rateBox.get(), 10},
                                                          {p.motionButtons.get(), 6},
                                                          {p.stepsBox.get(), 10},
                                                          {p.swingBox.get(), 10},
                                                          {p.smoothBox.get(), 10},
                                                          {p.wetBox.get(), 10},
                                                          {p.lockButtons.get(), 6},
                                                          {p.tempBypassButton.get(), 6},
                                                          {p.densityComponent.get(), 24},
                                                          {p.filterComponent.get(), 24},
                                                          {p.infinityComponent.get(), 10},
                                                          {p.disintegrationComponent.get(), 19},
                                                          {p.bypassButton.get(), 6}};
        // JUCE places each track at its exact start and gives the item the smallest whole-pixel
        // rectangle around it.
        const auto perFraction = juce::jmax(0.0f, (float)(c.w - 2) - 15.0f * 2.0f) / 177.0f;
        // A start of 1 and a width of w - 2 leave a 1 px margin on each side. At 1024: (1022 - 30)
        // / 177 = 5.6045 px per fraction, so flow mode runs from 1 to 57.05, giving x 1 and right
        // 58, and the next item starts at 59.05, giving x 59. At w = 0, jmax keeps the widths at
        // 0.
        float start = 1.0f;
        for (const auto& [item, fraction] : strip)
        {
            const auto b = item->getBounds();
            const auto end = start + (float)fraction * perFraction;
            // Every strip item sits 1 px below the page's top edge.
            EXPECT_EQ(b.getY(), 1);
            EXPECT_EQ(b.getHeight(), c.strip);
            EXPECT_EQ(b.getX(), (int)std::floor(start));
            EXPECT_EQ(b.getRight(), (int)std::ceil(end));
            // Each next item starts after the exact, unrounded end plus the 2 px gap, so rounding
            // errors do not add up.
            start = end + 2.0f;
        }
    }

    KRTestInstance t;
    KRSequencerPanel p(t.manager);
    p.setSize(1024, 478);
    // The shift arrows are 15 px wide, one at each side edge, at y 277.
    EXPECT_EQ(p.shiftLeftButton->getBounds(), juce::Rectangle<int>(0, 277, 15, 48));
    EXPECT_EQ(p.shiftRightButton->getBounds(), juce::Rectangle<int>(1009, 277, 15, 48));
    const auto density = p.densityComponent->getBounds();
    // The limits panel spans the density component's columns at y 82 and is 57 px high.
    EXPECT_EQ(p.densityLimitsPanel->getBounds(),
              juce::Rectangle<int>(density.getX(), 82, density.getWidth(), 57));
}

TEST(KRSequencerPanel, RoundsOnlyItsTopCorners)
{
    KRTestInstance t;
    KRSequencerPanel p(t.manager);
    p.setSize(200, 100);
    // Paints only the page itself into a 200 x 100 image, so any child drawing does not cover the
    // corners.
    const auto picture = KRUiTest::draw(200, 100, [&p](juce::Graphics& g) { p.paint(g); });

    // A transparent top corner pixel shows that corner was rounded off.
    EXPECT_EQ(picture.getPixelAt(0, 0).getAlpha(), 0) << "top left rounded";
    EXPECT_EQ(picture.getPixelAt(199, 0).getAlpha(), 0) << "top right rounded";
    // The bottom corners are filled all the way out with the page's background colour.
    EXPECT_EQ(picture.getPixelAt(0, 99), KRColours::darkerSequencerBackground) << "bottom left square";
    EXPECT_EQ(picture.getPixelAt(199, 99), KRColours::darkerSequencerBackground) << "bottom right square";
    // The centre is filled with the same colour.
    EXPECT_EQ(picture.getPixelAt(100, 50), KRColours::darkerSequencerBackground);
}

//==============================================================================
namespace
{
/** What the history keeps of the engine, written out for comparison. */
juce::String undoableState(const KRSequencer& q)
{
    // One line of text per engine state, so a whole state can be compared or stored with one
    // string.
    juce::String s;
    // The line lists the fields that the history keeps. Bypass, density enabled and the random
    // mode are left out, so changing only those leaves the string as it was. The casts print each
    // field as a number.
    s << (int)q.numOfSteps << " " << (int)q.sequenceStart << "-" << (int)q.sequenceEnd << " " << q.dryWet
      << " " << q.complexity << " " << q.shuffle << " " << q.smooth << " " << q.filterFrequency << " "
      << q.filterResonance << " " << (int)q.filterType.load() << (int)q.filterActive << " "
      << (int)q.quantization.load() << " " << (int)q.infinitySteps << (int)q.infinityActive << " "
      << (int)q.motion.load() << (int)q.stereoSequencerActive << (int)q.linkSequencersActive
      << (int)q.lockStepsActive << " |";
    // Prints every step of both sequencers as lock, volume/density, after a "|".
    for (const auto* steps : {&q.stepsLeft, &q.stepsRight})
        for (const auto& step : *steps)
            s << " " << (int)step.lock << step.volume << "/" << (int)step.density;
    return s;
}
} // namespace

TEST(KRSequencerPanel, ANewUserTriesEveryControlAndUndoesEachChange)
{
    KRTestInstance t;
    auto& q = t.sequencer;
    // A real editor, so the control panel's dice, REMIX, RESET and complexity are there alongside
    // the sequencer page.
    KREditor editor(t.processor);
    // Bound to the editor, so all points below are in the editor's coordinates.
    KRDesktopMouse mouse(editor);
    auto& page = *editor.sequencerPanel;
    auto& panel = *editor.controlPanel;

    // Converts through the page and any nesting into the editor's coordinates.
    const auto centre = [&editor](juce::Component& c)
    { return editor.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat(); };
    const auto click = [&](juce::Component& c) { mouse.click(centre(c), leftButton); };
    // Takes dx as well as dy, because the complexity slider is dragged sideways.
    const auto drag = [&](juce::Component& c, float dx, float dy)
    {
        const auto from =
            editor.getLocalPoint(&c, juce::Point<int>(c.getWidth() / 2, c.getHeight() * 4 / 5)).toFloat();
        mouse.drag(from, from.translated(dx, dy), leftButton, 6);
    };

    // states[i] is the state after step i - 1; states[0] is the state before any step.
    std::vector<juce::String> states{undoableState(q)};
    struct Step
    {
        const char* what;
        std::function<void()> act;
        // False when the step should leave undoableState unchanged, and so should add no undo
        // entry.
        bool changesKeptState;
    };
    const Step steps[] = {
        {"Mono", [&] { click(*page.stereoButtons->buttons[0]); }, true},
        {"LINK L-R", [&] { click(*page.linkButton); }, true},
        {"backward", [&] { click(motionButton(page, 1)); }, true},
        {"RATE", [&] { drag(*page.rateBox, 0, -50); }, true},
        {"STEPS", [&] { drag(*page.stepsBox, 0, -50); }, true},
        {"SWING", [&] { drag(*page.swingBox, 0, -50); }, true},
        {"SMOOTH", [&] { drag(*page.smoothBox, 0, -50); }, true},
        {"WET", [&] { drag(*page.wetBox, 0, 50); }, true},
        {"lock", [&] { click(*page.lockButtons->buttons[0]); }, true},
        {"filter power", [&] { click(*page.filterComponent->powerButton); }, true},
        {"filter type", [&] { click(*page.filterComponent->typeButton); }, true},
        {"CUTOFF", [&] { drag(*page.filterComponent->cutoffBox, 0, 50); }, true},
        {"RES", [&] { drag(*page.filterComponent->resonanceBox, 0, -50); }, true},
        {"infinity", [&] { click(*page.infinityComponent->toggleButton); }, true},
        {"infinity cycles", [&] { drag(*page.infinityComponent->slider, 0, -30); }, true},
        {"range bar",
         [&]
         {
             // getLocalArea turns the bar's bounds from page coordinates into the editor's
             // coordinates.
             const auto bar = editor.getLocalArea(&page, page.rangeBar->getBounds()).toFloat();
             // Grabs 3 px inside the bar's right end and drags it to the middle, which moves the
             // sequence end.
             mouse.drag({bar.getRight() - 3.0f, bar.getCentreY()}, {bar.getCentreX(), bar.getCentreY()},
                        leftButton);
         },
         true},
        {"dice", [&] { click(*panel.diceButton); }, true},
        {"REMIX", [&] { click(*panel.remixButton); }, false}, // the mode is not kept by the history
        {"RESET", [&] { click(*panel.resetButton); }, true},
        {"complexity", [&] { drag(*panel.complexitySlider->slider, -120, 0); }, true},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Steps build on each other within one instance, so each step starts from the state the
        // one before it left.
        step.act();
        KRMessageLoop::runUntilIdle();
        // The state must change exactly when the step says it does.
        EXPECT_EQ(undoableState(q) != states.back(), step.changesKeptState);
        states.push_back(undoableState(q));
    }
    // REMIX left no trace in the kept state, but the engine's mode did change.
    EXPECT_EQ(q.randomMode.load(), KRRandomMode::remix);

    // Holding INSTANT and the momentary Bypass and letting go outside leaves nothing behind.
    const auto before = undoableState(q);
    // Both holds end with the release away from the button, which is where a held effect could be
    // left on.
    for (auto* held :
         std::initializer_list<juce::Component*>{panel.instantButton.get(), page.tempBypassButton.get()})
    {
        mouse.press(centre(*held), leftButton);
        // Drags to (5, 5) in the editor's coordinates, off the held button.
        mouse.dragTo({5.0f, 5.0f});
        mouse.release();
    }
    KRMessageLoop::runUntilIdle();
    // Compared with the state taken just before the holds, so anything left behind by INSTANT
    // shows up.
    EXPECT_EQ(undoableState(q), before) << "nothing stays remixed";
    EXPECT_FALSE(q.bypassActive.load()) << "nothing stays bypassed";
    // The latching button must not stay lit after the momentary hold.
    EXPECT_FALSE(page.bypassButton->getToggleState());

    // Undo walks back one step per change; a click that changed nothing the history keeps made
    // no step.
    for (size_t i = states.size() - 1; i > 0; --i)
    {
        // Steps that changed nothing that the history keeps made no undo entry, so they get no
        // undo. After REMIX is skipped, undoing RESET must land on the state after REMIX, which
        // equals the state after dice.
        if (!steps[i - 1].changesKeptState)
            continue;

        SCOPED_TRACE(steps[i - 1].what);
        // Undoes through the action manager directly, not through a control on the page.
        t.manager.actionManager.undo();
        KRMessageLoop::runUntilIdle();
        // Each undo must give back exactly the state from before that step.
        EXPECT_EQ(undoableState(q), states[i - 1]);
    }
    // The last undo reverts Mono, and the page shows Stereo lit again without any page control
    // being touched.
    EXPECT_TRUE(page.stereoButtons->buttons[1]->getToggleState()) << "the page followed the undo";
    EXPECT_TRUE(page.rightGrid->isVisible());
}
