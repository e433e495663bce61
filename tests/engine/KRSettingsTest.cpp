/*
 * Tests of the sequencer's settings setters on the fixture's sequencer, watched through a
 * NotificationLog of its notifications and a KRHostPushLog of the values pushed to the host. Each
 * setter takes a flag telling whether the change came from the host, and the tests expect only
 * changes not from the host to be pushed. Setting the value already held is expected to do
 * nothing. Further cases follow how a length change moves the sequence range, how the range is cut
 * to the length, and how a switch between straight and triplet step lengths rescales both and
 * restores them when switched back.
 */
#include "KRPatternsTestSupport.h"

#include <functional>

using patterns_test::NotificationLog;

namespace
{
// Adds shortcuts over the shared sequencer fixture; seq and processor come from SequencerTest.
class KRSettings : public patterns_test::SequencerTest
{
protected:
    using Range = juce::Range<juce::uint8>;

    // The stored range as one value, so a case can compare it with a single EXPECT_EQ.
    Range range() const { return {seq.sequenceStart, seq.sequenceEnd}; }

    // The length is set before the range because a range is cut to the current length; the asserts
    // stop a case at once if its starting state did not take.
    void setLengthAndRange(juce::uint8 length, Range r)
    {
        seq.setNumOfSteps(length, false, false, false);
        seq.setSequenceRange(r, false);
        ASSERT_EQ(seq.numOfSteps, length);
        ASSERT_EQ(range(), r);
    }

    // Takes the note length as its enum's integer so that case tables can list it; the call is
    // never marked as from the host. The tests below treat even values as triplets.
    void setStepLength(int q) { seq.setQuantization(static_cast<KRNoteLength>(q), false); }
};

// One setter call in a table of cases; name labels its failures.
struct Row
{
    const char* name;
    std::function<void(KRSequencer&)> call;
};
} // namespace

TEST_F(KRSettings, SettingTheCurrentValueDoesNothing)
{
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    // Every row requests the value the fixture already holds, so nothing may be notified or
    // pushed; the range row asks for all 16 steps of the default length.
    const std::vector<Row> rows = {
        {"dryWet", [](KRSequencer& s) { s.setDryWet(1.0, false); }},
        {"shuffle", [](KRSequencer& s) { s.setShuffle(0.0, false); }},
        {"smooth", [](KRSequencer& s) { s.setSmooth(0.5, false); }},
        {"length", [](KRSequencer& s) { s.setNumOfSteps(16, false, true, false); }},
        {"step length", [](KRSequencer& s) { s.setQuantization(KRNoteLength::sixteenth, false); }},
        {"motion", [](KRSequencer& s) { s.setMotion(KRMotion::forward, false); }},
        {"stereo", [](KRSequencer& s) { s.setStereoSequencerActive(true, false); }},
        {"link", [](KRSequencer& s) { s.setLinkSequencersActive(false, false); }},
        {"lock mode", [](KRSequencer& s) { s.setLockStepsActive(false, false); }},
        {"bypass", [](KRSequencer& s) { s.setBypassActive(false, false); }},
        {"random mode", [](KRSequencer& s) { s.setRandomMode(KRRandomMode::random, false); }},
        {"range",
         [](KRSequencer& s) {
             s.setSequenceRange({0, 15}, false);
         }},
    };

    for (const auto& row : rows)
    {
        // Tags any failure below with the row's name. The logs are never cleared between rows, so
        // a row that notifies also fails every later row.
        SCOPED_TRACE(row.name);
        row.call(seq);
        EXPECT_TRUE(log.entries.empty());
        EXPECT_TRUE(host.pushes.empty());
    }
}

// Unlike the other settings, density enabled notifies even when its value is unchanged, while its
// push still follows the host flag.
TEST_F(KRSettings, DensityEnabledNotifiesAndPushesOnEveryCall)
{
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    seq.setDensityEnabled(true, false);
    seq.setDensityEnabled(true, false);
    seq.setDensityEnabled(false, true);

    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"densityEnabled 1", "densityEnabled 1", "densityEnabled 0"}));
    // Only the first two calls push, index 21 with 1.0; the third came from the host and sets
    // false without a push.
    EXPECT_EQ(host.pushes, (std::vector<std::pair<int, float>>{{21, 1.0f}, {21, 1.0f}}));
    EXPECT_FALSE(seq.densityEnabled);
}

