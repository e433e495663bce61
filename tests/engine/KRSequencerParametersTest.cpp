/*
 * Tests the host-facing parameters of a plug-in instance: their names, step counts and defaults,
 * the sequencer members that record them and the path of values from setters to the host and back.
 * It also covers how values map to display texts, how typed texts map back to values, and how bad
 * values, sample rates and gains are handled while playing. The unnamed enum gives each
 * parameter's index in the order the host sees them, and every test looks parameters up by that
 * index through the fixture's parameter helper. KRHostPushLog collects pushes to the host and
 * SettingNotifications counts listener calls, so a round trip can be shown to cause neither.
 */
#include "core/KRExposedParameter.h"
#include "core/KRProcessor.h"
#include "core/KRStandaloneScope.h"
#include "engine/KRSequencer.h"
#include "support/KRDecimalCommaLocale.h"
#include "support/KRHostPushLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
/** Counts the setting notifications a host echo could cause. */
struct SettingNotifications : KRSequencer::Listener
{
    // Counting starts when this is built, which in the round-trip test is after the setter under
    // test has already run.
    explicit SettingNotifications(KRSequencer& s) : sequencer(s) { sequencer.listeners.add(this); }
    ~SettingNotifications() override { sequencer.listeners.remove(this); }

    void numOfStepsChanged(juce::uint8) override { ++count; }
    void quantizationChanged(KRNoteLength, bool) override { ++count; }
    void motionChanged(KRMotion) override { ++count; }
    void infinityStepsChanged(juce::uint8) override { ++count; }
    void disGrowStepsSizeChanged(juce::uint8) override { ++count; }
    void filterTypeChanged(KRFilterType) override { ++count; }
    void densityCounterChanged(juce::uint8) override { ++count; }
    void infinityActiveChanged(bool) override { ++count; }
    void disintegrationActiveChanged(bool) override { ++count; }
    void growActiveChanged(bool) override { ++count; }
    void stereoSequencerActiveChanged(bool) override { ++count; }
    void linkSequencersActiveChanged(bool) override { ++count; }
    void lockStepsActiveChanged(bool) override { ++count; }
    void bypassChanged(bool) override { ++count; }
    void filterActiveChanged(bool) override { ++count; }
    void densityEnabledChanged(bool) override { ++count; }
    void flowModeChanged(bool) override { ++count; }
    void randomModeChanged(KRRandomMode) override { ++count; }

    KRSequencer& sequencer;
    int count = 0;
};

/** A plug-in instance as a host sees it: the test program registers no JUCE application. */
class KRSequencerParameters : public ::testing::Test
{
protected:
    // There is no bounds check, so index must be below getParameters().size().
    juce::AudioProcessorParameter& parameter(int index) { return *processor.getParameters()[index]; }

    KRProcessor processor;
    KRSequencer& seq = *processor.manager.sequencer;
};

// The enumerators count up from 0 and serve as host parameter indices; their order must match the
// declaration list in the first test.
enum
{
    dryWet,
    shuffle,
    smoother,
    complexity,
    sequenceLength,
    quantization,
    motion,
    infinitySteps,
    infinityActive,
    disEnabled,
    growEnabled,
    disGrowSteps,
    stereo,
    linkStereo,
    lockSteps,
    bypass,
    frequency,
    resonance,
    filterActive,
    filterType,
    densityCount,
    densityEnabled,
    flowMode,
    globalRandom
};
} // namespace

