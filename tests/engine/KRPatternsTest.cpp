/*
 * Exercises pattern generation: how complexity silences steps, how flow and gate mode set the
 * levels, how remix rotates unlocked steps and how linking copies the left pattern to the right.
 * It also covers how instant remix, reset and lock reset restore or clear state. The fixture adds
 * lockStep, which writes a locked step and refreshes the fixed steps under the sequencer's mutex,
 * and levels, which copies step volumes into a vector for comparison. Tests mix setter calls with
 * direct writes to steps, fixedSteps, muteOrder and flags, so each one relies on the shared
 * fixture's known starting pattern.
 */
#include "KRPatternsTestSupport.h"

#include <algorithm>
#include <functional>

using patterns_test::NotificationLog;

namespace
{
class KRPatterns : public patterns_test::SequencerTest
{
protected:
    // The step and the fixed steps are written inside one critical section on seq.mutex, so the
    // fixed copy holds the lock as well; the brace order {lock, volume, density} matches how the
    // tests read KRStep.
    void lockStep(KRSteps& steps, size_t index, double level, juce::uint8 density)
    {
        const juce::ScopedLock sl(seq.mutex);
        steps[index] = {true, level, density};
        seq.updateFixedSteps();
    }

    // Copies only the first length volumes, so steps past the length never enter a comparison.
    std::vector<double> levels(const KRSteps& steps, int length)
    {
        std::vector<double> result;
        for (int i = 0; i < length; ++i)
            result.push_back(steps[static_cast<size_t>(i)].volume);
        return result;
    }
};
} // namespace

TEST_F(KRPatterns, GenerationSilencesTheComplexityShareOfSixteenSteps)
{
    struct Case
    {
        double complexity;
        int silent;
    };

    // 0.8 gives 3.999... before truncation, so 3, not 4; complexity 1 still silences one step.
    for (auto c : {Case{0.55, 7}, Case{0.8, 3}, Case{1.0, 1}, Case{0.0, 16}})
    {
        SCOPED_TRACE(c.complexity);
        // Density is switched off in every round, so levels come only from the complexity muting:
        // each step reads exactly 0.0 or 1.0, and the two counts must add up to 16.
        seq.setDensityEnabled(false, false);
        seq.setComplexity(c.complexity, false, false);

        seq.generateRandomSequence();

        for (auto* steps : {&seq.stepsLeft, &seq.stepsRight})
        {
            EXPECT_EQ(countLevel(*steps, 16, 0.0), c.silent);
            EXPECT_EQ(countLevel(*steps, 16, 1.0), 16 - c.silent);
        }
    }
}

TEST_F(KRPatterns, ComplexityZeroSilencesEveryUnlockedStepOnly)
{
    // One step is locked at a partial level with density 3, another is locked silent with density
    // 2; generation must leave both as they are.
    lockStep(seq.stepsLeft, 2, 0.7, 3);
    lockStep(seq.stepsLeft, 9, 0.0, 2);
    seq.setDensityEnabled(false, false);
    seq.setComplexity(0.0, false, false);

    seq.generateRandomSequence();

    EXPECT_EQ(countLevel(seq.stepsLeft, 16, 0.0), 15); // 14 unlocked and the locked silent one
    EXPECT_EQ(seq.stepsLeft[2].volume, 0.7);
    EXPECT_EQ(seq.stepsLeft[2].density, 3);
    EXPECT_EQ(seq.stepsLeft[9].density, 2);
}

TEST_F(KRPatterns, FlowModeDrawsLevelsAndGateModeGivesFullLevelWithinTheLength)
{
    // The length is 24, and step 40 lies past it with a preset 0.25, which shows that generation
    // leaves steps outside the length alone.
    seq.setNumOfSteps(24, false, false, false);
    seq.setComplexity(1.0, false, false);
    seq.setDensityEnabled(false, false);
    seq.stepsLeft[40].volume = 0.25;

    seq.setFlowMode(true, false);
    seq.generateRandomSequence();

    int fractional = 0;
    for (size_t i = 0; i < 24; ++i)
    {
        EXPECT_GE(seq.stepsLeft[i].volume, 0.0);
        // In flow mode a drawn level stays just under 1.0, and at least one level must fall
        // strictly between 0 and 1.
        EXPECT_LE(seq.stepsLeft[i].volume, 0.99999988);
        fractional += seq.stepsLeft[i].volume > 0.0 && seq.stepsLeft[i].volume < 1.0 ? 1 : 0;
    }
    EXPECT_GT(fractional, 0);
    EXPECT_EQ(seq.stepsLeft[40].volume, 0.25);

    seq.setFlowMode(false, false);
    seq.generateRandomSequence();

    // Gate mode at complexity 1 gives full level to 23 of the 24 steps, with one silenced as in
    // the first test.
    EXPECT_EQ(countLevel(seq.stepsLeft, 24, 1.0), 23);
    EXPECT_EQ(seq.stepsLeft[40].volume, 0.25);
}

