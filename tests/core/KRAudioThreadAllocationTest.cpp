// The audio thread allocates nothing: an instance is driven as a host drives it (callback lock
// held around each block, a playing transport, blocks of 512 at 48 kHz, host automation before
// the block on the same thread), for 400 blocks while the message thread goes on delivering
// what the audio thread hands it, and every heap allocation the audio thread makes meanwhile
// (malloc, calloc, realloc, aligned, and operator new through them) is counted.

#include "core/KRExposedParameter.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "krk/krk_AudioThread.h"
#include "library/KRLibraryManager.h"
#include "support/KRAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 512;
constexpr int numBlocks = 400;

/** The host's transport: playing at a fast tempo, so that short steps end many cycles in 400
    blocks. */
struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setTimeInSamples(time);
        info.setPpqPosition((double)time * bpm / (60.0 * rate));
        return info;
    }

    bool playing = true;
    double bpm = 240.0;
    juce::int64 time = 0;
};

/** What the audio thread has at hand before each block. */
struct Block
{
    KRProcessor& processor;
    HostTransport& host;
    juce::MidiBuffer& midi;
    int index;
};

struct Drive
{
    std::string name;
    std::function<void(KRProcessor&)> setUp;          // on the message thread, before the blocks
    std::function<void(Block&)> beforeEachBlock = {}; // on the audio thread, counted
    bool mono = false;
};

KRSequencer& sequencerOf(KRProcessor& p)
{
    return *p.manager.sequencer;
}

/** Runs the drive's 400 blocks on a thread of their own and returns what they allocated. */
int allocationsOf(const Drive& drive)
{
    KRProcessor processor;

    if (drive.mono)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add(juce::AudioChannelSet::mono());
        mono.outputBuses.add(juce::AudioChannelSet::mono());
        EXPECT_TRUE(processor.setBusesLayout(mono));
    }

    HostTransport host;
    processor.setPlayHead(&host);
    processor.prepareToPlay(rate, blockLength);

    // Short steps, so that every few blocks end a cycle.
    sequencerOf(processor).setQuantization(KRNoteLength::thirtySecond, false);
    drive.setUp(processor);

    int allocations = -1;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            const auto channels = processor.getTotalNumOutputChannels();
            juce::AudioBuffer<float> buffer(channels, blockLength);
            juce::MidiBuffer midi;
            midi.ensureSize(4096); // as the wrappers do
            juce::Random noise(3);

            // A host's audio thread has run blocks before the ones measured here.
            {
                const juce::ScopedLock sl(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }

            allocationCount = 0;

            for (int i = 0; i < numBlocks; ++i)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int s = 0; s < blockLength; ++s)
                        buffer.setSample(ch, s, noise.nextFloat() - 0.5f);
                midi.clear();

                countAllocations = true;
                Block block{processor, host, midi, i};
                if (drive.beforeEachBlock)
                {
                    // What a host does there just before the block counts as part of it.
                    const krk::AudioThread::HostCall beforeTheBlock;
                    drive.beforeEachBlock(block);
                }
                {
                    const juce::ScopedLock sl(processor.getCallbackLock());
                    processor.processBlock(buffer, midi);
                }
                countAllocations = false;

                host.time += blockLength;
            }

            allocations = allocationCount;
            done = true;
        });

    // The message thread runs meanwhile, as in a host: it takes notifications, host pushes and
    // learned jobs from the audio thread while blocks go on.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);

    audio.join();

    processor.setPlayHead(nullptr);
    return allocations;
}

void expectNoAllocations(const std::vector<Drive>& drives)
{
    for (const auto& drive : drives)
    {
        SCOPED_TRACE(drive.name);
        EXPECT_EQ(allocationsOf(drive), 0);
    }
}

//==============================================================================
enum class Action
{
    infinity,
    infinityRemix,
    disintegration,
    grow
};

/** A cycle action over a range of one or two steps, switched on again whenever a run ends. */
Drive cycleAction(Action action, int rangeLength, bool mono, bool flow)
{
    static const char* const names[] = {"infinity", "infinity (remix)", "disintegration", "grow"};

    Drive drive;
    drive.name = std::string(names[(int)action]) + ", " + std::to_string(rangeLength) + "-step range, " +
                 (mono ? "mono" : "stereo") + (flow ? ", flow" : "");
    drive.mono = mono;

    drive.setUp = [=](KRProcessor& p)
    {
        auto& s = sequencerOf(p);
        s.setStereoSequencerActive(!mono, false);
        s.setFlowMode(flow, false);
        s.setDensityCounter(40, false);
        s.setSequenceRange({4, (juce::uint8)(4 + rangeLength - 1)}, false);
        s.setDisGrowStepsSize(3, false);

        if (action == Action::infinityRemix)
            s.setRandomMode(KRRandomMode::remix, false);
        if (action == Action::infinity || action == Action::infinityRemix)
            s.setInfinityActive(true, false);
    };

    drive.beforeEachBlock = [action](Block& b)
    {
        auto& s = sequencerOf(b.processor);

        // A run ends by switching itself off; the next one starts on the audio thread too, as a
        // host's automation would start it.
        if (action == Action::disintegration && !s.disintegrationActive)
        {
            s.generateRandomSequence();
            s.setDisintegrationActive(true, false);
        }
        if (action == Action::grow && !s.growActive)
        {
            s.reset();
            s.setGrowActive(true, false);
        }
    };

    return drive;
}
} // namespace

