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
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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

    struct LockingHost : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { waitForModel(); }
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { waitForModel(); }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { waitForModel(); }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

        void waitForModel()
        {
            waiting = true;

            if (modelLock.try_lock_for(std::chrono::milliseconds(KRWait::defaultCapMs)))
                modelLock.unlock();
            else
                gaveUp = true;

            waiting = false;
        }

        std::timed_mutex modelLock;
        std::atomic<bool> waiting{false}, gaveUp{false};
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
                const std::lock_guard<std::timed_mutex> model(host.modelLock);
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
