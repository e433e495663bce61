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
#include "library/KRLibraryManager.h"
#include "core/KRDelivery.h"
#include "support/KRLockHolder.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <thread>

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
