// One instance driven from every side at once, as a host, a MIDI controller and the editor do:
// the audio thread plays blocks with learned MIDI functions (toggles, the range, the tempo, undo),
// a host thread automates every parameter and saves the state, another thread edits the MIDI
// mapping table, and the message thread edits, opens, closes and undoes actions and saves the
// state. The
// ThreadSanitizer build runs this too: every field one thread writes while another reads it is
// either an atomic or read under its writer's lock.

#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "ui/panels/KRSlidersSequencer.h"
#include "core/KRDelivery.h"
#include "support/KRHostModelLock.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
int indexOf(KRMidiMappingsManager& mappings, const juce::String& id)
{
    return mappings.getControllerWithName(id)->index;
}

/** The learned functions the MIDI controller plays, one controller number each. */
const char* const learnedFunctions[] = {"Stereo_Sequencers", "Link_Stereo_Sequencers", "Flow_Mode",
                                        "Filter_Active",     "Density_Enabled",        "Infinity_Active",
                                        "Dis_Enabled",       "Grow_Enabled",           "Bypass",
                                        "Sequence_Start",    "Sequence_End",           "Sequence_Length",
                                        "Dry_Wet",           "Transport_Play",         "Transport_Bpm",
                                        "Global_Random"};
} // namespace

TEST(KRInstanceThreads, HostAutomationMidiAndTheEditorAtOnceLeaveAConsistentInstance)
{
    KRProcessor processor;
    auto& manager = processor.manager;
    auto& sequencer = *manager.sequencer;
    auto& mappings = *manager.midiMappingsManager;
    processor.prepareToPlay(48000.0, 128);
    processor.playhead.setSyncToHost(false, false);
    processor.playhead.setPlaying(true, false);

    constexpr int numLearned = (int)std::size(learnedFunctions);
    for (int i = 0; i < numLearned; ++i)
        mappings.setControllerCC(indexOf(mappings, learnedFunctions[i]), 10 + i);

    constexpr int rounds = 200;

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::Random random(1);
            for (int block = 0; block < rounds * 2; ++block)
            {
                buffer.clear();
                buffer.setSample(0, 0, 0.5f);
                juce::MidiBuffer midi;
                const int function = random.nextInt(numLearned);
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 10 + function, random.nextInt(128)), 0);

                const juce::ScopedLock sl(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
        });

    std::thread host(
        [&]
        {
            juce::Random random(2);
            const auto& parameters = processor.getParameters();
            juce::MemoryBlock saved;
            for (int round = 0; round < rounds * 2; ++round)
            {
                auto* parameter = parameters[random.nextInt(parameters.size())];
                parameter->setValue(random.nextFloat());
                parameter->getValue();
                parameter->getText(random.nextFloat(), 20);

                if (round % 20 == 0)
                    processor.getStateInformation(saved);
            }
        });

    std::thread mappingEditor(
        [&]
        {
            // Numbers far from those the controller plays, so the learned functions keep theirs.
            juce::Random random(3);
            for (int round = 0; round < rounds; ++round)
            {
                const int index = indexOf(mappings, "Shuffle");
                mappings.setControllerCC(index, 100 + random.nextInt(20));
                mappings.setControllerNote(index, random.nextInt(128));
                mappings.setCCModeActiveWithIndex(index, random.nextBool());
                mappings.setMidiInputChannel(0);
            }
        });

    // The editor, on the message thread.
    juce::Random random(4);
    juce::MemoryBlock state;
    for (int round = 0; round < rounds; ++round)
    {
        manager.actionManager.startAction();
        sequencer.setDryWet(random.nextDouble(), false);
        sequencer.setVolumeForSeqAndStep(random.nextBool(), (juce::uint8)random.nextInt(16),
                                         random.nextDouble());
        manager.actionManager.endAction();

        if (round % 3 == 0)
            manager.actionManager.undo();
        if (round % 10 == 0)
            processor.getStateInformation(state);
        if (round % 25 == 0)
            sequencer.generateRandomSequence();

        manager.setShowLibrary(random.nextBool(), false);
    }

    audio.join();
    host.join();
    mappingEditor.join();

    // What the threads raised reaches the listeners before the instance is looked at.
    EXPECT_TRUE(KRDelivery::everythingWaiting());

    // Whatever order the changes came in, the instance holds one consistent state.
    EXPECT_GE(sequencer.numOfSteps, 2);
    EXPECT_LE(sequencer.numOfSteps, 64);
    EXPECT_LE(sequencer.sequenceStart, sequencer.sequenceEnd);
    EXPECT_LT(sequencer.sequenceEnd, sequencer.numOfSteps);

    // And its state survives a trip through the host.
    processor.getStateInformation(state);
    KRProcessor restored;
    restored.setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_EQ(restored.manager.sequencer->numOfSteps, sequencer.numOfSteps);
    EXPECT_EQ(restored.manager.sequencer->sequenceEnd, sequencer.sequenceEnd);
}

