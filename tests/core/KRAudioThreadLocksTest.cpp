// The audio thread never waits for a lock another thread holds. While another thread holds one
// of the locks a block could meet (the sequencer's, the manager's interface state's, the
// library's, the mapping table's), a block that carries a learned function returns, and the
// function runs at the start of a later block once the lock is free, in the order it came.
//
// The checks are deterministic: the holder lets go only after the block returned, so a block
// that waited for the lock would never return while it is held. The wait for the block's return
// has a generous limit only so that such a block fails the test instead of hanging it.

#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "core/KRDelivery.h"
#include "support/KRLockHolder.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace
{
constexpr int blockLength = 64;
constexpr int hangGuardMs = 20000;

/** One block as a host's audio thread runs it: on a thread that is not the message thread,
    under the callback lock. */
void runBlock(KRProcessor& processor, const juce::MidiBuffer& incoming)
{
    juce::AudioBuffer<float> buffer(2, blockLength);
    buffer.clear();
    auto midi = incoming;

    const juce::ScopedLock sl(processor.getCallbackLock());
    processor.processBlock(buffer, midi);
}

/** Runs a block while `lock` is held by another thread; true when it returned before the lock
    was let go. */
bool blockReturnsWhileHeld(KRProcessor& processor, const juce::CriticalSection& lock,
                           const juce::MidiBuffer& midi)
{
    KRLockHolder holder(lock);
    juce::WaitableEvent done;
    std::thread audio(
        [&]
        {
            runBlock(processor, midi);
            done.signal();
        });

    const auto returned = done.wait(hangGuardMs);
    holder.letGo();
    audio.join();
    return returned;
}

/** A later block, with the lock free. */
void runLaterBlock(KRProcessor& processor)
{
    std::thread audio([&] { runBlock(processor, {}); });
    audio.join();
}

juce::MidiBuffer controllers(std::initializer_list<std::pair<int, int>> numbersAndValues)
{
    juce::MidiBuffer midi;
    int time = 0;
    for (const auto& [number, value] : numbersAndValues)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, number, value), time++);
    return midi;
}

/** Everything a learned function can change: the state a host stores, and what it leaves out
    (the library page, the transport). */
juce::String fingerprint(KRProcessor& p)
{
    juce::XmlElement state("state");
    p.manager.saveStateToXml(&state, false);
    return state.toString() + (p.manager.showLibrary ? " library" : "") +
           (p.playhead.isPlaying ? " playing" : "") + juce::String(p.playhead.bpm.load());
}

struct HeldLock
{
    const char* name;
    std::function<const juce::CriticalSection&(KRProcessor&)> lockOf;
};

const HeldLock heldLocks[] = {
    {"the sequencer's",
     [](KRProcessor& p) -> const juce::CriticalSection& { return p.manager.sequencer->mutex; }},
    {"the interface state's",
     [](KRProcessor& p) -> const juce::CriticalSection& { return p.manager.uiStateLock; }},
    {"the library's",
     [](KRProcessor& p) -> const juce::CriticalSection& { return p.manager.libraryManager->libraryLock; }},
    {"the mapping table's",
     [](KRProcessor& p) -> const juce::CriticalSection&
     { return p.manager.midiMappingsManager->mappingsLock; }},
};

int indexOf(KRProcessor& p, const juce::String& id)
{
    return p.manager.midiMappingsManager->getControllerWithName(id)->index;
}

void mapController(KRProcessor& p, const juce::String& id, int number)
{
    p.manager.midiMappingsManager->setControllerCC(indexOf(p, id), number);
}

/** What a function needs before it has something to change. */
void prepareFor(KRProcessor& p, const juce::String& id)
{
    auto& s = *p.manager.sequencer;
    auto& history = p.manager.actionManager;
    auto& library = *p.manager.libraryManager;

    if (id == "Undo" || id == "Redo")
    {
        history.undoable([&s] { s.setDryWet(s.dryWet > 0.5 ? 0.25 : 0.75, false); });
        if (id == "Redo")
            history.undo();
    }
    else if (id == "Reset_Sequencer")
    {
        s.generateRandomSequence();
    }
    else if (id == "Reset_Lock_Steps")
    {
        if (!s.stepsLeft[2].lock)
            s.setLockForStep(true, 2);
    }
    else if (id == "Random_Density")
    {
        s.densityReset(true, true);
        s.setDensityLimits({2, 4}, true);
        s.setDensityCounter(50, false);
    }
    else if (id == "Clear_All_Quick_Presets")
    {
        if (!library.getQuickPresetsState()[0].occupied)
            library.quickPresetClicked(0);
    }
    else if (id.startsWith("Quick_Preset_"))
    {
        const auto slot = (juce::uint8)(id.getTrailingIntValue() - 1);
        if (library.getQuickPresetsState()[slot].occupied)
            library.clearQuickPreset(slot);
    }
}

/** The value of the first press: the one that changes a fresh instance's setting. */
int firstValueFor(const juce::String& id)
{
    const juce::StringArray fromZero{"Transport_Sync", "Stereo_Sequencers", "Remix_Mode",
                                     "Dry_Wet",        "Filter_Type",       "Density_Enabled",
                                     "Sequence_End",   "Frequency_Filter"};
    return fromZero.contains(id) ? 0 : 127;
}
} // namespace

