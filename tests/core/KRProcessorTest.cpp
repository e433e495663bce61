/*
 * Tests the processor as a host sees it: the bus layouts it accepts, its identity answers, the
 * factory, the editor, and the parameters it publishes. It also tests how a synced playhead takes
 * position, play state and tempo from a host play head, how the standalone transport runs, and how
 * state is saved and loaded. FakeHostPlayHead hands back whatever position a test stores.
 * runBlocks processes cleared stereo blocks under the callback lock, as a host would.
 * stateWithRoot builds a minimal state block with a chosen root tag and editor height.
 */
#include "core/KRProcessor.h"

#include "core/KRExposedParameter.h"
#include "core/KRGlobal.h"
#include "core/KRStandaloneScope.h"
#include "engine/KRSequencer.h"
#include "ui/toolkit/KREditor.h"

#include <gtest/gtest.h>

#include <limits>

#include <memory>

namespace
{
using Set = juce::AudioChannelSet;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Returns the stored position. An empty Optional stands for a host that gives no position.
struct FakeHostPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

// Clears the buffer before each block and takes the callback lock, as a host does around
// processBlock.
void runBlocks(KRProcessor& processor, int count)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        const juce::ScopedLock sl(processor.getCallbackLock());
        processor.processBlock(buffer, midi);
    }
}

// A root element with only the editor height set, serialized in the processor's own binary form.
juce::MemoryBlock stateWithRoot(const juce::String& tag, int editorHeight)
{
    juce::XmlElement root(tag);
    root.setAttribute("editor-h", editorHeight);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}
} // namespace

//==============================================================================
TEST(KRProcessor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only input and output both mono or both stereo are accepted. A mismatch, more channels or a
    // disabled input is refused.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::mono(), Set::stereo(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
        {Set::disabled(), Set::stereo(), false},
    };

    KRProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(KRProcessor, AnswersTheHostWithItsIdentity)
{
    KRProcessor processor;

    EXPECT_EQ(processor.getName(), "Ostinel 2");
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getProgramName(0), "Default");
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_TRUE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);
}

TEST(KRProcessor, FactoryCreatesTheProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    EXPECT_NE(dynamic_cast<KRProcessor*>(processor.get()), nullptr);
}

TEST(KRProcessor, EditorOpensAtTheRememberedHeightInFourToThree)
{
    KRProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());

    ASSERT_NE(dynamic_cast<KREditor*>(editor.get()), nullptr);
    // 1067 is 800 × 4/3 rounded.
    EXPECT_EQ(editor->getWidth(), 1067);
    EXPECT_EQ(editor->getHeight(), 800);
    // While the editor is open the popup controller lives inside it, and it is detached once the
    // editor is destroyed.
    EXPECT_EQ(processor.manager.popupController.getParentComponent(), editor.get());

    editor.reset();
    EXPECT_EQ(processor.manager.popupController.getParentComponent(), nullptr);
}

//==============================================================================
TEST(KRProcessor, PublishesTheSequencerParametersOnlyInAPlugIn)
{
    KRProcessor plugin;
    // The plug-in publishes exactly one parameter per entry of the table.
    ASSERT_EQ(plugin.getParameters().size(), (int)sequencerParameterTable.size());

    // Host index i is the i-th factory of the table.
    for (size_t i = 0; i < sequencerParameterTable.size(); ++i)
    {
        // A separate sequencer per entry makes the expected parameter, so each name is checked
        // against what that table entry itself makes.
        KRSequencer other(plugin.manager);
        const std::unique_ptr<KRExposedParameter> expected((other.*sequencerParameterTable[i])());
        EXPECT_EQ(plugin.getParameters()[(int)i]->getName(100), expected->getName(100)) << i;
    }

    // In the standalone scope nothing is published, and no dry/wet parameter is made.
    KRStandaloneScope standalone;
    KRProcessor app;
    EXPECT_TRUE(app.getParameters().isEmpty());
    EXPECT_EQ(app.manager.sequencer->dryWetParameter, nullptr);
}

//==============================================================================
class KRProcessorHostSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay(sampleRate, blockSize);
        processor.setPlayHead(&host);
        // A plug-in starts synced to the host.
        ASSERT_TRUE(processor.playhead.syncToHost);
    }

    // The fake is declared after the processor and is destroyed first, so it is detached here.
    void TearDown() override { processor.setPlayHead(nullptr); }

    KRProcessor processor;
    FakeHostPlayHead host;
};

TEST_F(KRProcessorHostSync, PositionFollowsTheHostsTimeOrMusicalPosition)
{
    struct Case
    {
        const char* name;
        juce::Optional<juce::int64> timeInSamples;
        juce::Optional<double> ppq;
        juce::int64 expected;
    };
    // At 120 bpm and 44100 Hz a quarter note is 22050 samples, so a ppq position of 2 gives 44100.
    // A time of 0 counts as no time. 0.00001 ppq is 0.22 samples, floored to 0. Values past 2^62
    // either way are clamped to ±2^62, and not-a-number gives 0.
    const Case cases[] = {
        {"time in samples wins", 44100, 7.0, 44100},
        {"time 0 falls back to the ppq position", 0, 2.0, 44100},
        {"no time at all falls back to the ppq position", {}, 2.0, 44100},
        {"ppq position is floored", 0, 0.00001, 0},
        {"neither time nor ppq position", {}, {}, 0},
        {"time 0 and no ppq position", 0, {}, 0},
        // Absurd host values are kept within reach of the gate's 64-bit arithmetic.
        {"a position at the 64-bit limit", std::numeric_limits<juce::int64>::max(), {}, juce::int64(1) << 62},
        {"a huge ppq position", 0, 1e300, juce::int64(1) << 62},
        {"a huge negative ppq position", 0, -1e300, -(juce::int64(1) << 62)},
        {"a ppq position that is not a number", 0, std::numeric_limits<double>::quiet_NaN(), 0},
    };

    for (const auto& c : cases)
    {
        // A non-zero start for every case, so the check shows the value the block wrote.
        processor.playhead.samplePosition = 12345;

        juce::AudioPlayHead::PositionInfo info;
        info.setBpm(120.0);
        info.setTimeInSamples(c.timeInSamples);
        info.setPpqPosition(c.ppq);
        host.position = info;

        runBlocks(processor, 1);

        // A synced plug-in does not advance on its own: the host places every block.
        EXPECT_EQ(processor.playhead.samplePosition, c.expected) << c.name;
    }
}

