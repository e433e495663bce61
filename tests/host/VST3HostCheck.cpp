// Loads the VST3 bundle the way a host does and checks what a host sees: the identity, the
// buses, the 24 parameters in front of JUCE's MIDI-controller parameters, the bypass parameter,
// a switch the plug-in turns off being told to the host, audio passing while the host's transport
// plays, and the state block round trip.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <iostream>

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

    // Dis Enabled and Grow Enabled switch each other off. Set by the host on its message thread
    // before any block, each value reaches the plug-in inside the host's call, and the host must
    // hear of the switch the plug-in turned off.
    {
        auto* dis = parameters[9];
        auto* grow = parameters[10];
        dis->setValueNotifyingHost(1.0f);
        grow->setValueNotifyingHost(1.0f);
        const auto told = juce::Time::getMillisecondCounter() + 10000;
        while (dis->getValue() > 0.5f && juce::Time::getMillisecondCounter() < told)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        check(grow->getValue() > 0.5f && dis->getValue() < 0.5f,
              "the host hears that turning Grow Enabled on turned Dis Enabled off: " +
                  juce::String(dis->getValue()));
    }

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

    {
        juce::ScopedJuceInitialiser_GUI juce;
        runChecks(bundleOf(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]))));
    }

    scratch.deleteRecursively();
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 && passed > 0 ? 0 : 1;
}
