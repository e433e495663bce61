/*
 * Tests of editing single steps of the left and right sequences: levels, locks, whole-step
 * replacement and rotation. Each edit is checked on both sides' steps, on fixedSteps (index 0
 * left, 1 right), which must hold the edited values too, and on the notifications sent. Link
 * decides whether an edit on one side also reaches the other, where a locked step is left alone.
 * Later complexity moves must keep both edits and locked steps.
 */
#include "KRPatternsTestSupport.h"

using patterns_test::NotificationLog;

namespace
{
using KRStepEditing = patterns_test::SequencerTest;

// Levels of steps from up to but not including to, so one vector compare shows every differing
// step.
std::vector<double> levels(const KRSteps& steps, size_t from, size_t to)
{
    std::vector<double> result;
    for (auto i = from; i < to; ++i)
        result.push_back(steps[i].volume);
    return result;
}
} // namespace

TEST_F(KRStepEditing, LevelEditFollowsLinkAndLocksAndTellsEachSide)
{
    // isLeft picks the edited side and lockRight locks right step 5 beforehand; left and right are
    // the levels both sides must end with.
    struct Case
    {
        const char* name;
        bool link;
        bool isLeft;
        bool lockRight;
        double left;
        double right;
        // Expected order: the edited side first, then the linked side.
        std::vector<std::string> notifications;
    };

    const Case cases[] = {
        {"linked, right locked", true, true, true, 0.3, 1.0, {"step L5", "step R5"}},
        {"linked, both free", true, false, false, 0.3, 0.3, {"step R5", "step L5"}},
        {"unlinked right grid", false, false, false, 1.0, 0.3, {"step R5"}},
        {"unlinked left grid", false, true, true, 0.3, 1.0, {"step L5"}},
    };

    KRHostPushLog host(processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        seq.setLinkSequencersActive(c.link, false);
        seq.stepsLeft[5] = {};
        // Right step 5 starts at level 1.0 with density 1 and the case's lock; the braces list
        // lock, level, density.
        seq.stepsRight[5] = {c.lockRight, 1.0, 1};
        host.pushes.clear();
        // Made per case so that each case's log starts empty; the host log must stay empty, as a
        // step edit pushes nothing.
        NotificationLog log(seq);

        seq.setVolumeForSeqAndStep(c.isLeft, 5, 0.3);

        EXPECT_EQ(seq.stepsLeft[5].volume, c.left);
        EXPECT_EQ(seq.stepsRight[5].volume, c.right);
        EXPECT_EQ(seq.fixedSteps[0][5].volume, c.left);
        EXPECT_EQ(seq.fixedSteps[1][5].volume, c.right);
        EXPECT_EQ(log.entries, c.notifications);
        EXPECT_TRUE(host.pushes.empty());
    }
}

TEST_F(KRStepEditing, AnEditKeepsItsPlaceThroughALaterComplexityMove)
{
    seq.setDensityEnabled(false, false);
    seq.generateRandomSequence();
    size_t silent = 0;
    // Index of the first step that the generated pattern left silent.
    while (seq.stepsLeft[silent].volume != 0.0)
        ++silent;

    // Re-entering the present level still refreshes the fixed steps and notifies.
    NotificationLog log(seq);
    seq.setVolumeForSeqAndStep(true, static_cast<juce::uint8>(silent), 0.0);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"step L" + std::to_string(silent)}));

    // The fixed steps now hold the muted pattern, so bringing complexity up cannot revive it.
    seq.setComplexity(1.0, false, true);
    EXPECT_EQ(seq.stepsLeft[silent].volume, 0.0);
}

// A linked toggle flips the chosen step and gives the other side the same new state, so left true
// and right false both become false, then both true. Unlinked, only the chosen side flips, and the
// link change notifies by itself.
TEST_F(KRStepEditing, LinkedLockTogglesMakeBothSidesEqual)
{
    seq.setLinkSequencersActive(true, false);
    seq.stepsLeft[2].lock = true;
    NotificationLog log(seq);

    seq.setLockForStep(true, 2);
    EXPECT_FALSE(seq.stepsLeft[2].lock);
    EXPECT_FALSE(seq.stepsRight[2].lock);

    seq.setLockForStep(true, 2);
    EXPECT_TRUE(seq.stepsLeft[2].lock);
    EXPECT_TRUE(seq.stepsRight[2].lock);

    seq.setLinkSequencersActive(false, false);
    seq.setLockForStep(false, 2);
    EXPECT_TRUE(seq.stepsLeft[2].lock);
    EXPECT_FALSE(seq.stepsRight[2].lock);

    EXPECT_EQ(log.entries, (std::vector<std::string>{"lock L2", "lock L2", "link", "lock R2"}));
}

