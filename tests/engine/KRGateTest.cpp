#include "core/KRProcessor.h"
#include "engine/KRFilter.h"
#include "engine/KRSequencer.h"
#include "support/KRAudioTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// 120 bpm, 1/16, 48 kHz: 6000 samples per step, 384000 per 64-step cycle.
constexpr double rate = 48000.0;
constexpr juce::int64 step = 6000;
constexpr juce::int64 tenHours = 10LL * 3600 * 48000;

juce::AudioBuffer<float> constant(int channels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer(channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), value, numSamples);
    return buffer;
}

/** Exactly equal sample values (a zero's sign aside, which the mix does not keep). */
bool sameValues(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(ch, i) != b.getSample(ch, i))
                return false;
    return true;
}

/** Where two buffers first differ, for the failure message. */
std::string firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(ch, i) != b.getSample(ch, i))
                return "channel " + std::to_string(ch) + " sample " + std::to_string(i) + ": " +
                       std::to_string(a.getSample(ch, i)) + " vs " + std::to_string(b.getSample(ch, i));
    return "none";
}

bool sameMidi(const juce::MidiBuffer& a, const juce::MidiBuffer& b)
{
    return a.data == b.data;
}

/** A sequencer on a prepared processor, playing, with every step full and plain, smoothing 0
    (coefficient 0.1), dry/wet 1 and the filter out, so a block's output is exactly the gated
    copy. The transport is written directly; the processor is not asked to advance it. */
class KRGate : public ::testing::Test
{
protected:
    KRGate()
    {
        processor.prepareToPlay(rate, 512);
        fill(1.0, 1);
        sequencer.setSmooth(0.0, true);
        playhead.isPlaying = true;
    }

    void fill(double volume, juce::uint8 density)
    {
        for (auto* steps : {&sequencer.stepsLeft, &sequencer.stepsRight})
            for (auto& s : *steps)
                s = {false, volume, density};
    }

    void setRange(int start, int end, KRMotion motion)
    {
        sequencer.setNumOfSteps(64, true, false, false);
        sequencer.setSequenceRange({(juce::uint8)start, (juce::uint8)end}, false);
        sequencer.setMotion(motion, true);
    }

    /** One block of constant input through the sequencer, from a transport position. */
    juce::AudioBuffer<float> run(juce::int64 position, int numSamples, int channels = 2, float value = 1.0f)
    {
        playhead.samplePosition = position;
        auto buffer = constant(channels, numSamples, value);
        sequencer.processBlock(buffer, midi);
        return buffer;
    }

    /** The step played at a position, as the one-sample block there publishes it. */
    int stepAt(juce::int64 position)
    {
        run(position, 1);
        return sequencer.currentStep.load();
    }

    KRProcessor processor;
    KRSequencer& sequencer = *processor.manager.sequencer;
    KRPlayhead& playhead = processor.playhead;
    KRMidiOut& midiOut = processor.manager.midiOut;
    juce::MidiBuffer midi;
};
} // namespace

//==============================================================================
TEST_F(KRGate, PlaysTheStepOfThePositionInEveryMotion)
{
    struct Case
    {
        KRMotion motion;
        int start, end;
        double shuffle;
        juce::int64 position;
        int expected;
    };

    const Case cases[] = {
        {KRMotion::forward, 0, 15, 0.0, step * 17 + 10, 1},
        {KRMotion::backward, 0, 15, 0.0, step * 17 + 10, 14},
        // A 12-step range does not divide the cycle: its last pass is cut short at step 4 and
        // the next cycle starts the range again.
        {KRMotion::forward, 0, 11, 0.0, step * 60 + 1, 0},
        {KRMotion::forward, 0, 11, 0.0, step * 63 + 1, 3},
        {KRMotion::forward, 0, 11, 0.0, step * 64 + 1, 0},
        {KRMotion::backward, 0, 11, 0.0, step * 61 + 1, 10},
        {KRMotion::forward, 4, 9, 0.0, step * 7 + 1, 5},
        {KRMotion::backward, 4, 9, 0.0, step * 7 + 1, 8},
        // Swing delays odd cycle steps by 0.3 steps at shuffle 1: 1.2 - 0.3 is still step 0,
        // 1.31 - 0.3 is step 1.
        {KRMotion::forward, 0, 15, 1.0, 7200, 0},
        {KRMotion::forward, 0, 15, 1.0, 7860, 1},
        {KRMotion::forward, 0, 15, 0.5, 6899, 0},
        {KRMotion::forward, 0, 15, 0.5, 6901, 1},
        // Even steps are never delayed.
        {KRMotion::forward, 0, 15, 1.0, step * 2, 2},
        // Ten hours in, on the cycle's grid.
        {KRMotion::forward, 0, 15, 0.0, tenHours + step * 5 + 1, 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String((int)c.motion) + " " + juce::String(c.start) + ".." + juce::String(c.end) +
                     " @ " + juce::String(c.position));
        setRange(c.start, c.end, c.motion);
        sequencer.setShuffle(c.shuffle, true);
        EXPECT_EQ(stepAt(c.position), c.expected);
    }
}