TEST(KRAudioThreadLocksThreads, ABlockReturnsWhileALockIsHeldAndItsFunctionsRunLaterInOrder)
{
    for (const auto& held : heldLocks)
    {
        SCOPED_TRACE(held.name);

        KRProcessor processor;
        processor.prepareToPlay(48000.0, blockLength);
        mapController(processor, "Dry_Wet", 20);
        mapController(processor, "Sequence_Length", 21);
        mapController(processor, "Sequence_End", 22);
        const auto& lock = held.lockOf(processor);

        // Two blocks while the lock is held: the length grows to 64 before the end moves to the
        // last step (the other way round the end would stop at 15), and the dry/wet settles on
        // the last value sent.
        EXPECT_TRUE(blockReturnsWhileHeld(processor, lock, controllers({{20, 10}, {21, 127}, {20, 90}})));
        EXPECT_TRUE(blockReturnsWhileHeld(processor, lock, controllers({{22, 127}, {20, 50}})));

        runLaterBlock(processor);
        EXPECT_EQ(processor.manager.sequencer->numOfSteps, 64);
        EXPECT_EQ(processor.manager.sequencer->sequenceEnd, 63);
        EXPECT_DOUBLE_EQ(processor.manager.sequencer->dryWet, 50.0 / 127.0);

        // What the blocks raised reaches the instance while it still exists.
        EXPECT_TRUE(KRDelivery::everythingWaiting());
    }
}

TEST(KRAudioThreadLocksThreads, EveryLearnedFunctionWaitsForAHeldLockWithoutBlockingTheBlock)
{
    const KRProcessor namesOnly;

    for (const auto& controller : namesOnly.manager.midiMappingsManager->controllers)
    {
        const auto id = controller.parameterID;
        SCOPED_TRACE(id);

        KRProcessor processor;
        processor.prepareToPlay(48000.0, blockLength);
        mapController(processor, id, 40);

        // A switch or level goes back and forth, so each run changes it; a trigger always fires.
        auto value = firstValueFor(id);

        // Preset files are read and written on the message thread.
        const auto postsWork = id.contains("Preset");

        for (const auto& held : heldLocks)
        {
            SCOPED_TRACE(held.name);
            prepareFor(processor, id);
            const auto before = fingerprint(processor);

            EXPECT_TRUE(blockReturnsWhileHeld(processor, held.lockOf(processor), controllers({{40, value}})));

            runLaterBlock(processor);
            if (postsWork)
                KRWait::until([&] { return fingerprint(processor) != before; });
            EXPECT_NE(fingerprint(processor), before) << "the function never ran";

            // A trigger acts on any value but zero, each time it gets one.
            if (!KRMidiMappingsManager::functions[(size_t)controller.index].ignoresZero())
                value = value == 127 ? 0 : 127;
        }
    }
}

TEST(KRAudioThreadLocksThreads, ALearnCompletesOnceTheMappingTableIsFree)
{
    KRProcessor processor;
    auto& mappings = *processor.manager.midiMappingsManager;
    {
        const juce::ScopedLock sl(mappings.mappingsLock);
        mappings.learnIndex = indexOf(processor, "Motion");
        mappings.learnArmed = true;
    }

    EXPECT_TRUE(blockReturnsWhileHeld(processor, mappings.mappingsLock, controllers({{33, 5}})));
    runLaterBlock(processor);
    KRWait::until(
        [&] {
            return !mappings.learnArmed &&
                   mappings.controllers[(size_t)indexOf(processor, "Motion")].cc == 33;
        });

    EXPECT_FALSE(mappings.learnArmed);
    EXPECT_EQ(mappings.controllers[(size_t)indexOf(processor, "Motion")].cc, 33);
}

TEST(KRAudioThreadLocksThreads, AHostValueSetOnTheAudioThreadWaitsForAHeldLockWithoutBlocking)
{
    KRProcessor processor;
    processor.prepareToPlay(48000.0, blockLength);
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 24);

    for (auto* parameter : parameters)
    {
        SCOPED_TRACE(parameter->getName(100));

        for (const auto& held : heldLocks)
        {
            SCOPED_TRACE(held.name);
            const auto wanted = parameter->getValue() < 0.5f ? 1.0f : 0.0f;
            const auto before = fingerprint(processor);

            // A VST3 host hands its automation over on the audio thread, before the block and
            // outside the callback lock; that thread has run blocks before.
            KRLockHolder holder(held.lockOf(processor));
            juce::WaitableEvent done;
            std::thread audio(
                [&]
                {
                    runBlock(processor, {});
                    parameter->setValueNotifyingHost(wanted);
                    done.signal();
                });
            const auto returned = done.wait(hangGuardMs);
            EXPECT_EQ(parameter->getValue(), wanted) << "the host reads back what it set";
            holder.letGo();
            audio.join();
            EXPECT_TRUE(returned);

            runLaterBlock(processor);
            EXPECT_NE(fingerprint(processor), before) << "the value never reached the engine";
            EXPECT_EQ(parameter->getValue(), wanted);
        }
    }

    // A state the host asks for right after holds a value that is still waiting.
    auto& dryWet = *parameters[0];
    {
        KRLockHolder holder(processor.manager.sequencer->mutex);
        std::thread audio(
            [&]
            {
                runBlock(processor, {});
                dryWet.setValueNotifyingHost(0.25f);
            });
        audio.join();
    }
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_DOUBLE_EQ(xml->getChildByName("sequencer")->getDoubleAttribute("dryWet"), 0.25);
}
