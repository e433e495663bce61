// Loads the VST3 bundle with the VST3 SDK alone, as a host that guards its model with a lock does.
// What a host sees: a switch the engine turns off by itself (Grow Enabled switched on turns Dis
// Enabled off) reaches its IComponentHandler on the plug-in's message thread, as beginEdit,
// performEdit and endEdit, and performEdit takes the host's model lock. A host thread that holds
// that lock meanwhile goes on calling the instance; nothing it calls may wait for the push that
// waits for it, or neither thread could go on and the host would hang.
//
// First a plain check with no lock held: the push arrives as one gesture on a thread that is not
// the host's, and the instance ends. Then several rounds, each with a fresh instance of the one
// loaded module so that a lucky order does not pass. In each the host thread holds its lock until
// the plug-in's push of Dis Enabled waits for it in performEdit, and still holding it sets Dis
// Enabled (the parameter whose push waits) and Dry Wet, reads both back and saves the component's
// state. Then it frees the lock, the push returns and the instance ends. A watchdog reports a hang,
// and the host's step it hangs in, and stops the program instead of waiting it out. A JUCE
// parameter that calls the wrapper's listeners through setValueNotifyingHost holds its listener
// lock across the host's performEdit, and the host's setParamNormalized of it waits for that lock.
//
// With --load-the-saved-state each round also loads the saved state into a fresh instance and
// checks that it holds the values the host set. Not run as a test: the plug-in tells the host of
// the values it loaded from its message thread while the host thread is still inside
// IComponent::setState, and JUCE 7.0.5's wrapper reads its unguarded inSetState flag there
// (JuceVST3EditController::beginGesture, paramChanged, endGesture) while setStateInformation's
// ScopedValueSetter writes it on the host thread: ThreadSanitizer reports a data race.
//
// With --end-holding-the-lock the rounds instead end the instance while the host thread holds the
// lock (setProcessing, setActive, disconnect, terminate, release). Not run as a test: it hangs in
// JUCE 7.0.5's Linux VST3 wrapper itself, before the ending reaches any of the plug-in's code. The
// wrapper's message thread is inside the host's performEdit, and the component's disconnect
// (called by the host, or by the controller's terminate) drops its controller through a
// LockedVSTComSmartPtr, which takes a juce::MessageManagerLock that the message thread cannot
// grant. The host thread waits in:
//
//     juce::WaitableEvent::wait
//     juce::MessageManager::Lock::tryAcquire
//     juce::MessageManager::Lock::tryEnter
//     juce::MessageManagerLock::attemptLock
//     juce::MessageManagerLock::MessageManagerLock
//     juce::JuceVST3Component::disconnect         (~LockedVSTComSmartPtr, inlined)
//
// A plain JUCE plug-in that switches a parameter off with setValueNotifyingHost from an
// AsyncUpdater hangs there in the same way.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;

namespace
{
// Far above what any step takes: a push is held back 100 ms at most while the host keeps calling,
// and an instance ends in a few milliseconds.
constexpr auto pushDeadline = 10s;
constexpr auto hangDeadline = 20s;
constexpr int lockedRounds = 5;

int failed = 0;

void check(bool condition, const std::string& what)
{
    failed += condition ? 0 : 1;
    std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;
}

/** Stops the program at once: what is left of the instance cannot be ended safely. */
[[noreturn]] void giveUp(const std::string& what)
{
    std::cout << "FAIL " << what << std::endl;
    std::_Exit(1);
}

/** Where the host thread is while it calls or ends an instance, for the report of a hang. */
std::atomic<const char*> hostStep{""};

void step(const char* name)
{
    hostStep = name;
}

/** Reports a step that does not end in time and stops the program: a hang is never waited out. */
class Watchdog
{
public:
    Watchdog() : thread([this] { run(); }) {}

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    void arm(const std::string& what, bool tellHostStep = false)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            failure = what;
            tellStep = tellHostStep;
            deadline = std::chrono::steady_clock::now() + hangDeadline;
            armed = true;
        }
        wake.notify_all();
    }

    void disarm()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            armed = false;
        }
        wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);

        while (!quitting)
        {
            if (!armed)
                wake.wait(lock);
            else if (wake.wait_until(lock, deadline) == std::cv_status::timeout && armed)
                giveUp(failure +
                       (tellStep ? std::string(" (the host thread is in ") + hostStep.load() + ")" : ""));
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::string failure;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false, tellStep = false, quitting = false;
    std::thread thread;
};

/** The host's end of the edits the plug-in tells it of. performEdit changes the host's model, so
    it takes the model lock; every call is noted with the thread it came on. */
