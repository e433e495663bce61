// Loads the VST3 bundle the way a host does and checks what a host sees: the identity, the
// buses, the 24 parameters in front of JUCE's MIDI-controller parameters, the bypass parameter,
// what the host sees of the two switches that turn each other off (set on its message thread, in
// one block, with the editor open, and across a state saved and restored), audio passing while the
// host's transport plays, and the state block round trip.

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
int passed = 0;
int failed = 0;

void check(bool condition, const juce::String& what)
{
    (condition ? passed : failed)++;
    std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;
}

struct PlayingHost : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeInSamples(timeInSamples);
        info.setPpqPosition((double)timeInSamples / 24000.0);
        return info;
    }

    juce::int64 timeInSamples = 0;
};

const char* const parameterNames[] = {"Dry Wet",
                                      "Shuffle",
                                      "Smoother",
                                      "Complexity",
                                      "Sequence Length",
                                      "Sequence Quantization",
                                      "Motion",
                                      "Infinity Steps",
                                      "Infinity Active",
                                      "Dis Enabled",
                                      "Grow Enabled",
                                      "Dis Grow Steps",
                                      "Stereo Sequencers",
                                      "Link Stereo Sequencers",
                                      "Lock Steps Active",
                                      "Bypass",
                                      "Frequency Filter",
                                      "Resonance",
                                      "Filter Active",
                                      "Filter Type",
                                      "Density Count",
                                      "Density Enabled",
                                      "Flow Mode",
                                      "Global Random"};

/** The switches of the engine as a state block of JUCE's host holds them: the plug-in's own
    block, base64, in its "IComponent" element. */
struct Switches
{
    bool read = false, dis = false, grow = false;
};

Switches switchesIn(const juce::MemoryBlock& hostState)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
    const auto* component = host != nullptr ? host->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock block;

    if (component == nullptr || !block.fromBase64Encoding(component->getAllSubText()))
        return {};

    const auto state = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    const auto* sequencer = state != nullptr ? state->getChildByName("sequencer") : nullptr;

    if (sequencer == nullptr)
        return {};

    return {true, sequencer->getBoolAttribute("disActive"), sequencer->getBoolAttribute("growActive")};
}

/** Runs the host's message loop until the condition holds, at most 10 s. */
bool pumpUntil(const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return condition();
}

/** What JUCE's host does 60 times a second while its message loop runs, and at the start of
    every state request: it hands the values it was told off its message thread (the plug-in's
    pushes among them, while no editor is open) on to the plug-in's controller. Each step here
    lets it do so before the next, as its loop does between two things a user does. */
void letTheHostPassItsValuesOn(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock unused;
    instance.getStateInformation(unused);
}

juce::String viewOf(juce::AudioProcessorParameter* dis, juce::AudioProcessorParameter* grow)
{
    return "dis " + juce::String(dis->getValue()) + ", grow " + juce::String(grow->getValue());
}

/** Dis Enabled and Grow Enabled switch each other off, also when the host switches one on: what
    the host sees of both ends where the engine is, and the state it saves and restores holds it. */
void checkTheSwitches(juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();
    auto* dis = parameters[9];
    auto* grow = parameters[10];
    const auto hostSees = [&](bool disOn, bool growOn)
    { return (dis->getValue() > 0.5f) == disOn && (grow->getValue() > 0.5f) == growOn; };

    // Set by the host on its message thread before any block (no editor open, so the plug-in's
    // own message thread is another), each value reaches the plug-in inside the host's call, and
    // the host must hear of the switch the plug-in turned off.
    dis->setValueNotifyingHost(1.0f);
    grow->setValueNotifyingHost(1.0f);
    auto told = pumpUntil([&] { return hostSees(false, true); });
    check(told, "the host hears that turning Grow Enabled on turned Dis Enabled off: " + viewOf(dis, grow));
    letTheHostPassItsValuesOn(instance);

    // Both switched on in one block, on the host's audio thread: one of them stands (the later in
    // the block, unless JUCE's host, which also hands its values to the plug-in's controller while
    // its transport stands, hands the earlier one over again afterwards), and the host sees which.
    {
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> buffer(2, 512);
                juce::MidiBuffer midi;
                buffer.clear();
                grow->setValue(0.0f);
                instance.processBlock(buffer, midi);
                dis->setValue(1.0f);
                grow->setValue(1.0f);
                instance.processBlock(buffer, midi);
            });
        audio.join();

        juce::MemoryBlock state;
        const auto agree = pumpUntil(
            [&]
            {
                instance.getStateInformation(state);
                const auto engine = switchesIn(state);
                return engine.read && engine.dis != engine.grow && hostSees(engine.dis, engine.grow);
            });
        check(agree,
              "both switched on in one block: one stands, and the host sees which: " + viewOf(dis, grow));
        letTheHostPassItsValuesOn(instance);
    }

    // With the editor open the plug-in's message thread is the host's: a value the host sets there
    // reaches the plug-in inside the host's call, where nothing the plug-in tells the host arrives.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        grow->setValueNotifyingHost(1.0f);
        pumpUntil([&] { return hostSees(false, true); });
        letTheHostPassItsValuesOn(instance);

        std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
        editor->addToDesktop(0);
        editor->setVisible(true);

        dis->setValueNotifyingHost(1.0f);
        told = pumpUntil([&] { return hostSees(true, false); });
        check(told, "editor open: turning Dis Enabled on, the host hears Grow Enabled go off: " +
                        viewOf(dis, grow));
        grow->setValueNotifyingHost(1.0f);
        told = pumpUntil([&] { return hostSees(false, true); });
        check(told, "editor open: turning Grow Enabled on, the host hears Dis Enabled go off: " +
                        viewOf(dis, grow));

        editor.reset();
    }
    else
    {
        std::cout << "skip the editor's checks: no display" << std::endl;
    }

    // A host that hands over a value of its own and restores a state in one go, as one loading a
    // project does: the switch its value turned off on the way must not come back over the
    // restored state when the host next passes its values on (its next flush, at the start of the
    // next state it asks for).
    for (auto* on : {grow, dis})
    {
        auto* other = on == grow ? dis : grow;
        on->setValueNotifyingHost(1.0f);
        told = pumpUntil([&] { return hostSees(on == dis, on == grow); });
        letTheHostPassItsValuesOn(instance);

        juce::MemoryBlock saved;
        instance.getStateInformation(saved);
        const auto savedSwitches = switchesIn(saved);
        check(told && savedSwitches.read && savedSwitches.dis == (on == dis) &&
                  savedSwitches.grow == (on == grow) && hostSees(on == dis, on == grow),
              juce::String("the state saved with ") + (on == dis ? "Dis" : "Grow") +
                  " Enabled on holds what the host sees: " + viewOf(dis, grow));

        auto stood = true;
        for (int round = 0; round < 10 && stood; ++round)
        {
            // A value the host set on another thread waits in its own queue for its next flush.
            std::thread([other] { other->setValue(1.0f); }).join();
            instance.setStateInformation(saved.getData(), (int)saved.getSize());

            juce::MemoryBlock first, second;
            instance.getStateInformation(first);
            instance.getStateInformation(second);
            const auto engine = switchesIn(second);
            stood = engine.read && engine.dis == (on == dis) && engine.grow == (on == grow) &&
                    hostSees(on == dis, on == grow);
        }
        check(stood, juce::String("a restored state with ") + (on == dis ? "Dis" : "Grow") +
                         " Enabled on stands in the engine and in what the host sees: " + viewOf(dis, grow));
    }
}

