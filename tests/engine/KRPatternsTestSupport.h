/*
 * Shared support for the pattern tests: a listener that turns each sequencer notification into a
 * short text, and a fixture that builds a processor and resets both sequences to a known pattern.
 * Tests compare the log's entries with expected texts in order, so the strings built here must
 * match the tests' literals exactly. The log adds itself to the sequencer's listeners when built
 * and removes itself when destroyed, so it has to be created and dropped within the life of the
 * fixture's processor.
 */
#pragma once

#include "core/KRExposedParameter.h"
#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"
#include "support/KRHostPushLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace patterns_test
{
/** Records the sequencer's notifications as short texts, in the order they arrive. The tests run
    on the message thread, so every notification arrives at once. */
struct NotificationLog : KRSequencer::Listener
{
    // Registration happens in the constructor, so only notifications sent after the log exists are
    // recorded.
    explicit NotificationLog(KRSequencer& s) : sequencer(s) { sequencer.listeners.add(this); }
    // Removal in the destructor keeps the listener list from holding a pointer to a log that has
    // gone out of scope.
    ~NotificationLog() override { sequencer.listeners.remove(this); }

    void sequencesWereUpdated() override { add("sequencesWereUpdated"); }
    void lockForStepChanged(bool isLeft, juce::uint8 step) override { add("lock", isLeft, step); }
    void numOfStepsChanged(juce::uint8 n) override { add("numOfSteps " + std::to_string(n)); }
    void densityResetChanged() override { add("densityReset"); }
    // std::to_string of a bool prints through int, giving "1" or "0", as in "lockStepsActive 0".
    void densityEnabledChanged(bool on) override { add("densityEnabled " + std::to_string(on)); }
    // juce::uint8 is promoted to int, so the count prints as digits, for example "densityCounter
    // 30".
    void densityCounterChanged(juce::uint8 n) override { add("densityCounter " + std::to_string(n)); }
    void densityLimitsChanged(juce::Range<juce::uint8>) override { add("densityLimits"); }
    void sequenceRangeChanged(juce::Range<juce::uint8> r) override
    {
        add("range " + std::to_string(r.getStart()) + ".." + std::to_string(r.getEnd()));
    }
    void dryWetChanged(double) override { add("dryWet"); }
    void quantizationChanged(KRNoteLength, bool) override { add("quantization"); }
    void motionChanged(KRMotion) override { add("motion"); }
    void flowModeChanged(bool) override { add("flowMode"); }
    void stereoSequencerActiveChanged(bool) override { add("stereo"); }
    void linkSequencersActiveChanged(bool) override { add("link"); }
    void lockStepsActiveChanged(bool on) override { add("lockStepsActive " + std::to_string(on)); }
    void randomModeChanged(KRRandomMode) override { add("randomMode"); }
    void bypassChanged(bool) override { add("bypass"); }
    void smoothChanged(double) override { add("smooth"); }
    void shuffleChanged(double) override { add("shuffle"); }
    void sequenceStepChanged(bool isLeft, juce::uint8 step) override { add("step", isLeft, step); }
    void complexityChanged(double) override { add("complexity"); }

    void add(const std::string& text) { entries.push_back(text); }
    // Builds notices such as "step L6" or "lock R2" from the side flag and the step index.
    void add(const std::string& what, bool isLeft, int step)
    {
        add(what + (isLeft ? " L" : " R") + std::to_string(step));
    }

    // Counts only entries that equal text exactly.
    int count(const std::string& text) const
    {
        return static_cast<int>(std::count(entries.begin(), entries.end(), text));
    }

    KRSequencer& sequencer;
    std::vector<std::string> entries;
};

/** A plug-in instance (the test program registers no JUCE application) whose sequencer starts
    from a known pattern: 16 full, unlocked, plain steps in both sequences, the fixed steps and
    mute orders taken from them. */
class SequencerTest : public ::testing::Test
{
protected:
    // Both arrays are filled with default KRStep values and the fixed steps are refreshed under
    // the mutex, so every test starts from the same pattern, whatever the processor built first.
    SequencerTest()
    {
        const juce::ScopedLock sl(seq.mutex);
        seq.stepsLeft.fill(KRStep{});
        seq.stepsRight.fill(KRStep{});
        seq.updateFixedSteps();
    }

    // Compares levels with exact equality, which works because the tests check values they wrote
    // directly or exact 0.0 and 1.0.
    static int countLevel(const KRSteps& steps, int length, double level)
    {
        int n = 0;
        for (int i = 0; i < length; ++i)
            n += steps[static_cast<size_t>(i)].volume == level ? 1 : 0;
        return n;
    }

    // Counts over the half-open range [from, to).
    static int countDensityAbove1(const KRSteps& steps, int from, int to)
    {
        int n = 0;
        for (int i = from; i < to; ++i)
            n += steps[static_cast<size_t>(i)].density > 1 ? 1 : 0;
        return n;
    }

    /** Gives the first `length` left steps the distinct levels 0.01, 0.02, ... */
    static void numberSteps(KRSteps& steps, int length)
    {
        // Index i gets (i + 1) / 100, so index 0 holds 0.01 and index 15 holds 0.16; all levels
        // differ, so any move shows.
        for (int i = 0; i < length; ++i)
            steps[static_cast<size_t>(i)].volume = (i + 1) / 100.0;
    }

    // The processor is declared before seq, so it is built first and seq can bind to its
    // sequencer.
    KRProcessor processor;
    KRSequencer& seq = *processor.manager.sequencer;
};
} // namespace patterns_test