TEST(KRInstanceThreads, TheOpenEditorsStepGridShowsWhatRemixesAndStateLoadsFromOtherThreadsLeave)
{
    KRProcessor processor;
    auto& sequencer = *processor.manager.sequencer;
    auto& mappings = *processor.manager.midiMappingsManager;
    processor.prepareToPlay(48000.0, 128);
    processor.playhead.setSyncToHost(false, false);
    processor.playhead.setPlaying(true, false);
    sequencer.setNumOfSteps(32, false, false, false);

    const auto instant = indexOf(mappings, "Instant");
    mappings.setControllerNote(instant, 60);
    mappings.setCCModeActiveWithIndex(instant, false);

    // Two states with different patterns for the host to switch between.
    juce::MemoryBlock states[2];
    for (auto& state : states)
    {
        sequencer.generateRandomSequence();
        processor.getStateInformation(state);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setSize(1200, 900);

    std::vector<KRSlidersSequencer*> grids;
    std::function<void(juce::Component&)> findGrids = [&](juce::Component& c)
    {
        if (auto* grid = dynamic_cast<KRSlidersSequencer*>(&c))
            grids.push_back(grid);
        for (auto* child : c.getChildren())
            findGrids(*child);
    };
    findGrids(*editor);
    ASSERT_FALSE(grids.empty());

    constexpr int rounds = 200;
    std::atomic<int> running{2};

    // The audio thread holds INSTANT down and lets go, over and over: each press remixes the steps.
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 128);
            for (int block = 0; block < rounds * 2; ++block)
            {
                buffer.clear();
                juce::MidiBuffer midi;
                midi.addEvent(block % 2 == 0 ? juce::MidiMessage::noteOn(1, 60, (juce::uint8)100)
                                             : juce::MidiMessage::noteOff(1, 60),
                              0);
                const juce::ScopedLock sl(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
            --running;
        });

    // A host thread restores one state after the other.
    std::thread host(
        [&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                const auto& state = states[round % 2];
                processor.setStateInformation(state.getData(), (int)state.getSize());
            }
            --running;
        });

    // The message thread delivers the notifications to the open grids meanwhile.
    while (running > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);

    audio.join();
    host.join();

    // Once everything has been delivered, each grid shows the steps the engine holds.
    const auto showsTheEngine = [&]
    {
        for (auto* grid : grids)
        {
            const auto steps = sequencer.getSteps(grid == grids.front());
            for (int i = 0; i < 32; ++i)
            {
                auto* bar = dynamic_cast<juce::Slider*>(grid->getChildComponent(2 * i));
                if (bar == nullptr || std::abs(bar->getValue() - steps[(size_t)i].volume) > 0.001)
                    return false;
            }
        }
        return true;
    };

    EXPECT_TRUE(KRWait::until(showsTheEngine));
}