TEST_F(KRGate, PingPongPlaysEachEndTwice)
{
    setRange(0, 3, KRMotion::pingPong);

    std::vector<int> played;
    for (int k = 0; k < 12; ++k)
        played.push_back(stepAt(step * k + 1));

    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3}));
}

TEST_F(KRGate, SubPulsesSoundInTheFirstHalfOfEach)
{
    struct Case
    {
        int density;
        bool densityEnabled;
        juce::int64 position;
        bool sounds;
    };

    const Case cases[] = {
        // Density 3: two sub-pulses of 3000 samples, each sounding for 1500.
        {3, true, 0, true},
        {3, true, 1499, true},
        {3, true, 1500, false},
        {3, true, 2999, false},
        {3, true, 3000, true},
        {3, true, 4499, true},
        {3, true, 4500, false},
        {3, true, 5999, false},
        // Density 4: three pulses of 2000.
        {4, true, 999, true},
        {4, true, 1000, false},
        {4, true, 2000, true},
        // A plain step, or densities switched off, sound the whole step.
        {1, true, 1500, true},
        {3, false, 1500, true},
        {3, false, 4500, true},
        // Density 0 (only from a stored state) is one pulse, like density 2.
        {0, true, 2999, true},
        {0, true, 3000, false},
        {2, true, 3000, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.density) + (c.densityEnabled ? " on @ " : " off @ ") +
                     juce::String(c.position));
        fill(1.0, (juce::uint8)c.density);
        sequencer.setDensityEnabled(c.densityEnabled, true);
        sequencer.gainLeft = 0.0;

        run(c.position, 1);
        EXPECT_DOUBLE_EQ(sequencer.gainLeft, c.sounds ? 0.1 : 0.0);
    }
}

TEST_F(KRGate, GainsGlideByTheSmoothingCoefficientPerSample)
{
    auto out = run(0, 2);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(out.getSample(0, 1), 0.19f);
    EXPECT_DOUBLE_EQ(sequencer.gainLeft, 0.19);
    EXPECT_DOUBLE_EQ(sequencer.gainRight, 0.19);

    for (const auto& [smooth, first] : {std::pair{0.5, 0.0505}, std::pair{1.0, 0.001}})
    {
        sequencer.setSmooth(smooth, true);
        sequencer.gainLeft = 0.0;
        run(0, 1);
        EXPECT_NEAR(sequencer.gainLeft, first, 1e-15);
    }

    // The gains carry over from block to block, also across a stop.
    playhead.isPlaying = false;
    const auto before = sequencer.gainLeft;
    run(0, 64);
    EXPECT_EQ(sequencer.gainLeft, before);
}

//==============================================================================
namespace
{
/** The gate exactly as written down, with fmod at every turn: the figure the fast gate must
    reproduce bit for bit. */
struct PlainGate
{
    KRSteps left, right;
    int start = 0, end = 15;
    KRMotion motion = KRMotion::forward;
    double shuffle = 0.0, smooth = 0.0, samplesPerStep = 0.0, samplesPerCycle = 0.0;
    bool densityEnabled = true, stereo = true;

    double gainLeft = 0.0, gainRight = 0.0;
    int lastRawStep = -1, playedStep = 0;
    bool backward = false;

    double target(const KRStep& s, juce::int64 p, double o) const
    {
        const int k = densityEnabled ? (int)s.density - 1 : 0;
        if (k == 0)
            return s.volume;
        const auto length = samplesPerStep / juce::jmax(k, 1);
        const auto phase = std::fmod((double)p, length) / length - o;
        return (0.0 <= phase && phase < 0.5) ? s.volume : 0.0;
    }