class Handler : public IComponentHandler
{
public:
    enum class Call
    {
        begin,
        perform,
        end
    };

    struct Edit
    {
        Call call;
        ParamID id;
        ParamValue value;
        std::thread::id thread;
    };

    struct Seen
    {
        std::vector<Edit> edits;
        int waitingInPerformEdit = 0;
        ParamID waitingFor = 0;
        int performEditsReturned = 0;
    };

    std::mutex modelLock;

    tresult PLUGIN_API beginEdit(ParamID id) override
    {
        note(Call::begin, id, 0.0);
        return kResultOk;
    }

    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override
    {
        change(
            [&]
            {
                ++seen.waitingInPerformEdit;
                seen.waitingFor = id;
            });

        {
            const std::lock_guard<std::mutex> model(modelLock);
            note(Call::perform, id, value);
        }

        change(
            [&]
            {
                --seen.waitingInPerformEdit;
                ++seen.performEditsReturned;
            });
        return kResultOk;
    }

    tresult PLUGIN_API endEdit(ParamID id) override
    {
        note(Call::end, id, 0.0);
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    bool waitUntil(const std::function<bool(const Seen&)>& condition, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(stateLock);
        return changed.wait_for(lock, limit, [&] { return condition(seen); });
    }

    Seen get()
    {
        const std::lock_guard<std::mutex> lock(stateLock);
        return seen;
    }

    void forget()
    {
        change([&] { seen.edits.clear(); });
    }

    // Lives as long as the program's main function.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<IComponentHandler*>(this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    template <typename Change> void change(Change&& what)
    {
        {
            const std::lock_guard<std::mutex> lock(stateLock);
            what();
        }
        changed.notify_all();
    }

    void note(Call call, ParamID id, ParamValue value)
    {
        const Edit edit{call, id, value, std::this_thread::get_id()};
        change([&] { seen.edits.push_back(edit); });
    }

    std::mutex stateLock;
    std::condition_variable changed;
    Seen seen;
};

std::string utf8(const String128 text)
{
    std::string result;

    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 128 ? (char)text[i] : '?';

    return result;
}

/** One instance of the plug-in as a host holds it. */
struct Instance
{
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    ParamID dis = 0, grow = 0, dryWet = 0;
};

/** A few blocks on a thread of their own, which stands for the host's audio thread, with the
    host's transport standing. */
void processBlocks(IAudioProcessor& processor)
{
    std::thread audio(
        [&]
        {
            std::vector<float> samples(4 * 512, 0.0f);
            float* in[] = {samples.data(), samples.data() + 512};
            float* out[] = {samples.data() + 1024, samples.data() + 1536};
            AudioBusBuffers inputs{}, outputs{};
            inputs.numChannels = outputs.numChannels = 2;
            inputs.channelBuffers32 = in;
            outputs.channelBuffers32 = out;

            ProcessContext context{};
            context.sampleRate = 44100.0;
            context.tempo = 120.0;
            context.state = ProcessContext::kTempoValid;

            ProcessData data;
            data.processMode = kRealtime;
            data.symbolicSampleSize = kSample32;
            data.numSamples = 512;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inputs;
            data.outputs = &outputs;
            data.processContext = &context;

            for (int block = 0; block < 8; ++block)
            {
                if (processor.process(data) != kResultOk)
                    giveUp("a block is refused");

                context.projectTimeSamples += 512;
            }
        });
    audio.join();
}

/** The loaded module and the host's own objects, which outlive every instance. */
struct Host
{
    IPluginFactory& factory;
    const TUID& componentClass;
    FUnknown* context;
    Handler& handler;
    Watchdog& watchdog;
};

Instance create(Host& host)
{
    Instance instance;

    if (host.factory.createInstance(host.componentClass, IComponent::iid, (void**)&instance.component) !=
            kResultOk ||
        instance.component->initialize(host.context) != kResultOk ||
        instance.component->queryInterface(IAudioProcessor::iid, (void**)&instance.processor) != kResultOk)
        giveUp("the component cannot be made");

    TUID controllerClass;

    if (instance.component->getControllerClassId(controllerClass) != kResultOk ||
        host.factory.createInstance(controllerClass, IEditController::iid, (void**)&instance.controller) !=
            kResultOk ||
        instance.controller->initialize(host.context) != kResultOk)
        giveUp("the controller cannot be made");

    // JUCE's component and controller find each other through their connection points.
    if (instance.component->queryInterface(IConnectionPoint::iid, (void**)&instance.componentPoint) !=
            kResultOk ||
        instance.controller->queryInterface(IConnectionPoint::iid, (void**)&instance.controllerPoint) !=
            kResultOk)
        giveUp("the connection points are missing");

    instance.componentPoint->connect(instance.controllerPoint);
    instance.controllerPoint->connect(instance.componentPoint);
    instance.controller->setComponentHandler(&host.handler);

    for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        instance.controller->getParameterInfo(i, info);
        const auto title = utf8(info.title);

        if (title == "Dis Enabled")
            instance.dis = info.id;
        else if (title == "Grow Enabled")
            instance.grow = info.id;
        else if (title == "Dry Wet")
            instance.dryWet = info.id;
    }

