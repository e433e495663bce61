#pragma once

#include <JuceHeader.h>

class KRProcessor;
class KREditor;
class KRManager;

/** Runs one processor on the machine's audio and MIDI devices in the standalone program.

    It creates the processor and its editor, owns the audio device manager and the player that
    plays the processor, chooses the MIDI inputs and the MIDI output, and keeps the device
    choices, the MIDI mappings and the MIDI-output settings in "state.krx" in the
    application-data folder. The audio device is opened for output only.

    A "state.krx" that is there but does not read is the user's settings, perhaps damaged: the
    start renames it aside (KROwnFile), goes on from the defaults and says so in a message over the
    editor; one that cannot be renamed is left alone, and nothing is written at quit.

    The main window owns it and shows its editor without owning that; the settings page drives its
    device manager and MIDI output. Everything but the audio callbacks runs on the message thread.
*/
class KRStandaloneHolder : public juce::AudioIODeviceCallback
{
public:
    /** Creates the processor, opens the devices, applies the settings part of the state file
        and creates the editor, in that order. */
    KRStandaloneHolder();

    /** Deletes the editor first (the settings page leaves the device manager while both live),
        then detaches the MIDI inputs and the audio callback, closes the device and lets the
        player go before the processor is deleted. */
    ~KRStandaloneHolder() override;

    /** Writes the whole instance state with the device settings as the last child; nothing when
        the file the start found could not be read nor renamed aside. */
    void saveState();

    /** Uses the output with this identifier, or none for an empty one. */
    void setMidiOutputDevice(const juce::String& identifier);

    /** Uses the first MIDI output the system lists, or none. */
    void selectFirstAvailableMidiOutputDevice();

    /** Enables a MIDI input and routes it to the processor, or the reverse. */
    void setMidiInputEnabled(const juce::String& identifier, bool enabled);

    //==============================================================================
    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels,
                                          int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    std::unique_ptr<KRProcessor> processor;
    std::unique_ptr<KREditor> editor;
    KRManager* manager = nullptr;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player{false};
    juce::File stateFile;
    juce::String midiOutputIdentifier;

private:
    void readStateFile();
    void pointPlayerAtDefaultMidiOutput();

    int numOutputChannels = 0;

    /** False once the start found a file it could neither read nor rename aside. */
    bool mayWriteStateFile = true;

    /** The inputs whose messages go to the player's collector. */
    juce::StringArray routedInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRStandaloneHolder)
};
