/*
 * Tests that editor gestures record an undo step only when undo would restore the value they
 * changed. UndoGestures turns off host sync and linked sequencers, and before each gesture it
 * leaves one undone dry/wet action waiting to be redone. A gesture that records a step drops that
 * redo; a gesture that records nothing must leave it in place, which redoWasKept checks. The cases
 * share one fixture, so each case's preparation sets the state it needs.
 */
#include "support/KREditorFixture.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/panels/KRTransportComponent.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** The editor driven by the mouse and the keyboard, with a step waiting to be redone before each
    gesture: the history holds one action (dry/wet to 0.3), undone. */
class UndoGestures : public EditorFixture
{
protected:
    UndoGestures()
    {
        playhead().setSyncToHost(false, true);
        sequencer().setLinkSequencersActive(false, false);
        // Lets the editor catch up with both changes before any gesture runs.
        settle();
    }

    KRActionManager& history() { return manager().actionManager; }

    void leaveARedoWaiting()
    {
        // Sets dry/wet to 1, records an action to 0.3, then undoes it. The history is left holding
        // exactly one waiting redo.
        sequencer().setDryWet(1.0, false);
        history().undoable([this] { sequencer().setDryWet(redoValue, false); });
        history().undo();
        // A fatal assertion here only returns from this helper; the test itself carries on, marked
        // as failed.
        ASSERT_EQ(sequencer().dryWet, 1.0);
    }

    /** Whether redo still brings back the step left waiting; it is undone again afterwards. */
    bool redoWasKept()
    {
        history().redo();
        const bool kept = sequencer().dryWet == redoValue;
        // Undoes again only when the redo worked, so the history goes back to holding one waiting
        // redo.
        if (kept)
            history().undo();
        return kept;
    }

    juce::Point<float> onComplexity(double value)
    {
        auto& slider = *editor->controlPanel->complexitySlider->slider;
        // JUCE keeps the thumb's radius free at both ends of a linear slider.
        const auto inset = (float)slider.getLookAndFeel().getSliderThumbRadius(slider);
        const auto usable = (float)slider.getWidth() - 2.0f * inset;
        // The value is a fraction of the track, not of the slider's range. For example, width 200
        // and thumb radius 8 give usable = 184, so 0.25 lands at x = 8 + 46 = 54.
        return inEditor(slider, {inset + (float)value * usable, (float)slider.getHeight() / 2.0f});
    }

    /** The middle of a step's bar, or of its density cell, in the left grid. */
    juce::Point<float> onStep(int step, bool densityCell = false)
    {
        auto& grid = *editor->sequencerPanel->leftGrid;
        juce::Component& part =
            densityCell ? (juce::Component&)grid.getDensitySlider(step) : grid.getStepSlider(step);
        return inEditor(grid, part.getBounds().getCentre().toFloat());
    }

    // Differs from the 1.0 that leaveARedoWaiting sets, so redoWasKept can tell whether the redo
    // happened.
    static constexpr double redoValue = 0.3;
};
} // namespace

TEST_F(UndoGestures, AGestureIsOneStepWhenItChangesWhatUndoRestoresAndNoneOtherwise)
{
    struct Case
    {
        const char* gesture;
        std::function<void()> prepare; // may be empty
        std::function<void()> perform;
        std::function<double()> value; // what the gesture may change
        bool changesValue;
        bool isStep; // whether undo restores the value
    };
    const auto tempo = [this] { return playhead().bpm.load(); };
    const auto complexity = [this] { return sequencer().complexity.load(); };
    const auto mode = [this] { return (double)sequencer().randomMode.load(); };
    const auto level3 = [this] { return sequencer().stepsLeft[3].volume; };
    const auto density3 = [this] { return (double)sequencer().stepsLeft[3].density; };
    // Calls setLockForStep only when step 3's lock differs from the wanted state, so each case
    // starts locked or unlocked whatever the previous case left.
    const auto lockStep3 = [this](bool locked)
    {
        return [this, locked]
        {
            if (sequencer().stepsLeft[3].lock != locked)
                sequencer().setLockForStep(true, 3);
        };
    };
    const auto tempoCentre = centreOf(*editor->headerPanel->transport->tempoSlider);
    const auto left = KRUiTest::leftButton;

    const Case cases[] = {
        {"tempo drag",
         {},
         [&] { mouse->drag(tempoCentre, tempoCentre.translated(0.0f, -30.0f), left, 5); },
         tempo,
         true,
         false},
        {"tempo click and Escape",
         {},
         [&]
         {
             mouse->click(tempoCentre, left);
             pressKey(KRX11::escapeKey);
         },
         tempo,
         false,
         false},
        {"tempo typed",
         {},
         [&]
         {
             mouse->click(tempoCentre, left);
             settle();
             typeKeys("97.5");
             pressKey(KRX11::returnKey);
         },
         tempo,
         true,
         false},
        {"REMIX while RANDOM is lit",
         {},
         [this] { click(*editor->controlPanel->remixButton); },
         mode,
         true,
         false},
        {"RANDOM while REMIX is lit",
         {},
         [this] { click(*editor->controlPanel->randomButton); },
         mode,
         true,
         false},
        {"double click on the complexity", [this] { sequencer().setComplexity(0.2, false, true); },
         [this] { mouse->doubleClick(onComplexity(0.25)); }, complexity, true, true},
        {"click on a locked step", lockStep3(true), [&] { mouse->click(onStep(3), left); }, level3, false,
         false},
        {"click on a locked step's density", lockStep3(true), [&] { mouse->click(onStep(3, true), left); },
         density3, false, false},
        {"click on a step", lockStep3(false), [&] { mouse->click(onStep(3), left); }, level3, true, true},
        {"click on a step's density", lockStep3(false), [&] { mouse->click(onStep(3, true), left); },
         density3, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gesture);
        // Preparation runs before the redo is left waiting, so its own changes cannot drop the
        // redo the case checks.
        if (c.prepare)
            c.prepare();
        settle();
        leaveARedoWaiting();
        const auto before = c.value();

        c.perform();
        settle();
        const auto after = c.value();
        EXPECT_EQ(after != before, c.changesValue);

        // A gesture that records nothing must leave the waiting redo in place.
        if (!c.isStep)
        {
            EXPECT_TRUE(redoWasKept());
            continue;
        }

        // One step: one undo brings back the value before the whole gesture, redo the one after.
        history().undo();
        EXPECT_EQ(c.value(), before);
        history().redo();
        EXPECT_EQ(c.value(), after);
        // A recorded step replaces the waiting redo, so redo can no longer bring back 0.3.
        EXPECT_FALSE(redoWasKept());
    }
}