    if (instance.dis == instance.grow || instance.dryWet == instance.dis || instance.dryWet == instance.grow)
        giveUp("the parameters Dis Enabled, Grow Enabled and Dry Wet are missing");

    SpeakerArrangement stereo = SpeakerArr::kStereo;
    ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};

    if (instance.processor->setBusArrangements(&stereo, 1, &stereo, 1) != kResultTrue ||
        instance.component->activateBus(kAudio, kInput, 0, true) != kResultOk ||
        instance.component->activateBus(kAudio, kOutput, 0, true) != kResultOk ||
        instance.processor->setupProcessing(setup) != kResultOk ||
        instance.component->setActive(true) != kResultOk)
        giveUp("processing cannot be set up");

    instance.processor->setProcessing(true);
    processBlocks(*instance.processor);
    return instance;
}

/** Ends the instance as a host does; returns how long it took. */
std::chrono::milliseconds end(Instance& instance)
{
    const auto start = std::chrono::steady_clock::now();

    step("IAudioProcessor::setProcessing (false)");
    instance.processor->setProcessing(false);
    step("IComponent::setActive (false)");
    instance.component->setActive(false);
    step("the component's IConnectionPoint::disconnect");
    instance.componentPoint->disconnect(instance.controllerPoint);
    step("the controller's IConnectionPoint::disconnect");
    instance.controllerPoint->disconnect(instance.componentPoint);
    instance.componentPoint->release();
    instance.controllerPoint->release();
    step("IEditController::terminate");
    instance.controller->terminate();
    step("IComponent::terminate");
    instance.component->terminate();
    step("the controller's release");
    instance.controller->release();
    instance.processor->release();
    step("the component's last release");
    instance.component->release();
    step("");
    instance = {};

    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

std::vector<Handler::Edit> editsOf(const Handler::Seen& seen, ParamID id)
{
    std::vector<Handler::Edit> edits;

    for (const auto& edit : seen.edits)
        if (edit.id == id)
            edits.push_back(edit);

    return edits;
}

/** With no lock held: the push reaches the host as one gesture on a thread of the plug-in's, and
    the instance ends. */
void checkThePlainPath(Host& host)
{
    auto instance = create(host);
    host.handler.forget();

    instance.controller->setParamNormalized(instance.dis, 1.0);
    instance.controller->setParamNormalized(instance.grow, 1.0);

    const auto disPushed = [&](const Handler::Seen& seen)
    {
        const auto edits = editsOf(seen, instance.dis);
        return !edits.empty() && edits.back().call == Handler::Call::end;
    };

    if (!host.handler.waitUntil(disPushed, pushDeadline))
        giveUp("no push came: Grow Enabled switched on, the host never heard Dis Enabled go off");

    const auto edits = editsOf(host.handler.get(), instance.dis);
    const auto oneGesture = edits.size() == 3 && edits[0].call == Handler::Call::begin &&
                            edits[1].call == Handler::Call::perform && edits[1].value < 0.5 &&
                            edits[2].call == Handler::Call::end;
    const auto oneThread = edits[0].thread == edits[1].thread && edits[1].thread == edits[2].thread &&
                           edits[0].thread != std::this_thread::get_id();
    check(oneGesture && oneThread, "Grow Enabled switched on: the host hears Dis Enabled go off in one "
                                   "gesture (beginEdit, performEdit 0, endEdit) on one thread that is not "
                                   "the host's (" +
                                       std::to_string(edits.size()) + " calls)");

    host.watchdog.arm("ending an instance hangs with no lock held", true);
    const auto took = end(instance);
    host.watchdog.disarm();
    check(true, "with no lock held the instance ends, in " + std::to_string(took.count()) + " ms");
}

/** Called with the host's lock held: switches Dis Enabled and Grow Enabled on, and waits until the
    plug-in's push waits for that lock in performEdit. Returns the parameter of that push. */
ParamID waitForAPushAtTheLock(int round, Instance& instance, Handler& handler)
{
    instance.controller->setParamNormalized(instance.dis, 1.0);
    instance.controller->setParamNormalized(instance.grow, 1.0);

    if (!handler.waitUntil([](const Handler::Seen& seen) { return seen.waitingInPerformEdit > 0; },
                           pushDeadline))
        giveUp("no push came while the host held its lock");

    const auto waitingFor = handler.get().waitingFor;
    std::cout << "     round " << round << ": performEdit of "
              << (waitingFor == instance.dis ? "Dis Enabled" : std::to_string(waitingFor))
              << " waits for the host's lock" << std::endl;
    return waitingFor;
}

/** Once the host's lock is free, the push goes back to the plug-in's message thread. */
void waitForThePushToReturn(Handler& handler, int returnedBefore)
{
    if (!handler.waitUntil(
            [&](const Handler::Seen& seen)
            { return seen.waitingInPerformEdit == 0 && seen.performEditsReturned > returnedBefore; },
            hangDeadline))
        giveUp("the host's performEdit does not return to the plug-in once the host's lock is free");
}

struct SavedValues
{
    ParamValue dis, dryWet;
};

/** What a fresh instance holds once the host loads the state into it, as it loads a project. */
SavedValues load(MemoryStream& state, Host& host)
{
    auto instance = create(host);

    if (state.seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk ||
        instance.component->setState(&state) != kResultOk)
        giveUp("a fresh instance refuses the state the host saved");

    // JUCE's controller takes its values from the component here, and answers kNotImplemented.
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    instance.controller->setComponentState(&state);

    const SavedValues values{instance.controller->getParamNormalized(instance.dis),
                             instance.controller->getParamNormalized(instance.dryWet)};

    host.watchdog.arm("ending the instance the state was loaded into hangs", true);
    end(instance);
    host.watchdog.disarm();
    return values;
}

bool same(ParamValue a, ParamValue b)
{
    return std::abs(a - b) < 1.0e-4;
}

/** The host thread holds its model lock while the plug-in's push waits for it in performEdit, and
    still holding it makes the calls a host makes of its own accord: it sets the parameter whose
    push waits and another one, reads them back and saves the state. Every call returns; once the
    lock is free the push returns and the instance ends. */
void checkCallsWhilePerformEditWaits(int round, Host& host, bool loadTheSavedState)
{
    auto instance = create(host);
    auto& controller = *instance.controller;
    const auto returnedBefore = host.handler.get().performEditsReturned;
    const ParamValue dryWet = controller.getParamNormalized(instance.dryWet) < 0.5 ? 1.0 : 0.0;
    const auto state = owned(new MemoryStream);
    ParamID waitingFor = 0;
    tresult disSet = kResultFalse, dryWetSet = kResultFalse, saved = kResultFalse;
    ParamValue disRead = -1.0, dryWetRead = -1.0;
    std::chrono::milliseconds saving{};

    {
        const std::lock_guard<std::mutex> model(host.handler.modelLock);
        waitingFor = waitForAPushAtTheLock(round, instance, host.handler);

        host.watchdog.arm("a call of the host's hangs while its performEdit waits for the lock the calling "
                          "thread holds",
                          true);
        step("setParamNormalized of Dis Enabled");
        disSet = controller.setParamNormalized(instance.dis, 1.0);
        step("setParamNormalized of Dry Wet");
        dryWetSet = controller.setParamNormalized(instance.dryWet, dryWet);
        step("getParamNormalized of Dis Enabled");
        disRead = controller.getParamNormalized(instance.dis);
        step("getParamNormalized of Dry Wet");
        dryWetRead = controller.getParamNormalized(instance.dryWet);
        step("IComponent::getState");
        const auto start = std::chrono::steady_clock::now();
        saved = instance.component->getState(state);
        saving =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        step("");
        host.watchdog.disarm();
    }

    const auto inRound = "round " + std::to_string(round) + ": ";
    check(waitingFor == instance.dis && disSet == kResultOk && dryWetSet == kResultOk && same(disRead, 1.0) &&
              same(dryWetRead, dryWet),
          inRound + "while the push of Dis Enabled waits for the host's lock, the host thread sets Dis "
                    "Enabled and Dry Wet and reads them back");
    check(saved == kResultOk && state->getSize() > 0,
          inRound + "meanwhile the host thread saves the component's state (" +
              std::to_string(state->getSize()) + " bytes, in " + std::to_string(saving.count()) + " ms)");

    waitForThePushToReturn(host.handler, returnedBefore);

    host.watchdog.arm("ending the instance hangs once the push has returned", true);
    const auto took = end(instance);
    host.watchdog.disarm();
    check(true, inRound + "then the instance ends, in " + std::to_string(took.count()) + " ms");

    if (!loadTheSavedState)
        return;

    const auto loaded = load(*state.get(), host);
    check(same(loaded.dis, 1.0) && same(loaded.dryWet, dryWet),
          inRound + "the saved state holds the values the host set (Dis Enabled " +
              std::to_string(loaded.dis) + ", Dry Wet " + std::to_string(loaded.dryWet) + ")");
}

/** Not run as a test (see the top of the file): the host thread holds its model lock while the
    plug-in's push waits for it in performEdit, and ends the instance still holding it. */
void checkEndingWhilePerformEditWaits(int round, Host& host)
{
    auto instance = create(host);
    const auto returnedBefore = host.handler.get().performEditsReturned;
    std::chrono::milliseconds took{};

    {
        const std::lock_guard<std::mutex> model(host.handler.modelLock);
        waitForAPushAtTheLock(round, instance, host.handler);

        host.watchdog.arm("ending the instance hangs while the host's performEdit waits for a lock the "
                          "ending thread holds",
                          true);
        took = end(instance);
        host.watchdog.disarm();
    }

    check(true, "round " + std::to_string(round) +
                    ": the instance ends while the host's performEdit waits for its lock, in " +
                    std::to_string(took.count()) + " ms");
    waitForThePushToReturn(host.handler, returnedBefore);
}

/** The module itself, given either it or the bundle that holds it. */
std::string modulePath(std::string bundle)
{
    if (bundle.size() > 3 && bundle.compare(bundle.size() - 3, 3, ".so") == 0)
        return bundle;

    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();

    auto name = bundle.substr(bundle.find_last_of('/') + 1);
    name = name.substr(0, name.rfind(".vst3"));

#if defined(__aarch64__)
    const std::string architecture = "aarch64-linux";
#else
    const std::string architecture = "x86_64-linux";
#endif
    return bundle + "/Contents/" + architecture + "/" + name + ".so";
}
} // namespace