//==============================================================================
TEST_F(KRSequencerParameters, AHostSeesTheDeclarationsInTheirOrder)
{
    struct Declaration
    {
        const char* name;
        int steps;
        float defaultValue;
    };

    // For example, Sequence Length has 63 steps for lengths 2..64, and its default of 14/62 reads
    // as 16 steps in the text test; Sequence Quantization's default of 7/11 reads as "1/16".
    const std::vector<Declaration> declarations = {
        {"Dry Wet", 101, 1.0f},
        {"Shuffle", 101, 0.0f},
        {"Smoother", 101, 0.5f},
        {"Complexity", 101, 0.550000012f},
        {"Sequence Length", 63, 0.225806445f},
        {"Sequence Quantization", 12, 0.636363626f},
        {"Motion", 3, 0.0f},
        {"Infinity Steps", 64, 0.0f},
        {"Infinity Active", 2, 0.0f},
        {"Dis Enabled", 2, 0.0f},
        {"Grow Enabled", 2, 0.0f},
        {"Dis Grow Steps", 64, 0.0f},
        {"Stereo Sequencers", 2, 1.0f},
        {"Link Stereo Sequencers", 2, 0.0f},
        {"Lock Steps Active", 2, 0.0f},
        {"Bypass", 2, 0.0f},
        {"Frequency Filter", 19981, 1.0f},
        {"Resonance", 140, 0.0f},
        {"Filter Active", 2, 0.0f},
        {"Filter Type", 3, 0.0f},
        {"Density Count", 101, 0.0f},
        {"Density Enabled", 2, 0.0f},
        {"Flow Mode", 2, 0.0f},
        {"Global Random", 2, 0.0f},
    };

    ASSERT_EQ(processor.getParameters().size(), (int)declarations.size());

    for (int i = 0; i < (int)declarations.size(); ++i)
    {
        SCOPED_TRACE(i);
        auto& p = parameter(i);
        EXPECT_EQ(p.getParameterIndex(), i);
        // getName(4) asks for at most 4 characters, but the whole name must come back.
        EXPECT_EQ(p.getName(4), declarations[(size_t)i].name) << "the whole name, whatever the length asked";
        EXPECT_EQ(p.getNumSteps(), declarations[(size_t)i].steps);
        EXPECT_EQ(p.getDefaultValue(), declarations[(size_t)i].defaultValue);
        // Every parameter reports itself as discrete and as a meta parameter, Frequency and
        // Resonance included.
        EXPECT_TRUE(p.isDiscrete());
        EXPECT_TRUE(p.isMetaParameter());
        EXPECT_TRUE(p.getLabel().isEmpty());
    }
}

TEST_F(KRSequencerParameters, EachFactoryRecordsItsParameterInTheSequencer)
{
    // Each pair holds an index and the pointer the sequencer stores; the loop compares addresses,
    // not values.
    const std::vector<std::pair<int, KRExposedParameter*>> records = {
        {dryWet, seq.dryWetParameter},
        {shuffle, seq.shuffleParameter},
        {smoother, seq.smoothParameter},
        {complexity, seq.complexityParameter},
        {sequenceLength, seq.numOfStepsParameter},
        {quantization, seq.quantizationParameter},
        {motion, seq.motionParameter},
        {infinitySteps, seq.infinityStepsParameter},
        {infinityActive, seq.infinityActiveParameter},
        {disEnabled, seq.disintegrationActiveParameter},
        {growEnabled, seq.growActiveParameter},
        {disGrowSteps, seq.disGrowStepsParameter},
        {stereo, seq.stereoSequencerActiveParameter},
        {linkStereo, seq.linkSequencersActiveParameter},
        {lockSteps, seq.lockStepsActiveParameter},
        {bypass, seq.bypassParameter},
        {frequency, seq.filterFrequencyParameter},
        {resonance, seq.filterResonanceParameter},
        {filterActive, seq.filterActiveParameter},
        {filterType, seq.filterTypeParameter},
        {densityCount, seq.densityCountParameter},
        {densityEnabled, seq.densityEnabledParameter},
        {flowMode, seq.flowModeParameter},
        {globalRandom, seq.randomModeParameter},
    };

    for (const auto& [index, recorded] : records)
        EXPECT_EQ(&parameter(index), recorded) << index;
}

TEST_F(KRSequencerParameters, TheHostsBypassSwitchIsTheBypassParameter)
{
    EXPECT_EQ(processor.getBypassParameter(), &parameter(bypass));

    // Inside the standalone scope a new processor declares no parameters, so it has no bypass
    // parameter either.
    KRStandaloneScope standalone;
    KRProcessor standaloneProcessor;
    EXPECT_TRUE(standaloneProcessor.getParameters().isEmpty());
    EXPECT_EQ(standaloneProcessor.getBypassParameter(), nullptr);
}

