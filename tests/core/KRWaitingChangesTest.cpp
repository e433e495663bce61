// Host values and learned MIDI messages that wait for a lock run in the order they came, so of
// two changes to one setting the later one wins; no thread hands on an older value over a newer
// one; a restored state replaces the host values that waited from before it.
//
// Deterministic: a lock is held by another thread for as long as a case needs it, and let go
// before the block that is to run what waited.

#include "core/KRExposedParameter.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "support/KRAudioThreadRunner.h"
#include "support/KRLockHolder.h"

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