TEST_F(KRStepEditing, AStepLockedByTheGridSurvivesComplexityMoves)
{
    seq.setDensityEnabled(false, false);
    seq.generateRandomSequence();

    size_t silent = 0, audible = 0;
    while (seq.stepsLeft[silent].volume != 0.0)
        ++silent;
    // Index of the first step at full level.
    while (seq.stepsLeft[audible].volume != 1.0)
        ++audible;

    seq.setLockForStep(true, static_cast<juce::uint8>(silent));
    seq.setLockForStep(true, static_cast<juce::uint8>(audible));

    // Up: the locked silent step is not revived. Down to 0: the locked audible one is not muted.
    seq.setComplexity(1.0, false, true);
    EXPECT_TRUE(seq.stepsLeft[silent].lock);
    EXPECT_EQ(seq.stepsLeft[silent].volume, 0.0);

    seq.setComplexity(0.0, false, true);
    EXPECT_TRUE(seq.stepsLeft[audible].lock);
    EXPECT_EQ(seq.stepsLeft[audible].volume, 1.0);
    // Complexity 0 silences every step but the locked audible one, 15 of the first 16.
    EXPECT_EQ(countLevel(seq.stepsLeft, 16, 0.0), 15);

    // Unlocked again, it is muted like any other step.
    seq.setLockForStep(true, static_cast<juce::uint8>(audible));
    // Complexity goes up before returning to 0.0, so 0.0 is not a repeat of the value already
    // held.
    seq.setComplexity(0.5, false, true);
    seq.setComplexity(0.0, false, true);
    EXPECT_FALSE(seq.stepsLeft[audible].lock);
    EXPECT_EQ(countLevel(seq.stepsLeft, 16, 0.0), 16);
}

// The last argument decides whether link applies. The first call sets the left step, and the
// locked right step refuses it. The second call aims at that locked step and leaves both sides as
// they were, so only two calls notify. The third sets left step 9 alone.
TEST_F(KRStepEditing, SetStepReplacesOnlyUnlockedStepsOfTheChosenSide)
{
    seq.setLinkSequencersActive(true, false);
    seq.stepsRight[3].lock = true;
    NotificationLog log(seq);

    seq.setStep(true, 3, {true, 0.4, 2}, true);
    seq.setStep(false, 3, {false, 0.6, 3}, true);
    seq.setStep(true, 9, {false, 0.2, 4}, false);

    EXPECT_TRUE(seq.stepsLeft[3].lock);
    EXPECT_EQ(seq.stepsLeft[3].volume, 0.4);
    EXPECT_EQ(seq.stepsLeft[3].density, 2);
    EXPECT_TRUE(seq.stepsRight[3].lock); // locked: kept, although asked
    EXPECT_EQ(seq.stepsRight[3].volume, 1.0);
    EXPECT_EQ(seq.stepsRight[9].volume, 1.0); // link not consulted
    EXPECT_EQ(seq.stepsLeft[9].volume, 0.2);
    EXPECT_EQ(seq.fixedSteps[0][9].volume, 0.2);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"sequencesWereUpdated", "sequencesWereUpdated"}));
}

// Every step holds i/100 so positions can be read back. Rotation covers the 16 steps of the
// length, whatever the range, the stereo switch or the locks, and leaves steps 16 to 63 alone.
TEST_F(KRStepEditing, ShiftsRotateTheWholeLengthOfBothSequences)
{
    for (auto* steps : {&seq.stepsLeft, &seq.stepsRight})
        for (size_t i = 0; i < 64; ++i)
            (*steps)[i].volume = static_cast<double>(i) / 100.0;
    seq.stepsLeft[15].lock = true;
    seq.setStereoSequencerActive(false, false); // the right sequence moves all the same
    seq.setSequenceRange({4, 9}, false);        // the range plays no part
    const auto original = seq.stepsLeft;
    const auto tail = levels(original, 16, 64);

    // After one right shift, step 15 wraps to step 0 and the others move up one: 0.15, 0.00, 0.01,
    // and so on up to 0.14.
    std::vector<double> right{0.15};
    for (size_t i = 0; i < 15; ++i)
        right.push_back(static_cast<double>(i) / 100.0);

    NotificationLog log(seq);
    seq.setMoveSequenceToRight();

    EXPECT_EQ(levels(seq.stepsLeft, 0, 16), right);
    EXPECT_EQ(levels(seq.stepsRight, 0, 16), right);
    EXPECT_TRUE(seq.stepsLeft[0].lock); // locked steps move along
    EXPECT_EQ(levels(seq.stepsLeft, 16, 64), tail);
    EXPECT_EQ(levels(seq.fixedSteps[0], 0, 16), right);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"sequencesWereUpdated"}));

    // Two left shifts undo the right one and go one further, so step 0's 0.00 wraps to step 15.
    seq.setMoveSequenceToLeft();
    seq.setMoveSequenceToLeft();

    std::vector<double> left;
    for (size_t i = 1; i < 16; ++i)
        left.push_back(static_cast<double>(i) / 100.0);
    left.push_back(0.0);
    EXPECT_EQ(levels(seq.stepsLeft, 0, 16), left);
    EXPECT_EQ(levels(seq.stepsRight, 0, 16), left);
    EXPECT_EQ(levels(seq.stepsLeft, 16, 64), tail);
}

// At length 2 a shift either way swaps steps 0 and 1, while step 2, outside the length, keeps its
// level of 1.0.
TEST_F(KRStepEditing, ShiftsOfTwoStepsSwapThem)
{
    seq.setNumOfSteps(2, false, false, false);
    seq.stepsLeft[0].volume = 0.1;
    seq.stepsRight[1].volume = 0.2;

    seq.setMoveSequenceToRight();
    EXPECT_EQ(levels(seq.stepsLeft, 0, 3), (std::vector<double>{1.0, 0.1, 1.0}));
    EXPECT_EQ(levels(seq.stepsRight, 0, 3), (std::vector<double>{0.2, 1.0, 1.0}));

    seq.setMoveSequenceToLeft();
    EXPECT_EQ(levels(seq.stepsLeft, 0, 3), (std::vector<double>{0.1, 1.0, 1.0}));
    EXPECT_EQ(levels(seq.stepsRight, 0, 3), (std::vector<double>{1.0, 0.2, 1.0}));
}