//==============================================================================
TEST_F(KRSequencerParameters, EveryWholeSettingSurvivesTheTripToTheHostAndBack)
{
    struct Row
    {
        int index;
        int first, last;
        std::function<void(int)> set; // as the editor would, not from the host
        std::function<int()> get;
    };

    const std::vector<Row> rows = {
        {sequenceLength, 2, 64, [this](int n) { seq.setNumOfSteps((juce::uint8)n, false, false, false); },
         [this] { return (int)seq.numOfSteps.load(); }},
        {quantization, 0, 11, [this](int q) { seq.setQuantization((KRNoteLength)q, false); },
         [this] { return (int)seq.quantization.load(); }},
        {motion, 0, 2, [this](int m) { seq.setMotion((KRMotion)m, false); },
         [this] { return (int)seq.motion.load(); }},
        {infinitySteps, 1, 64, [this](int n) { seq.setInfinitySteps((juce::uint8)n, false); },
         [this] { return (int)seq.infinitySteps.load(); }},
        {disGrowSteps, 1, 64, [this](int n) { seq.setDisGrowStepsSize((juce::uint8)n, false); },
         [this] { return (int)seq.disGrowStepsSize.load(); }},
        {filterType, 0, 2, [this](int t) { seq.setFilterType((KRFilterType)t, false); },
         [this] { return (int)seq.filterType.load(); }},
        {densityCount, 0, 100, [this](int n) { seq.setDensityCounter(n, false); },
         [this] { return (int)seq.densityCounter.load(); }},
        {infinityActive, 0, 1, [this](int on) { seq.setInfinityActive(on != 0, false); },
         [this] { return (int)seq.infinityActive.load(); }},
        {disEnabled, 0, 1, [this](int on) { seq.setDisintegrationActive(on != 0, false); },
         [this] { return (int)seq.disintegrationActive.load(); }},
        {growEnabled, 0, 1, [this](int on) { seq.setGrowActive(on != 0, false); },
         [this] { return (int)seq.growActive.load(); }},
        {stereo, 0, 1, [this](int on) { seq.setStereoSequencerActive(on != 0, false); },
         [this] { return (int)seq.stereoSequencerActive.load(); }},
        {linkStereo, 0, 1, [this](int on) { seq.setLinkSequencersActive(on != 0, false); },
         [this] { return (int)seq.linkSequencersActive.load(); }},
        {lockSteps, 0, 1, [this](int on) { seq.setLockStepsActive(on != 0, false); },
         [this] { return (int)seq.lockStepsActive.load(); }},
        {bypass, 0, 1, [this](int on) { seq.setBypassActive(on != 0, false); },
         [this] { return (int)seq.bypassActive.load(); }},
        {filterActive, 0, 1, [this](int on) { seq.setFilterActive(on != 0, false); },
         [this] { return (int)seq.filterActive.load(); }},
        {flowMode, 0, 1, [this](int on) { seq.setFlowMode(on != 0, false); },
         [this] { return (int)seq.flowMode.load(); }},
        {globalRandom, 0, 1, [this](int mode) { seq.setRandomMode((KRRandomMode)mode, false); },
         [this] { return (int)seq.randomMode.load(); }},
    };

    for (const auto& row : rows)
    {
        for (int setting = row.first; setting <= row.last; ++setting)
        {
            SCOPED_TRACE(juce::String(parameter(row.index).getName(100)) + " " + juce::String(setting));

            // If the setting is already in place, it is first moved to the other end of the range,
            // so the setter under test really changes something and pushes once.
            if (row.get() == setting)
                row.set(setting == row.first ? row.last : row.first);

            // The push log is created after that preparation, so it sees only the single push from
            // the setter below.
            KRHostPushLog host(processor);
            row.set(setting);

            const auto pushes = host.pushesTo(row.index);
            ASSERT_EQ(pushes.size(), 1u);
            // The value sent to the host must equal what the parameter itself reports.
            EXPECT_EQ(pushes[0].second, parameter(row.index).getValue());

            // What a host does next: it hands the value it was told back to the parameter.
            host.pushes.clear();
            SettingNotifications notifications(seq);
            parameter(row.index).setValue(pushes[0].second);

            // The echo must map back to the same whole setting and cause neither a push nor a
            // setting notification.
            EXPECT_EQ(row.get(), setting);
            EXPECT_TRUE(host.pushes.empty());
            EXPECT_EQ(notifications.count, 0);
        }
    }
}

