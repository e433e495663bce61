/*
 * Checks the sequencer's density feature: the draw, its limits, locks, the reset, slider edits,
 * the counter and the notifications. Each test changes settings through the sequencer's setters,
 * then reads stepsLeft, stepsRight and fixedSteps directly. Drawn steps are counted with the
 * shared helper that counts densities above 1. Some tests attach a notification log or a host push
 * log part way through, so the order of calls between setup and check decides what gets recorded.
 */
#include "KRPatternsTestSupport.h"

#include <set>

using patterns_test::NotificationLog;

namespace
{
/** 16 steps: 0..8 audible, 9..15 silent, and stale densities of 3 beyond the length. Limits 2..4
    make every drawn step show as a density above 1. */
class KRPatternsDensity : public patterns_test::SequencerTest
{
protected:
    KRPatternsDensity()
    {
        // Steps 9..15 are muted on both sides, so the draw can be seen to favour audible steps;
        // the default length ends at 16.
        for (size_t i = 9; i < 16; ++i)
        {
            seq.stepsLeft[i].volume = 0.0;
            seq.stepsRight[i].volume = 0.0;
        }
        // Stale densities are seeded on the left only, past the length, so a draw that clears them
        // shows up in the third count of the first test.
        for (size_t i = 16; i < 64; ++i)
            seq.stepsLeft[i].density = 3;

        seq.setDensityLimits({2, 4}, false);
    }
};
} // namespace

TEST_F(KRPatternsDensity, DrawGivesAudibleStepsDensitiesFirst)
{
    struct Case
    {
        int count;
        int audible;
        int silent;
    };

    // The expected numbers treat the counter as a number of steps, capped by the 16 in the length:
    // 5 stays among the 9 audible steps, 12 fills all 9 and puts 3 on silent ones, 100 covers 9
    // audible and all 7 silent, and 0 draws nothing.
    for (auto c : {Case{0, 0, 0}, Case{5, 5, 0}, Case{12, 9, 3}, Case{100, 9, 7}})
    {
        SCOPED_TRACE(c.count);
        seq.setDensityCounter(c.count, false);

        seq.randomDensitySteps(true);

        // Both sequences are checked, since each one is expected to get its own draw with the same
        // split.
        for (const auto* steps : {&seq.stepsLeft, &seq.stepsRight})
        {
            EXPECT_EQ(countDensityAbove1(*steps, 0, 9), c.audible);
            EXPECT_EQ(countDensityAbove1(*steps, 9, 16), c.silent);
            EXPECT_EQ(countDensityAbove1(*steps, 16, 64), 0); // reset, never drawn
        }
    }
}

TEST_F(KRPatternsDensity, DrawStaysWithinTheLimits)
{
    // Limits of {2, 2} leave a single possible value, so every one of the 16 drawn steps must read
    // exactly 2.
    seq.setDensityCounter(100, false);
    seq.setDensityLimits({2, 2}, false);
    seq.randomDensitySteps(true);

    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(seq.stepsLeft[i].density, 2) << i;

    // 1..4: every value comes up, so some drawn steps stay plain.
    seq.setNumOfSteps(64, false, false, false);
    seq.setDensityLimits({1, 4}, false);
    seq.randomDensitySteps(true);

    // The set is built from all 64 left steps, undrawn ones included, and must hold each of 1..4
    // and nothing else.
    std::set<int> seen;
    for (const auto& step : seq.stepsLeft)
        seen.insert(step.density);
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(KRPatternsDensity, LockedStepsKeepTheirDensityUntilTheResetButton)
{
    // The lock comes first, so the slider edit that follows is refused; the direct write of 4 then
    // skips the setter altogether.
    seq.setLockForStep(true, 2);
    seq.setDensityForSlider(true, 2, 1); // locked: ignored
    seq.stepsLeft[2].density = 4;
    seq.setDensityCounter(100, false);

    seq.randomDensitySteps(true);
    EXPECT_EQ(seq.stepsLeft[2].density, 4);

    // A reset whose first argument is false spares the locked step; only the call with true brings
    // it back to the plain density of 1.
    seq.densityReset(false, true);
    EXPECT_EQ(seq.stepsLeft[2].density, 4);

    seq.densityReset(true, true);
    EXPECT_EQ(seq.stepsLeft[2].density, 1);
}

TEST_F(KRPatternsDensity, ComplexityMoveKeepsDrawnDensitiesAndResets)
{
    // A counter of 9 with steps 0..8 audible puts densities on exactly the audible steps, as in
    // the first test.
    seq.setDensityCounter(9, false);
    seq.randomDensitySteps(true);
    // The whole left array is copied before the rebuild, so it can be compared step by step
    // afterwards.
    const auto drawn = seq.stepsLeft;

    // The fixed steps follow the draw: a rebuild mutes one more step and keeps the rest.
    seq.setComplexity(1.0, false, true);
    // Only steps that are still audible after the rebuild are compared, because the rebuild may
    // mute one of the drawn steps.
    for (size_t i = 0; i < 16; ++i)
    {
        if (seq.stepsLeft[i].volume > 0.0)
        {
            EXPECT_EQ(seq.stepsLeft[i].density, drawn[i].density) << i;
        }
    }
    // At least 8 of the 9 drawn densities must survive that one extra mute.
    EXPECT_GE(countDensityAbove1(seq.stepsLeft, 0, 16), 8);

    // After a reset, a later complexity move must not bring the drawn densities back, so no step
    // of all 64 may keep a density above 1.
    seq.densityReset(true, true);
    seq.setComplexity(0.9, false, true);
    EXPECT_EQ(countDensityAbove1(seq.stepsLeft, 0, 64), 0);
}

TEST_F(KRPatternsDensity, NotificationsOfDrawAndReset)
{
    // The log is attached after the fixture's setup, so it records only the calls made from here
    // on.
    NotificationLog log(seq);

    seq.randomDensitySteps(true);
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"sequencesWereUpdated", "densityReset", "sequencesWereUpdated"}));

    log.entries.clear();
    seq.randomDensitySteps(false);
    seq.densityReset(true, false);
    // The two calls together give one update and one reset notice, one update fewer than the
    // single draw with true above.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"sequencesWereUpdated", "densityReset"}));
}

