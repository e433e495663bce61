/*
 * Checks the undo history of a whole instance through its sequencer. Each test gets a fresh
 * processor; editDryWet brackets one change with startAction and endAction, which makes a single
 * undo step, while changes outside a bracket are never steps of their own. The tests cover both
 * ends of the history and its capacity, the loss of redo after a new action, nested starts, locked
 * steps, quick preset marks, the settings undo leaves alone, and a round trip over every kept
 * field.
 */
#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
struct UndoHistory : testing::Test
{
    // Declared first so that it is built before the references below, which point into it.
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
    const auto before = seq.dryWet.load();
    history.undo();
    history.redo();
    EXPECT_EQ(seq.dryWet, before);
}

TEST_F(UndoHistory, OneActionWalksBackAndForthOnce)
{
    // A change made outside any action is no step, so 0.1 is the oldest state that can be reached.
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

    // Thirty-nine undos walk from 0.44 down to 0.06; the older snapshots are gone, so the next
    // undo stays at 0.06.
    for (int i = 44; i >= 6; --i)
    {
        history.undo();
        EXPECT_DOUBLE_EQ(seq.dryWet, i / 100.0);
    }
    history.undo();
    EXPECT_DOUBLE_EQ(seq.dryWet, 0.06);

    // Redo climbs back the same 39 steps, from 0.07 to 0.45, and one more redo does nothing.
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

    // A new action after undoing discards the 0.2 and 0.3 steps: redo from 0.5 finds nothing, and
    // one undo lands on 0.1, the new action's snapshot.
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
    // A start while an action is open takes no new snapshot, so the open action still leads back
    // to 0.1.
    history.startAction(); // no second snapshot
    seq.setDryWet(0.5, false);

    // Undo first closes the open action, keeping 0.5 for redo, and then restores 0.1.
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

    // These changes come after the action and outside any action; undo keeps the locked step's
    // current lock and its volume of 0.7, not the snapshot's 0.0.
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

    // Occupancy is not rolled back: slot 0 stays empty and slot 2 stays full. The snapshot's
    // loaded mark was on slot 0, which is empty now, so no slot is marked as loaded, and slot 2
    // loses the mark it had gained.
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

    // These six settings change after the snapshot, and the history does not keep them, so undo
    // must leave every one of them as set here.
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
    // The snapshot holds 32 sixteenth steps with a range of 2 to 29; at undo time the length is
    // 12, which cannot hold 29, yet the range comes back whole.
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

namespace
{
/** Everything an undo step brings back, read from the sequencer. */
struct KeptFields
{
    // Member order must match the list in of(), which fills the struct by aggregate
    // initialization.
    KRSteps left, right;
    int numOfSteps, start, end, quantization, infinitySteps, motion, filterType;
    double dryWet, complexity, shuffle, smooth;
    float frequency, resonance;
    bool filterActive, infinityActive, stereo, link, lockSteps;

    static KeptFields of(KRSequencer& s)
    {
        return {s.stepsLeft,
                s.stepsRight,
                s.numOfSteps,
                s.sequenceStart,
                s.sequenceEnd,
                (int)s.quantization.load(),
                s.infinitySteps,
                (int)s.motion.load(),
                (int)s.filterType.load(),
                s.dryWet,
                s.complexity,
                s.shuffle,
                s.smooth,
                s.filterFrequency,
                s.filterResonance,
                s.filterActive,
                s.infinityActive,
                s.stereoSequencerActive,
                s.linkSequencersActive,
                s.lockStepsActive};
    }

    /** The names of the fields that differ. */
    std::vector<std::string> differencesFrom(const KeptFields& o) const
    {
        // Steps match when every index has equal volume and density; the lock flag is not
        // compared.
        auto sameSteps = [](const KRSteps& a, const KRSteps& b)
        {
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].volume != b[i].volume || a[i].density != b[i].density)
                    return false;
            return true;
        };

        const std::pair<const char*, bool> same[] = {
            {"left steps", sameSteps(left, o.left)},
            {"right steps", sameSteps(right, o.right)},
            {"length", numOfSteps == o.numOfSteps},
            {"range start", start == o.start},
            {"range end", end == o.end},
            {"step length", quantization == o.quantization},
            {"infinity cycles", infinitySteps == o.infinitySteps},
            {"motion", motion == o.motion},
            {"filter type", filterType == o.filterType},
            {"dry/wet", dryWet == o.dryWet},
            {"complexity", complexity == o.complexity},
            {"shuffle", shuffle == o.shuffle},
            {"smoothing", smooth == o.smooth},
            {"cutoff", frequency == o.frequency},
            {"resonance", resonance == o.resonance},
            {"filter on", filterActive == o.filterActive},
            {"infinity on", infinityActive == o.infinityActive},
            {"stereo", stereo == o.stereo},
            {"link", link == o.link},
            {"lock mode", lockSteps == o.lockSteps},
        };

        std::vector<std::string> names;
        for (const auto& [name, equal] : same)
            if (!equal)
                names.push_back(name);
        return names;
    }

    // Must equal the number of entries in `same`; the test asserts that all of them differ, so a
    // check added without raising this count fails there.
    static constexpr size_t count = 20;
};

