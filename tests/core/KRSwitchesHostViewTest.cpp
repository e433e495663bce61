// Disintegration and grow switch each other off, also when the host switches one on: the host's
// view of both switches ends where the engine's is, whichever order and threads the host sets them
// in, and a state it saves and restores holds, and brings back into its view, what its parameters
// say. The host here hears nothing pushed inside its own call to set a value, as with JUCE's VST3
// wrapper.

#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"
#include "support/KRAudioThreadRunner.h"
#include "support/KRHostView.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr int disIndex = 9;
constexpr int growIndex = 10;

struct Instance
{
    Instance() { processor.prepareToPlay(48000.0, 64); }

    KRSequencer& sequencer() { return *processor.manager.sequencer; }

    bool isOn(int index)
    {
        return index == disIndex ? sequencer().disintegrationActive : sequencer().growActive;
    }

    KRProcessor processor;
    KRHostView host{processor};
};

/** Whether the host sees both switches as the engine holds them. */
bool hostSeesTheEngine(Instance& instance)
{
    return instance.host.isOn(disIndex) == instance.isOn(disIndex) &&
           instance.host.isOn(growIndex) == instance.isOn(growIndex);
}

int otherSwitch(int index)
{
    return index == disIndex ? growIndex : disIndex;
}

/** Runs f on a thread of the host's own while the message thread runs its loop. */
void onHostThread(const std::function<void()>& f)
{
    std::atomic<bool> done{false};
    std::thread thread(
        [&]
        {
            f();
            done = true;
        });
    EXPECT_TRUE(KRWait::until([&] { return done.load(); }));
    thread.join();
}

struct StateSwitches
{
    bool dis = false, grow = false;
};

StateSwitches switchesIn(const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    const auto* sequencer = xml != nullptr ? xml->getChildByName("sequencer") : nullptr;
    if (sequencer == nullptr)
        return {};
    return {sequencer->getBoolAttribute("disActive"), sequencer->getBoolAttribute("growActive")};
}
} // namespace

TEST(KRSwitchesHostViewThreads, BothSwitchedOnByTheHostAtOnceTheLaterStandsInTheEngineAndTheHostsView)
{
    enum class Where
    {
        messageThread,
        oneAudioBlock,
        hostThread
    };

    struct Case
    {
        const char* name;
        Where where;
        int first;
    };

    for (const auto& c : {Case{"message thread, dis then grow", Where::messageThread, disIndex},
                          Case{"message thread, grow then dis", Where::messageThread, growIndex},
                          Case{"one audio block, dis then grow", Where::oneAudioBlock, disIndex},
                          Case{"one audio block, grow then dis", Where::oneAudioBlock, growIndex},
                          Case{"host thread, dis then grow", Where::hostThread, disIndex},
                          Case{"host thread, grow then dis", Where::hostThread, growIndex}})
    {
        SCOPED_TRACE(c.name);
        Instance instance;
        const auto second = otherSwitch(c.first);

        const auto setBoth = [&]
        {
            instance.host.set(c.first, 1.0f);
            instance.host.set(second, 1.0f);
        };

        if (c.where == Where::messageThread)
        {
            setBoth();
        }
        else if (c.where == Where::oneAudioBlock)
        {
            KRAudioThreadRunner audio(instance.processor);
            EXPECT_TRUE(audio.run(setBoth));
            EXPECT_TRUE(audio.block());
        }
        else
        {
            onHostThread(setBoth);
        }

        EXPECT_TRUE(KRWait::until([&] { return instance.isOn(second) && !instance.isOn(c.first); }));
        EXPECT_TRUE(KRWait::until([&] { return hostSeesTheEngine(instance); }))
            << "the host still sees " << instance.host[c.first] << " for the switch turned off";
    }
}

TEST(KRSwitchesHostViewThreads, SwitchedOnByTheHostOnTwoThreadsAtOnceTheHostSeesTheOneThatStands)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        Instance instance;
        std::atomic<int> ready{0};

        const auto switchOn = [&](int index)
        {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            instance.host.set(index, 1.0f);
        };

        std::thread dis(switchOn, disIndex);
        std::thread grow(switchOn, growIndex);
        dis.join();
        grow.join();

        EXPECT_TRUE(KRWait::until([&] { return instance.isOn(disIndex) != instance.isOn(growIndex); }))
            << "exactly one of them runs";
        EXPECT_TRUE(KRWait::until([&] { return hostSeesTheEngine(instance); }));
    }
}