int main(int argc, char** argv)
{
    auto endHoldingTheLock = false, loadTheSavedState = false, known = argc >= 2;

    for (int i = 1; i < argc - 1; ++i)
    {
        const std::string option = argv[i];
        endHoldingTheLock = endHoldingTheLock || option == "--end-holding-the-lock";
        loadTheSavedState = loadTheSavedState || option == "--load-the-saved-state";
        known = known && (option == "--end-holding-the-lock" || option == "--load-the-saved-state");
    }

    if (!known)
    {
        std::cerr
            << "usage: " << argv[0]
            << " [--end-holding-the-lock | --load-the-saved-state] <the .vst3 bundle or the module in it>"
            << std::endl;
        return 2;
    }

    const auto path = modulePath(argv[argc - 1]);
    auto* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        giveUp("cannot load " + path + ": " + dlerror());

    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (*)();
    const auto moduleEntry = (EntryFunction)dlsym(module, "ModuleEntry");
    const auto moduleExit = (ExitFunction)dlsym(module, "ModuleExit");
    const auto getPluginFactory = (FactoryFunction)dlsym(module, "GetPluginFactory");

    if (moduleEntry == nullptr || moduleExit == nullptr || getPluginFactory == nullptr ||
        !moduleEntry(module))
        giveUp("the module's entry points are missing or refuse");

    auto* factory = getPluginFactory();

    if (factory == nullptr)
        giveUp("the module has no factory");

    TUID componentClass{};
    auto found = false;

    for (int32 i = 0; i < factory->countClasses() && !found; ++i)
    {
        PClassInfo info{};

        if (factory->getClassInfo(i, &info) == kResultOk &&
            std::string(info.category) == kVstAudioEffectClass)
        {
            memcpy(componentClass, info.cid, sizeof(TUID));
            found = true;
        }
    }

    if (!found)
        giveUp("the module has no audio effect class");

    // Counts no references: it lives as long as this function.
    HostApplication application;
    auto* hostContext = static_cast<IHostApplication*>(&application);
    Handler handler;

    {
        Watchdog watchdog;
        Host host{*factory, componentClass, hostContext, handler, watchdog};
        checkThePlainPath(host);

        for (int round = 1; round <= lockedRounds; ++round)
        {
            if (endHoldingTheLock)
                checkEndingWhilePerformEditWaits(round, host);
            else
                checkCallsWhilePerformEditWaits(round, host, loadTheSavedState);
        }
    }

    factory->release();
    check(moduleExit(), "the module exits");
    dlclose(module);

    std::cout << (failed == 0 ? "all passed" : std::to_string(failed) + " failed") << std::endl;
    return failed == 0 ? 0 : 1;
}