//==============================================================================
TEST(KRAudioThreadAllocation, TheGateTheFilterAndEveryCycleActionAllocateNothing)
{
    std::vector<Drive> drives;

    drives.push_back({"plain gate, filter on, dry/wet 0.5", [](KRProcessor& p)
                      {
                          sequencerOf(p).setFilterActive(true, false);
                          sequencerOf(p).setDryWet(0.5, false);
                      }});
    drives.push_back({"density bursts and swing", [](KRProcessor& p)
                      {
                          auto& s = sequencerOf(p);
                          s.setDensityEnabled(true, false);
                          s.setDensityCounter(60, false);
                          s.randomDensitySteps(false);
                          s.setShuffle(0.6, false);
                      }});

    for (const auto action : {Action::infinity, Action::infinityRemix, Action::disintegration, Action::grow})
        for (const int range : {1, 2})
            for (const bool mono : {false, true})
                for (const bool flow : {false, true})
                    drives.push_back(cycleAction(action, range, mono, flow));

    expectNoAllocations(drives);
}

TEST(KRAudioThreadAllocation, EveryLearnedFunctionAllocatesNothingThroughNotesAndControllers)
{
    std::vector<Drive> drives;
    const KRProcessor namesOnly;
    const auto& table = namesOnly.manager.midiMappingsManager->controllers;

    for (int index = 0; index < KRMidiMappingsManager::numControllers; ++index)
    {
        for (const bool isCC : {true, false})
        {
            Drive drive;
            drive.name =
                table[(size_t)index].parameterID.toStdString() + (isCC ? " by controller" : " by note");

            drive.setUp = [index, isCC](KRProcessor& p)
            {
                auto& mappings = *p.manager.midiMappingsManager;
                if (isCC)
                    mappings.setControllerCC(index, 20);
                else
                    mappings.setControllerNote(index, 60);
                mappings.setCCModeActiveWithIndex(index, isCC);

                // Something to undo and redo, a locked step, a stored quick preset and density
                // bursts, so that each function has work to do.
                auto& history = p.manager.actionManager;
                auto& s = sequencerOf(p);
                for (int i = 0; i < 3; ++i)
                    history.undoable([&s, i] { s.setDryWet(0.2 * i, false); });
                history.undo();
                s.setLockForStep(true, 2);
                s.setDensityCounter(50, false);
                p.manager.libraryManager->quickPresetClicked(0);
            };

            drive.beforeEachBlock = [isCC](Block& b)
            {
                if (isCC)
                {
                    // Every value comes round: both halves of a switch, zero and full scale.
                    b.midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, (b.index * 37) % 128), 0);
                }
                else if (b.index % 2 == 0)
                {
                    b.midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
                }
                else
                {
                    b.midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
                }
            };

            drives.push_back(drive);
        }
    }

    // Learning on the audio thread: a free number, and one another function answers to (which
    // asks the user).
    for (const bool conflict : {false, true})
    {
        Drive drive;
        drive.name = conflict ? "learn of a taken controller" : "learn of a free controller";
        drive.setUp = [conflict](KRProcessor& p)
        {
            if (conflict)
                p.manager.midiMappingsManager->setControllerCC(3, 30);
        };
        drive.beforeEachBlock = [conflict](Block& b)
        {
            auto& mappings = *b.processor.manager.midiMappingsManager;
            {
                // The editor arms the learn on the message thread; it is not counted.
                const juce::ScopedValueSetter<bool> notCounted(countAllocations, false);
                const juce::ScopedLock sl(mappings.mappingsLock);
                mappings.learnIndex = conflict ? 10 + b.index % 40 : 10;
                mappings.learnArmed = true;
            }
            b.midi.addEvent(juce::MidiMessage::controllerEvent(1, conflict ? 30 : b.index % 128, 64), 0);
        };
        drives.push_back(drive);
    }

    expectNoAllocations(drives);
}

TEST(KRAudioThreadAllocation, HostAutomationOfEveryParameterAllocatesNothing)
{
    Drive drive;
    drive.name = "all 24 parameters in every block";
    drive.setUp = [](KRProcessor& p) { EXPECT_EQ(p.getParameters().size(), 24); };
    drive.beforeEachBlock = [](Block& b)
    {
        // A VST3 host hands its automation to the parameters on the audio thread, before the
        // block and outside the callback lock.
        const auto& parameters = b.processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost((float)((b.index * 7 + i * 13) % 100) / 99.0f);
    };

    expectNoAllocations({drive});
}

TEST(KRAudioThreadAllocation, TempoAndTransportChangesAllocateNothing)
{
    Drive drive;
    drive.name = "tempo, play state and position from the host";
    drive.setUp = [](KRProcessor& p) { sequencerOf(p).setInfinityActive(true, false); };
    drive.beforeEachBlock = [](Block& b)
    {
        b.host.bpm = 60.0 + (b.index % 50) * 3.0;
        b.host.playing = b.index % 10 != 9;
        if (b.index % 25 == 0)
            b.host.time = (juce::int64)(b.index * 997);
    };

    expectNoAllocations({drive});
}

TEST(KRAudioThreadAllocation, MidiOutputToEveryChannelAllocatesNothing)
{
    // Both outputs on all 16 channels: 32 messages a block, into the host's buffer, which keeps
    // its storage from block to block as every JUCE host's does.
    Drive drive;
    drive.name = "both MIDI outputs on all 16 channels";
    drive.setUp = [](KRProcessor& p)
    {
        p.manager.midiOut.setActive(0, true);
        p.manager.midiOut.setActive(1, true);
        p.manager.midiOut.setChannel(0, 0);
        p.manager.midiOut.setChannel(1, 0);
    };

    expectNoAllocations({drive});
}