    void process(juce::AudioBuffer<float>& wet, juce::int64 first)
    {
        const auto c = 0.1 - 0.099 * smooth;
        for (int i = 0; i < wet.getNumSamples(); ++i)
        {
            const auto p = first + i;
            const auto position = std::fmod((double)p, samplesPerCycle) * 64 / samplesPerCycle;
            const auto o = std::floor(std::fmod(position, 2.0)) == 1.0 ? shuffle * 0.3 : 0.0;
            const int length = (juce::uint8)(end - start) + 1;
            const int raw = (int)std::floor(start + std::fmod(position - o, (double)length));

            int s = raw;
            if (motion == KRMotion::backward)
            {
                s = end - (raw - start);
                backward = true;
            }
            else if (motion == KRMotion::pingPong)
            {
                if (raw != lastRawStep)
                {
                    if (playedStep == end)
                        backward = true;
                    else if (playedStep == start)
                        backward = false;
                    lastRawStep = raw;
                }
                s = backward ? end - (raw - start) : raw;
            }
            else
            {
                backward = false;
            }
            playedStep = s;

            gainLeft = gainLeft + (target(left[(size_t)s], p, o) - gainLeft) * c;
            if (stereo)
                gainRight = gainRight + (target(right[(size_t)s], p, o) - gainRight) * c;

            wet.setSample(0, i, (float)((double)wet.getSample(0, i) * gainLeft));
            if (wet.getNumChannels() > 1)
                wet.setSample(1, i, wet.getSample(1, i) * (float)(stereo ? gainRight : gainLeft));
        }
    }
};
} // namespace