TEST_F(KRProcessorHostSync, TakesPlayStateAndTempoOnlyWhenGiven)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(90.0);
    info.setTimeInSamples(1000);
    host.position = info;
    runBlocks(processor, 1);

    EXPECT_TRUE(processor.playhead.isPlaying);
    EXPECT_DOUBLE_EQ(processor.playhead.bpm, 90.0);

    info.setIsPlaying(false);
    // A missing tempo keeps the last one, 90. The play state, which is given, is still taken.
    info.setBpm({});
    host.position = info;
    runBlocks(processor, 1);

    EXPECT_FALSE(processor.playhead.isPlaying);
    EXPECT_DOUBLE_EQ(processor.playhead.bpm, 90.0);
}

TEST_F(KRProcessorHostSync, HostWithoutPositionOrPlayHeadLeavesTheTransportAlone)
{
    processor.playhead.samplePosition = 777;

    // With no position, and later with no play head at all, two blocks each leave the position at
    // 777.
    host.position = {};
    runBlocks(processor, 2);
    EXPECT_EQ(processor.playhead.samplePosition, 777);

    processor.setPlayHead(nullptr);
    runBlocks(processor, 2);
    EXPECT_EQ(processor.playhead.samplePosition, 777);
}

TEST_F(KRProcessorHostSync, SyncSwitchedOffRunsFreeAndIgnoresTheHost)
{
    processor.playhead.setSyncToHost(false, true);

    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSamples(44100);
    info.setBpm(60.0);
    host.position = info;

    // Three blocks of 512 advance the position by 1536. The host's 60 bpm is ignored.
    runBlocks(processor, 3);
    EXPECT_EQ(processor.playhead.samplePosition, 3 * blockSize);
    EXPECT_DOUBLE_EQ(processor.playhead.bpm, 120.0);
}

//==============================================================================
TEST(KRProcessor, StandaloneTransportRunsFreeWhetherPlayingOrNot)
{
    KRStandaloneScope standalone;
    KRProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    ASSERT_FALSE(processor.playhead.syncToHost);

    // The standalone transport advances even when stopped: 3 × 512 = 1536.
    runBlocks(processor, 3);
    EXPECT_EQ(processor.playhead.samplePosition, 1536);

    // Starting play resets the position to 0, and the next three blocks bring it back to 1536.
    processor.playhead.setPlaying(true, true);
    EXPECT_EQ(processor.playhead.samplePosition, 0);

    runBlocks(processor, 3);
    EXPECT_EQ(processor.playhead.samplePosition, 1536);
}

//==============================================================================
TEST(KRProcessor, LoadsAStateWhoseRootDiffersOnlyInLetterCase)
{
    KRProcessor processor;
    // An upper-cased copy of the state tag still loads, so the root tag is matched without regard
    // to letter case.
    const auto block = stateWithRoot(KRGlobal::stateXmlTag.toUpperCase(), 640);

    processor.setStateInformation(block.getData(), (int)block.getSize());
    EXPECT_EQ(processor.manager.editorHeight, 640);
}

TEST(KRProcessor, IgnoresStatesWithAForeignRootOrNoXml)
{
    KRProcessor processor;

    // A preset's root tag, bytes that are not XML, and a null block with zero size are each
    // ignored. The editor height stays at its default of 800.
    const auto preset = stateWithRoot(KRGlobal::presetXmlTag, 640);
    processor.setStateInformation(preset.getData(), (int)preset.getSize());

    const char garbage[] = "not a state block";
    processor.setStateInformation(garbage, (int)sizeof(garbage));
    processor.setStateInformation(nullptr, 0);

    EXPECT_EQ(processor.manager.editorHeight, 800);
}

TEST(KRProcessor, StateRoundTripsIntoAFreshInstance)
{
    juce::MemoryBlock block;
    {
        KRProcessor source;
        source.manager.setEditorHeight(720, false);
        source.manager.setToolTipsActive(false);
        source.manager.sequencer->setDryWet(0.25, false);
        // The source processor is destroyed before the target loads, so the state block alone
        // carries the values.
        source.getStateInformation(block);
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), KRGlobal::stateXmlTag);

    KRProcessor target;
    target.setStateInformation(block.getData(), (int)block.getSize());
    EXPECT_EQ(target.manager.editorHeight, 720);
    EXPECT_FALSE(target.manager.toolTipsActive);
    EXPECT_DOUBLE_EQ(target.manager.sequencer->dryWet, 0.25);
}
