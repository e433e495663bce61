#include "engine/KRMidiOut.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
struct Recorder : KRMidiOut::Listener
{
    explicit Recorder(KRMidiOut& m) : midiOut(m) { midiOut.listeners.add(this); }
    ~Recorder() override { midiOut.listeners.remove(this); }

    void activeSeq1Changed(bool v) override { add("active1", v); }
    void activeSeq2Changed(bool v) override { add("active2", v); }
    void midiChannelOut1Changed(juce::uint8 v) override { add("channel1", v); }
    void midiChannelOut2Changed(juce::uint8 v) override { add("channel2", v); }
    void ccOut1Changed(juce::uint8 v) override { add("cc1", v); }
    void ccOut2Changed(juce::uint8 v) override { add("cc2", v); }
    void midiOut1MinRangeChanged(int v) override { add("min1", v); }
    void midiOut1MaxRangeChanged(int v) override { add("max1", v); }
    void midiOut2MinRangeChanged(int v) override { add("min2", v); }
    void midiOut2MaxRangeChanged(int v) override { add("max2", v); }

    void add(const std::string& what, int value) { log.push_back(what + " " + std::to_string(value)); }

    KRMidiOut& midiOut;
    std::vector<std::string> log;
};

using ControllerMessage = std::tuple<int, int, int>; // channel, controller, value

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
        midiOut.setOutActive1(true);
        midiOut.setMidiChannelOut1((juce::uint8)c.channel);
        midiOut.setMaxRange1(c.maxRange);
        midiOut.setMinRange1(c.minRange);

        juce::MidiBuffer midi;
        midiOut.sendMidiOut(midi, c.gain, 0.9f);
        EXPECT_EQ(messagesOf(midi), c.expected);
    }
}

TEST(KRMidiOut, ReplacesTheBlocksMidiWithOutputOneFirst)
{
    KRMidiOut midiOut;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 17);

    midiOut.sendMidiOut(midi, 1.0f, 1.0f);
    EXPECT_TRUE(midi.isEmpty()); // both outputs off: nothing at all

    midiOut.setOutActive1(true);
    midiOut.setMidiChannelOut1(3);
    midiOut.setOutActive2(true);
    midiOut.setMidiChannelOut2(5);
    midiOut.setCCOut2(74);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 17);

    midiOut.sendMidiOut(midi, 1.0f, 0.25f);
    EXPECT_EQ(messagesOf(midi), (std::vector<ControllerMessage>{{3, 2, 127}, {5, 74, 31}}));
    EXPECT_TRUE(midiOut.outBuffer.isEmpty());

    // Each call replaces what the previous one left.
    midiOut.sendMidiOut(midi, 0.0f, 0.0f);
    EXPECT_EQ(messagesOf(midi), (std::vector<ControllerMessage>{{3, 2, 0}, {5, 74, 0}}));
}