TEST_F(KRGate, FollowsTheFormulaToTheSampleAtAnyPositionAndTempo)
{
    struct Case
    {
        double bpm;
        KRNoteLength length;
        KRMotion motion;
        int start, end;
        double shuffle, smooth;
        bool stereo, densityEnabled;
        juce::int64 position;
        int blockSize, blocks;
        int channels = 2;
    };

    const Case cases[] = {
        {133.7, KRNoteLength::sixteenth, KRMotion::forward, 3, 13, 0.37, 0.2, true, true, tenHours + 12345,
         4096, 24},
        {97.0, KRNoteLength::eighthTriplet, KRMotion::backward, 0, 10, 1.0, 0.0, true, true, 0, 512, 200},
        {240.0, KRNoteLength::sixtyFourth, KRMotion::pingPong, 5, 9, 0.5, 0.7, true, true, 123457, 64, 1500},
        {120.0, KRNoteLength::thirtySecond, KRMotion::forward, 0, 63, 0.8, 0.0, false, true, tenHours, 1000,
         90},
        {61.3, KRNoteLength::quarterTriplet, KRMotion::pingPong, 0, 62, 0.1, 0.0, true, true, tenHours * 7,
         333, 300},
        // Whole steps only: every change of level happens at a step boundary, swing included.
        {150.0, KRNoteLength::sixteenth, KRMotion::forward, 0, 15, 0.9, 0.0, true, false, tenHours + 77, 512,
         200},
        {87.0, KRNoteLength::thirtySecond, KRMotion::backward, 2, 60, 0.6, 0.3, false, false, 999, 4096, 30},
        // Across 2^53, where a position stops converting to a double exactly: every sample's
        // place follows from its own rounded position, not from counting on from the last one.
        {133.7, KRNoteLength::sixtyFourth, KRMotion::pingPong, 1, 18, 1.0, 0.0, true, true,
         (1LL << 53) - 3000, 1000, 12},
        // Mono blocks: one channel is gated, but both gains follow their sequences, and blocks
        // shorter than the gate's longest run of unchanged samples.
        {120.0, KRNoteLength::sixteenth, KRMotion::forward, 0, 15, 0.0, 0.0, true, true, 0, 512, 40, 1},
        {101.0, KRNoteLength::thirtySecond, KRMotion::pingPong, 4, 20, 0.4, 0.6, true, true, tenHours + 5,
         4096, 20, 1},
        {112.0, KRNoteLength::sixteenthTriplet, KRMotion::backward, 0, 31, 0.7, 0.1, false, true, 31, 1000,
         30, 1},
        {140.0, KRNoteLength::sixtyFourth, KRMotion::forward, 2, 11, 0.3, 0.0, true, true, 17, 37, 2000},
        {90.0, KRNoteLength::thirtySecond, KRMotion::pingPong, 0, 7, 0.9, 0.2, true, true, 5, 1, 20000},
        {133.0, KRNoteLength::sixteenth, KRMotion::backward, 1, 14, 0.2, 0.0, true, true, 3, 63, 700, 1},
    };

    // Both MIDI outputs on: each block ends with the controller values of its last gains.
    midiOut.setActive(0, true);
    midiOut.setActive(1, true);
    midiOut.setChannel(0, 1);
    midiOut.setChannel(1, 2);
    auto controllerValues = [this]
    {
        std::pair<int, int> values{-1, -1};
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            (message.getChannel() == 1 ? values.first : values.second) = message.getControllerValue();
        }
        return values;
    };
    auto expectedValue = [](double gain) { return (int)juce::jmin((float)gain * 127.0f, 127.0f); };

    int caseIndex = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(caseIndex++);

        sequencer.setQuantization(c.length, true);
        setRange(c.start, c.end, c.motion);
        playhead.setTempo(c.bpm, false);
        sequencer.setShuffle(c.shuffle, true);
        sequencer.setSmooth(c.smooth, true);
        sequencer.setStereoSequencerActive(c.stereo, true);
        sequencer.setDensityEnabled(c.densityEnabled, true);

        // Every density the gate can meet, stored ones included.
        juce::Random random(caseIndex);
        const juce::uint8 densities[] = {0, 1, 1, 2, 3, 4, 7};
        for (auto* steps : {&sequencer.stepsLeft, &sequencer.stepsRight})
            for (auto& s : *steps)
                s = {false, random.nextDouble(), densities[random.nextInt(7)]};

        PlainGate plain;
        plain.left = sequencer.stepsLeft;
        plain.right = sequencer.stepsRight;
        plain.start = c.start;
        plain.end = c.end;
        plain.motion = c.motion;
        plain.shuffle = c.shuffle;
        plain.smooth = c.smooth;
        plain.stereo = c.stereo;
        plain.densityEnabled = c.densityEnabled;
        plain.samplesPerStep = playhead.samplesPerStep;
        plain.samplesPerCycle = playhead.samplesPerCycle;
        plain.gainLeft = sequencer.gainLeft;
        plain.gainRight = sequencer.gainRight;
        plain.lastRawStep = sequencer.lastRawStep;
        plain.playedStep = sequencer.playedStep;
        plain.backward = sequencer.pingPongBackward;

        auto position = c.position;
        for (int b = 0; b < c.blocks; ++b)
        {
            auto input = constant(c.channels, c.blockSize, 0.0f);
            for (int i = 0; i < c.blockSize; ++i)
            {
                input.setSample(0, i, 0.25f + 0.001f * (float)(i % 7));
                if (c.channels > 1)
                    input.setSample(1, i, -0.5f - 0.001f * (float)(i % 5));
            }

            auto ours = input;
            playhead.samplePosition = position;
            midi.clear();
            sequencer.processBlock(ours, midi);
            plain.process(input, position);

            ASSERT_TRUE(sameValues(ours, input)) << "block " << b << ", " << firstDifference(ours, input);
            ASSERT_EQ(sequencer.currentStep.load(), plain.playedStep) << "block " << b;
            ASSERT_EQ(sequencer.gainRight, plain.gainRight) << "block " << b;
            ASSERT_EQ(controllerValues(),
                      std::make_pair(expectedValue(plain.gainLeft), expectedValue(plain.gainRight)))
                << "block " << b;
            position += c.blockSize;
        }
        EXPECT_EQ(sequencer.gainLeft, plain.gainLeft);
        EXPECT_EQ(sequencer.gainRight, plain.gainRight);
    }
}

