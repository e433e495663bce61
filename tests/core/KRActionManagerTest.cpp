#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"

#include <gtest/gtest.h>

namespace
{
struct UndoHistory : testing::Test
{
    KRProcessor processor;
    KRManager& manager = processor.manager;
    KRSequencer& seq = *processor.manager.sequencer;
    KRActionManager& history = processor.manager.actionManager;

    void editDryWet(double value)
    {
        history.startAction();
        seq.setDryWet(value, false);
        history.endAction();
    }
};
} // namespace

TEST_F(UndoHistory, ANewInstanceHasNothingToUndoOrRedo)
{
    const auto before = seq.dryWet;
    history.undo();
    history.redo();
    EXPECT_EQ(seq.dryWet, before);
}

TEST_F(UndoHistory, OneActionWalksBackAndForthOnce)
{
    seq.setDryWet(0.1, false);
    editDryWet(0.2);

    history.undo();
    EXPECT_EQ(seq.dryWet, 0.1);
    history.undo();
    EXPECT_EQ(seq.dryWet, 0.1);
    history.redo();
    EXPECT_EQ(seq.dryWet, 0.2);
    history.redo();
    EXPECT_EQ(seq.dryWet, 0.2);
}

TEST_F(UndoHistory, AFullRingGivesThirtyNineUndosAndRedos)
{
    seq.setDryWet(0.0, false);
    for (int i = 1; i <= 45; ++i)
        editDryWet(i / 100.0);

    for (int i = 44; i >= 6; --i)
    {
        history.undo();
        EXPECT_DOUBLE_EQ(seq.dryWet, i / 100.0);
    }
    history.undo();
    EXPECT_DOUBLE_EQ(seq.dryWet, 0.06);

    for (int i = 7; i <= 45; ++i)
    {
        history.redo();
        EXPECT_DOUBLE_EQ(seq.dryWet, i / 100.0);
    }
    history.redo();
    EXPECT_DOUBLE_EQ(seq.dryWet, 0.45);
}

TEST_F(UndoHistory, ANewActionDropsWhatRedoCouldBringBack)
{
    seq.setDryWet(0.1, false);
    editDryWet(0.2);
    editDryWet(0.3);
    history.undo();
    history.undo();
    EXPECT_EQ(seq.dryWet, 0.1);

    editDryWet(0.5);
    history.redo();
    EXPECT_EQ(seq.dryWet, 0.5);
    history.undo();
    EXPECT_EQ(seq.dryWet, 0.1);
}

TEST_F(UndoHistory, UndoDuringAnOpenActionClosesItFirst)
{
    seq.setDryWet(0.1, false);
    history.startAction();
    seq.setDryWet(0.4, false);
    history.startAction(); // no second snapshot
    seq.setDryWet(0.5, false);

    history.undo();
    EXPECT_EQ(seq.dryWet, 0.1);
    history.endAction(); // the drag's end: nothing left to close
    history.redo();
    EXPECT_EQ(seq.dryWet, 0.5);
}

TEST_F(UndoHistory, AStepLockedAfterTheSnapshotKeepsItsContent)
{
    seq.stepsLeft[3] = {false, 0.0, 1};
    history.startAction();
    seq.setVolumeForSeqAndStep(true, 3, 1.0);
    history.endAction();

    seq.setVolumeForSeqAndStep(true, 3, 0.7);
    seq.setLockForStep(true, 3);
    history.undo();

    EXPECT_TRUE(seq.stepsLeft[3].lock);
    EXPECT_EQ(seq.stepsLeft[3].volume, 0.7);
}

TEST_F(UndoHistory, QuickPresetLoadedMarksComeBackOnlyOnOccupiedSlots)
{
    auto& library = *manager.libraryManager;
    library.quickPresetClicked(0); // stored
    library.quickPresetClicked(1); // stored, and the loaded one
    library.quickPresetClicked(0); // recalled: the loaded one

    history.startAction();
    library.clearQuickPreset(0);   // emptied since the snapshot
    library.quickPresetClicked(2); // filled since the snapshot, and the loaded one
    history.endAction();

    history.undo();
    const auto now = library.getQuickPresetsState();
    EXPECT_FALSE(now[0].occupied);
    EXPECT_FALSE(now[0].loaded);
    EXPECT_TRUE(now[1].occupied);
    EXPECT_FALSE(now[1].loaded);
    EXPECT_TRUE(now[2].occupied);
    EXPECT_FALSE(now[2].loaded);
}

TEST_F(UndoHistory, UndoLeavesTheSettingsItDoesNotKeepAlone)
{
    history.startAction();
    seq.setDryWet(0.3, false);
    history.endAction();

    seq.setFlowMode(true, false);
    seq.setRandomMode(KRRandomMode::remix, false);
    seq.setBypassActive(true, false);
    seq.setDensityEnabled(false, false);
    seq.setDensityCounter(9, false);
    seq.setGrowActive(true, false);
    history.undo();

    EXPECT_TRUE(seq.flowMode);
    EXPECT_EQ(seq.randomMode, KRRandomMode::remix);
    EXPECT_TRUE(seq.bypassActive);
    EXPECT_FALSE(seq.densityEnabled);
    EXPECT_EQ(seq.densityCounter, 9);
    EXPECT_TRUE(seq.growActive);
}

TEST_F(UndoHistory, RestoreLandsOnTheSnapshotAcrossLengthAndTripletChanges)
{
    seq.setQuantization(KRNoteLength::sixteenth, false);
    seq.setNumOfSteps(32, false, true, false);
    seq.setSequenceRange({2, 29}, false);

    history.startAction();
    seq.setQuantization(KRNoteLength::sixteenthTriplet, false);
    seq.setNumOfSteps(12, false, true, false);
    seq.setSequenceRange({0, 5}, false);
    history.endAction();

    history.undo();
    EXPECT_EQ(seq.quantization, KRNoteLength::sixteenth);
    EXPECT_EQ(seq.numOfSteps, 32);
    EXPECT_EQ(seq.sequenceStart, 2);
    EXPECT_EQ(seq.sequenceEnd, 29);

    history.redo();
    EXPECT_EQ(seq.quantization, KRNoteLength::sixteenthTriplet);
    EXPECT_EQ(seq.numOfSteps, 12);
    EXPECT_EQ(seq.sequenceStart, 0);
    EXPECT_EQ(seq.sequenceEnd, 5);
}