TEST_F(KRPatterns, ComplexityMoveRebuildsFromTheFullPatternOnlyWithoutDensity)
{
    seq.setDensityEnabled(false, false);
    seq.generateRandomSequence();
    // The fresh complexity of 0.55 silences 7 of 16 steps, as in the first test.
    ASSERT_EQ(countLevel(seq.stepsLeft, 16, 0.0), 7);

    // Without density the move rebuilds from the full pattern, so at 1.0 only a single step stays
    // silent on each side.
    seq.setComplexity(1.0, false, true);
    EXPECT_EQ(countLevel(seq.stepsLeft, 16, 0.0), 1); // silenced steps come back
    EXPECT_EQ(countLevel(seq.stepsRight, 16, 0.0), 1);

    // Complexity is moved back first, and density is turned on before generating again.
    seq.setComplexity(0.55, false, true);
    seq.setDensityEnabled(true, false);
    seq.generateRandomSequence();
    ASSERT_EQ(countLevel(seq.stepsLeft, 16, 0.0), 7);

    // With density on the generation's muting is part of the fixed steps: a move only adds silence.
    seq.setComplexity(1.0, false, true);
    EXPECT_GE(countLevel(seq.stepsLeft, 16, 0.0), 7);
    EXPECT_LE(countLevel(seq.stepsLeft, 16, 0.0), 8);
}

TEST_F(KRPatterns, LockedStepsSurviveEveryPatternOperation)
{
    // One locked step per side, one partial and one silent with density 4. A counter of 100,
    // limits of 2..4 and flow mode give every operation below plenty of other steps to change.
    lockStep(seq.stepsLeft, 3, 0.42, 3);
    lockStep(seq.stepsRight, 8, 0.0, 4);
    seq.setDensityCounter(100, false);
    seq.setDensityLimits({2, 4}, false);
    seq.setFlowMode(true, false);

    // Each entry restores any mode it changes, so the next entry runs in the unlinked random mode
    // again.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"generate", [this] { seq.generateRandomSequence(); }},
        {"complexity up", [this] { seq.setComplexity(1.0, false, true); }},
        {"complexity down", [this] { seq.setComplexity(0.0, false, true); }},
        {"density draw", [this] { seq.randomDensitySteps(true); }},
        {"density reset", [this] { seq.densityReset(false, true); }},
        {"remix",
         [this]
         {
             seq.setRandomMode(KRRandomMode::remix, false);
             seq.generateRandomSequence();
             seq.setRandomMode(KRRandomMode::random, false);
         }},
        {"linked generate",
         [this]
         {
             seq.setLinkSequencersActive(true, false);
             seq.generateRandomSequence();
             seq.setLinkSequencersActive(false, false);
         }},
        {"instant press", [this] { seq.momentaryRemix(true); }},
        {"instant release", [this] { seq.momentaryRemix(false); }},
    };

    for (const auto& [name, operation] : operations)
    {
        SCOPED_TRACE(name);
        // All operations run in turn on the same sequencer, and the locked steps are checked after
        // each one; SCOPED_TRACE names the operation that failed.
        operation();

        EXPECT_TRUE(seq.stepsLeft[3].lock);
        EXPECT_EQ(seq.stepsLeft[3].volume, 0.42);
        EXPECT_EQ(seq.stepsLeft[3].density, 3);
        EXPECT_TRUE(seq.stepsRight[8].lock);
        EXPECT_EQ(seq.stepsRight[8].volume, 0.0);
        EXPECT_EQ(seq.stepsRight[8].density, 4);
    }
}

TEST_F(KRPatterns, RemixRotatesAShareOfTheUnlockedSteps)
{
    struct Case
    {
        juce::uint8 length;
        int locked;
        int moved;
    };

    // A quarter of the length from 12 steps on, else 2; a single unlocked step cannot move.
    for (auto c : {Case{16, 0, 4}, Case{11, 0, 2}, Case{12, 0, 3}, Case{8, 7, 0}})
    {
        SCOPED_TRACE(c.length);
        seq.setNumOfSteps(c.length, false, false, false);
        seq.setRandomMode(KRRandomMode::remix, false);

        for (auto* steps : {&seq.stepsLeft, &seq.stepsRight})
        {
            // Each side is cleared and numbered 0.01, 0.02, ..., so a moved level is always
            // visible. The step at index length lies just outside and must keep 0.99.
            steps->fill(KRStep{});
            numberSteps(*steps, c.length);
            for (int i = 0; i < c.locked; ++i)
                (*steps)[static_cast<size_t>(i)].lock = true;
            (*steps)[static_cast<size_t>(c.length)].volume = 0.99; // outside the length
        }
        const auto beforeLeft = levels(seq.stepsLeft, c.length);
        const auto beforeRight = levels(seq.stepsRight, c.length);

        seq.generateRandomSequence();

        for (auto [steps, before] :
             {std::pair{&seq.stepsLeft, &beforeLeft}, std::pair{&seq.stepsRight, &beforeRight}})
        {
            auto after = levels(*steps, c.length);
            int moved = 0;
            // The levels are all distinct, so every place a rotation touches reads a different
            // value; with 16 steps, 4 places must differ.
            for (size_t i = 0; i < after.size(); ++i)
                moved += after[i] != (*before)[i] ? 1 : 0;
            EXPECT_EQ(moved, c.moved);

            // Only places change, never which levels occur.
            std::sort(after.begin(), after.end());
            auto sortedBefore = *before;
            std::sort(sortedBefore.begin(), sortedBefore.end());
            EXPECT_EQ(after, sortedBefore);
            EXPECT_EQ((*steps)[c.length].volume, 0.99);
        }
    }
}

