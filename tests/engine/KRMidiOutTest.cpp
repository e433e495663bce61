/*
 * Tests KRMidiOut, which fills the block's MIDI buffer with one controller message per active
 * output and channel, scaling a level to that output's minimum and maximum. Output one takes the
 * first level passed to sendMidiOut and output two the second. Other tests check that the range
 * setters keep the minimum at or below the maximum inside 0..127, that listeners hear of each
 * change in a fixed order, and that state saves to and loads from XML attributes with fixed names.
 */
#include "engine/KRMidiOut.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Registers itself as a listener for its lifetime and logs each notification as a short string, so
// a test can compare the whole sequence at once.
struct Recorder : KRMidiOut::Listener
{
    explicit Recorder(KRMidiOut& m) : midiOut(m) { midiOut.listeners.add(this); }
    ~Recorder() override { midiOut.listeners.remove(this); }

    // Logged with the output numbered from 1, as the page shows it.
    void outputActiveChanged(int output, bool v) override { add("active", output, v); }
    void outputChannelChanged(int output, juce::uint8 v) override { add("channel", output, v); }
    void outputCCChanged(int output, juce::uint8 v) override { add("cc", output, v); }
    void outputMinRangeChanged(int output, int v) override { add("min", output, v); }
    void outputMaxRangeChanged(int output, int v) override { add("max", output, v); }

    void add(const std::string& what, int output, int value)
    {
        // The output is logged plus one, so output index 1 logs as "min2".
        log.push_back(what + std::to_string(output + 1) + " " + std::to_string(value));
    }

    KRMidiOut& midiOut;
    std::vector<std::string> log;
};

using ControllerMessage = std::tuple<int, int, int>; // channel, controller, value

// Every event must sit at sample 0 and be a controller; the result keeps the buffer's order and
// each message's channel, number and value.
std::vector<ControllerMessage> messagesOf(const juce::MidiBuffer& midi)
{
    std::vector<ControllerMessage> messages;
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        EXPECT_EQ(metadata.samplePosition, 0);
        EXPECT_TRUE(m.isController());
        messages.emplace_back(m.getChannel(), m.getControllerNumber(), m.getControllerValue());
    }
    return messages;
}

// Channel 0 on an output means all 16 channels, sent in this order.
std::vector<ControllerMessage> onAllChannels(int controller, int value)
{
    std::vector<ControllerMessage> messages;
    for (int ch = 1; ch <= 16; ++ch)
        messages.emplace_back(ch, controller, value);
    return messages;
}
} // namespace

