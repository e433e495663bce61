/*
 * Decides from the state file and the MIDI devices present now which audio device, MIDI inputs,
 * MIDI output and settings a start uses, and builds and writes the "Settings" element at shutdown.
 * read separates three cases: no file at all, a file that is unreadable or lacks "Settings", and a
 * usable "Settings". In the first two, defaults come from the first listed devices. createSettings
 * only records the devices, and leaves "midiMappings" and "midiOut" empty for others to fill
 * before write saves the whole root.
 */
#include "standalone/KRStandaloneStateFile.h"

#include "core/KRGlobal.h"
#include "core/KRXmlFile.h"

namespace
{
// An empty identifier stands for "none" both in the choices and in the saved "MIDI-Output".
juce::String firstIdentifier(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    return devices.isEmpty() ? juce::String() : devices.getFirst().identifier;
}

// A deep copy, because the parsed root is destroyed when read returns.
std::unique_ptr<juce::XmlElement> copyOf(const juce::XmlElement* element)
{
    return element != nullptr ? std::make_unique<juce::XmlElement>(*element) : nullptr;
}
} // namespace

KRStandaloneStateFile::Choices
KRStandaloneStateFile::read(const juce::File& file, const juce::Array<juce::MidiDeviceInfo>& presentInputs,
                            const juce::Array<juce::MidiDeviceInfo>& presentOutputs)
{
    Choices choices;
    auto found = KROwnFile::read(file, [](const juce::XmlElement& root)
                                 { return root.getTagName().equalsIgnoreCase(KRGlobal::stateXmlTag); });

    // No element and nothing unreadable means no file was there.
    if (found.element == nullptr && !found.unreadable.has_value())
    {
        if (!presentInputs.isEmpty())
            choices.midiInputs.add(firstIdentifier(presentInputs));

        choices.midiOutput = firstIdentifier(presentOutputs);
        return choices;
    }

    choices.unreadable = found.unreadable;
    const auto root = std::move(found.element);
    const auto* settings = root != nullptr ? KRXmlFile::firstChildIgnoringCase(*root, "Settings") : nullptr;

    // Both an unreadable file (null root) and a root without "Settings" land here, so no input is
    // enabled.
    if (settings == nullptr)
    {
        choices.midiOutput = firstIdentifier(presentOutputs);
        return choices;
    }

    choices.reopenAudioDevice = true;
    choices.audioDeviceName = settings->getStringAttribute("audio-device");

    const auto* inputs = KRXmlFile::firstChildIgnoringCase(*settings, "MIDI-Inputs");

    if (inputs != nullptr && inputs->getNumChildElements() > 0)
    {
        // Each child's text is taken whatever its tag, and is kept even when that input is not
        // listed now.
        for (auto* input : inputs->getChildIterator())
            choices.midiInputs.add(input->getAllSubText());
    }
    else if (!presentInputs.isEmpty())
    {
        choices.midiInputs.add(firstIdentifier(presentInputs));
    }

    if (const auto* output = KRXmlFile::firstChildIgnoringCase(*settings, "MIDI-Output"))
        choices.midiOutput = output->getStringAttribute("identifier");
    else
        choices.midiOutput = firstIdentifier(presentOutputs);

    choices.midiMappings = copyOf(KRXmlFile::firstChildIgnoringCase(*settings, "midiMappings"));
    choices.midiOut = copyOf(KRXmlFile::firstChildIgnoringCase(*settings, "midiOut"));
    return choices;
}

std::unique_ptr<juce::XmlElement> KRStandaloneStateFile::createSettings(const Devices& devices)
{
    auto settings = std::make_unique<juce::XmlElement>("Settings");
    settings->setAttribute("audio-device",
                           devices.audioDeviceName.isNotEmpty() ? devices.audioDeviceName : noDeviceName);

    auto* inputs = settings->createNewChildElement("MIDI-Inputs");

    // Without an isInputEnabled function no input is saved; an enabled input that is no longer
    // listed is dropped.
    for (const auto& input : devices.presentInputs)
        if (devices.isInputEnabled != nullptr && devices.isInputEnabled(input.identifier))
            inputs->createNewChildElement("I")->addTextElement(input.identifier);

    settings->createNewChildElement("MIDI-Output")->setAttribute("identifier", devices.midiOutput);
    settings->createNewChildElement("midiMappings");
    settings->createNewChildElement("midiOut");
    return settings;
}

bool KRStandaloneStateFile::write(const juce::XmlElement& root, const juce::File& file)
{
    // Fails before writing anything when the folder cannot be made.
    if (!file.getParentDirectory().createDirectory())
        return false;

    return KRXmlFile::write(root, file);
}
