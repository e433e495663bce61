// Host values and learned MIDI messages that wait for a lock run in the order they came, so of
// two changes to one setting the later one wins; no thread hands on an older value over a newer
// one; a state the host asks for holds what the engine will hold, and a restored state replaces
// everything that waited from before it, while what comes after it stands.
//
// Deterministic: a lock is held by another thread for as long as a case needs it, and let go
// before the block that is to run what waited.

#include "core/KRExposedParameter.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "support/KRAudioThreadRunner.h"
#include "support/KRHostPushLog.h"
#include "library/KRLibraryManager.h"
#include "core/KRDelivery.h"
#include "support/KRLockHolder.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr int dryWetController = 20;

struct Instance
{
    Instance()
    {
        auto& mappings = *processor.manager.midiMappingsManager;
        mappings.setControllerCC(mappings.getControllerWithName("Dry_Wet")->index, dryWetController);
        processor.prepareToPlay(48000.0, 64);
    }

    KRSequencer& sequencer() { return *processor.manager.sequencer; }

    juce::AudioProcessorParameter& dryWetParameter() { return *processor.getParameters()[0]; }

    KRProcessor processor;
};

juce::MidiBuffer learnedDryWet(int value)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, dryWetController, value), 0);
    return midi;
}

/** The locks a change arriving on the audio thread can meet (KRManager::ChangeLocks). */
std::vector<const juce::CriticalSection*> changeLocks(KRProcessor& processor)
{
    return {&processor.manager.sequencer->mutex, &processor.manager.uiStateLock,
            &processor.manager.midiMappingsManager->mappingsLock};
}

/** Whether another thread could take every one of the locks just now. */
bool changeLocksAreFree(KRProcessor& processor)
{
    auto free = true;
    std::thread(
        [&]
        {
            for (auto* lock : changeLocks(processor))
            {
                if (!lock->tryEnter())
                {
                    free = false;
                    continue;
                }
                lock->exit();
            }
        })
        .join();
    return free;
}

/** Stops the next host value set, on whichever thread sets it, at one point of its publication
    (KRExposedParameter::publicationPause), until let go. */
class PausedPublication
{
public:
    explicit PausedPublication(KRExposedParameter::Publication where)
    {
        reached.reset();
        resume.reset();
        point = where;
        armed = true;
        KRExposedParameter::publicationPause = &pause;
    }

    ~PausedPublication()
    {
        letGo();
        KRExposedParameter::publicationPause = nullptr;
    }

    bool waitUntilReached() { return reached.wait(KRWait::defaultCapMs); }
    void letGo() { resume.signal(); }

private:
    static void pause(KRExposedParameter&, KRExposedParameter::Publication at)
    {
        if (at == point && armed.exchange(false))
        {
            reached.signal();
            resume.wait();
        }
    }

    inline static KRExposedParameter::Publication point{};
    inline static std::atomic<bool> armed{false};
    inline static juce::WaitableEvent reached{false}, resume{false};
};

/** How long a test watches for something that must not happen, such as a state saved before the
    change that waits ahead of it has run. */
constexpr int watchMs = 200;
} // namespace

TEST(KRWaitingChangesThreads, OfAHostValueAndALearnedValueThatWaitedTheLaterOneWins)
{
    struct Case
    {
        const char* name;
        bool hostFirst;
        bool hostOnMessageThread;
        double expected;
    };

    for (const auto& c : {Case{"learned, then the host on its audio thread", false, false, 0.25},
                          Case{"the host on its audio thread, then learned", true, false, 1.0},
                          Case{"learned, then the host on the message thread", false, true, 0.25}})
    {
        SCOPED_TRACE(c.name);
        Instance instance;
        KRAudioThreadRunner audio(instance.processor);
        const auto setHostValue = [&]
        {
            if (c.hostOnMessageThread)
                instance.dryWetParameter().setValueNotifyingHost(0.25f);
            else
                EXPECT_TRUE(audio.run([&] { instance.dryWetParameter().setValueNotifyingHost(0.25f); }));
        };

        {
            KRLockHolder holder(instance.sequencer().mutex);

            if (c.hostFirst)
                setHostValue();

            EXPECT_TRUE(audio.block(learnedDryWet(127)));

            if (!c.hostFirst && !c.hostOnMessageThread)
                setHostValue();
        }

        // The message thread waits for locks; it must still not jump ahead of the learned value.
        if (!c.hostFirst && c.hostOnMessageThread)
            setHostValue();

        EXPECT_TRUE(audio.block());
        EXPECT_DOUBLE_EQ(instance.sequencer().dryWet, c.expected);
        EXPECT_FLOAT_EQ(instance.dryWetParameter().getValue(), (float)c.expected);
    }
}

