// How long the audio thread could be kept waiting while the message thread or a host thread
// changes a lot at once: a preset load, a quick-preset recall, a host state load, undo and redo of
// an edit of all 64 steps, and a tempo change. A probe thread plays the audio thread: it takes the
// processor's callback lock over and over, as a host does around each block, and records the
// longest it ever waited for it ("cbWait_us"). For the sequencer's lock, which the audio thread
// only ever tries (the gate keeps its last copy meanwhile), it records the longest wait as well
// ("seqWait_us"). A wait is timed only when the lock was taken; the probe's own scheduling while it
// waits still adds to it on a busy machine.

#include "KRBenchMain.h"
#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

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
} // namespace

int main(int argc, char** argv)
{
    return runOstinelBenchmarks(argc, argv);
}