// Each row checks one push of its parameter index and normalised value. host.echo then sends that
// value back as the host would, and the echo must find the setting already equal.
TEST_F(KRSettings, EditsPushTheirNormalisedValueAndTheEchoChangesNothing)
{
    struct PushRow
    {
        const char* name;
        std::function<void(KRSequencer&)> call;
        // Parameter index the push must carry.
        int index;
        // Expected normalised value; length n pushes (n - 2) / 62, so 2 gives 0, 64 gives 1 and 16
        // gives 14/62.
        float value;
        // Notification text that must appear exactly once.
        const char* notification;
    };

    // Each row changes its setting, so each must notify once and push once.
    const std::vector<PushRow> rows = {
        {"dryWet", [](KRSequencer& s) { s.setDryWet(0.25, false); }, 0, 0.25f, "dryWet"},
        {"shuffle", [](KRSequencer& s) { s.setShuffle(0.5, false); }, 1, 0.5f, "shuffle"},
        {"smooth", [](KRSequencer& s) { s.setSmooth(0.125, false); }, 2, 0.125f, "smooth"},
        {"length 64", [](KRSequencer& s) { s.setNumOfSteps(64, false, false, false); }, 4, 1.0f,
         "numOfSteps 64"},
        {"length 2", [](KRSequencer& s) { s.setNumOfSteps(2, false, false, false); }, 4, 0.0f,
         "numOfSteps 2"},
        {"length 16", [](KRSequencer& s) { s.setNumOfSteps(16, false, false, false); }, 4, 14.0f / 62.0f,
         "numOfSteps 16"},
        {"1/8", [](KRSequencer& s) { s.setQuantization(KRNoteLength::eighth, false); }, 5, 5.0f / 11.0f,
         "quantization"},
        {"1/16", [](KRSequencer& s) { s.setQuantization(KRNoteLength::sixteenth, false); }, 5, 7.0f / 11.0f,
         "quantization"},
        {"ping-pong", [](KRSequencer& s) { s.setMotion(KRMotion::pingPong, false); }, 6, 1.0f, "motion"},
        {"backward", [](KRSequencer& s) { s.setMotion(KRMotion::backward, false); }, 6, 0.5f, "motion"},
        {"stereo", [](KRSequencer& s) { s.setStereoSequencerActive(false, false); }, 12, 0.0f, "stereo"},
        {"link", [](KRSequencer& s) { s.setLinkSequencersActive(true, false); }, 13, 1.0f, "link"},
        {"lock mode", [](KRSequencer& s) { s.setLockStepsActive(true, false); }, 14, 1.0f,
         "lockStepsActive 1"},
        {"bypass", [](KRSequencer& s) { s.setBypassActive(true, false); }, 15, 1.0f, "bypass"},
        {"remix", [](KRSequencer& s) { s.setRandomMode(KRRandomMode::remix, false); }, 23, 1.0f,
         "randomMode"},
    };

    // The logs are cleared per row so that each row is judged alone. The rows still run in order
    // on one sequencer, so each starts from the state the row before left, as length 2 before
    // length 16.
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        log.entries.clear();
        host.pushes.clear();

        row.call(seq);
        // ASSERT ends the row here, before pushes[0] could be read from an empty log.
        ASSERT_EQ(host.pushes.size(), 1u);
        EXPECT_EQ(host.pushes[0], std::make_pair(row.index, row.value));
        EXPECT_EQ(log.count(row.notification), 1);

        log.entries.clear();
        host.pushes.clear();
        host.echo(row.index, row.value);
        EXPECT_TRUE(log.entries.empty());
        EXPECT_TRUE(host.pushes.empty());
    }
}

// With the host flag set, changes notify but are never pushed back.
TEST_F(KRSettings, HostChangesAreNotPushedBackAndFloatEchoesStopAfterOneStore)
{
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    seq.setShuffle(0.75, true);
    seq.setMotion(KRMotion::backward, true);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"shuffle", "motion"}));
    EXPECT_TRUE(host.pushes.empty());

    // 0.37 does not survive the float round trip: the echo stores the rounded value once.
    log.entries.clear();
    // The push is a float, so 0.37 becomes 0.37f, which as a double differs from 0.37. The echo is
    // then a real change that is stored and notified, but it comes from the host and is not pushed
    // again.
    seq.setDryWet(0.37, false);
    host.echo(0, host.pushes[0].second);
    EXPECT_EQ(seq.dryWet, static_cast<double>(0.37f));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"dryWet", "dryWet"}));
    EXPECT_EQ(host.pushes.size(), 1u);
}