TEST_F(KRPatterns, LinkGivesTheRightSequenceTheLeftPatternExceptLockedSteps)
{
    // Linked, in flow mode and with a counter of 6, the left side has fractional levels and
    // densities for the right to copy; right step 5 is locked with its own values.
    seq.setLinkSequencersActive(true, false);
    seq.setFlowMode(true, false);
    seq.setDensityCounter(6, false);
    lockStep(seq.stepsRight, 5, 0.33, 2);

    // Checks all 64 steps except the locked one, and that the right mute order equals the left
    // one.
    auto expectLinked = [this]
    {
        for (size_t i = 0; i < 64; ++i)
        {
            if (i == 5)
                continue;
            EXPECT_EQ(seq.stepsRight[i].volume, seq.stepsLeft[i].volume) << i;
            EXPECT_EQ(seq.stepsRight[i].density, seq.stepsLeft[i].density) << i;
        }
        EXPECT_EQ(seq.stepsRight[5].volume, 0.33);
        EXPECT_EQ(seq.stepsRight[5].density, 2);
        EXPECT_EQ(seq.muteOrder[1], seq.muteOrder[0]);
    };

    // The same linked check runs after a generation, a density draw and a remix.
    seq.generateRandomSequence();
    expectLinked();

    seq.randomDensitySteps(true);
    expectLinked();

    seq.setRandomMode(KRRandomMode::remix, false);
    seq.generateRandomSequence();
    expectLinked();
}

TEST_F(KRPatterns, UnlinkedSequencesAreSilencedIndependently)
{
    seq.setDensityEnabled(false, false);

    // Two independent draws of 7 out of 16 agree with a chance of 1 in 11440 per try.
    bool differed = false;
    // Up to three tries keep the chance of a wrongful failure tiny, since equal patterns can still
    // come up by chance.
    for (int i = 0; i < 3 && !differed; ++i)
    {
        seq.generateRandomSequence();
        differed = levels(seq.stepsLeft, 16) != levels(seq.stepsRight, 16);
    }
    EXPECT_TRUE(differed);
}

