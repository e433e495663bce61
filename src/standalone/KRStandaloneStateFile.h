#pragma once

#include <JuceHeader.h>

#include "core/KROwnFile.h"

#include <memory>
#include <optional>

/** The standalone program's state file "state.krx": what a start takes from it, and how it is
    written.

    The file holds the whole instance state, but a start reads back only its "Settings" child:
    the audio device, the MIDI inputs and output, the MIDI mappings and the MIDI-output settings.
    Every start otherwise shows a new instance. Element tags are matched ignoring case, attribute
    names exactly.
*/
class KRStandaloneStateFile
{
public:
    /** What a start does with the devices and settings, decided from the file and the devices
        present now. */
    struct Choices
    {
        /** True when the file has "Settings": the audio device is opened again, preferring
            audioDeviceName; otherwise the default device stays open. */
        bool reopenAudioDevice = false;
        juce::String audioDeviceName;

        /** Identifiers of the MIDI inputs to enable, in order. */
        juce::StringArray midiInputs;

        /** Identifier of the MIDI output; empty for none. */
        juce::String midiOutput;

        /** Copies of the "midiMappings" and "midiOut" elements to apply, or null. */
        std::unique_ptr<juce::XmlElement> midiMappings;
        std::unique_ptr<juce::XmlElement> midiOut;

        /** Set when something is there that does not read or has a foreign root: it holds the
            user's settings, perhaps damaged, and must be kept (KROwnFile::keepAside), never
            written over. */
        std::optional<KROwnFile::Entry> unreadable;
    };

    /** Decides a start; renames and writes nothing. No file (or a folder of that name): the first
        present input and the first present output. A file that does not read (it cannot be
        opened, is too large, is damaged, is a link that leads nowhere), has a foreign root or
        lacks "Settings": no input and the first output. Otherwise what "Settings" says: an empty
        or missing "MIDI-Inputs" enables the first present input, a missing "MIDI-Output" chooses
        the first present output, one without "identifier" chooses none. */
    static Choices read(const juce::File& file, const juce::Array<juce::MidiDeviceInfo>& presentInputs,
                        const juce::Array<juce::MidiDeviceInfo>& presentOutputs);

    /** The devices as they stand at shutdown. */
    struct Devices
    {
        /** Name of the open audio device; empty when none is open. */
        juce::String audioDeviceName;

        /** The MIDI inputs listed now, in the system's order, and which of them are enabled. */
        juce::Array<juce::MidiDeviceInfo> presentInputs;
        std::function<bool(const juce::String& identifier)> isInputEnabled;

        juce::String midiOutput;
    };

    /** Creates "Settings": "audio-device" ("DeviceDefault" when no device is open),
        "MIDI-Inputs" with one "I" per input both listed and enabled, "MIDI-Output", and empty
        "midiMappings" and "midiOut" for their owners to fill. */
    static std::unique_ptr<juce::XmlElement> createSettings(const Devices& devices);

    /** Writes root to file in JUCE's default XML text format, creating its folder first. The
        text goes to a file beside it that then replaces the old one in one rename, so a failed
        write never loses the previous state; a link is written through (KRXmlFile::write). */
    static bool write(const juce::XmlElement& root, const juce::File& file);

    static inline const juce::String fileName = "state.krx";
    static inline const juce::String noDeviceName = "DeviceDefault";
};