// followRange decides whether the range end follows a longer length; a change from the host
// follows either way, as the host-grows case shows.
TEST_F(KRSettings, LengthChangesMoveTheRangeByCaller)
{
    struct Case
    {
        const char* name;
        juce::uint8 length;
        Range before;
        juce::uint8 newLength;
        bool fromHost;
        bool followRange;
        Range after;
    };

    // A shorter length pulls the range into the new last step, and a one-step range is widened by
    // moving its start back. So 20..30 at length 16 ends as 14..15 and 5..5 becomes 4..5, but a
    // range ending on step 0 stays put.
    const Case cases[] = {
        {"slider grows", 16, {0, 15}, 32, false, true, {0, 31}},
        {"MIDI, undo or state", 16, {0, 15}, 32, false, false, {0, 15}},
        {"host grows", 16, {0, 15}, 32, true, false, {0, 31}},
        {"shorter pulls the end in", 32, {20, 30}, 16, false, true, {14, 15}},
        {"two steps stay", 16, {10, 11}, 12, false, false, {10, 11}},
        {"one step widens", 16, {5, 5}, 8, false, false, {4, 5}},
        {"ending on step 0 stays there", 16, {0, 0}, 8, false, false, {0, 0}},
        {"ending on step 0, growing", 16, {0, 0}, 32, false, false, {0, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setLengthAndRange(c.length, c.before);

        seq.setNumOfSteps(c.newLength, c.fromHost, c.followRange, false);

        EXPECT_EQ(seq.numOfSteps, c.newLength);
        EXPECT_EQ(range(), c.after);
        // The playhead holds the same range as doubles, so it must change with every range change.
        EXPECT_EQ(processor.playhead.getRange(), juce::Range<double>(c.after.getStart(), c.after.getEnd()));
    }
}

// A range past the length is cut to the last step: 0..70 at 16 steps stores and notifies 0..15.
TEST_F(KRSettings, RangeIsLimitedToTheLengthAndComparedAsRequested)
{
    NotificationLog log(seq);

    seq.setSequenceRange({0, 70}, false);
    EXPECT_EQ(range(), Range(0, 15));
    EXPECT_EQ(processor.playhead.getRange(), juce::Range<double>(0.0, 15.0));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"range 0..15"}));

    // The stored range, requested again, does nothing and keeps the remembered ends.
    setStepLength(6);
    // The switch to a triplet length records an unscaled end, which must not be negative before or
    // after the repeated request.
    ASSERT_GE(seq.unscaledSequenceEnd, 0.0);
    log.entries.clear();
    seq.setSequenceRange(range(), false);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_GE(seq.unscaledSequenceEnd, 0.0);
}

// Each case switches the step length and back; 7 and 5 count as straight, 6 and 8 as triplet, by
// the parity check below. Straight to triplet scales the length by 3/4 and rounds the scaled range
// end half up, so 16 steps give 12 and end 14 gives 10.5, hence 11. 15 steps give 11.25, stored as
// 11 with the fraction kept, so switching back restores 15 and end 13. A switch within straight or
// within triplet changes nothing.
TEST_F(KRSettings, StraightTripletSwitchesRescaleLengthAndRangeAndComeBack)
{
    struct Case
    {
        const char* name;
        int fromLength;
        juce::uint8 length;
        Range before;
        int toLength;
        juce::uint8 switchedLength;
        Range switched;
        juce::uint8 backLength;
        Range back;
    };

    const Case cases[] = {
        {"whole bar", 7, 16, {0, 15}, 6, 12, {0, 11}, 16, {0, 15}},
        {"fraction kept", 7, 15, {2, 13}, 6, 11, {2, 10}, 15, {2, 13}},
        {"end rounds half up", 7, 16, {0, 14}, 6, 12, {0, 11}, 16, {0, 14}},
        {"at least 3 triplet steps", 7, 2, {0, 1}, 6, 3, {0, 1}, 6, {0, 1}},
        {"at most 64 straight steps", 6, 50, {0, 49}, 7, 64, {0, 63}, 50, {0, 49}},
        {"64 triplet steps", 6, 64, {0, 63}, 7, 64, {0, 63}, 49, {0, 48}},
        {"straight to straight", 7, 16, {3, 9}, 5, 16, {3, 9}, 16, {3, 9}},
        {"triplet to triplet", 6, 12, {0, 11}, 8, 12, {0, 11}, 12, {0, 11}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setStepLength(c.fromLength);
        setLengthAndRange(c.length, c.before);

        setStepLength(c.toLength);
        EXPECT_EQ(seq.numOfSteps, c.switchedLength);
        EXPECT_EQ(range(), c.switched);
        EXPECT_EQ(seq.isTriplet, c.toLength % 2 == 0);

        setStepLength(c.fromLength);
        EXPECT_EQ(seq.numOfSteps, c.backLength);
        EXPECT_EQ(range(), c.back);
        // The playhead gets the restored note length as well.
        EXPECT_EQ(processor.playhead.quantization, static_cast<KRNoteLength>(c.fromLength));
    }
}

// Setting a length between switches marks the kept fraction negative, so the next switch scales
// the new length alone.
TEST_F(KRSettings, ALengthChangeBetweenSwitchesForgetsTheKeptFraction)
{
    setStepLength(6); // 16 -> 12
    seq.setNumOfSteps(11, false, false, false);
    EXPECT_LT(seq.unscaledNumOfStepsFraction, 0.0);

    setStepLength(7); // from 11 triplet steps: (2/3 + 3) x 4
    EXPECT_EQ(seq.numOfSteps, 14);
}

// A switch from the host still pushes the rescaled length, 12 steps as (12 - 2) / 62 = 10/62,
// since the host did not send that length itself. Length and range notify before the note length
// does.
TEST_F(KRSettings, ASwitchFromTheHostStillPushesTheNewLength)
{
    KRHostPushLog host(processor);
    NotificationLog log(seq);

    seq.setQuantization(KRNoteLength::eighthTriplet, true);

    EXPECT_EQ(host.pushes, (std::vector<std::pair<int, float>>{{4, 10.0f / 62.0f}}));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"numOfSteps 12", "range 0..11", "quantization"}));
}