TEST(KRInstanceThreads, InstancesMadeAndEndedOnTwoHostThreadsWhileTheMessageThreadDelivers)
{
    // Hosts make and end instances on threads of their own (a scan, a project being closed) while
    // the message thread delivers what the instances raised: nothing of an instance may be
    // delivered to, called back or asked for after it has gone, whichever thread ends it. One
    // thread also plays a block in each instance, so that what it raises goes through the audio
    // thread's ring and the poller; the other's goes through the queues and posted messages.
    constexpr int instancesPerThread = 200;
    std::atomic<int> running{2};

    const auto makeAndEnd = [&running](bool playsAudio)
    {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;

        for (int i = 0; i < instancesPerThread; ++i)
        {
            auto processor = std::make_unique<KRProcessor>();
            processor->prepareToPlay(48000.0, 128);

            if (playsAudio)
            {
                const juce::ScopedLock sl(processor->getCallbackLock());
                processor->processBlock(buffer, midi);
            }

            // A host value, a change to push back to the host, notifications and a message box,
            // all waiting for the message thread as the instance goes.
            processor->getParameters()[i % processor->getParameters().size()]->setValue(0.25f);
            processor->manager.sequencer->setDryWet(0.5, false);
            processor->manager.setExtraPanel(i % 2 == 0 ? KRExtraPanel::info : KRExtraPanel::none);
            processor->manager.popupController.addPopupMessage(KRPopupType::presetLoadFailed, "x", nullptr,
                                                               nullptr);
            processor.reset();
        }

        --running;
    };

    std::thread host(makeAndEnd, false);
    std::thread audioHost(makeAndEnd, true);

    while (running > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    host.join();
    audioHost.join();

    EXPECT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }));
}