/** JUCE readies Xlib for threads and quiets its errors only in an application of its own; a
    console host that shows a plug-in's editor does it itself, or the first error X reports (an
    atom of a window manager that the virtual display lacks) ends the program. */
void prepareXlib()
{
    using InitThreads = int (*)();
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

    if (auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        if (auto initThreads = reinterpret_cast<InitThreads>(dlsym(x11, "XInitThreads")))
            initThreads();

        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler")))
            setErrorHandler([](void*, void*) { return 0; });
    }
}

juce::File bundleOf(const juce::File& binary)
{
    // <name>.vst3/Contents/<architecture>/<name>.so
    auto bundle = binary;
    while (bundle != bundle.getParentDirectory() && !bundle.hasFileExtension("vst3"))
        bundle = bundle.getParentDirectory();
    return bundle;
}

void runChecks(const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());

    check(types.size() == 1, "the bundle holds one plug-in");
    if (types.isEmpty())
        return;

    const auto& description = *types[0];
    check(description.name == "Ostinel 2", "name: " + description.name);
    check(description.manufacturerName == "Kerrowan", "manufacturer: " + description.manufacturerName);
    check(description.version == "2.0.2", "version: " + description.version);
    check(description.category == "Fx", "category: " + description.category);
    check(description.numInputChannels == 2 && description.numOutputChannels == 2, "stereo in and out");

    juce::String error;
    auto instance = format.createInstanceFromDescription(description, 48000.0, 512, error);
    check(instance != nullptr, "instance created " + error);
    if (instance == nullptr)
        return;

    const auto& parameters = instance->getParameters();
    check(parameters.size() >= 24, "at least 24 parameters: " + juce::String(parameters.size()));
    for (int i = 0; i < juce::jmin(24, parameters.size()); ++i)
        check(parameters[i]->getName(64) == parameterNames[i],
              "parameter " + juce::String(i) + ": " + parameters[i]->getName(64));

    auto* bypass = instance->getBypassParameter();
    check(bypass != nullptr && bypass->getName(64) == "Bypass", "the bypass parameter is \"Bypass\"");

    instance->prepareToPlay(48000.0, 512);

    checkTheSwitches(*instance);

    PlayingHost host;
    instance->setPlayHead(&host);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.5f, 512);
        host.timeInSamples = block * 512;
        instance->processBlock(buffer, midi);
        loudest = juce::jmax(loudest, buffer.getMagnitude(0, 512));
    }
    check(loudest > 0.4f && loudest < 0.6f, "audio passes while the host plays: " + juce::String(loudest));

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    check(state.getSize() > 0, "the state block is written");
    instance->setStateInformation(state.getData(), (int)state.getSize());
    juce::MemoryBlock again;
    instance->getStateInformation(again);
    check(again == state, "the state block reads back unchanged");

    instance->releaseResources();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: ostinel_vst3_host_check <plug-in binary or .vst3 bundle>" << std::endl;
        return 2;
    }

    // The plug-in writes its presets below the home folder: keep that away from the user's.
    auto scratch = juce::File::createTempFile("ostinel-vst3-host-check");
    scratch.createDirectory();
    setenv("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    prepareXlib();

    {
        juce::ScopedJuceInitialiser_GUI juce;
        runChecks(bundleOf(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]))));
    }

    scratch.deleteRecursively();
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 && passed > 0 ? 0 : 1;
}
