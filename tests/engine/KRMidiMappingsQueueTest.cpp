// What learned MIDI does while it waits for a lock another thread holds, and how the work it
// hands to the message thread is merged: only mapped messages wait, a continuous controller keeps
// its newest value, a note release is never lost whatever comes before it, and what cannot fit is
// counted and reported; steps through the presets load the final one once, and no quick-preset
// press is lost.

#include "engine/KRMidiMappingsManager.h"
#include "library/KRLibraryManager.h"
#include "support/KRAudioThreadRunner.h"
#include "support/KRLockHolder.h"
#include "support/KRTestInstance.h"
#include "ui/toolkit/KRPopupController.h"
#include "core/KRDelivery.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

namespace
{
struct Fixture : KRTestInstance
{
    Fixture() { processor.prepareToPlay(48000.0, 64); }

    void mapCC(const juce::String& id, int cc)
    {
        const auto index = mappings.getControllerWithName(id)->index;
        mappings.setControllerCC(index, cc);
        mappings.setCCModeActiveWithIndex(index, true);
    }

    void mapNote(const juce::String& id, int note)
    {
        const auto index = mappings.getControllerWithName(id)->index;
        mappings.setControllerNote(index, note);
        mappings.setCCModeActiveWithIndex(index, false);
    }

    /** Runs blocks with the given MIDI while the sequencer's lock is held elsewhere, then one more
        once it is free. */
    void whileLocked(const std::vector<juce::MidiBuffer>& blocks)
    {
        {
            KRLockHolder holder(sequencer.mutex);
            for (const auto& midi : blocks)
                EXPECT_TRUE(audio.block(midi));
        }
        EXPECT_TRUE(audio.block());
    }

    KRAudioThreadRunner audio{processor};
};

juce::MidiBuffer controllers(int number, int count, int firstValue = 0)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, number, (firstValue + i) % 128), i);
    return midi;
}

juce::MidiBuffer note(int number, bool on)
{
    juce::MidiBuffer midi;
    midi.addEvent(on ? juce::MidiMessage::noteOn(1, number, (juce::uint8)100)
                     : juce::MidiMessage::noteOff(1, number),
                  0);
    return midi;
}
} // namespace

TEST(KRMidiMappingsQueueThreads, UnmappedMessagesTakeNoRoomAndAReleaseIsNeverDropped)
{
    Fixture f;
    f.mapNote("Instant", 60);
    const auto before = f.sequencer.getSteps(true);

    // A mod wheel nobody learned fills a block; the held remix must still be let go.
    f.whileLocked({controllers(1, 1023), note(60, true), controllers(1, 1023), note(60, false)});

    EXPECT_FALSE(f.sequencer.instantHeld);
    EXPECT_EQ(f.sequencer.getSteps(true)[0].volume, before[0].volume);
    EXPECT_EQ(f.mappings.getNumDroppedMessages(), 0);
}

TEST(KRMidiMappingsQueueThreads, ANoteReleaseIsNeverLostWhateverCameBeforeIt)
{
    // "Instant" is held on note 60; before its release one block brings a flood of other mapped
    // messages: presses and releases of note 61 (the lock switch) and a switch on controller 21
    // (the filter), or only releases of note 61.
    const auto flood = [](int presses, int releases, int controls)
    {
        juce::MidiBuffer midi;
        int time = 0;
        for (int i = 0; i < juce::jmax(presses, releases, controls); ++i)
        {
            if (i < presses)
                midi.addEvent(juce::MidiMessage::noteOn(1, 61, (juce::uint8)100), time++);
            if (i < releases)
                midi.addEvent(juce::MidiMessage::noteOff(1, 61), time++);
            if (i < controls)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, (i % 2) * 127), time++);
        }
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), time);
        return midi;
    };

    struct Case
    {
        const char* name;
        int presses, releases, controls;
        bool locked;
    };

    for (const auto& c : {Case{"a mixed flood, the locks free", 1667, 1667, 1666, false},
                          Case{"a mixed flood, a lock held", 1667, 1667, 1666, true},
                          Case{"releases of another note, the locks free", 0, 2000, 0, false},
                          Case{"releases of another note, a lock held", 0, 2000, 0, true}})
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.mapNote("Instant", 60);
        f.mapNote("Lock_Steps_Active", 61);
        f.mapCC("Filter_Active", 21);
        const auto before = f.sequencer.getSteps(true);

        ASSERT_TRUE(f.audio.block(note(60, true)));
        ASSERT_TRUE(f.sequencer.instantHeld);

        if (c.locked)
            f.whileLocked({flood(c.presses, c.releases, c.controls)});
        else
            EXPECT_TRUE(f.audio.block(flood(c.presses, c.releases, c.controls)));

        EXPECT_FALSE(f.sequencer.instantHeld);
        const auto after = f.sequencer.getSteps(true);
        EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin(),
                               [](const KRStep& a, const KRStep& b) { return a.volume == b.volume; }))
            << "the pattern from before the press is back";

        // Run at once, nothing is dropped; waiting, only presses and switches beyond the ring's
        // room are.
        if (!c.locked || c.presses + c.controls <= KRMidiMappingsManager::queueCapacity)
        {
            EXPECT_EQ(f.mappings.getNumDroppedMessages(), 0);
        }
    }
}