TEST_F(KRPatterns, InstantRemixReleaseRestoresTheStateFromBeforeTheFirstPress)
{
    // Numbered left levels and a locked right step make a state that a press would visibly change.
    numberSteps(seq.stepsLeft, 16);
    seq.stepsRight[4] = {true, 0.5, 3};
    {
        // The fixed steps are refreshed under the mutex, so the snapshots below already include
        // the lock.
        const juce::ScopedLock sl(seq.mutex);
        seq.updateFixedSteps();
    }
    const auto left = levels(seq.stepsLeft, 64);
    const auto right = levels(seq.stepsRight, 64);
    const auto fixedLeft = levels(seq.fixedSteps[0], 64);
    // The mute orders are saved too, because the release must restore them along with the steps.
    const auto orders = seq.muteOrder;

    seq.momentaryRemix(true);
    EXPECT_TRUE(seq.instantHeld);
    EXPECT_NE(levels(seq.stepsLeft, 64), left);

    seq.momentaryRemix(true); // generates again, keeps the first copy
    seq.momentaryRemix(false);

    EXPECT_FALSE(seq.instantHeld);
    EXPECT_FALSE(seq.momentarySaved);
    EXPECT_EQ(levels(seq.stepsLeft, 64), left);
    EXPECT_EQ(levels(seq.stepsRight, 64), right);
    EXPECT_TRUE(seq.stepsRight[4].lock);
    EXPECT_EQ(levels(seq.fixedSteps[0], 64), fixedLeft);
    EXPECT_EQ(seq.muteOrder, orders);
    // After the release the saved mute order is empty again.
    EXPECT_TRUE(seq.savedMuteOrder[0].empty());

    NotificationLog log(seq);
    seq.momentaryRemix(false); // a second release changes nothing
    EXPECT_EQ(levels(seq.stepsLeft, 64), left);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(KRPatterns, ReleaseWithoutPressChangesNothing)
{
    // Without an earlier press there is no saved state, so the release must change no level and
    // notify no one.
    numberSteps(seq.stepsLeft, 16);
    const auto left = levels(seq.stepsLeft, 64);
    NotificationLog log(seq);

    seq.momentaryRemix(false);

    EXPECT_EQ(levels(seq.stepsLeft, 64), left);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(KRPatterns, ResetSilencesEverythingAndAComplexityMoveKeepsItSilent)
{
    seq.setDensityEnabled(false, false);
    seq.generateRandomSequence();
    // A locked, full step with density 4 is added, to show that the reset clears locks and
    // densities as well.
    seq.stepsLeft[6] = {true, 1.0, 4};

    seq.reset();

    for (const auto* steps : {&seq.stepsLeft, &seq.stepsRight})
        for (const auto& step : *steps)
        {
            EXPECT_FALSE(step.lock);
            EXPECT_EQ(step.volume, 0.0);
            EXPECT_EQ(step.density, 1);
        }

    // The fixed steps follow the reset, so the old pattern does not come back.
    seq.setComplexity(1.0, false, true);
    // Every one of the 64 steps stays silent on both sides.
    EXPECT_EQ(countLevel(seq.stepsLeft, 64, 0.0), 64);
    EXPECT_EQ(countLevel(seq.stepsRight, 64, 0.0), 64);
}

TEST_F(KRPatterns, ResetLockStepsUnlocksLeavesLockModeAndKeepsThePattern)
{
    numberSteps(seq.stepsLeft, 16);
    seq.stepsLeft[1].lock = true;
    seq.stepsRight[7].lock = true;
    // One lock per side and lock mode on are set before the log is attached, so only the reset's
    // notices are recorded.
    seq.setLockStepsActive(true, false);
    const auto left = levels(seq.stepsLeft, 64);
    NotificationLog log(seq);

    seq.resetLockSteps();

    EXPECT_FALSE(seq.stepsLeft[1].lock);
    EXPECT_FALSE(seq.stepsRight[7].lock);
    EXPECT_FALSE(seq.fixedSteps[0][1].lock);
    EXPECT_FALSE(seq.lockStepsActive);
    EXPECT_EQ(levels(seq.stepsLeft, 64), left);
    // Listeners hear lock mode turn off before the update notice, in that order.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"lockStepsActive 0", "sequencesWereUpdated"}));
}

TEST_F(KRPatterns, ComplexityAndFlowModeFollowTheSetterPattern)
{
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    // 0.55 and false are the fresh instance's complexity and flow mode, so neither call notifies
    // anyone or pushes to the host.
    seq.setComplexity(0.55, false, true);
    seq.setFlowMode(false, false);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(host.pushes.empty());

    seq.setComplexity(0.5, false, true);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"complexity", "sequencesWereUpdated"}));
    ASSERT_EQ(host.pushes.size(), 1u);
    // Index 3 is complexity: one push carries 0.5, while listeners hear the complexity change and
    // then an update.
    EXPECT_EQ(host.pushes[0], std::make_pair(3, 0.5f));

    // Flow mode changes no step; it only decides how the next pattern is made.
    numberSteps(seq.stepsLeft, 16);
    const auto left = levels(seq.stepsLeft, 64);
    seq.setFlowMode(true, false);
    EXPECT_EQ(levels(seq.stepsLeft, 64), left);
    // Index 22 is flow mode, which is pushed as 1.0 when turned on.
    EXPECT_EQ(host.pushes.back(), std::make_pair(22, 1.0f));
    EXPECT_EQ(log.entries.back(), "flowMode");

    // The host's echo of a value that survives the float round trip changes nothing.
    log.entries.clear();
    host.pushes.clear();
    host.echo(3, 0.5f);
    host.echo(22, 1.0f);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(host.pushes.empty());
}

TEST_F(KRPatterns, GrowAndDisintegrationCaptureTheStepsBeforeAComplexityRebuild)
{
    // Step 3 is muted before the move, so it must be missing from the captured active steps.
    numberSteps(seq.stepsLeft, 16);
    seq.stepsLeft[3].volume = 0.0;
    // growActive is written directly rather than through its setter.
    seq.growActive = true;

    seq.setComplexity(0.2, false, true);

    // Fifteen of the 16 steps were audible, so activeSteps[0] must hold 15 entries, none of them
    // equal to 3.
    EXPECT_EQ(seq.activeSteps[0].size(), 15u);
    EXPECT_EQ(std::count(seq.activeSteps[0].begin(), seq.activeSteps[0].end(), 3), 0);
}