TEST_F(KRSequencerParameters, TheHostAppliesItsValuesThroughTheSetters)
{
    parameter(sequenceLength).setValue(1.5f);
    EXPECT_EQ(seq.numOfSteps, 64) << "held to 0..1 before it is expanded";

    // A value one step above 0 on the frequency parameter gives about 21 Hz.
    parameter(frequency).setValue(1.0f / 19980.0f);
    EXPECT_FLOAT_EQ(seq.filterFrequency, 21.00005f);

    // The counter maps linearly onto 0..1: 0.53 gives 53, and a count of 30 set from the editor
    // reads back as 0.3.
    parameter(densityCount).setValue(0.53f);
    EXPECT_EQ(seq.densityCounter, 53);
    seq.setDensityCounter(30, false);
    EXPECT_FLOAT_EQ(parameter(densityCount).getValue(), 0.3f);

    // The same 0.3 turns disintegration on but leaves infinity off, so the on/off parameters do
    // not all split their range at the same point.
    parameter(disEnabled).setValue(0.3f);
    EXPECT_TRUE(seq.disintegrationActive);
    parameter(infinityActive).setValue(0.3f);
    EXPECT_FALSE(seq.infinityActive);

    // 0.7 still selects random; only 1.0 selects remix.
    parameter(globalRandom).setValue(0.7f);
    EXPECT_EQ(seq.randomMode, KRRandomMode::random);
    parameter(globalRandom).setValue(1.0f);
    EXPECT_EQ(seq.randomMode, KRRandomMode::remix);

    // On the 12-step quantization parameter, 0.6 lands on eighthTriplet, whose text is "1/12".
    parameter(quantization).setValue(0.6f);
    EXPECT_EQ(seq.quantization, KRNoteLength::eighthTriplet);

    // 0.99 still selects backward; only 1.0 reaches the last motion, which reads "PING-PONG" in
    // the text test.
    parameter(motion).setValue(0.99f);
    EXPECT_EQ(seq.motion, KRMotion::backward);

    parameter(complexity).setValue(0.37f);
    // Complexity is stored as the float 0.37f widened to double, not as the double nearest 0.37.
    EXPECT_EQ(seq.complexity, (double)0.37f);
}

namespace
{
/** Every sample of every channel is a number. */
bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    // Returns false at the first NaN or infinite sample in any channel.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

/** One playing block of noise through the processor. */
juce::AudioBuffer<float> playedBlock(KRProcessor& processor)
{
    // A stereo block of 256 samples is filled with noise from the fixed seed 3, so every call gets
    // the same input.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::Random random(3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    // processBlock works in place, so the returned buffer is the processed output.
    processor.processBlock(buffer, midi);
    return buffer;
}
} // namespace

TEST_F(KRSequencerParameters, AValueThatIsNoNumberLeavesEveryParameterWhereItIs)
{
    // Playback runs with the filter on, so every value is also passed through the filter.
    processor.prepareToPlay(48000.0, 256);
    processor.playhead.setPlaying(true, false);
    seq.setFilterActive(true, false);

    const float notNumbers[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};

    for (int index = 0; index < (int)processor.getParameters().size(); ++index)
    {
        auto& p = parameter(index);
        SCOPED_TRACE(p.getName(100));
        // The stored value before any non-number is applied, which every non-number must leave in
        // place.
        const auto before = p.getValue();

        for (const auto value : notNumbers)
        {
            p.setValue(value);
            EXPECT_EQ(p.getValue(), before) << value;
            // Even for a non-number the text must not be empty.
            EXPECT_FALSE(p.getText(value, 100).isEmpty()) << value;
            EXPECT_TRUE(allFinite(playedBlock(processor))) << value;
        }

        // A number afterwards is taken as usual.
        p.setValue(before < 0.5f ? 1.0f : 0.0f);
        EXPECT_NE(p.getValue(), before);
        EXPECT_TRUE(allFinite(playedBlock(processor)));
        p.setValue(before);
    }
}