TEST(KRMidiMappingsQueueThreads, AContinuousControllerThatWaitsKeepsOnlyItsNewestValue)
{
    Fixture f;
    f.mapCC("Dry_Wet", 20);
    f.mapCC("Global_Random", 21);

    // 1,030 values in one block: the last one (1029 % 128 = 5) is what the engine ends at, and
    // a trigger sent between them still runs.
    auto midi = controllers(20, 1030);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 127), 500);
    const auto before = f.sequencer.getSteps(true);
    f.whileLocked({midi});

    EXPECT_DOUBLE_EQ(f.sequencer.dryWet, 5 / 127.0);
    EXPECT_EQ(f.mappings.getNumDroppedMessages(), 0);
    const auto after = f.sequencer.getSteps(true);
    EXPECT_FALSE(std::equal(after.begin(), after.end(), before.begin(),
                            [](const KRStep& a, const KRStep& b) { return a.volume == b.volume; }))
        << "the trigger among them ran";
}

TEST(KRMidiMappingsQueueThreads, WhatCannotFitIsCountedAndReportedOnce)
{
    Fixture f;
    f.mapCC("Undo", 22); // a trigger: every message counts, none replaces another
    const auto room = KRMidiMappingsManager::queueCapacity;

    f.whileLocked({controllers(22, room + 10, 1)});

    EXPECT_EQ(f.mappings.getNumDroppedMessages(), 10);

    auto& popups = f.manager.popupController.popups;
    ASSERT_TRUE(KRWait::until([&] { return !popups.empty(); }));
    EXPECT_EQ(popups.back()->type, KRPopupType::midiMessagesDropped);
    EXPECT_TRUE(popups.back()->message->getText().endsWith("10"));
    popups.clear();

    // Reported once: with nothing new dropped, whatever still waited brings no new message.
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_TRUE(popups.empty());
}

TEST(KRMidiMappingsQueueThreads, PresetStepsLoadTheFinalPresetOnceAndEveryQuickPresetPressRuns)
{
    Fixture f;
    auto& library = *f.manager.libraryManager;
    library.updatePresetList();
    const auto n = library.presetNames.size();
    ASSERT_GT(n, 2);
    library.loadPresetWithName(library.presetNames[0]);

    f.mapCC("Increment_Preset", 23);
    for (int slot = 1; slot <= 16; ++slot)
        f.mapCC("Quick_Preset_" + juce::String(slot), 40 + slot);

    struct Loads : KRLibraryManager::Listener
    {
        void loadedPresetChanged(juce::String name) override { names.add(name); }
        juce::StringArray names;
    } loads;
    library.listeners.add(&loads);

    // 300 steps on, then every quick-preset slot pressed, all from the audio thread.
    std::vector<juce::MidiBuffer> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back(controllers(23, 1, 127));
    juce::MidiBuffer presses;
    for (int slot = 1; slot <= 16; ++slot)
        presses.addEvent(juce::MidiMessage::controllerEvent(1, 40 + slot, 127), slot);
    blocks.push_back(presses);

    for (const auto& midi : blocks)
        EXPECT_TRUE(f.audio.block(midi));

    const auto allStored = [&]
    {
        for (const auto& slot : library.getQuickPresetsState())
            if (!slot.occupied)
                return false;
        return true;
    };
    EXPECT_TRUE(KRWait::until(allStored));
    EXPECT_EQ(library.getCurrentPresetName(), library.presetNames[300 % n]);
    // A load also reports the preset it replaces, once its slots are read: only one preset is read.
    loads.names.removeString(library.presetNames[0]);
    EXPECT_EQ(loads.names, juce::StringArray(library.presetNames[300 % n]))
        << loads.names.joinIntoString(",");

    library.listeners.remove(&loads);
}
