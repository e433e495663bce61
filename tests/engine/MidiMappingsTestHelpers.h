/*
 * Fixture for tests of KRMidiMappingsManager: controllers are looked up by name, mapped to a note
 * or a CC, armed for learning, and fed MIDI buffers through processMidiBuffer.
 * MappingsListenerCounter records the table's notifications for as long as it lives.
 */
#pragma once

#include "engine/KRMidiMappingsManager.h"
#include "support/KRTestInstance.h"

#include <gtest/gtest.h>

/** One instance, with shortcuts for mapping functions and feeding the mappings MIDI as the audio
    thread would. Tests run on the message thread, so notifications arrive at once. */
class MidiMappingsFixture : public ::testing::Test, protected KRTestInstance
{
protected:
    /* Looks a controller up by name; a missing name fails the test with the name in its message. */
    KRMidiMappingsManager::Controller& controller(const juce::String& id)
    {
        auto* c = mappings.getControllerWithName(id);
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }

    int indexOf(const juce::String& id) { return controller(id).index; }

    /* Stores the note, then switches the controller out of CC mode; mapCC mirrors this with CC
       mode on. */
    void mapNote(const juce::String& id, int note)
    {
        mappings.setControllerNote(indexOf(id), note);
        mappings.setCCModeActiveWithIndex(indexOf(id), false);
    }

    void mapCC(const juce::String& id, int cc)
    {
        mappings.setControllerCC(indexOf(id), cc);
        mappings.setCCModeActiveWithIndex(indexOf(id), true);
    }

    /* Sets the learn index and the armed flag together under mappingsLock, so code holding that
       lock never sees one without the other. */
    void armLearn(const juce::String& id)
    {
        const juce::ScopedLock sl(mappings.mappingsLock);
        mappings.learnIndex = indexOf(id);
        mappings.learnArmed = true;
    }

    /* Places the messages in one buffer at sample positions 0, 1, 2 in list order, so they are
       processed in that order. */
    void send(std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        int time = 0;

        for (const auto& m : messages)
            buffer.addEvent(m, time++);

        mappings.processMidiBuffer(buffer);
    }

    void noteOn(int note, int channel = 1)
    {
        send({juce::MidiMessage::noteOn(channel, note, (juce::uint8)100)});
    }
    void noteOff(int note, int channel = 1) { send({juce::MidiMessage::noteOff(channel, note)}); }
    void cc(int number, int value, int channel = 1)
    {
        send({juce::MidiMessage::controllerEvent(channel, number, value)});
    }
};

/** Counts the mapping table's notifications. */
struct MappingsListenerCounter : KRMidiMappingsManager::Listener
{
    /* Registers on construction and unregisters in the destructor, so it must not outlive the
       manager it watches. */
    explicit MappingsListenerCounter(KRMidiMappingsManager& m) : mappings(m) { mappings.listeners.add(this); }
    ~MappingsListenerCounter() override { mappings.listeners.remove(this); }

    void midiInputChannelChanged(int channel) override { channels.push_back(channel); }
    void midiMappingChanged() override { ++mappingChanges; }

    KRMidiMappingsManager& mappings;
    /* Every channel reported, in order. */
    std::vector<int> channels;
    int mappingChanges = 0;
};