TEST_F(KRGate, AChangeBetweenBlocksShapesTheNextBlockMidStep)
{
    // Inside a step the gate finds at once how far its targets hold, often past the end of the
    // block; whatever changes before the next block must still shape that block from its first
    // sample on.
    enum Change
    {
        stepVolume,
        smoothing,
        positionJump,
        tempo
    };

    for (const auto change : {stepVolume, smoothing, positionJump, tempo})
    {
        SCOPED_TRACE(change);
        playhead.setTempo(120.0, false);
        sequencer.setSmooth(0.3, true);
        juce::Random random(change);
        for (juce::uint8 i = 0; i < 64; ++i)
        {
            sequencer.setStep(true, i, {false, 0.2 + 0.8 * random.nextDouble(), 1}, false);
            sequencer.setStep(false, i, {false, 0.2 + 0.8 * random.nextDouble(), 1}, false);
        }

        PlainGate plain;
        plain.left = sequencer.stepsLeft;
        plain.right = sequencer.stepsRight;
        plain.smooth = 0.3;
        plain.samplesPerStep = playhead.samplesPerStep;
        plain.samplesPerCycle = playhead.samplesPerCycle;
        plain.gainLeft = sequencer.gainLeft;
        plain.gainRight = sequencer.gainRight;

        juce::int64 position = 10 * step + 100;
        for (int b = 0; b < 40; ++b)
        {
            if (b == 20)
            {
                switch (change)
                {
                    case stepVolume:
                        sequencer.setStep(true, 10, {false, 0.05, 1}, false);
                        plain.left[10].volume = 0.05;
                        break;
                    case smoothing:
                        sequencer.setSmooth(0.9, true);
                        plain.smooth = 0.9;
                        break;
                    case positionJump: // a host's loop, back to an earlier step
                        position -= 3 * step;
                        break;
                    case tempo:
                        // A host hands over its own position with the new tempo.
                        playhead.setTempo(100.0, false);
                        plain.samplesPerStep = playhead.samplesPerStep;
                        plain.samplesPerCycle = playhead.samplesPerCycle;
                        break;
                }
            }

            auto input = constant(2, 64, 0.5f);
            auto ours = input;
            playhead.samplePosition = position;
            sequencer.processBlock(ours, midi);
            plain.process(input, position);

            ASSERT_TRUE(sameValues(ours, input)) << "block " << b << ", " << firstDifference(ours, input);
            position += 64;
        }
    }
}

//==============================================================================
TEST_F(KRGate, StereoOffGatesTheRightChannelByTheLeftSequence)
{
    for (auto& s : sequencer.stepsRight)
        s.volume = 0.0;
    sequencer.setStereoSequencerActive(false, true);
    sequencer.gainRight = 0.7;
    midiOut.setActive(1, true);
    midiOut.setChannel(1, 5);

    auto out = run(0, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.getSample(1, i), out.getSample(0, i));
    EXPECT_GT(out.getSample(1, 2), 0.0f);
    EXPECT_EQ(sequencer.gainRight, 0.7);

    // The second output keeps sending the frozen right gain: 0.7 x 127 = 88.9.
    ASSERT_EQ(midi.getNumEvents(), 1);
    const auto message = (*midi.begin()).getMessage();
    EXPECT_EQ(message.getChannel(), 5);
    EXPECT_EQ(message.getControllerValue(), 88);
}

TEST_F(KRGate, GatesAMonoBlockOnItsOneChannel)
{
    auto stereoPrepared = run(0, 2, 1);
    EXPECT_EQ(stereoPrepared.getNumChannels(), 1);
    EXPECT_FLOAT_EQ(stereoPrepared.getSample(0, 1), 0.19f);

    sequencer.prepareToPlay(rate, 512, 1);
    sequencer.gainLeft = 0.0;
    auto mono = run(0, 2, 1);
    EXPECT_FLOAT_EQ(mono.getSample(0, 1), 0.19f);

    // A stereo block on a mono-prepared sequencer mixes the wet copy into channel 0 only.
    sequencer.gainLeft = 0.0;
    auto wide = run(0, 2, 2);
    EXPECT_FLOAT_EQ(wide.getSample(0, 1), 0.19f);
    EXPECT_EQ(wide.getSample(1, 1), 0.0f);
}

TEST_F(KRGate, ChannelsAboveTheSecondAreNeverGated)
{
    sequencer.prepareToPlay(rate, 512, 3);
    auto out = run(0, 4, 3);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(out.getSample(1, 0), 0.1f);
    EXPECT_EQ(out.getSample(2, 3), 1.0f);
}

