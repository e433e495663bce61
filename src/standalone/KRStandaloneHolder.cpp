/*
 * Creates the standalone processor, plays it on the audio device manager through a processor
 * player, and owns its editor and the state file. The constructor keeps an order: processor,
 * optional dummy device type, audio callback, default devices, player, state file, then editor.
 * Audio calls go straight to the player; enabled MIDI inputs feed the player's message collector
 * and are tracked so the destructor can unhook them before the device manager goes. saveState
 * writes the device choices, MIDI mappings and MIDI out state back to the same file.
 */
#include "standalone/KRStandaloneHolder.h"

#include "core/KRGlobal.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "standalone/KRDummyAudioType.h"
#include "standalone/KRStandaloneStateFile.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/toolkit/KREditor.h"
#include "ui/toolkit/KRPopupController.h"

namespace
{
// The rate and block size the processor is prepared with before any device has opened.
constexpr double startSampleRate = 44100.0;
constexpr int startBlockSize = 512;

/** Creates the processor the way JUCE's standalone wrapper does, so that it knows it runs
    without a host. */
std::unique_ptr<KRProcessor> createStandaloneProcessor()
{
    // The standalone type is set only around the factory call and reset to undefined after it.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    // When the new processor is not a KRProcessor, created keeps it and deletes it on return, and
    // an empty pointer comes back.
    auto* processor = dynamic_cast<KRProcessor*>(created.get());
    jassert(processor != nullptr);

    if (processor != nullptr)
        created.release();

    return std::unique_ptr<KRProcessor>(processor);
}
} // namespace

KRStandaloneHolder::KRStandaloneHolder()
{
    processor = createStandaloneProcessor();
    // manager points into the processor and is valid only while processor lives.
    manager = &processor->manager;

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails(startSampleRate, startBlockSize);

    // The dummy type goes after the system's own types, which must exist before it is added:
    // the device manager only creates them while it has no type at all.
    if (const auto numDummies = KRDummyAudioType::numDevicesFromEnvironment(); numDummies > 0)
    {
        deviceManager.getAvailableDeviceTypes();
        auto dummy = std::make_unique<KRDummyAudioType>(numDummies);
        dummy->scanForDevices();
        deviceManager.addAudioDeviceType(std::move(dummy));
    }

    // Registered before any device opens, so the first device to start already calls this holder,
    // which passes each call on to the player.
    deviceManager.addAudioCallback(this);

    if (auto* output = processor->getBus(false, 0))
        numOutputChannels = output->getNumberOfChannels();

    // No inputs, and as many outputs as the main output bus has.
    deviceManager.initialiseWithDefaultDevices(0, numOutputChannels);
    player.setProcessor(processor.get());

    stateFile = manager->appDataFolder.getChildFile(KRStandaloneStateFile::fileName);
    // Read after the default devices are up, since it may reopen a saved device and enable MIDI
    // inputs.
    readStateFile();

    editor.reset(dynamic_cast<KREditor*>(processor->createEditorIfNeeded()));
    jassert(editor != nullptr);

    if (editor != nullptr && editor->settingsPanel != nullptr)
        editor->settingsPanel->setHolder(this);
}

KRStandaloneHolder::~KRStandaloneHolder()
{
    if (editor != nullptr)
    {
        // The editor goes first, while the processor and the devices still exist, and the
        // processor is told before it is deleted.
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }

    // The player's collector goes before the device manager: no input may call it after.
    for (const auto& identifier : routedInputs)
        deviceManager.removeMidiInputDeviceCallback(identifier, &player.getMidiMessageCollector());

    // The callback is removed before the device closes, and only then does the player drop the
    // processor.
    deviceManager.removeAudioCallback(this);
    deviceManager.closeAudioDevice();
    player.setProcessor(nullptr);
}

