/*
 * Provides a device type with a set number of fake stereo outputs; each device, once opened and
 * started, runs a thread that hands the audio callback cleared blocks at real-time pace and throws
 * the result away. The type lists names only after scanForDevices and creates devices only for
 * listed names. Inside a device, start, stop and the thread share callbackLock around the callback
 * pointer, so stop can take the callback away before waiting for the thread to end.
 */
#include "standalone/KRDummyAudioType.h"

namespace
{
const juce::String dummyTypeName = "Dummy";

/** One dummy output: a thread that plays blocks into nowhere at the pace of a real device. */
class DummyDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    explicit DummyDevice(const juce::String& deviceName)
        : juce::AudioIODevice(deviceName, dummyTypeName), juce::Thread("Dummy audio"),
          buffer(2, KRDummyAudioType::blockSize)
    {
    }

    ~DummyDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {KRDummyAudioType::sampleRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {KRDummyAudioType::blockSize}; }
    int getDefaultBufferSize() override { return KRDummyAudioType::blockSize; }

    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
    {
        close();
        activeOutputs = outputChannels;
        // Only outputs 0 and 1 can stay active, matching the two-channel buffer: asking for
        // outputs 0 to 3 leaves 0 and 1.
        activeOutputs.setRange(2, activeOutputs.getHighestBit() + 1, false);
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        // Ignored unless open and idle; the callback hears audioDeviceAboutToStart before the
        // thread can see it.
        if (!opened || newCallback == nullptr || isThreadRunning())
            return;

        newCallback->audioDeviceAboutToStart(this);
        {
            const juce::ScopedLock sl(callbackLock);
            callback = newCallback;
        }
        startThread();
    }

    void stop() override
    {
        // Taken out under the lock, so the thread stops calling it at once; audioDeviceStopped
        // follows only after the thread has ended or the 2000 ms wait has run out.
        juce::AudioIODeviceCallback* previous = nullptr;
        {
            const juce::ScopedLock sl(callbackLock);
            previous = std::exchange(callback, nullptr);
        }
        stopThread(2000);

        if (previous != nullptr)
            previous->audioDeviceStopped();
    }

    bool isPlaying() override { return isThreadRunning(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return KRDummyAudioType::blockSize; }
    double getCurrentSampleRate() override { return KRDummyAudioType::sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run() override
    {
        // 512 samples at 44100 Hz give about 11.61 ms per block.
        const auto blockMs = 1000.0 * KRDummyAudioType::blockSize / KRDummyAudioType::sampleRate;
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (!threadShouldExit())
        {
            {
                const juce::ScopedLock sl(callbackLock);

                if (callback != nullptr)
                {
                    buffer.clear();
                    const auto numOutputs = activeOutputs.countNumberOfSetBits();
                    callback->audioDeviceIOCallbackWithContext(nullptr, 0, buffer.getArrayOfWritePointers(),
                                                               numOutputs, KRDummyAudioType::blockSize, {});
                }
            }

            // Keep the pace of real time without drifting; after a stall, start counting afresh.
            due += blockMs;
            const auto now = juce::Time::getMillisecondCounterHiRes();

            // More than ten blocks behind, about 116 ms, the schedule restarts from now instead of
            // firing a burst of blocks to catch up.
            if (due < now - 10 * blockMs)
                due = now;

            if (due > now)
                wait(juce::jmax(1, juce::roundToInt(due - now)));
        }
    }

    juce::AudioBuffer<float> buffer;
    juce::BigInteger activeOutputs;
    bool opened = false;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
};
} // namespace

// A negative count is raised to 0.
KRDummyAudioType::KRDummyAudioType(int numDevicesToOffer)
    : juce::AudioIODeviceType(dummyTypeName), numDevices(juce::jmax(0, numDevicesToOffer))
{
}

int KRDummyAudioType::numDevicesFromEnvironment()
{
    const auto value = juce::SystemStats::getEnvironmentVariable("OSTINEL_DUMMY_AUDIO", {}).trim();

    // Up to four digits after trimming, so at most 9999 devices; a sign, a point or any other
    // character gives 0.
    if (value.isEmpty() || !value.containsOnly("0123456789") || value.length() > 4)
        return 0;

    return value.getIntValue();
}

juce::String KRDummyAudioType::deviceName(int n)
{
    return "Dummy Output " + juce::String(n);
}

void KRDummyAudioType::scanForDevices()
{
    // Rebuilt from numDevices on every scan, so names stays empty until the first scan.
    names.clear();

    for (int n = 1; n <= numDevices; ++n)
        names.add(deviceName(n));
}

juce::StringArray KRDummyAudioType::getDeviceNames(bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray() : names;
}

int KRDummyAudioType::getDefaultDeviceIndex(bool forInput) const
{
    // The first output is the default whenever one is listed; inputs never have one.
    return forInput || names.isEmpty() ? -1 : 0;
}

int KRDummyAudioType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    return device == nullptr || asInput ? -1 : names.indexOf(device->getName());
}

juce::AudioIODevice* KRDummyAudioType::createDevice(const juce::String& outputDeviceName, const juce::String&)
{
    // An unlisted name gives no device, and the input name is ignored.
    if (!names.contains(outputDeviceName))
        return nullptr;

    return new DummyDevice(outputDeviceName);
}