TEST_F(KRGate, BypassLeavesAudioAndMidiBitForBit)
{
    midiOut.setActive(0, true);
    sequencer.setFilterActive(true, true);
    sequencer.setDryWet(0.3, true);
    run(step * 3, 64);
    const auto stepBefore = sequencer.currentStep.load();
    const auto gainBefore = sequencer.gainLeft;

    sequencer.setBypassActive(true, true);

    juce::Random random(7);
    juce::AudioBuffer<float> input(2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            input.setSample(ch, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer incoming;
    incoming.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 3);
    incoming.addEvent(juce::MidiMessage::controllerEvent(2, 7, 9), 200);

    auto buffer = input;
    auto midiCopy = incoming;
    playhead.samplePosition = step * 9;
    processor.processBlock(buffer, midiCopy);

    EXPECT_TRUE(sameBits(buffer, input));
    EXPECT_TRUE(sameMidi(midiCopy, incoming));
    EXPECT_EQ(sequencer.currentStep.load(), stepBefore);
    EXPECT_EQ(sequencer.gainLeft, gainBefore);
}

TEST_F(KRGate, StoppedPassesOnlyTheDryShare)
{
    midiOut.setActive(0, true);
    sequencer.setDryWet(0.25, true);
    playhead.isPlaying = false;

    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    const auto incoming = midi;

    auto out = run(step, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.getSample(1, i), 0.75f);
    EXPECT_EQ(sequencer.currentStep.load(), -1);
    EXPECT_TRUE(sameMidi(midi, incoming));

    sequencer.setDryWet(1.0, true);
    run(step, 64);
    out = run(step, 64);
    EXPECT_EQ(out.getMagnitude(0, 64), 0.0f);
}

TEST_F(KRGate, ADryWetChangeRampsAcrossTheNextBlock)
{
    // Level 0.5 with the gain already there: the wet copy is half the input throughout.
    fill(0.5, 1);
    sequencer.gainLeft = sequencer.gainRight = 0.5;
    run(0, 512);

    sequencer.setDryWet(0.0, true);
    auto out = run(512, 512);

    // Dry ramps 0 -> 511/512, wet 1 -> 1/512.
    for (int j = 0; j < 512; ++j)
    {
        const auto dry = j / 512.0;
        const auto wet = 1.0 - j / 512.0;
        ASSERT_NEAR(out.getSample(0, j), dry + 0.5 * wet, 1e-5) << j;
    }

    // An unchanged setting applies constant gains.
    out = run(1024, 512);
    EXPECT_EQ(out.getSample(0, 0), 1.0f);
    EXPECT_EQ(out.getSample(0, 511), 1.0f);
}

TEST_F(KRGate, AnUnchangedDryWetMixesAsJucesGainRampsDoToTheBit)
{
    // The mix of an unchanged setting takes its own one-pass way (all wet, the gate works on the
    // block itself); what it gives must be what JUCE's ramps give, negative zeros and all. The
    // filter is out, so the mix is the output. A twin at dry/wet 0.5, fed the same blocks, gates
    // them alike (the mix does not touch the gate) and keeps the gated copy to mix with.
    struct Case
    {
        double dryWet;
        int preparedChannels;
    };
    const Case cases[] = {{1.0, 2}, {0.25, 2}, {0.0, 2}, {1.0, 1}, {0.6, 1}};

    KRProcessor twinProcessor;
    twinProcessor.prepareToPlay(rate, 512);
    auto& twin = *twinProcessor.manager.sequencer;
    twin.setSmooth(0.0, true);
    twin.setDryWet(0.5, true);
    twin.stepsRight = sequencer.stepsRight;
    twinProcessor.playhead.isPlaying = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.dryWet) + " / " + juce::String(c.preparedChannels));
        sequencer.prepareToPlay(rate, 512, c.preparedChannels);
        twin.prepareToPlay(rate, 512, c.preparedChannels);
        sequencer.setDryWet(c.dryWet, true);

        // Levels of 0 among the rest give exact zeros of both signs in the gated copy.
        juce::Random random(5);
        for (juce::uint8 i = 0; i < 64; ++i)
        {
            const KRStep s{false, i % 3 == 0 ? 0.0 : random.nextDouble(), 1};
            sequencer.setStep(true, i, s, false);
            twin.setStep(true, i, s, false);
        }
        sequencer.gainLeft = sequencer.gainRight = twin.gainLeft = twin.gainRight = 0.0;

        // The block after the change ramps; the ones after it are unchanged.
        auto first = constant(2, 256, 0.5f);
        auto twinFirst = first;
        playhead.samplePosition = twinProcessor.playhead.samplePosition = 0;
        sequencer.processBlock(first, midi);
        twin.processBlock(twinFirst, midi);

        for (int b = 1; b < 4; ++b)
        {
            auto input = constant(2, 256, 0.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    input.setSample(ch, i, random.nextFloat() - 0.5f);

            auto ours = input, twins = input;
            playhead.samplePosition = twinProcessor.playhead.samplePosition = step * 3 * b;
            sequencer.processBlock(ours, midi);
            twin.processBlock(twins, midi);

            const auto wet = (float)c.dryWet;
            auto expected = input;
            const auto& gated = twin.wetBuffer;
            const auto wetChannels = juce::jmin(c.preparedChannels, gated.getNumChannels());
            for (int ch = 0; ch < 2; ++ch)
                expected.applyGainRamp(ch, 0, 256, 1.0f - wet, 1.0f - wet);
            for (int ch = 0; ch < wetChannels; ++ch)
                expected.addFromWithRamp(ch, 0, gated.getReadPointer(ch), 256, wet, wet);

            ASSERT_TRUE(sameBits(ours, expected)) << "block " << b << ", " << firstDifference(ours, expected);
        }
    }
}

