#pragma once

#include <JuceHeader.h>

/** An audio device type "Dummy" for machines without a sound card: N stereo output devices
    "Dummy Output 1" ... "Dummy Output N", each a thread that calls the audio callback with blocks
    of 512 samples at the pace of 44.1 kHz and throws the output away.

    The standalone program registers it only when the environment asks for it, so that device
    switching can be tried and tested where no real device exists.
*/
class KRDummyAudioType : public juce::AudioIODeviceType
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    explicit KRDummyAudioType(int numDevices);

    /** The number of devices the environment asks for: OSTINEL_DUMMY_AUDIO as a positive whole
        number, or 0 (no dummy type) when it is missing or anything else. */
    static int numDevicesFromEnvironment();

    /** "Dummy Output n", n counted from 1. */
    static juce::String deviceName(int n);

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

private:
    const int numDevices;
    juce::StringArray names;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDummyAudioType)
};
