// How long the audio thread could be kept waiting while the message thread or a host thread
// changes a lot at once: a preset load, a quick-preset recall, a host state load, undo and redo of
// an edit of all 64 steps, and a tempo change. A probe thread plays the audio thread: it takes the
// processor's callback lock over and over, as a host does around each block, and records the
// longest it ever waited for it ("cbWait_us"). For the sequencer's lock, which the audio thread
// only ever tries (the gate keeps its last copy meanwhile), it records the longest wait as well
// ("seqWait_us"). A wait is timed only when the lock was taken; the probe's own scheduling while it
// waits still adds to it on a busy machine.
//
// The second half runs real blocks instead: an audio thread processes a 64-sample block every
// 1.33 ms (48 kHz), at a real-time priority where the system allows it, each block carrying learned
// MIDI (a controller on the dry/wet, a note on the momentary remix), while the message thread
// repeats the operation and a host thread sets a parameter every 0.1 ms. It reports how many
// blocks found a lock taken and left their learned messages for a later block ("busy"), out of how
// many ("blocks"), and the longest block ("maxBlock_us"), beside the same for blocks with nothing
// else going on but the host thread ("blocksWhileIdle").

#include "KRBenchMain.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace
{
using Clock = std::chrono::steady_clock;

/** Takes the locks again and again on a thread of its own and keeps the longest waits. */
class LockProbe
{
public:
    explicit LockProbe(KRProcessor& processor)
        : thread(
              [this, &processor]
              {
                  while (!stop)
                  {
                      record(processor.getCallbackLock(), longestCallbackWait);
                      record(processor.manager.sequencer->mutex, longestSequencerWait);
                  }
              })
    {
    }

    ~LockProbe()
    {
        stop = true;
        thread.join();
    }

    void report(benchmark::State& state) const
    {
        state.counters["cbWait_us"] = (double)longestCallbackWait.load() * 1.0e-3;
        state.counters["seqWait_us"] = (double)longestSequencerWait.load() * 1.0e-3;
    }

private:
    static void record(const juce::CriticalSection& lock, std::atomic<juce::int64>& longest)
    {
        // Free: no wait. Only a lock some other thread holds is timed, so that the probe's own
        // turns on a busy machine do not count.
        if (lock.tryEnter())
        {
            lock.exit();
            return;
        }

        const auto start = Clock::now();
        lock.enter();
        const auto waited =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        lock.exit();

        if (waited > longest.load(std::memory_order_relaxed))
            longest = waited;
    }

    std::atomic<bool> stop{false};
    std::atomic<juce::int64> longestCallbackWait{0}, longestSequencerWait{0};
    std::thread thread;
};

/** Runs one operation per iteration while the probe runs. */
void measure(benchmark::State& state, KRProcessor& processor, const std::function<void(int)>& operation)
{
    const LockProbe probe(processor);
    int n = 0;

    for (auto _ : state)
        operation(n++);

    probe.report(state);
}

void presetLoad(benchmark::State& state)
{
    KRProcessor processor;
    auto& library = *processor.manager.libraryManager;
    library.updatePresetList();
    const auto names = library.presetNames;

    measure(state, processor, [&](int n) { library.loadPresetWithName(names[n % names.size()]); });
}
BENCHMARK(presetLoad)->Unit(benchmark::kMicrosecond);

void quickRecall(benchmark::State& state)
{
    KRProcessor processor;
    auto& library = *processor.manager.libraryManager;
    auto& sequencer = *processor.manager.sequencer;

    for (juce::uint8 slot = 0; slot < 4; ++slot)
    {
        sequencer.generateRandomSequence();
        sequencer.setDryWet(0.2 * slot, false);
        library.quickPresetClicked(slot);
    }

    measure(state, processor, [&](int n) { library.quickPresetClicked((juce::uint8)(n % 4)); });
}
BENCHMARK(quickRecall)->Unit(benchmark::kMicrosecond);

void hostStateLoad(benchmark::State& state)
{
    KRProcessor processor;
    auto& sequencer = *processor.manager.sequencer;
    juce::MemoryBlock states[2];

    for (auto& block : states)
    {
        sequencer.generateRandomSequence();
        sequencer.setNumOfSteps((juce::uint8)(block.getSize() == 0 ? 64 : 32), false, false, false);
        processor.getStateInformation(block);
    }

    measure(state, processor,
            [&](int n)
            {
                const auto& block = states[n % 2];
                processor.setStateInformation(block.getData(), (int)block.getSize());
            });
}
BENCHMARK(hostStateLoad)->Unit(benchmark::kMicrosecond);

void undoRedoOfAllSteps(benchmark::State& state)
{
    KRProcessor processor;
    auto& sequencer = *processor.manager.sequencer;
    auto& history = processor.manager.actionManager;
    sequencer.setNumOfSteps(64, false, false, false);
    history.undoable([&sequencer] { sequencer.generateRandomSequence(); });

    measure(state, processor,
            [&](int n)
            {
                if (n % 2 == 0)
                    history.undo();
                else
                    history.redo();
            });
}
BENCHMARK(undoRedoOfAllSteps)->Unit(benchmark::kMicrosecond);

void tempoChange(benchmark::State& state)
{
    KRProcessor processor;
    processor.playhead.setSyncToHost(false, true);

    measure(state, processor, [&](int n) { processor.playhead.setTempo(n % 2 == 0 ? 97.0 : 141.0, true); });
}
BENCHMARK(tempoChange)->Unit(benchmark::kMicrosecond);
//==============================================================================
/** Blocks as a host's audio thread runs them, on a thread of their own, with learned MIDI in
    each; a host thread sets parameter values meanwhile. */
class BlockProbe
{
public:
    explicit BlockProbe(KRProcessor& p) : processor(p)
    {
        auto& mappings = *processor.manager.midiMappingsManager;
        mappings.setControllerCC(mappings.getControllerWithName("Dry_Wet")->index, 20);
        const auto instant = mappings.getControllerWithName("Instant")->index;
        mappings.setControllerNote(instant, 60);
        mappings.setCCModeActiveWithIndex(instant, false);
        processor.prepareToPlay(48000.0, blockLength);

        audio = std::thread([this] { runBlocks(); });
        host = std::thread([this] { setValues(); });
    }

    ~BlockProbe()
    {
        stop = true;
        audio.join();
        host.join();
    }

    void report(benchmark::State& state) const
    {
        state.counters["blocks"] = (double)blocks.load();
        state.counters["busy"] = (double)busy.load();
        state.counters["maxBlock_us"] = (double)longestBlock.load() * 1.0e-3;
    }

private:
    static constexpr int blockLength = 64;

    void runBlocks()
    {
        // At a real-time priority where the system allows it, as hosts run their audio threads.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);

        juce::AudioBuffer<float> buffer(2, blockLength);
        juce::MidiBuffer midi;
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * blockLength / 48000);
        auto due = Clock::now();

        for (int n = 0; !stop; ++n)
        {
            // At the pace of a sound card: one block every 1.33 ms.
            due += period;
            std::this_thread::sleep_until(due);

            buffer.clear();
            midi.clear();
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, n % 128), 0);
            midi.addEvent(n % 2 == 0 ? juce::MidiMessage::noteOn(1, 60, (juce::uint8)100)
                                     : juce::MidiMessage::noteOff(1, 60),
                          1);

            const auto start = Clock::now();
            {
                const juce::ScopedLock sl(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
            const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();

            ++blocks;
            // Only this thread sends MIDI: messages still waiting after its block found a lock taken.
            if (processor.manager.midiMappingsManager->hasWaitingMessages())
                ++busy;
            if (took > longestBlock.load(std::memory_order_relaxed))
                longestBlock = took;
        }
    }

    void setValues()
    {
        const auto& parameters = processor.getParameters();

        for (int n = 0; !stop; ++n)
        {
            // The shuffle: a setting none of the operations nor the learned messages touch. A host
            // that automates it sets it about ten times a 64-sample block.
            parameters[1]->setValueNotifyingHost((float)(n % 100) / 100.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    KRProcessor& processor;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, busy{0};
    std::atomic<juce::int64> longestBlock{0};
    std::thread audio, host;
};

/** Runs one operation per iteration while blocks run. */
void measureBlocks(benchmark::State& state, KRProcessor& processor, const std::function<void(int)>& operation)
{
    const BlockProbe probe(processor);
    int n = 0;

    for (auto _ : state)
        operation(n++);

    probe.report(state);
}

void blocksWhileIdle(benchmark::State& state)
{
    KRProcessor processor;
    measureBlocks(state, processor, [](int) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
}
BENCHMARK(blocksWhileIdle)->Unit(benchmark::kMicrosecond);

void blocksWhilePresetsLoad(benchmark::State& state)
{
    KRProcessor processor;
    auto& library = *processor.manager.libraryManager;
    library.updatePresetList();
    const auto names = library.presetNames;

    measureBlocks(state, processor, [&](int n) { library.loadPresetWithName(names[n % names.size()]); });
}
BENCHMARK(blocksWhilePresetsLoad)->Unit(benchmark::kMicrosecond);

void blocksWhileQuickPresetsRecall(benchmark::State& state)
{
    KRProcessor processor;
    auto& library = *processor.manager.libraryManager;
    for (juce::uint8 slot = 0; slot < 4; ++slot)
        library.quickPresetClicked(slot);

    measureBlocks(state, processor, [&](int n) { library.quickPresetClicked((juce::uint8)(n % 4)); });
}
BENCHMARK(blocksWhileQuickPresetsRecall)->Unit(benchmark::kMicrosecond);

void blocksWhileStatesAreSetAndGot(benchmark::State& state)
{
    KRProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation(block);

    measureBlocks(state, processor,
                  [&](int n)
                  {
                      if (n % 2 == 0)
                          processor.setStateInformation(block.getData(), (int)block.getSize());
                      else
                          processor.getStateInformation(block);
                  });
}
BENCHMARK(blocksWhileStatesAreSetAndGot)->Unit(benchmark::kMicrosecond);

void blocksWhileUndoing(benchmark::State& state)
{
    KRProcessor processor;
    auto& sequencer = *processor.manager.sequencer;
    auto& history = processor.manager.actionManager;
    history.undoable([&sequencer] { sequencer.generateRandomSequence(); });

    measureBlocks(state, processor,
                  [&](int n)
                  {
                      if (n % 2 == 0)
                          history.undo();
                      else
                          history.redo();
                  });
}
BENCHMARK(blocksWhileUndoing)->Unit(benchmark::kMicrosecond);

void blocksWhileTheTempoChanges(benchmark::State& state)
{
    KRProcessor processor;
    processor.playhead.setSyncToHost(false, true);
    processor.playhead.setPlaying(true, true);

    measureBlocks(state, processor, [&](int n) { processor.playhead.setTempo(n % 2 == 0 ? 97.0 : 141.0, true); });
}
BENCHMARK(blocksWhileTheTempoChanges)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return runOstinelBenchmarks(argc, argv);
}
