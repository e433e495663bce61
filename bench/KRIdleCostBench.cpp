// What an idle instance costs its host, and how soon the audio thread's notifications arrive.
//
// idleCost: the CPU time and context switches of a process holding 1 or 20 instances, editor
// closed, once their audio has stopped, beside the same for a plain JUCE plug-in (a gain with one
// parameter). Each case runs in a process of its own (this program started again with
// --idle-probe), whose message thread blocks in JUCE's message loop as a host's blocks in its
// event loop; the instances first play 750 blocks, then the process settles for 2 s, then it is
// measured for OSTINEL_IDLE_SECONDS (10 unless set). "cpu_percent" is of one core; "csw_per_s"
// counts the context switches of all the process's threads: one each time a sleeping thread
// wakes, and one each time a running one is preempted.
//
// notificationLatency: blocks of 64 samples run at real pace (48 kHz) on an audio thread, which
// raises a notification every 8th block; the counters are the mean and the longest time from the
// raise to its delivery on the message thread, and the longest for the first notification of a
// block after 1.5 s without audio (the shared poller sleeps meanwhile, until the audio thread
// wakes it).

#include "KRBenchMain.h"
#include "core/KRProcessor.h"
#include "krk/krk_AudioThread.h"
#include "krk/krk_ListenerList.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** The yardstick: a plain JUCE plug-in with one parameter. */
class PlainGain : public juce::AudioProcessor
{
public:
    PlainGain()
        : AudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo())
                             .withOutput("Output", juce::AudioChannelSet::stereo()))
    {
        addParameter(gain = new juce::AudioParameterFloat(juce::ParameterID{"gain", 1}, "Gain", 0.0f, 1.0f, 1.0f));
    }

    const juce::String getName() const override { return "Plain gain"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain(*gain); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    juce::AudioParameterFloat* gain = nullptr;
};

constexpr double sampleRate = 48000.0;
constexpr int blockLength = 64;

double cpuSeconds(const rusage& r)
{
    return (double)r.ru_utime.tv_sec + (double)r.ru_utime.tv_usec * 1.0e-6 + (double)r.ru_stime.tv_sec +
           (double)r.ru_stime.tv_usec * 1.0e-6;
}

long contextSwitches(const rusage& r)
{
    return r.ru_nvcsw + r.ru_nivcsw;
}

/** The measured process: prints "cpu_percent csw_per_s". */
int runIdleProbe(bool ours, int instances, int seconds)
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<std::unique_ptr<juce::AudioProcessor>> processors;
    for (int i = 0; i < instances; ++i)
    {
        if (ours)
            processors.push_back(std::make_unique<KRProcessor>());
        else
            processors.push_back(std::make_unique<PlainGain>());

        processors.back()->setRateAndBufferSizeDetails(sampleRate, blockLength);
        processors.back()->prepareToPlay(sampleRate, blockLength);
    }

    // Audio plays for a while, then stops, as a host's does.
    std::thread(
        [&processors]
        {
            juce::AudioBuffer<float> buffer(2, blockLength);
            juce::MidiBuffer midi;

            for (int block = 0; block < 750; ++block)
            {
                for (auto& p : processors)
                {
                    buffer.clear();
                    const juce::ScopedLock sl(p->getCallbackLock());
                    p->processBlock(buffer, midi);
                }
            }
        })
        .join();

    rusage start{}, end{};
    double startMs = 0.0, endMs = 0.0;

    std::thread clock(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            juce::MessageManager::callAsync(
                [&]
                {
                    getrusage(RUSAGE_SELF, &start);
                    startMs = juce::Time::getMillisecondCounterHiRes();
                });

            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            juce::MessageManager::callAsync(
                [&]
                {
                    getrusage(RUSAGE_SELF, &end);
                    endMs = juce::Time::getMillisecondCounterHiRes();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                });
        });

    juce::MessageManager::getInstance()->runDispatchLoop();
    clock.join();

    const auto wallSeconds = (endMs - startMs) * 1.0e-3;
    std::printf("%f %f\n", 100.0 * (cpuSeconds(end) - cpuSeconds(start)) / wallSeconds,
                (double)(contextSwitches(end) - contextSwitches(start)) / wallSeconds);

    processors.clear();
    return 0;
}