TEST_F(KRSequencerParameters, ASampleRateThatIsNoRateKeepsTheLastOne)
{
    processor.prepareToPlay(44100.0, 256);
    processor.playhead.setPlaying(true, false);
    seq.setFilterActive(true, false);
    // The step length at 44100 Hz is saved, so each rejected rate can be shown to keep it.
    const double samplesPerStep = processor.playhead.samplesPerStep;

    // A positive rate far below any sound card's (down to the smallest subnormal double) would
    // make the filter's coefficients overflow: it counts as no rate either.
    for (const auto rate :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::denorm_min(), 1.0e-300, 1.0, 999.0})
    {
        SCOPED_TRACE(rate);
        processor.prepareToPlay(rate, 256);
        // Each rate in the list, 1.0 and 999.0 included, leaves the rate and the step length at
        // their 44100 Hz values, and playback stays finite.
        EXPECT_EQ(processor.playhead.sampleRate, 44100.0);
        EXPECT_EQ(processor.playhead.samplesPerStep, samplesPerStep);
        EXPECT_TRUE(allFinite(playedBlock(processor)));
    }
}

TEST_F(KRSequencerParameters, AGainThatIsNoNumberRecoversWithTheNextBlock)
{
    processor.prepareToPlay(48000.0, 256);
    processor.playhead.setPlaying(true, false);
    // The gains are written directly, past any setter; the next block must bring both back to
    // finite values.
    seq.gainLeft = std::numeric_limits<double>::quiet_NaN();
    seq.gainRight = std::numeric_limits<double>::infinity();

    EXPECT_TRUE(allFinite(playedBlock(processor)));
    EXPECT_TRUE(std::isfinite(seq.gainLeft));
    EXPECT_TRUE(std::isfinite(seq.gainRight));
}

//==============================================================================
TEST_F(KRSequencerParameters, ValuesReadAsTheirTexts)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };

    // Halves round to the even percent here: 0.125 reads as "12%" and 0.375 as "38%".
    const std::vector<Case> cases = {
        {dryWet, 1.0f, "100%"},
        {complexity, 0.55f, "55%"},
        {shuffle, 0.125f, "12%"},
        {smoother, 0.375f, "38%"},
        {sequenceLength, 0.0f, "2"},
        {sequenceLength, 1.0f, "64"},
        {sequenceLength, 14.0f / 62.0f, "16"},
        {quantization, 0.6f, "1/12"},
        {quantization, 7.0f / 11.0f, "1/16"},
        {motion, 0.99f, "BACKWARD"},
        {motion, 1.0f, "PING-PONG"},
        {infinitySteps, 1.0f, "64"},
        {infinityActive, 0.3f, "OFF"},
        {infinityActive, 0.51f, "ON"},
        {disEnabled, 0.3f, "ON"},
        {disEnabled, 0.0f, "OFF"},
        {bypass, 0.01f, "ON"},
        {stereo, 0.5f, "OFF"},
        {frequency, 1.0f / 19980.0f, "21 HZ"},
        {frequency, 2.0f / 19980.0f, "22.0001 HZ"},
        {frequency, 0.5f, "10010.5 HZ"},
        {frequency, 1.0f, "20001 HZ"},
        {resonance, 70.0f / 139.0f, "8.05036"},
        {filterType, 0.99f, "BP"},
        {filterType, 1.0f, "HP"},
        {densityCount, 0.3f, "30%"},
        {globalRandom, 0.7f, "OFF"},
        {globalRandom, 1.0f, "ON"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(parameter(c.index).getText(c.value, 2), c.text) << c.index << " at " << c.value;
}

TEST_F(KRSequencerParameters, PlainNumbersShowAPointInADecimalCommaLocaleAndReadBack)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {frequency, 0.5f, "10010.5 HZ"},
        {frequency, 1.0f, "20001 HZ"},
        {resonance, 70.0f / 139.0f, "8.05036"},
    };

    // A decimal comma locale is active for the rest of this test, and plain numbers must still
    // show a point.
    const KRDecimalCommaLocale comma;

    for (const auto& c : cases)
    {
        auto& p = parameter(c.index);
        EXPECT_EQ(p.getText(c.value, 100), juce::String(c.text));

        // What a host shows, typed back, is the same setting.
        p.setValue(p.getValueForText(c.text));
        EXPECT_EQ(p.getCurrentValueAsText(), juce::String(c.text));
    }
}