TEST_F(KRPatternsDensity, SliderEditsUnlockedStepsAndNotifiesEachLinkedSide)
{
    // Unlinked, an edit on the right slider changes only the right step and its fixed copy in
    // fixedSteps[1]; the left step stays at 1.
    seq.setDensityForSlider(false, 4, 3);
    EXPECT_EQ(seq.stepsRight[4].density, 3);
    EXPECT_EQ(seq.stepsLeft[4].density, 1);
    EXPECT_EQ(seq.fixedSteps[1][4].density, 3);

    // Linking before locking lets a single lock call cover both sides.
    seq.setLinkSequencersActive(true, false);
    seq.setLockForStep(true, 6); // locks both sides
    NotificationLog log(seq);

    seq.setDensityForSlider(true, 6, 4);

    EXPECT_EQ(seq.stepsLeft[6].density, 1);
    EXPECT_EQ(seq.stepsRight[6].density, 1);
    // Both locked steps keep a density of 1, yet the log still shows one step notice per linked
    // side, left first.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"step L6", "step R6"}));
}

TEST_F(KRPatternsDensity, CounterPushesCountOverHundredAndIgnoresItsEcho)
{
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    // The fresh instance's counter is 0, so setting 0 again is expected to cause no notice and no
    // push.
    seq.setDensityCounter(0, false);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(host.pushes.empty());

    seq.setDensityCounter(30, false);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"densityCounter 30"}));
    ASSERT_EQ(host.pushes.size(), 1u);
    // Index 20 is the density count parameter; a count of 30 out of 100 goes to the host as 0.3.
    EXPECT_EQ(host.pushes[0], std::make_pair(20, 0.3f));

    // The echoed 0.3 maps back to 30, the value already stored, so no second notice or push
    // follows.
    host.echo(20, 0.3f);
    EXPECT_EQ(seq.densityCounter, 30);
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(host.pushes.size(), 1u);

    seq.setDensityCounter(53, true); // from the host: stored, not pushed back
    EXPECT_EQ(seq.densityCounter, 53);
    EXPECT_EQ(host.pushes.size(), 1u);
}

TEST_F(KRPatternsDensity, LimitsAreStoredSilentlyWhenAskedAndNeverPushed)
{
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    // These are the fixture's limits, so nothing is announced even though a notice is asked for.
    seq.setDensityLimits({2, 4}, true); // unchanged
    // With false, the limits 1..3 are stored without any notice.
    seq.setDensityLimits({1, 3}, false);
    EXPECT_EQ(seq.densityLimits, juce::Range<juce::uint8>(1, 3));
    EXPECT_TRUE(log.entries.empty());

    seq.setDensityLimits({3, 4}, true);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"densityLimits"}));
    // The limits are not among the host parameters, so no push follows even when listeners are
    // notified.
    EXPECT_TRUE(host.pushes.empty());
}