TEST(KRMidiOut, SendsOneControllerPerActiveOutputAndChannel)
{
    struct Case
    {
        const char* name;
        int channel, minRange, maxRange;
        float gain;
        std::vector<ControllerMessage> expected;
    };

    // The value is min + level × (max − min), truncated and held to 0..127: 0.5 × 127 = 63.5 gives
    // 63, and with 20..90 a level of 0 gives 20 and a level of 1 gives 90.
    const std::vector<Case> cases{
        {"all channels, full level", 0, 0, 127, 1.0f, onAllChannels(2, 127)},
        {"one channel, half level truncates 63.5", 4, 0, 127, 0.5f, {{4, 2, 63}}},
        {"silence sends the minimum", 16, 20, 90, 0.0f, {{16, 2, 20}}},
        {"full level sends the maximum", 1, 20, 90, 1.0f, {{1, 2, 90}}},
        {"an empty range sends its value at any level", 2, 64, 64, 0.3f, {{2, 2, 64}}},
        {"a level above 1 stays inside the controller range", 3, 0, 127, 2.0f, {{3, 2, 127}}},
        {"a level below 0 stays inside the controller range", 3, 0, 127, -1.0f, {{3, 2, 0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KRMidiOut midiOut;
        midiOut.setActive(0, true);
        midiOut.setChannel(0, (juce::uint8)c.channel);
        // The maximum is set before the minimum so that neither setter drags the other bound while
        // the case is prepared.
        midiOut.setMaxRange(0, c.maxRange);
        midiOut.setMinRange(0, c.minRange);

        juce::MidiBuffer midi;
        // The last argument is output two's level, and output two is off here; for output one it
        // would have meant 114 instead of 127.
        midiOut.sendMidiOut(midi, c.gain, 0.9f);
        EXPECT_EQ(messagesOf(midi), c.expected);
    }
}

TEST(KRMidiOut, ReplacesTheBlocksMidiWithOutputOneFirst)
{
    KRMidiOut midiOut;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 17);

    // With both outputs off, even the note-on already in the buffer is removed.
    midiOut.sendMidiOut(midi, 1.0f, 1.0f);
    EXPECT_TRUE(midi.isEmpty()); // both outputs off: nothing at all

    midiOut.setActive(0, true);
    midiOut.setChannel(0, 3);
    midiOut.setActive(1, true);
    midiOut.setChannel(1, 5);
    // Output one keeps the default controller 2, while output two sends on 74 at level 0.25: 0.25
    // × 127 = 31.75, truncated to 31.
    midiOut.setCC(1, 74);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 17);

    midiOut.sendMidiOut(midi, 1.0f, 0.25f);
    EXPECT_EQ(messagesOf(midi), (std::vector<ControllerMessage>{{3, 2, 127}, {5, 74, 31}}));
    // The internal buffer is emptied once its messages are in the host's buffer.
    EXPECT_TRUE(midiOut.outBuffer.isEmpty());

    // Each call replaces what the previous one left.
    midiOut.sendMidiOut(midi, 0.0f, 0.0f);
    EXPECT_EQ(messagesOf(midi), (std::vector<ControllerMessage>{{3, 2, 0}, {5, 74, 0}}));
}

TEST(KRMidiOut, KeepsItsOwnStorageWhateverBufferTheHostHandsIn)
{
    KRMidiOut midiOut;
    midiOut.setActive(0, true);
    midiOut.setActive(1, true);
    midiOut.setChannel(0, 0);
    midiOut.setChannel(1, 0);
    // The address of the internal buffer's storage, compared after each block.
    const auto* storage = midiOut.outBuffer.data.getRawDataPointer();

    // Whatever the host's buffer holds, the messages are copied into it: no block leaves the
    // output with the host's storage, to be grown again on the audio thread.
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer fromHost;
        midiOut.sendMidiOut(fromHost, 0.5f, 1.0f);
        // Two outputs on all 16 channels give 32 messages.
        EXPECT_EQ(fromHost.getNumEvents(), 32);
        EXPECT_EQ(midiOut.outBuffer.data.getRawDataPointer(), storage);
    }
}

