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

#include <gtest/gtest.h>

#include <atomic>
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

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