TEST_F(KRGate, TheFirstBlockStartsFromThePresentDryWet)
{
    // Ramping in from "no setting yet" would start the dry part at gain 2 and the wet part at -1.
    sequencer.setDryWet(0.5, true);
    playhead.isPlaying = false;
    auto out = run(0, 64);
    EXPECT_EQ(out.getSample(0, 0), 0.5f);
    EXPECT_EQ(out.getSample(1, 63), 0.5f);
}

TEST_F(KRGate, MidiCarriesTheLastSamplesGainsAndDropsWhatCameIn)
{
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    run(0, 10);
    EXPECT_TRUE(midi.isEmpty()); // both outputs off

    midiOut.setActive(0, true); // channel 0: all sixteen
    midiOut.setActive(1, true);
    midiOut.setChannel(1, 9);
    midiOut.setCC(1, 74);
    sequencer.stepsRight[0].volume = 0.5;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 5);

    run(10, 20);
    ASSERT_EQ(midi.getNumEvents(), 17);

    int channel = 1;
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        EXPECT_EQ(metadata.samplePosition, 0);
        ASSERT_TRUE(m.isController());
        if (channel <= 16)
        {
            EXPECT_EQ(m.getChannel(), channel++);
            EXPECT_EQ(m.getControllerNumber(), 2);
            EXPECT_EQ(m.getControllerValue(), (int)((float)sequencer.gainLeft * 127.0f));
        }
        else
        {
            EXPECT_EQ(m.getChannel(), 9);
            EXPECT_EQ(m.getControllerNumber(), 74);
            EXPECT_EQ(m.getControllerValue(), (int)((float)sequencer.gainRight * 127.0f));
        }
    }
}

TEST_F(KRGate, TheWetCopyKeepsItsStorageForBlocksThatFit)
{
    // Only a block that keeps some of its dry signal needs the copy.
    sequencer.setDryWet(0.5, true);
    run(0, 512);
    const auto* storage = sequencer.wetBuffer.getReadPointer(0);
    for (const int length : {64, 1, 512, 300})
    {
        run(0, length);
        EXPECT_EQ(sequencer.wetBuffer.getReadPointer(0), storage) << length;
    }
}

//==============================================================================
TEST_F(KRGate, PositionsBeforeZeroStayUngatedInEveryMotion)
{
    // A range far from step 0: played backwards from a position before zero, the formula would
    // reach up to step 103 of a 64-step sequence.
    for (const auto motion : {KRMotion::forward, KRMotion::backward, KRMotion::pingPong})
    {
        SCOPED_TRACE((int)motion);
        setRange(40, 63, motion);
        fill(0.0, 1);
        sequencer.gainLeft = sequencer.gainRight = 0.0;
        sequencer.currentStep = 50;

        for (const auto position : {(juce::int64)-1000, std::numeric_limits<juce::int64>::min()})
        {
            auto out = run(position, 1000);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(out.getSample(0, i), 1.0f) << i;
            EXPECT_EQ(sequencer.currentStep.load(), 50);
            EXPECT_TRUE(midi.isEmpty());
        }

        // The block that crosses zero gates from position 0 on.
        auto out = run(-10, 20);
        EXPECT_EQ(out.getSample(0, 9), 1.0f);
        EXPECT_EQ(out.getSample(0, 10), 0.0f);
        const auto s = sequencer.currentStep.load();
        EXPECT_TRUE(s >= 40 && s <= 63) << s;
    }
}