TEST(KRWaitingChangesThreads, AnOlderHostValueIsNeverHandedOnOverANewerOne)
{
    // A binding that stops inside its first hand-over, between taking the value and storing it.
    struct Setting
    {
        juce::WaitableEvent entered, resume;
        std::atomic<float> value{0.5f};
        std::atomic<int> calls{0};
    } setting;

    KRExposedParameterBinding binding;
    binding.name = "Probe";
    binding.setValue = [&setting](float v)
    {
        if (setting.calls++ == 0)
        {
            setting.entered.signal();
            setting.resume.wait();
        }
        setting.value = v;
    };
    binding.getValue = [&setting] { return setting.value.load(); };
    binding.valueToText = [](float v, int) { return juce::String(v); };
    binding.textToValue = [](const juce::String& t) { return t.getFloatValue(); };

    Instance instance;
    auto* parameter = new KRExposedParameter(binding);
    instance.processor.manager.addExposedParameter(parameter);
    instance.processor.addParameter(parameter);
    KRAudioThreadRunner audio(instance.processor);

    // A host thread hands on 0.2 and stops half way; meanwhile the audio thread gets 0.8.
    std::thread host([&] { parameter->setValueNotifyingHost(0.2f); });
    setting.entered.wait();
    EXPECT_TRUE(audio.run([&] { parameter->setValueNotifyingHost(0.8f); }));
    setting.resume.signal();
    host.join();

    EXPECT_TRUE(audio.block());
    EXPECT_FLOAT_EQ(setting.value, 0.8f);
    EXPECT_FLOAT_EQ(parameter->getValue(), 0.8f);
}

TEST(KRWaitingChangesThreads, ARestoredStateReplacesHostValuesThatWaitedFromBeforeIt)
{
    Instance instance;
    instance.sequencer().setDryWet(0.25, false);
    juce::MemoryBlock state;
    instance.processor.getStateInformation(state);

    KRAudioThreadRunner audio(instance.processor);
    {
        KRLockHolder holder(instance.sequencer().mutex);
        EXPECT_TRUE(audio.run([&] { instance.dryWetParameter().setValueNotifyingHost(0.75f); }));
    }

    instance.processor.setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_TRUE(audio.block());

    EXPECT_DOUBLE_EQ(instance.sequencer().dryWet, 0.25);
    EXPECT_FLOAT_EQ(instance.dryWetParameter().getValue(), 0.25f);
}