//==============================================================================
void KRStandaloneHolder::readStateFile()
{
    auto choices = KRStandaloneStateFile::read(stateFile, juce::MidiInput::getAvailableDevices(),
                                               juce::MidiOutput::getAvailableDevices());

    // Never written over at quit: renamed aside now, and told once, over the editor that comes
    // next. Another program that found it too and renamed it first tells instead.
    if (choices.unreadable.has_value())
    {
        juce::File keptAs;
        const auto kept = KROwnFile::keepAside(stateFile, *choices.unreadable, keptAs);
        // Writing stays allowed unless the unreadable file could not be moved aside, so that file
        // is never written over.
        mayWriteStateFile = kept != KROwnFile::Kept::stuck;

        if (kept != KROwnFile::Kept::gone)
            manager->popupController.addPopupMessage(KRPopupType::settingsFileUnreadable,
                                                     KROwnFile::describe(stateFile, kept, keptAs), nullptr,
                                                     nullptr);
    }

    if (choices.reopenAudioDevice)
        deviceManager.initialise(0, numOutputChannels, nullptr, true, choices.audioDeviceName);

    for (const auto& identifier : choices.midiInputs)
        setMidiInputEnabled(identifier, true);

    // Called even for an empty choice, so the stored identifier and the player follow the file.
    setMidiOutputDevice(choices.midiOutput);

    if (choices.midiMappings != nullptr)
        manager->midiMappingsManager->loadFromXml(choices.midiMappings.get(), false);

    if (choices.midiOut != nullptr)
        manager->midiOut.loadState(choices.midiOut.get());
}

void KRStandaloneHolder::saveState()
{
    if (!mayWriteStateFile)
        return;

    juce::XmlElement root(KRGlobal::stateXmlTag);
    manager->saveStateToXml(&root, false);

    KRStandaloneStateFile::Devices devices;

    // With no open device the saved device name stays empty.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        devices.audioDeviceName = device->getName();

    devices.presentInputs = juce::MidiInput::getAvailableDevices();
    devices.isInputEnabled = [this](const juce::String& id)
    { return deviceManager.isMidiInputDeviceEnabled(id); };
    devices.midiOutput = midiOutputIdentifier;

    auto settings = KRStandaloneStateFile::createSettings(devices);
    // Mappings and MIDI out state are written into the settings' children of those names.
    manager->midiMappingsManager->saveToXml(settings->getChildByName("midiMappings"), false);
    manager->midiOut.saveState(settings->getChildByName("midiOut"));
    // root takes ownership of the settings element.
    root.addChildElement(settings.release());

    KRStandaloneStateFile::write(root, stateFile);
}

//==============================================================================
void KRStandaloneHolder::setMidiOutputDevice(const juce::String& identifier)
{
    // Kept so that saveState writes back the chosen identifier.
    midiOutputIdentifier = identifier;
    deviceManager.setDefaultMidiOutputDevice(identifier);
    pointPlayerAtDefaultMidiOutput();
}

void KRStandaloneHolder::selectFirstAvailableMidiOutputDevice()
{
    const auto outputs = juce::MidiOutput::getAvailableDevices();
    setMidiOutputDevice(outputs.isEmpty() ? juce::String() : outputs.getFirst().identifier);
}

void KRStandaloneHolder::setMidiInputEnabled(const juce::String& identifier, bool enabled)
{
    deviceManager.setMidiInputDeviceEnabled(identifier, enabled);

    // Removed first so that a second enable never delivers every message twice.
    deviceManager.removeMidiInputDeviceCallback(identifier, &player.getMidiMessageCollector());
    // routedInputs lists each input feeding the collector at most once, and the destructor unhooks
    // exactly these.
    routedInputs.removeString(identifier);

    if (enabled)
    {
        deviceManager.addMidiInputDeviceCallback(identifier, &player.getMidiMessageCollector());
        routedInputs.add(identifier);
    }
}

void KRStandaloneHolder::pointPlayerAtDefaultMidiOutput()
{
    // The player swaps its pointer under its own lock, and only when it differs.
    player.setMidiOutput(deviceManager.getDefaultMidiOutput());
}

//==============================================================================
void KRStandaloneHolder::audioDeviceIOCallbackWithContext(const float* const* inputChannelData,
                                                          int numInputChannels,
                                                          float* const* outputChannelData,
                                                          int numOutputChannelsNow, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    player.audioDeviceIOCallbackWithContext(inputChannelData, numInputChannels, outputChannelData,
                                            numOutputChannelsNow, numSamples, context);
}

void KRStandaloneHolder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart(device);
    // Each device start also points the player at the current default MIDI output again.
    pointPlayerAtDefaultMidiOutput();
}

void KRStandaloneHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
}
