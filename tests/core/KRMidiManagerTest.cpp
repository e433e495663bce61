#include "core/KRMidiManager.h"
#include "core/KRProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct CountingListener : KRMidiManager::Listener
{
    void midiInputsUpdated() override { ++inputsUpdated; }
    void midiConnectionsUpdated() override { ++connectionsUpdated; }

    int inputsUpdated = 0;
    int connectionsUpdated = 0;
};

juce::MidiDeviceInfo device(const juce::String& name, const juce::String& identifier)
{
    return {name, identifier};
}

class KRMidiManagerTest : public ::testing::Test
{
protected:
    void start()
    {
        watcher = std::make_unique<KRMidiManager>(processor.manager, [this] { return plugged; });
        watcher->listeners.add(&listener);
    }

    void TearDown() override
    {
        if (watcher != nullptr)
            watcher->listeners.remove(&listener);
    }

    KRProcessor processor;
    const juce::MidiDeviceInfo keys = device("Keys", "hw:1");
    const juce::MidiDeviceInfo pads = device("Pads", "hw:2");

    juce::Array<juce::MidiDeviceInfo> plugged;
    CountingListener listener;
    std::unique_ptr<KRMidiManager> watcher;
};
} // namespace

TEST_F(KRMidiManagerTest, TakesTheFirstListSilently)
{
    plugged = {keys};
    start();
    EXPECT_EQ(watcher->midiInputs, plugged);

    watcher->timerCallback();
    EXPECT_EQ(listener.inputsUpdated, 0);
}

TEST_F(KRMidiManagerTest, PublishesEachChangeOnce)
{
    plugged = {keys};
    start();

    struct Change
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> devices;
    };
    const Change changes[] = {
        {"second device plugged in", {keys, pads}},
        {"order changed", {pads, keys}},
        {"device renamed", {device("Pads MkII", "hw:2"), keys}},
        {"identifier changed", {device("Pads MkII", "hw:3"), keys}},
        {"every device unplugged", {}},
        {"device plugged back in", {keys}},
    };

    int expectedNotifications = 0;
    for (const auto& change : changes)
    {
        plugged = change.devices;
        watcher->timerCallback();
        watcher->timerCallback(); // an unchanged poll publishes nothing

        EXPECT_EQ(listener.inputsUpdated, ++expectedNotifications) << change.what;
        EXPECT_EQ(watcher->midiInputs, change.devices) << change.what;
    }

    EXPECT_EQ(listener.connectionsUpdated, 0);
}

TEST_F(KRMidiManagerTest, StartsEmptyWhenNothingIsPlugged)
{
    start();
    EXPECT_TRUE(watcher->midiInputs.isEmpty());

    watcher->timerCallback();
    EXPECT_EQ(listener.inputsUpdated, 0);

    plugged = {keys};
    watcher->timerCallback();
    EXPECT_EQ(listener.inputsUpdated, 1);
    EXPECT_EQ(watcher->midiInputs, plugged);
}

TEST_F(KRMidiManagerTest, PollsOnTheMessageThreadEveryTwoSeconds)
{
    plugged = {keys};
    start();
    plugged.add(pads);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(1500);
    EXPECT_EQ(listener.inputsUpdated, 0) << "polled too early";

    juce::MessageManager::getInstance()->runDispatchLoopUntil(1500);
    EXPECT_EQ(listener.inputsUpdated, 1);
    EXPECT_EQ(watcher->midiInputs.size(), 2);
}