TEST(KRWaitingChangesThreads, NothingOlderReachesTheEngineAfterAStateIsSavedOrRestored)
{
    struct Case
    {
        const char* name;
        double expected;         // the engine's dry/wet once the case is over
        double expectedInState;  // in the state the host saved, where it saves one
    };

    for (const auto& c : {Case{"a learned value waits, the host sets a newer one, the state is saved", 0.25, 0.25},
                          Case{"a learned value waits, then a state is restored", 0.6, -1.0},
                          Case{"a host value comes while a restore waits for its locks", 0.6, -1.0},
                          Case{"a host value comes after a restore", 0.875, -1.0}})
    {
        SCOPED_TRACE(c.name);
        const juce::String name(c.name);
        Instance instance;
        instance.sequencer().setDryWet(0.6, false);
        juce::MemoryBlock saved;
        instance.processor.getStateInformation(saved);
        instance.sequencer().setDryWet(0.5, false);

        KRAudioThreadRunner audio(instance.processor);
        const auto restore = [&] { instance.processor.setStateInformation(saved.getData(), (int)saved.getSize()); };
        juce::MemoryBlock state;

        if (name.startsWith("a learned value waits, the host"))
        {
            {
                KRLockHolder holder(instance.sequencer().mutex);
                EXPECT_TRUE(audio.block(learnedDryWet(127)));
                std::thread host([&] { instance.dryWetParameter().setValueNotifyingHost(0.25f); });
                host.join();
            }
            instance.processor.getStateInformation(state);
        }
        else if (name.startsWith("a learned value waits, then"))
        {
            {
                KRLockHolder holder(instance.sequencer().mutex);
                EXPECT_TRUE(audio.block(learnedDryWet(0)));
            }
            restore();
            EXPECT_DOUBLE_EQ(instance.sequencer().dryWet, 0.6);
        }
        else if (name.contains("while a restore waits"))
        {
            // The restore stands from the moment it holds the locks: a value set before that is
            // handed on first and then replaced, never after it.
            std::thread restoring;
            {
                KRLockHolder holder(instance.sequencer().mutex);
                restoring = std::thread(restore);
                EXPECT_TRUE(audio.run([&] { instance.dryWetParameter().setValueNotifyingHost(0.1f); }));
            }
            restoring.join();
        }
        else
        {
            restore();
            EXPECT_TRUE(audio.run([&] { instance.dryWetParameter().setValueNotifyingHost(0.875f); }));
        }

        // Nothing still waits to land on top of it.
        EXPECT_TRUE(audio.block());
        EXPECT_TRUE(audio.block());
        EXPECT_DOUBLE_EQ(instance.sequencer().dryWet, c.expected);
        EXPECT_NEAR(instance.dryWetParameter().getValue(), c.expected, 1.0e-6);

        if (c.expectedInState >= 0.0)
        {
            const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
            ASSERT_NE(xml, nullptr);
            EXPECT_DOUBLE_EQ(xml->getChildByName("sequencer")->getDoubleAttribute("dryWet"), c.expectedInState);
        }
    }
}

TEST(KRWaitingChangesThreads, APresetStepLearnedBeforeARestoredStateDoesNotReplaceIt)
{
    Instance instance;
    auto& library = *instance.processor.manager.libraryManager;
    library.updatePresetList();
    ASSERT_GT(library.presetNames.size(), 2);
    library.loadPresetWithName(library.presetNames[1]);
    juce::MemoryBlock saved;
    instance.processor.getStateInformation(saved);

    auto& mappings = *instance.processor.manager.midiMappingsManager;
    mappings.setControllerCC(mappings.getControllerWithName("Increment_Preset")->index, 23);
    KRAudioThreadRunner audio(instance.processor);

    // The step is handed to the message thread, which has not come to it when the state arrives.
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 23, 127), 0);
    EXPECT_TRUE(audio.block(midi));
    instance.processor.setStateInformation(saved.getData(), (int)saved.getSize());

    ASSERT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(library.getCurrentPresetName(), library.presetNames[1]);
}

TEST(KRWaitingChangesThreads, AStateSavedOrRestoredOnAThreadThatPlaysAudioComesAfterWhatWaited)
{
    // Hosts save, restore and render offline on threads that also run blocks. Between blocks such
    // a thread hands on what waits before the state, waiting for the lock that kept it waiting;
    // inside a block it waits for nothing, and still comes after what waits.
    struct Case
    {
        const char* name;
        bool save;
        bool insideABlock;
        int learned;     // the learned dry/wet that waits when the state is saved or restored
        double expected; // the engine's dry/wet, and the state's where one is saved
    };

    for (const auto& c : {Case{"restored between blocks", false, false, 0, 0.6},
                          Case{"saved between blocks", true, false, 127, 1.0},
                          Case{"restored inside a block", false, true, 0, 0.6},
                          Case{"saved inside a block", true, true, 127, 1.0}})
    {
        SCOPED_TRACE(c.name);
        Instance instance;
        instance.sequencer().setDryWet(0.6, false);
        juce::MemoryBlock restored, saved;
        instance.processor.getStateInformation(restored);
        instance.sequencer().setDryWet(0.5, false);

        KRAudioThreadRunner audio(instance.processor);
        const auto saveOrRestore = [&]
        {
            if (c.save)
                instance.processor.getStateInformation(saved);
            else
                instance.processor.setStateInformation(restored.getData(), (int)restored.getSize());
        };

        {
            // The interface state's lock, which neither a save nor a restore needs for itself.
            KRLockHolder holder(instance.processor.manager.uiStateLock);
            EXPECT_TRUE(audio.block(learnedDryWet(c.learned)));

            if (!c.insideABlock)
            {
                juce::WaitableEvent done;
                std::thread host(
                    [&]
                    {
                        EXPECT_TRUE(audio.run(saveOrRestore));
                        done.signal();
                    });
                EXPECT_FALSE(done.wait(watchMs)) << "it went ahead of the learned value";
                holder.letGo();
                host.join();
            }
        }

        if (c.insideABlock)
        {
            EXPECT_TRUE(audio.runInBlock(saveOrRestore)) << "it waited inside a block";
        }

        EXPECT_TRUE(audio.block());
        EXPECT_DOUBLE_EQ(instance.sequencer().dryWet, c.expected);

        if (c.save)
        {
            const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
            ASSERT_NE(xml, nullptr);
            EXPECT_DOUBLE_EQ(xml->getChildByName("sequencer")->getDoubleAttribute("dryWet"), c.expected);
        }
    }
}