TEST(KRMidiOut, KeepsItsOwnStorageWhateverBufferTheHostHandsIn)
{
    KRMidiOut midiOut;
    midiOut.setOutActive1(true);
    midiOut.setOutActive2(true);
    midiOut.setMidiChannelOut1(0);
    midiOut.setMidiChannelOut2(0);
    const auto* storage = midiOut.outBuffer.data.getRawDataPointer();

    // Whatever the host's buffer holds, the messages are copied into it: no block leaves the
    // output with the host's storage, to be grown again on the audio thread.
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer fromHost;
        midiOut.sendMidiOut(fromHost, 0.5f, 1.0f);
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

    const std::vector<Case> cases{
        {"a higher minimum drags the maximum, announced first",
         0,
         100,
         [](KRMidiOut& m) { m.setMinRange1(120); },
         120,
         121,
         {"max1 121", "min1 120"}},
        {"a lower maximum drags the minimum, announced first",
         20,
         127,
         [](KRMidiOut& m) { m.setMaxRange1(10); },
         9,
         10,
         {"min1 9", "max1 10"}},
        {"a minimum equal to the maximum leaves it",
         0,
         100,
         [](KRMidiOut& m) { m.setMinRange1(100); },
         100,
         100,
         {"min1 100"}},
        {"a minimum of 127 cannot push the maximum to 128",
         0,
         100,
         [](KRMidiOut& m) { m.setMinRange1(127); },
         127,
         127,
         {"max1 127", "min1 127"}},
        {"a maximum of 0 cannot push the minimum to -1",
         20,
         127,
         [](KRMidiOut& m) { m.setMaxRange1(0); },
         0,
         0,
         {"min1 0", "max1 0"}},
        {"values outside 0..127 are limited",
         0,
         127,
         [](KRMidiOut& m) { m.setMinRange1(300); },
         127,
         127,
         {"min1 127"}},
        {"the same value again does nothing", 5, 50, [](KRMidiOut& m) { m.setMinRange1(5); }, 5, 50, {}},
        {"reset announces both bounds even when nothing changes",
         0,
         127,
         [](KRMidiOut& m) { m.setResetRange1(); },
         0,
         127,
         {"min1 0", "max1 127"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KRMidiOut midiOut;
        midiOut.setMaxRange1(c.max1);
        midiOut.setMinRange1(c.min1);

        Recorder recorder(midiOut);
        c.change(midiOut);
        EXPECT_EQ(midiOut.minRange1.load(), c.expectedMin);
        EXPECT_EQ(midiOut.maxRange1.load(), c.expectedMax);
        EXPECT_EQ(recorder.log, c.expectedLog);
    }
}

TEST(KRMidiOut, OutputTwoHasItsOwnRangeAndNotifications)
{
    KRMidiOut midiOut;
    midiOut.setMinRange2(20);

    Recorder recorder(midiOut);
    midiOut.setMaxRange2(10);
    midiOut.setResetRange2();
    midiOut.setOutActive2(true);
    midiOut.setMidiChannelOut2(7);
    midiOut.setCCOut2(11);

    EXPECT_EQ(recorder.log, (std::vector<std::string>{"min2 9", "max2 10", "min2 0", "max2 127", "active2 1",
                                                      "channel2 7", "cc2 11"}));
    EXPECT_EQ(midiOut.minRange1.load(), 0);
    EXPECT_EQ(midiOut.maxRange1.load(), 127);
}

TEST(KRMidiOut, StateRoundTripsThroughTheSettersAndSkipsMissingAttributes)
{
    KRMidiOut source;
    source.setOutActive1(true);
    source.setMidiChannelOut1(16);
    source.setCCOut2(99);
    source.setMaxRange1(90);
    source.setMinRange1(30);
    source.setMinRange2(5);

    juce::XmlElement element("midiOut");
    source.saveState(&element);
    EXPECT_EQ(element.getNumAttributes(), 10);
    EXPECT_EQ(element.getAttributeName(0), "midiOutActive1");
    EXPECT_EQ(element.getAttributeName(9), "maxRange2");
    EXPECT_EQ(element.getStringAttribute("midiOutActive1"), "1");

    KRMidiOut target;
    target.loadState(&element);
    EXPECT_TRUE(target.outActive1);
    EXPECT_FALSE(target.outActive2);
    EXPECT_EQ(target.midiChannelOut1.load(), 16);
    EXPECT_EQ(target.ccOut1.load(), 2);
    EXPECT_EQ(target.ccOut2.load(), 99);
    EXPECT_EQ(target.minRange1.load(), 30);
    EXPECT_EQ(target.maxRange1.load(), 90);
    EXPECT_EQ(target.minRange2.load(), 5);

    // Nothing there: nothing changes and nobody hears of it.
    Recorder recorder(target);
    juce::XmlElement empty("midiOut");
    empty.setAttribute("MinRange1", 3); // names are matched with their case
    target.loadState(&empty);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(target.minRange1.load(), 30);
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

    EXPECT_EQ(midiOut.minRange1.load(), 4);
    EXPECT_EQ(midiOut.maxRange1.load(), 5);
    EXPECT_EQ(midiOut.midiChannelOut2.load(), 16);
    EXPECT_EQ(midiOut.ccOut1.load(), 0);
}