TEST(KRMidiOut, RangeSettersKeepTheBoundsInOrderInsideTheControllerRange)
{
    struct Case
    {
        const char* name;
        int min1, max1;
        std::function<void(KRMidiOut&)> change;
        int expectedMin, expectedMax;
        std::vector<std::string> expectedLog;
    };

    // A higher minimum pushes the maximum to one above it (120 gives 121), and a lower maximum
    // pulls the minimum to one below it (10 gives 9), each held to 0..127; the bound that was
    // pushed is announced first, and a setter that changes nothing announces nothing.
    const std::vector<Case> cases{
        {"a higher minimum drags the maximum, announced first",
         0,
         100,
         [](KRMidiOut& m) { m.setMinRange(0, 120); },
         120,
         121,
         {"max1 121", "min1 120"}},
        {"a lower maximum drags the minimum, announced first",
         20,
         127,
         [](KRMidiOut& m) { m.setMaxRange(0, 10); },
         9,
         10,
         {"min1 9", "max1 10"}},
        {"a minimum equal to the maximum leaves it",
         0,
         100,
         [](KRMidiOut& m) { m.setMinRange(0, 100); },
         100,
         100,
         {"min1 100"}},
        {"a minimum of 127 cannot push the maximum to 128",
         0,
         100,
         [](KRMidiOut& m) { m.setMinRange(0, 127); },
         127,
         127,
         {"max1 127", "min1 127"}},
        {"a maximum of 0 cannot push the minimum to -1",
         20,
         127,
         [](KRMidiOut& m) { m.setMaxRange(0, 0); },
         0,
         0,
         {"min1 0", "max1 0"}},
        {"values outside 0..127 are limited",
         0,
         127,
         [](KRMidiOut& m) { m.setMinRange(0, 300); },
         127,
         127,
         {"min1 127"}},
        {"the same value again does nothing", 5, 50, [](KRMidiOut& m) { m.setMinRange(0, 5); }, 5, 50, {}},
        {"reset announces both bounds even when nothing changes",
         0,
         127,
         [](KRMidiOut& m) { m.resetRange(0); },
         0,
         127,
         {"min1 0", "max1 127"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KRMidiOut midiOut;
        // The starting range is set before the recorder is attached, so only the change under test
        // is logged.
        midiOut.setMaxRange(0, c.max1);
        midiOut.setMinRange(0, c.min1);

        Recorder recorder(midiOut);
        c.change(midiOut);
        EXPECT_EQ(midiOut.outputs[0].minRange.load(), c.expectedMin);
        EXPECT_EQ(midiOut.outputs[0].maxRange.load(), c.expectedMax);
        EXPECT_EQ(recorder.log, c.expectedLog);
    }
}

TEST(KRMidiOut, OutputTwoHasItsOwnRangeAndNotifications)
{
    KRMidiOut midiOut;
    midiOut.setMinRange(1, 20);

    Recorder recorder(midiOut);
    // Lowering output two's maximum to 10 drags its minimum from 20 to 9, and the reset then
    // announces 0 and 127.
    midiOut.setMaxRange(1, 10);
    midiOut.resetRange(1);
    midiOut.setActive(1, true);
    midiOut.setChannel(1, 7);
    midiOut.setCC(1, 11);

    EXPECT_EQ(recorder.log, (std::vector<std::string>{"min2 9", "max2 10", "min2 0", "max2 127", "active2 1",
                                                      "channel2 7", "cc2 11"}));
    EXPECT_EQ(midiOut.outputs[0].minRange.load(), 0);
    EXPECT_EQ(midiOut.outputs[0].maxRange.load(), 127);
}

TEST(KRMidiOut, StateRoundTripsThroughTheSettersAndSkipsMissingAttributes)
{
    KRMidiOut source;
    source.setActive(0, true);
    source.setChannel(0, 16);
    source.setCC(1, 99);
    source.setMaxRange(0, 90);
    source.setMinRange(0, 30);
    source.setMinRange(1, 5);

    juce::XmlElement element("midiOut");
    source.saveState(&element);
    // The names and their order are those of every state and settings file already stored.
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add(element.getAttributeName(i));
    EXPECT_EQ(names.joinIntoString(" "),
              "midiOutActive1 midiOutActive2 midiOutChannel1 midiOutChannel2 ccOut1 "
              "ccOut2 minRange1 maxRange1 minRange2 maxRange2");
    // An active output is saved as "1".
    EXPECT_EQ(element.getStringAttribute("midiOutActive1"), "1");

    KRMidiOut target;
    target.loadState(&element);
    EXPECT_TRUE(target.outputs[0].active);
    EXPECT_FALSE(target.outputs[1].active);
    EXPECT_EQ(target.outputs[0].channel.load(), 16);
    // Output one's controller was never set, so the value saved and loaded back is 2.
    EXPECT_EQ(target.outputs[0].cc.load(), 2);
    EXPECT_EQ(target.outputs[1].cc.load(), 99);
    EXPECT_EQ(target.outputs[0].minRange.load(), 30);
    EXPECT_EQ(target.outputs[0].maxRange.load(), 90);
    EXPECT_EQ(target.outputs[1].minRange.load(), 5);

    // Nothing there: nothing changes and nobody hears of it.
    Recorder recorder(target);
    juce::XmlElement empty("midiOut");
    // The only attribute differs from a real name by its case alone.
    empty.setAttribute("MinRange1", 3); // names are matched with their case
    target.loadState(&empty);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(target.outputs[0].minRange.load(), 30);
}

TEST(KRMidiOut, LoadingReachesTheStoredRangeWhateverCameBefore)
{
    KRMidiOut midiOut;
    juce::XmlElement element("midiOut");
    element.setAttribute("minRange1", 10);
    element.setAttribute("maxRange1", 5);
    element.setAttribute("midiOutChannel2", 300); // held to the channels 0..16
    element.setAttribute("ccOut1", "x7");         // no leading digits reads as 0
    midiOut.loadState(&element);

    // The minimum of 10 is applied before the maximum of 5, and the lower maximum then drags the
    // minimum down to 4, one below it.
    EXPECT_EQ(midiOut.outputs[0].minRange.load(), 4);
    EXPECT_EQ(midiOut.outputs[0].maxRange.load(), 5);
    EXPECT_EQ(midiOut.outputs[1].channel.load(), 16);
    EXPECT_EQ(midiOut.outputs[0].cc.load(), 0);
}