TEST(KRSwitchesHostViewThreads, AStateSavedWithEachSwitchOnHoldsTheHostsViewAndComesBackIntoIt)
{
    struct Case
    {
        const char* name;
        int on;
        bool hostThread;
    };

    for (const auto& c :
         {Case{"dis on, message thread", disIndex, false}, Case{"grow on, message thread", growIndex, false},
          Case{"dis on, host thread", disIndex, true}, Case{"grow on, host thread", growIndex, true}})
    {
        SCOPED_TRACE(c.name);
        Instance instance;
        const auto other = otherSwitch(c.on);
        const auto onTheHostsThread = [&](const std::function<void()>& f)
        { c.hostThread ? onHostThread(f) : f(); };

        // The other run was on; switching this one on turns it off, and the host has not heard
        // of that yet when it asks for the state.
        juce::MemoryBlock saved;
        StateSwitches seen;
        const auto switchAndSave = [&]
        {
            instance.host.set(other, 1.0f);
            instance.host.set(c.on, 1.0f);
            instance.processor.getStateInformation(saved);
            seen = {instance.host.isOn(disIndex), instance.host.isOn(growIndex)};
        };

        // On a host's thread the save waits for the message thread only briefly: on a busy
        // machine the state may go before the push, which then follows. The host saves again,
        // once it has heard of it, until the message thread has come round in time; a save that
        // never has the push made first keeps this waiting until the cap.
        KRWait::until(
            [&]
            {
                onTheHostsThread(switchAndSave);
                const auto state = switchesIn(saved);

                if (!c.hostThread || (seen.dis == state.dis && seen.grow == state.grow))
                    return true;

                EXPECT_TRUE(KRWait::until([&] { return hostSeesTheEngine(instance); }));
                return false;
            });

        const auto state = switchesIn(saved);
        EXPECT_EQ(state.dis, c.on == disIndex);
        EXPECT_EQ(state.grow, c.on == growIndex);
        EXPECT_EQ(seen.dis, state.dis) << "the host's view when it has the state";
        EXPECT_EQ(seen.grow, state.grow) << "the host's view when it has the state";

        // The host switches the other run on again and then restores the state.
        onTheHostsThread([&] { instance.host.set(other, 1.0f); });
        ASSERT_TRUE(KRWait::until([&] { return instance.isOn(other); }));
        onTheHostsThread([&]
                         { instance.processor.setStateInformation(saved.getData(), (int)saved.getSize()); });

        EXPECT_TRUE(KRWait::until(
            [&] {
                return instance.host.isOn(c.on) && !instance.host.isOn(other) && hostSeesTheEngine(instance);
            }));
    }
}

TEST(KRSwitchesHostViewThreads, AHostThatKeepsAutomatingStillHearsThatTheOtherSwitchWentOff)
{
    // A host that never leaves the instance alone for long (automation every few milliseconds on
    // a thread of its own) still hears, while it goes on, of the switch the other one turned off.
    for (const auto first : {disIndex, growIndex})
    {
        SCOPED_TRACE(first == disIndex ? "dis, then grow" : "grow, then dis");
        Instance instance;
        const auto second = otherSwitch(first);
        std::atomic<bool> stop{false}, switched{false};

        std::thread host(
            [&]
            {
                instance.host.set(first, 1.0f);
                instance.host.set(second, 1.0f);
                switched = true;

                for (int i = 0; !stop; ++i)
                {
                    instance.host.set(0, (float)(i % 100) / 100.0f);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });

        EXPECT_TRUE(KRWait::until([&] { return switched.load(); }));
        EXPECT_TRUE(KRWait::until([&] { return !instance.host.isOn(first) && instance.host.isOn(second); }))
            << "the host has not heard of it while its automation goes on";
        stop = true;
        host.join();

        EXPECT_TRUE(hostSeesTheEngine(instance));
    }
}