int idleSeconds()
{
    const auto* text = std::getenv("OSTINEL_IDLE_SECONDS");
    return text != nullptr ? juce::jmax(1, std::atoi(text)) : 10;
}

void idleCost(benchmark::State& state, const char* kind)
{
    double cpuPercent = 0.0, switchesPerSecond = 0.0;

    for (auto _ : state)
    {
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
        const juce::StringArray args{self, "--idle-probe", kind, juce::String(state.range(0)),
                                     juce::String(idleSeconds())};

        if (!child.start(args, juce::ChildProcess::wantStdOut))
        {
            state.SkipWithError("the probe did not start");
            return;
        }

        const auto figures = juce::StringArray::fromTokens(child.readAllProcessOutput().trim(), " ", "");

        if (child.getExitCode() != 0 || figures.size() != 2)
        {
            state.SkipWithError("the probe failed");
            return;
        }

        cpuPercent = figures[0].getDoubleValue();
        switchesPerSecond = figures[1].getDoubleValue();
    }

    state.counters["cpu_percent"] = cpuPercent;
    state.counters["csw_per_s"] = switchesPerSecond;
}
BENCHMARK_CAPTURE(idleCost, plainJuce, "plain")->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(idleCost, ostinel, "ostinel")->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

//==============================================================================
struct StampListener
{
    virtual ~StampListener() = default;
    virtual void raised(juce::int64 atMicroseconds) = 0;
};

juce::int64 nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void notificationLatency(benchmark::State& state)
{
    struct Delays : StampListener
    {
        void raised(juce::int64 at) override
        {
            const auto delay = nowMicroseconds() - at;
            longest = juce::jmax(longest, delay);
            total += delay;
            ++count;
        }

        juce::int64 longest = 0, total = 0;
        int count = 0;
    };

    krk::ListenerList<StampListener> listeners;
    Delays playing, afterRest;
    Delays* current = &playing;
    const auto notify = [&listeners]
    { listeners.call([at = nowMicroseconds()](StampListener& l) { l.raised(at); }); };

    struct Receiver : StampListener
    {
        void raised(juce::int64 at) override { (*target)->raised(at); }
        Delays** target;
    } receiver;
    receiver.target = &current;
    listeners.add(&receiver);

    auto* mm = juce::MessageManager::getInstance();
    const auto blockTime = std::chrono::microseconds((juce::int64)(1.0e6 * blockLength / sampleRate));

    // Blocks at real pace for the given number of blocks, on an audio thread of their own.
    const auto play = [&](int blocks, int every)
    {
        std::atomic<bool> done{false};
        std::thread audio(
            [&]
            {
                auto next = std::chrono::steady_clock::now();

                for (int block = 0; block < blocks; ++block)
                {
                    krk::AudioThread::enter();
                    if (block % every == 0)
                        notify();
                    next += blockTime;
                    std::this_thread::sleep_until(next);
                }

                done = true;
            });

        while (!done)
            mm->runDispatchLoopUntil(1);
        audio.join();
    };

    for (auto _ : state)
    {
        // Three seconds of audio.
        current = &playing;
        play(2250, 8);

        // Five times: a rest, then the first block raises at once.
        current = &afterRest;
        for (int i = 0; i < 5; ++i)
        {
            mm->runDispatchLoopUntil(1500);
            const auto before = afterRest.count;
            play(1, 1);

            while (afterRest.count == before)
                mm->runDispatchLoopUntil(1);
        }

        mm->runDispatchLoopUntil(50);
    }

    state.counters["mean_ms"] = playing.count > 0 ? 1.0e-3 * (double)playing.total / playing.count : 0.0;
    state.counters["longest_ms"] = 1.0e-3 * (double)playing.longest;
    state.counters["afterRest_longest_ms"] = 1.0e-3 * (double)afterRest.longest;
}
BENCHMARK(notificationLatency)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--idle-probe") == 0)
        return runIdleProbe(std::strcmp(argv[2], "ostinel") == 0, std::atoi(argv[3]), std::atoi(argv[4]));

    return runOstinelBenchmarks(argc, argv);
}