TEST(KRInstanceThreads, EndedByAThreadThatHoldsTheLockTheHostsAnswerToAPushWaitsForItEndsAtOnce)
{
    // A host that takes a lock of its own when the instance tells it of a value (its model lock,
    // around its performEdit), and ends the instance on a thread that holds that lock, while the
    // message thread waits for it inside such a call. The instance must end without waiting for
    // the call, and nothing of it may be touched once the call returns.
    constexpr int disIndex = 9, growIndex = 10;

    struct LockingHost : juce::AudioProcessorListener, KRHostModelLock
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { passThrough(); }
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { passThrough(); }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { passThrough(); }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    /** Changes the dry/wet mix when the instance's extra page changes: a change made inside a
        delivery of the instance's notifications. */
    struct PageWatcher : KRManager::Listener
    {
        explicit PageWatcher(KRSequencer& s) : sequencer(s) {}
        void extraPanelChanged(KRExtraPanel) override { sequencer.setDryWet(0.3, false); }
        KRSequencer& sequencer;
    };

    struct Case
    {
        const char* name;
        std::function<void(KRProcessor&)> raise; // on the host's thread, holding its lock
    };

    const Case cases[] = {
        {"the host switches grow on after dis, and dis goes off",
         [](KRProcessor& p)
         {
             p.getParameters()[disIndex]->setValue(1.0f);
             p.getParameters()[growIndex]->setValue(1.0f);
         }},
        {"the engine changes a value off the message thread",
         [](KRProcessor& p) { p.manager.sequencer->setDryWet(0.3, false); }},
        {"a listener changes a value while the message thread delivers",
         [](KRProcessor& p) { p.manager.setExtraPanel(KRExtraPanel::info); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LockingHost host;
        auto processor = std::make_unique<KRProcessor>();
        processor->prepareToPlay(48000.0, 64);
        PageWatcher watcher(*processor->manager.sequencer);
        processor->manager.listeners.add(&watcher);
        processor->addListener(&host);

        std::atomic<bool> hostAnswered{false}, endedWhileTheHostWaited{false}, done{false};

        std::thread hostThread(
            [&]
            {
                const std::lock_guard<std::mutex> model(host.mutex);
                c.raise(*processor);
                hostAnswered = KRWait::until([&] { return host.waiting.load(); });

                // What a host's wrapper does as it goes, then the instance itself.
                processor->removeListener(&host);
                processor.reset();
                endedWhileTheHostWaited = host.waiting.load();
                done = true;
            });

        EXPECT_TRUE(KRWait::until([&] { return done.load() && !host.waiting; }));
        hostThread.join();

        EXPECT_TRUE(hostAnswered) << "the instance never told the host";
        EXPECT_TRUE(endedWhileTheHostWaited) << "the instance waited for the host's answer to end";
        EXPECT_FALSE(host.gaveUp);
        EXPECT_TRUE(KRDelivery::everythingWaiting());
    }
}

TEST(KRInstanceThreads, AnotherInstancesPushInsideAPushNeitherHoldsUpTheFirstInstancesEndNorIsLost)
{
    // A host that answers instance A's push by working with instance B on the message thread (it
    // switches a setting of B and saves B's state, as it records the edit): B pushes its marked
    // value from inside A's call into the host. That call out is B's, not A's: A's end, on a
    // thread that holds the host's model lock which B's push waits for, must not wait for it,
    // and A ended while its own push is out must not make B's value get lost. Either way the
    // host ends up holding the value B's engine holds.
    constexpr int disIndex = 9, growIndex = 10;

    /** The host's view of B: each call waits for the host's model lock, then records. */
    struct ViewOfB : juce::AudioProcessorListener
    {
        explicit ViewOfB(KRHostModelLock& m) : model(m) {}
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
        {
            model.passThrough();
            values[index] = value;
        }
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
        {
            model.passThrough();
        }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
        {
            model.passThrough();
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

        KRHostModelLock& model;
        std::map<int, float> values; // message thread only
    };

    /** The host's view of A: its first call runs the answer; none may come once A has gone. */
    struct ViewOfA : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { called(); }
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { called(); }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { called(); }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

        void called()
        {
            if (ended)
                ++callsAfterEnd;

            if (calls++ == 0)
                answer();
        }

        std::function<void()> answer;
        std::atomic<bool> ended{false};
        int calls = 0, callsAfterEnd = 0;
    };

    struct Case
    {
        const char* name;
        bool endWhileBWaits; // else A is ended first, and the host then works with B
    };

    const Case cases[] = {
        {"A is ended by the thread holding the lock B's push waits for", true},
        {"A is ended while its push is out, then the host saves B", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KRHostModelLock model;
        ViewOfA viewOfA;
        ViewOfB viewOfB(model);
        auto a = std::make_unique<KRProcessor>();
        KRProcessor b;
        a->prepareToPlay(48000.0, 64);
        b.prepareToPlay(48000.0, 64);

        // Grow switched on after dis turns dis off: a value B's engine changes, for B to push.
        b.getParameters()[disIndex]->setValue(1.0f);
        ASSERT_TRUE(KRDelivery::everythingWaiting());
        a->addListener(&viewOfA);
        b.addListener(&viewOfB);

        std::atomic<bool> answering{false}, reached{false}, endedWhileBWaited{false}, done{false};

        // On the message thread, inside A's call into the host; it does not run the message loop.
        viewOfA.answer = [&]
        {
            answering = true;

            if (!c.endWhileBWaits)
            {
                const auto cap = juce::Time::getMillisecondCounter() + (juce::uint32)KRWait::defaultCapMs;
                while (!viewOfA.ended && juce::Time::getMillisecondCounter() < cap)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }

            b.getParameters()[growIndex]->setValue(1.0f);
            juce::MemoryBlock state;
            b.getStateInformation(state);
        };

        std::thread hostThread(
            [&]
            {
                std::unique_lock<std::mutex> modelLock(model.mutex, std::defer_lock);

                if (c.endWhileBWaits)
                    modelLock.lock();

                a->manager.sequencer->setDryWet(0.3, false);
                reached =
                    KRWait::until([&] { return c.endWhileBWaits ? model.waiting.load() : answering.load(); });

                // What a host's wrapper does as it goes, then the instance itself.
                a->removeListener(&viewOfA);
                a.reset();
                viewOfA.ended = true;
                endedWhileBWaited = model.waiting.load();
                done = true;
            });

        EXPECT_TRUE(KRWait::until([&] { return done.load() && !model.waiting; }));
        hostThread.join();
        ASSERT_TRUE(KRDelivery::everythingWaiting());

        EXPECT_TRUE(reached) << "the host never got to B inside A's push";

        if (c.endWhileBWaits)
        {
            EXPECT_TRUE(endedWhileBWaited) << "A's end waited for B's call into the host";
        }

        EXPECT_FALSE(model.gaveUp);
        EXPECT_EQ(viewOfA.callsAfterEnd, 0);

        // The host holds B's value, the later one: dis went off as grow went on.
        EXPECT_EQ(b.getParameters()[disIndex]->getValue(), 0.0f);
        ASSERT_EQ(viewOfB.values.count(disIndex), 1u) << "the host never heard B's value";
        EXPECT_EQ(viewOfB.values[disIndex], b.getParameters()[disIndex]->getValue());
    }
}