TEST_F(KRSequencerParameters, TheTextOfAValueNamesTheSettingItSelects)
{
    // Set every discrete parameter to values across its range and compare the text of the value
    // handed in with the text of the value the parameter then reports.
    for (int index = 0; index < processor.getParameters().size(); ++index)
    {
        if (index == frequency || index == resonance)
            continue; // plain numbers, shown as they are

        auto& p = parameter(index);

        // 201 values from 0 to 1 in steps of 0.005.
        for (int k = 0; k <= 200; ++k)
        {
            const auto v = (float)k / 200.0f;
            p.setValue(v);
            // The text of the value handed in must equal the text of the stored value, so a
            // display never names a setting other than the one in effect.
            EXPECT_EQ(p.getText(v, 100), p.getText(p.getValue(), 100)) << p.getName(100) << " at " << v;
        }
    }
}

//==============================================================================
TEST_F(KRSequencerParameters, TypedTextSetsWhatItSays)
{
    struct Case
    {
        int index;
        const char* typed;
        const char* shown;
    };

    // Typed text is trimmed and read without regard to case, and out-of-range input is clamped:
    // "250%" gives 100%, a length of "100" gives 64 and "10" Hz gives 20 HZ.
    const std::vector<Case> cases = {
        {dryWet, "55%", "55%"},
        {dryWet, "55", "55%"},
        {shuffle, " 12 % ", "12%"},
        {complexity, "250%", "100%"},
        {sequenceLength, "16", "16"},
        {sequenceLength, "37", "37"},
        {sequenceLength, "100", "64"},
        {quantization, "1/12", "1/12"},
        {quantization, "1/64", "1/64"},
        {motion, "ping-pong", "PING-PONG"},
        {motion, "Backward", "BACKWARD"},
        {infinitySteps, "8", "8"},
        {disGrowSteps, "64", "64"},
        {infinityActive, "on", "ON"},
        {stereo, "OFF", "OFF"},
        {bypass, "On", "ON"},
        {frequency, "1000 HZ", "1000 HZ"},
        {frequency, "1000hz", "1000 HZ"},
        {frequency, "440", "440 HZ"},
        {frequency, "10", "20 HZ"},
        {resonance, "3.5", "3.5"},
        {filterType, "bp", "BP"},
        {filterType, "HP", "HP"},
        {densityCount, "30%", "30%"},
        {densityCount, "53", "53%"},
        {globalRandom, "ON", "ON"},
        {globalRandom, "off", "OFF"},
    };

    for (const auto& c : cases)
    {
        auto& p = parameter(c.index);
        p.setValue(p.getValueForText(c.typed));
        EXPECT_EQ(p.getCurrentValueAsText(), c.shown) << p.getName(100) << " given \"" << c.typed << "\"";
    }

    // Beyond the text, the sequencer members themselves must hold the typed settings; 1000 Hz is
    // checked to within 0.01.
    parameter(sequenceLength).setValue(parameter(sequenceLength).getValueForText("37"));
    EXPECT_EQ(seq.numOfSteps, 37);
    parameter(frequency).setValue(parameter(frequency).getValueForText("1000 Hz"));
    EXPECT_NEAR(seq.filterFrequency, 1000.0f, 0.01f);
}

TEST_F(KRSequencerParameters, TextThatCannotBeReadLeavesTheParameterWhereItIs)
{
    // The fresh instance has stereo on and the cutoff at the top: reading 0 here would switch
    // stereo off and shut the filter.
    const char* unreadable[] = {"", "banana", "12abc", "1/13", "ON ON", "--5", "5 HZ HZ", "."};

    // For each parameter and each unreadable text, getValueForText must return the current value.
    for (int index = 0; index < processor.getParameters().size(); ++index)
    {
        auto& p = parameter(index);
        for (const auto* text : unreadable)
            EXPECT_EQ(p.getValueForText(text), p.getValue()) << p.getName(100) << " given \"" << text << "\"";
    }

    // Stereo on and the cutoff at the top both read 1.0 here, so an unreadable text gives 1.0
    // rather than 0.
    EXPECT_EQ(parameter(stereo).getValueForText("banana"), 1.0f);
    EXPECT_EQ(parameter(frequency).getValueForText("banana"), 1.0f);
}