TEST(KRWaitingChangesThreads, AHostValueStoppedInItsPublicationStillComesBeforeALaterLearnedValue)
{
    // A host thread stores 0.25 and stops, inside its publication or just after it; a block then
    // runs a learned 1.0, which came later and stands.
    for (const auto where : {KRExposedParameter::Publication::stored, KRExposedParameter::Publication::ended})
    {
        SCOPED_TRACE(where == KRExposedParameter::Publication::stored ? "inside" : "after");
        Instance instance;
        KRAudioThreadRunner audio(instance.processor);
        PausedPublication paused(where);

        std::thread host([&] { instance.dryWetParameter().setValueNotifyingHost(0.25f); });
        ASSERT_TRUE(paused.waitUntilReached());
        EXPECT_TRUE(audio.block(learnedDryWet(127)));
        paused.letGo();
        host.join();

        EXPECT_TRUE(audio.block());
        EXPECT_DOUBLE_EQ(instance.sequencer().dryWet, 1.0);
        EXPECT_FLOAT_EQ(instance.dryWetParameter().getValue(), 1.0f);
    }
}

TEST(KRWaitingChangesThreads, AChangeThatWaitsForAPublicationHoldsNoneOfTheChangeLocks)
{
    // A learned 1.0 waits; a host thread then stops inside the publication of 0.25. Whatever
    // changes something next waits for that publication, holding none of the locks meanwhile,
    // and comes after both.
    struct Case
    {
        const char* name;
        std::function<void(Instance&, KRAudioThreadRunner&, juce::MemoryBlock&)> change;
        double expected;
    };

    const Case cases[] = {
        {"a state saved on a host thread",
         [](Instance& i, KRAudioThreadRunner&, juce::MemoryBlock& state)
         { i.processor.getStateInformation(state); },
         0.25},
        {"a state saved on a thread that plays audio, between blocks",
         [](Instance& i, KRAudioThreadRunner& audio, juce::MemoryBlock& state)
         { EXPECT_TRUE(audio.run([&] { i.processor.getStateInformation(state); })); },
         0.25},
        {"an edit",
         [](Instance& i, KRAudioThreadRunner&, juce::MemoryBlock&) { i.sequencer().setDryWet(0.75, false); },
         0.75},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance instance;
        KRAudioThreadRunner audio(instance.processor);
        {
            KRLockHolder holder(instance.sequencer().mutex);
            EXPECT_TRUE(audio.block(learnedDryWet(127)));
        }

        PausedPublication paused(KRExposedParameter::Publication::stored);
        std::thread host([&] { instance.dryWetParameter().setValueNotifyingHost(0.25f); });
        ASSERT_TRUE(paused.waitUntilReached());

        juce::MemoryBlock state;
        juce::WaitableEvent done;
        std::thread other(
            [&]
            {
                c.change(instance, audio, state);
                done.signal();
            });
        EXPECT_FALSE(done.wait(watchMs)) << "it went ahead of the value being published";
        EXPECT_TRUE(changeLocksAreFree(instance.processor)) << "it waits holding a lock";

        paused.letGo();
        host.join();
        other.join();

        EXPECT_TRUE(audio.block());
        EXPECT_DOUBLE_EQ(instance.sequencer().dryWet, c.expected);

        if (state.getSize() > 0)
        {
            const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
            ASSERT_NE(xml, nullptr);
            EXPECT_DOUBLE_EQ(xml->getChildByName("sequencer")->getDoubleAttribute("dryWet"), c.expected);
        }
    }
}