/** Sets every kept field; `variant` picks one of two distinct sets of values. */
void setAllKeptFields(KRSequencer& s, int variant)
{
    // Variant 0 and any other variant give different values for every kept field, so the diff
    // between the two names all twenty.
    const bool first = variant == 0;
    s.setQuantization(first ? KRNoteLength::sixteenth : KRNoteLength::eighthTriplet, false);
    s.setNumOfSteps(first ? 32 : 20, false, true, false);
    s.setSequenceRange(first ? juce::Range<juce::uint8>(3, 29) : juce::Range<juce::uint8>(1, 12), false);
    s.setDryWet(first ? 0.25 : 0.75, false);
    s.setInfinitySteps(first ? 3 : 9, false);
    s.setInfinityActive(first, false);
    s.setMotion(first ? KRMotion::backward : KRMotion::pingPong, false);
    s.setStereoSequencerActive(!first, false);
    s.setLinkSequencersActive(first, false);
    s.setLockStepsActive(!first, false);
    s.setComplexity(first ? 0.3 : 0.8, false, true);
    s.setShuffle(first ? 0.1 : 0.6, false);
    s.setSmooth(first ? 0.2 : 0.9, false);
    s.setFilterFrequency(first ? 440.0f : 3000.0f, false);
    s.setFilterResonance(first ? 2.0f : 7.5f, false);
    s.setFilterType(first ? KRFilterType::highPass : KRFilterType::bandPass, false);
    s.setFilterActive(!first, false);

    // All 64 slots of both sequences are written whatever the length. Left volumes i/64 and 1 -
    // i/64 meet at i = 32 (0.5 each), but the densities there are 1 and 2, so the arrays still
    // differ. Right volumes never meet, because i/128 stays below 0.5.
    for (juce::uint8 i = 0; i < 64; ++i)
    {
        s.setStep(true, i, {false, first ? i / 64.0 : 1.0 - i / 64.0, (juce::uint8)(1 + (i + variant) % 4)},
                  false);
        s.setStep(false, i, {false, first ? 0.5 : i / 128.0, (juce::uint8)(1 + (i * 3 + variant) % 4)},
                  false);
    }
}
} // namespace

TEST_F(UndoHistory, UndoAndRedoBringBackEveryFieldTheyKeep)
{
    setAllKeptFields(seq, 0);
    const auto before = KeptFields::of(seq);

    history.startAction();
    setAllKeptFields(seq, 1);
    history.endAction();
    const auto after = KeptFields::of(seq);
    // Without this guard, a field on which both variants agreed would pass the round trip below
    // whether or not undo brought it back.
    ASSERT_EQ(before.differencesFrom(after).size(), KeptFields::count) << "each field takes part";

    history.undo();
    // Comparing against an empty list makes a failure print the names of the fields that did not
    // come back.
    EXPECT_EQ(KeptFields::of(seq).differencesFrom(before), std::vector<std::string>()) << "after undo";

    history.redo();
    EXPECT_EQ(KeptFields::of(seq).differencesFrom(after), std::vector<std::string>()) << "after redo";
}