TEST_F(KRGate, CycleEndsCountOncePerPassInEveryMotion)
{
    struct Case
    {
        KRMotion motion;
        int start, end, steps, expected;
    };

    const Case cases[] = {
        {KRMotion::forward, 0, 15, 64, 4},
        {KRMotion::backward, 0, 15, 64, 4},
        // Ping-pong ends a pass at every turn: 16 passes of 4 steps, the first one started by
        // the transport rather than a turn.
        {KRMotion::pingPong, 0, 3, 64, 15},
        {KRMotion::pingPong, 2, 9, 32, 3},
        {KRMotion::pingPong, 5, 6, 8, 3},
        // A one-step range: every step of the cycle is a pass of its own, in every motion.
        {KRMotion::forward, 7, 7, 40, 40},
        {KRMotion::backward, 7, 7, 40, 40},
        {KRMotion::pingPong, 7, 7, 40, 40},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String((int)c.motion) + " " + juce::String(c.start) + ".." + juce::String(c.end));
        setRange(c.start, c.end, c.motion);
        sequencer.setInfinitySteps(64, true);
        sequencer.setInfinityActive(true, true);
        sequencer.lastRawStep = -1;
        sequencer.playedStep = c.start;
        sequencer.pingPongBackward = false;

        for (int k = 0; k < c.steps; ++k)
            run(step * k + 1, 1);
        EXPECT_EQ(sequencer.infinityCycleCounter.load(), c.expected);
        sequencer.setInfinityActive(false, true);
    }
}

TEST_F(KRGate, AForwardPassEndsAsItsLastStepBeginsAndABackwardOneAsItsFirst)
{
    setRange(0, 15, KRMotion::forward);
    sequencer.setInfinitySteps(64, true);
    sequencer.setInfinityActive(true, true);

    run(0, (int)(step * 15));
    EXPECT_EQ(sequencer.infinityCycleCounter.load(), 0);
    run(step * 15, 1);
    EXPECT_EQ(sequencer.infinityCycleCounter.load(), 1);

    sequencer.setMotion(KRMotion::backward, true);
    sequencer.setInfinityActive(false, true);
    sequencer.setInfinityActive(true, true);
    run(step * 16, 1); // step 15 plays: the pass starts
    EXPECT_EQ(sequencer.infinityCycleCounter.load(), 1);
    run(step * 17, (int)(step * 15));
    EXPECT_EQ(sequencer.infinityCycleCounter.load(), 1);
}

//==============================================================================
namespace
{
/** Holds the sequencer's mutex on another thread, as a setter in progress would. */
class BusySetter
{
public:
    explicit BusySetter(juce::CriticalSection& m)
        : thread(
              [this, &m]
              {
                  const juce::ScopedLock sl(m);
                  held = true;
                  while (!release)
                      std::this_thread::yield();
              })
    {
        while (!held)
            std::this_thread::yield();
    }

    ~BusySetter() { finish(); }

    void finish()
    {
        release = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> held{false}, release{false};
    std::thread thread;
};
} // namespace

TEST_F(KRGate, NeverWaitsForASetterAndCatchesUpOnceItIsDone)
{
    setRange(0, 15, KRMotion::forward);
    sequencer.setInfinitySteps(64, true);
    sequencer.setInfinityActive(true, true);
    run(step * 14, 1);

    {
        BusySetter setter(sequencer.mutex);

        // Halfway through its work, the setter has silenced the steps. The block must not wait
        // for it and runs on the steps it saw last; the cycle end it meets waits for its turn.
        fill(0.0, 1);
        sequencer.gainLeft = 0.0;
        auto out = run(step * 15, 32);
        EXPECT_GT(out.getSample(0, 31), 0.9f);
        EXPECT_EQ(sequencer.infinityCycleCounter.load(), 0);

        setter.finish();
    }

    // The next block reads the finished pattern, and its first sample runs the late cycle end.
    auto out = run(step * 15 + 32, 32);
    EXPECT_EQ(sequencer.infinityCycleCounter.load(), 1);
    EXPECT_LT(out.getSample(0, 31), out.getSample(0, 0));
}