TEST(KRWaitingChangesThreads, ListenersAndHostPushesOfWaitingChangesRunAfterTheLocksOnTheMessageThread)
{
    // A learned value waits; then the message thread changes something, which runs it first. The
    // page that hears of it, and the host that it is pushed to, may take the same locks.
    struct Checker : KRSequencer::Listener, juce::AudioProcessorListener
    {
        explicit Checker(KRProcessor& p) : processor(p)
        {
            processor.manager.sequencer->listeners.add(this);
            processor.addListener(this);
        }

        ~Checker() override
        {
            processor.manager.sequencer->listeners.remove(this);
            processor.removeListener(this);
        }

        void dryWetChanged(double) override { look(heard); }
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { look(pushed); }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

        void look(int& count)
        {
            ++count;
            if (!changeLocksAreFree(processor))
                ++foundHeld;
        }

        KRProcessor& processor;
        int heard = 0, pushed = 0, foundHeld = 0;
    };

    struct Case
    {
        const char* name;
        std::function<void(Instance&)> change;
        std::function<void(Instance&)> before = {}; // before the learned value waits
    };

    juce::MemoryBlock state;

    const Case cases[] = {
        {"the host sets a value", [](Instance& i) { i.dryWetParameter().setValueNotifyingHost(0.25f); }},
        {"the host asks for the state", [&state](Instance& i) { i.processor.getStateInformation(state); }},
        {"the host restores a state",
         [&state](Instance& i) { i.processor.setStateInformation(state.getData(), (int)state.getSize()); },
         [&state](Instance& i)
         {
             i.sequencer().setShuffle(0.5, false);
             i.processor.getStateInformation(state);
         }},
        {"a host value left by a host thread",
         [](Instance& i)
         {
             {
                 KRLockHolder holder(i.sequencer().mutex);
                 std::thread([&] { i.dryWetParameter().setValue(0.25f); }).join();
             }
             EXPECT_TRUE(KRWait::until([&] { return i.sequencer().dryWet == 0.25; }));
         }},
        {"a block",
         [](Instance& i)
         {
             juce::AudioBuffer<float> buffer(2, 64);
             buffer.clear();
             auto midi = learnedDryWet(90);
             const juce::ScopedLock sl(i.processor.getCallbackLock());
             i.processor.processBlock(buffer, midi);
         }},
        {"an edit", [](Instance& i) { i.sequencer().setShuffle(0.5, false); }},
        {"an undo", [](Instance& i) { i.processor.manager.actionManager.undo(); },
         [](Instance& i)
         { i.processor.manager.actionManager.undoable([&] { i.sequencer().setShuffle(0.5, false); }); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance instance;
        if (c.before)
            c.before(instance);

        KRAudioThreadRunner audio(instance.processor);
        {
            KRLockHolder holder(instance.sequencer().mutex);
            EXPECT_TRUE(audio.block(learnedDryWet(40)));
        }

        Checker checker(instance.processor);
        c.change(instance);
        EXPECT_TRUE(KRDelivery::everythingWaiting());

        EXPECT_GT(checker.heard, 0);
        EXPECT_GT(checker.pushed, 0);
        EXPECT_EQ(checker.foundHeld, 0);
    }
}

namespace
{
/** The value last pushed to host parameter index, or -1 for none. */
float lastPushTo(const KRHostPushLog& host, int index)
{
    const auto pushes = host.pushesTo(index);
    return pushes.empty() ? -1.0f : pushes.back().second;
}

/** What a host does that switches dis off: it switches dis on, then grow. */
void switchOnDisThenGrow(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    constexpr int disIndex = 9;
    constexpr int growIndex = 10;
    parameters[disIndex]->setValue(1.0f);
    parameters[growIndex]->setValue(1.0f);
}
} // namespace

TEST(KRWaitingChangesThreads, AStateIsSavedWithoutWaitingForABusyMessageThread)
{
    // A save hands over what the engine holds while the message thread is busy, whatever pushes
    // to the host wait for it: the message thread is held here until the save has returned, so a
    // save that waited for it would return late or never. A save takes milliseconds, far more
    // under a sanitizer on a loaded machine, and a save that gave up waiting after a while would
    // still take seconds: the bound lies between. Once the message thread comes round, the host
    // hears of everything that waited.
    constexpr int disIndex = 9;
    constexpr double farAboveASaveMs = 1000.0;

    enum class Before
    {
        restore,
        learnedDryWet,
        switchesSwitched
    };

    struct Case
    {
        const char* name;
        Before before;
        bool onAudioThread; // saved between two blocks on the thread that plays them
    };

    for (const auto& c :
         {Case{"after a restore, host thread", Before::restore, false},
          Case{"a learned controller moving dry/wet, host thread", Before::learnedDryWet, false},
          Case{"dis, then grow switched on, host thread", Before::switchesSwitched, false},
          Case{"after a restore, audio thread", Before::restore, true},
          Case{"a learned controller moving dry/wet, audio thread", Before::learnedDryWet, true},
          Case{"dis, then grow switched on, audio thread", Before::switchesSwitched, true}})
    {
        SCOPED_TRACE(c.name);
        Instance instance;
        auto& sequencer = instance.sequencer();
        auto& parameters = instance.processor.getParameters();
        KRHostPushLog host(instance.processor);

        sequencer.setDryWet(0.3, false);
        sequencer.setGrowActive(false, false);
        sequencer.setDisintegrationActive(true, false);
        juce::MemoryBlock restored;
        instance.processor.getStateInformation(restored);
        const auto restoredSize = (int)restored.getSize();
        sequencer.setDryWet(0.8, false);
        sequencer.setDisintegrationActive(false, false);
        ASSERT_TRUE(KRDelivery::everythingWaiting());
        host.pushes.clear();

        KRAudioThreadRunner audio(instance.processor);
        juce::WaitableEvent done{true};
        juce::MemoryBlock saved;
        double saveMs = 0.0;

        // From here until done, the message thread does not come round.
        std::thread hostThread(
            [&]
            {
                const auto onTheSavingThread = [&](const std::function<void()>& f)
                {
                    if (c.onAudioThread)
                        EXPECT_TRUE(audio.run(f));
                    else
                        f();
                };

                if (c.before == Before::restore)
                    onTheSavingThread(
                        [&] { instance.processor.setStateInformation(restored.getData(), restoredSize); });
                else if (c.before == Before::learnedDryWet)
                    EXPECT_TRUE(audio.block(learnedDryWet(127)));
                else
                    onTheSavingThread([&] { switchOnDisThenGrow(parameters); });

                onTheSavingThread(
                    [&]
                    {
                        const auto start = juce::Time::getMillisecondCounterHiRes();
                        instance.processor.getStateInformation(saved);
                        saveMs = juce::Time::getMillisecondCounterHiRes() - start;
                        done.signal();
                    });
            });

        EXPECT_TRUE(done.wait(KRWait::defaultCapMs)) << "the save waits for the message thread";

        // A save that waits is let go, so that the case ends.
        EXPECT_TRUE(KRWait::until([&] { return done.wait(0); }));
        hostThread.join();
        EXPECT_LT(saveMs, farAboveASaveMs) << "the save waited for the message thread";

        const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
        ASSERT_NE(xml, nullptr);
        const auto* state = xml->getChildByName("sequencer");
        ASSERT_NE(state, nullptr);

        if (c.before == Before::switchesSwitched)
        {
            EXPECT_FALSE(state->getBoolAttribute("disActive"));
            EXPECT_TRUE(state->getBoolAttribute("growActive"));
            EXPECT_TRUE(KRWait::until([&] { return lastPushTo(host, disIndex) == 0.0f; }))
                << "the host never heard that dis went off";
        }
        else
        {
            const auto expected = c.before == Before::restore ? 0.3 : 1.0;
            EXPECT_DOUBLE_EQ(state->getDoubleAttribute("dryWet"), expected);
            EXPECT_TRUE(KRWait::until([&] { return lastPushTo(host, 0) == (float)expected; }))
                << "the host never heard of the new dry/wet";
        }
    }
}
