// Cost of one audio block through KRProcessor::processBlock, as a plug-in host drives it: a
// host transport that plays at 120 bpm and moves on by the block length, a stereo block of noise,
// 48 kHz. Reported per stereo sample frame and as the share of one core that real time at 48 kHz
// takes ("core%@48k").
//
// Arguments: set-up (0 gate only, 1 gate + density + swing, 2 stereo + filter gliding + dry/wet
// 0.5), block length, and the transport position the run starts at in hours (0 or 10): the
// per-sample cost must not grow with the position. learnedControllers adds every learned MIDI
// function moving in every block to set-up 2.

#include "KRBenchMain.h"
#include "core/KRProcessor.h"
#include "engine/KRFilter.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** The fastest repetition: the block's own cost, with the least of what other programs on the
    machine took from it (on a shared machine they come in bursts of seconds). */
double fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

/** The host's transport: always playing, moved on by the benchmark after each block. */
struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeInSamples(time);
        info.setPpqPosition((double)time / (rate * 0.5));
        return info;
    }

    juce::int64 time = 0;
};

enum SetUp
{
    gateOnly = 0,
    densityAndSwing = 1,
    stereoFilterAndMix = 2
};

void configure(KRSequencer& sequencer, int setUp)
{
    // A pattern with every level different, so no step is a special case.
    juce::Random random(42);
    for (auto* steps : {&sequencer.stepsLeft, &sequencer.stepsRight})
        for (auto& s : *steps)
            s = {false, 0.2 + 0.8 * random.nextDouble(), 1};

    sequencer.setStereoSequencerActive(true, true);
    sequencer.setDensityEnabled(true, true);
    sequencer.setSmooth(0.5, true);

    if (setUp == densityAndSwing)
    {
        for (auto* steps : {&sequencer.stepsLeft, &sequencer.stepsRight})
            for (size_t i = 0; i < steps->size(); ++i)
                (*steps)[i].density = (juce::uint8)(1 + i % 4);
        sequencer.setShuffle(0.5, true);
    }

    if (setUp == stereoFilterAndMix)
    {
        sequencer.setFilterActive(true, true);
        sequencer.setFilterType(KRFilterType::bandPass, true);
        sequencer.setDryWet(0.5, true);
    }
}

void processBlock(benchmark::State& state)
{
    const auto setUp = (int)state.range(0);
    const auto blockLength = (int)state.range(1);
    const auto startHours = state.range(2);

    KRProcessor processor;
    HostTransport host;
    processor.setPlayHead(&host);
    processor.prepareToPlay(rate, blockLength);

    auto& sequencer = *processor.manager.sequencer;
    configure(sequencer, setUp);

    juce::AudioBuffer<float> noise(2, blockLength), buffer(2, blockLength);
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockLength; ++i)
            noise.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    juce::MidiBuffer midi;

    host.time = startHours * 3600 * (juce::int64)rate;
    bool high = false;

    for (auto _ : state)
    {
        if (setUp == stereoFilterAndMix)
        {
            // A new target every block keeps cutoff and resonance gliding, as under automation.
            high = !high;
            sequencer.filter->setFrequency(high ? 6000.0f : 300.0f);
            sequencer.filter->setResonance(high ? 6.0f : 2.0f);
        }

        buffer.makeCopyOf(noise, true);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        host.time += blockLength;
    }

    const auto frames = (double)state.iterations() * blockLength;
    state.counters["ns/frame"] =
        benchmark::Counter(frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core%@48k"] =
        benchmark::Counter(frames / rate / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(processBlock)
    ->ArgNames({"setup", "block", "hours"})
    ->ArgsProduct({{gateOnly, densityAndSwing, stereoFilterAndMix}, {64, 512, 4096}, {0, 10}})
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMicrosecond);

/** Makes another thread the message thread while it lives, so that the blocks run where a host
    runs them: what they raise for the message thread (notifications, host pushes, preset work)
    waits there, undelivered, as under a host whose message thread is busy. */
struct MessageThreadElsewhere
{
    MessageThreadElsewhere()
    {
        std::thread([] { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }).join();
    }

    ~MessageThreadElsewhere() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};

/** Every learned function on a controller of its own, and every controller moving in every block:
    the audio thread runs all 57 functions per block (undo and redo, generation, the transport and
    the presets' posted work among them), then gates the block. */
void learnedControllers(benchmark::State& state)
{
    const auto blockLength = (int)state.range(0);

    KRProcessor processor;
    HostTransport host;
    processor.setPlayHead(&host);
    processor.prepareToPlay(rate, blockLength);

    auto& sequencer = *processor.manager.sequencer;
    configure(sequencer, stereoFilterAndMix);

    auto& mappings = *processor.manager.midiMappingsManager;
    for (int i = 0; i < KRMidiMappingsManager::numControllers; ++i)
        mappings.setControllerCC(i, i + 1);

    // Something to undo and redo.
    for (int i = 0; i < 3; ++i)
        processor.manager.actionManager.undoable([&sequencer, i] { sequencer.setDryWet(0.3 * i, false); });

    juce::AudioBuffer<float> noise(2, blockLength), buffer(2, blockLength);
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockLength; ++i)
            noise.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);

    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    int block = 0;

    {
        const MessageThreadElsewhere blocksOffTheMessageThread;

        for (auto _ : state)
        {
            // Every value comes round: both halves of a switch, zero and full scale.
            midi.clear();
            for (int i = 0; i < KRMidiMappingsManager::numControllers; ++i)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, i + 1, (block * 7 + i * 13) % 128), 0);

            buffer.makeCopyOf(noise, true);
            processor.processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
            host.time += blockLength;
            ++block;
        }
    }

    const auto frames = (double)state.iterations() * blockLength;
    state.counters["ns/frame"] =
        benchmark::Counter(frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core%@48k"] =
        benchmark::Counter(frames / rate / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    processor.setPlayHead(nullptr);
}

BENCHMARK(learnedControllers)
    ->ArgNames({"block"})
    ->Arg(64)
    ->Arg(512)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMicrosecond);

/** The yardstick, measured in the same run: what JUCE gives for a gliding gain and a
    state-variable filter on the same noise, block by block, as a trivial plug-in would run them. */
void reference(benchmark::State& state)
{
    const auto blockLength = (int)state.range(0);

    juce::SmoothedValue<float> gain;
    gain.reset(rate, 0.005);
    gain.setCurrentAndTargetValue(0.5f);

    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare({rate, (juce::uint32)blockLength, 2});
    filter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    filter.setCutoffFrequency(1000.0f);
    filter.setResonance(2.0f);

    juce::AudioBuffer<float> noise(2, blockLength), buffer(2, blockLength);
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockLength; ++i)
            noise.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);

    bool high = false;
    for (auto _ : state)
    {
        high = !high;
        gain.setTargetValue(high ? 0.9f : 0.3f);

        buffer.makeCopyOf(noise, true);
        gain.applyGain(buffer, blockLength);
        juce::dsp::AudioBlock<float> block(buffer);
        filter.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    const auto frames = (double)state.iterations() * blockLength;
    state.counters["ns/frame"] =
        benchmark::Counter(frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(reference)
    ->ArgNames({"block"})
    ->Arg(64)
    ->Arg(512)
    ->Arg(4096)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return runOstinelBenchmarks(argc, argv);
}
