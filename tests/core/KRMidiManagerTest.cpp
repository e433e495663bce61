/*
 * Checks that KRMidiManager asks its device enumerator only while a Watch is alive, polls on a
 * 2000 ms timer, and tells listeners midiInputsUpdated only when the list differs from the one it
 * holds. The fixture hands it an enumerator that counts each call in asked and returns whatever
 * plugged holds at that moment, so a test changes plugged and then calls timerCallback itself to
 * stand in for a poll. WatchedMidiManager lets the real timer run instead and marks, through the
 * listener, when a publication happens inside its callback.
 */
#include "core/KRMidiManager.h"
#include "core/KRProcessor.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Counts both notifications; the two flags start true and are only ever ANDed, so a single call
// off the message thread or outside a poll leaves them false for the rest of the test.
struct CountingListener : KRMidiManager::Listener
{
    void midiInputsUpdated() override
    {
        ++inputsUpdated;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        // insidePoll is set only by WatchedMidiManager, so in the fixture's tests this flag turns
        // false at the first publication and is never checked there.
        fromAPoll = fromAPoll && insidePoll;
    }
    void midiConnectionsUpdated() override { ++connectionsUpdated; }

    int inputsUpdated = 0;
    int connectionsUpdated = 0;
    bool onMessageThread = true;
    bool fromAPoll = true;
    bool insidePoll = false;
};

/** Tells the listener when a publication comes from inside the timer's own callback. */
struct WatchedMidiManager : KRMidiManager
{
    WatchedMidiManager(KRManager& m, DeviceEnumerator e, CountingListener& l)
        : KRMidiManager(m, std::move(e)), listener(l)
    {
    }

    void timerCallback() override
    {
        // The setter puts insidePoll back to its previous value on return, so only what the base
        // callback publishes meanwhile counts as coming from a poll.
        const juce::ScopedValueSetter<bool> inside(listener.insidePoll, true);
        KRMidiManager::timerCallback();
    }

    CountingListener& listener;
};

juce::MidiDeviceInfo device(const juce::String& name, const juce::String& identifier)
{
    return {name, identifier};
}

class KRMidiManagerTest : public ::testing::Test
{
protected:
    /** Makes the watcher, on a thread of its own if asked, and listens to it. */
    void start(bool onOtherThread = false)
    {
        // The enumerator returns plugged by value at each call, so edits to plugged show at the
        // next poll.
        const auto make = [this]
        {
            watcher = std::make_unique<KRMidiManager>(processor.manager,
                                                      [this]
                                                      {
                                                          ++asked;
                                                          return plugged;
                                                      });
        };

        // Joining before use means construction finished on the other thread; the first test then
        // checks it asked nothing and started no timer.
        if (onOtherThread)
            std::thread(make).join();
        else
            make();

        watcher->listeners.add(&listener);
    }

    void TearDown() override
    {
        // The poll-timing test builds its own manager and never calls start, so watcher may be
        // null here.
        if (watcher != nullptr)
            watcher->listeners.remove(&listener);
    }

    KRProcessor processor;
    const juce::MidiDeviceInfo keys = device("Keys", "hw:1");
    const juce::MidiDeviceInfo pads = device("Pads", "hw:2");

    juce::Array<juce::MidiDeviceInfo> plugged;
    int asked = 0;
    CountingListener listener;
    // Declared after listener, so the manager is destroyed before the listener it may still hold.
    std::unique_ptr<KRMidiManager> watcher;
};
} // namespace

TEST_F(KRMidiManagerTest, AsksTheSystemOnlyWhileAPageWatchesTheList)
{
    // Made on any thread, an instance asks for nothing and starts no timer.
    plugged = {keys};
    start(true);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(watcher->isTimerRunning());
    EXPECT_TRUE(watcher->midiInputs.isEmpty());

    // The second round shows polling can stop and start again, each first Watch asking once; its
    // list equals the one already held, so it publishes nothing.
    for (int round = 0; round < 2; ++round)
    {
        // The first page that shows the inputs gets the list at once; a second one asks nothing.
        const auto askedBefore = asked;
        auto first = std::make_unique<KRMidiManager::Watch>(*watcher);
        EXPECT_EQ(asked, askedBefore + 1) << round;
        EXPECT_EQ(watcher->midiInputs, plugged) << round;
        EXPECT_TRUE(watcher->isTimerRunning()) << round;
        EXPECT_EQ(watcher->getTimerInterval(), 2000) << round;

        auto second = std::make_unique<KRMidiManager::Watch>(*watcher);
        EXPECT_EQ(asked, askedBefore + 1) << round;

        // Polling stops with the last of them.
        first.reset();
        EXPECT_TRUE(watcher->isTimerRunning()) << round;
        second.reset();
        EXPECT_FALSE(watcher->isTimerRunning()) << round;
    }

    // Only a list that differs is published: the first time, not the second.
    EXPECT_EQ(listener.inputsUpdated, 1);
}

TEST_F(KRMidiManagerTest, PublishesEachChangeOnce)
{
    plugged = {keys};
    start();
    // Going from empty to {keys} is the first change, giving one notification.
    watcher->timerCallback();
    ASSERT_EQ(listener.inputsUpdated, 1);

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

    int expectedNotifications = 1;
    for (const auto& change : changes)
    {
        plugged = change.devices;
        watcher->timerCallback();
        watcher->timerCallback(); // an unchanged poll publishes nothing

        // Six changes, each differing from the list before it by count, order, name or identifier,
        // so the count runs from 2 to 7.
        EXPECT_EQ(listener.inputsUpdated, ++expectedNotifications) << change.what;
        EXPECT_EQ(watcher->midiInputs, change.devices) << change.what;
    }

    EXPECT_EQ(listener.connectionsUpdated, 0);
}

TEST_F(KRMidiManagerTest, NothingPluggedPublishesNothing)
{
    start();
    // An empty list equals the empty midiInputs the manager starts with, so it is no change.
    watcher->timerCallback();
    EXPECT_TRUE(watcher->midiInputs.isEmpty());
    EXPECT_EQ(listener.inputsUpdated, 0);

    plugged = {keys};
    watcher->timerCallback();
    EXPECT_EQ(listener.inputsUpdated, 1);
    EXPECT_EQ(watcher->midiInputs, plugged);
}

TEST_F(KRMidiManagerTest, PollsOnTheMessageThreadEveryTwoSecondsWhileWatched)
{
    plugged = {keys};
    WatchedMidiManager watched(
        processor.manager, [this] { return plugged; }, listener);
    watched.listeners.add(&listener);
    const KRMidiManager::Watch watch(watched);
    // Because fromAPoll is checked after both publications, this immediate one must also pass
    // through the overridden timerCallback.
    ASSERT_EQ(listener.inputsUpdated, 1) << "the first watch polls at once";

    // A device plugged in is published by the timer's next poll, on its own and only there.
    plugged.add(pads);
    const auto published = KRWait::until([this] { return listener.inputsUpdated > 1; });
    // Removing the listener here keeps later timer polls from moving the counts before they are
    // checked.
    watched.listeners.remove(&listener);

    ASSERT_TRUE(published) << "the timer never polled";
    EXPECT_EQ(listener.inputsUpdated, 2);
    EXPECT_TRUE(listener.fromAPoll) << "published outside the timer's callback";
    EXPECT_TRUE(listener.onMessageThread);
    EXPECT_EQ(watched.midiInputs.size(), 2);
}
