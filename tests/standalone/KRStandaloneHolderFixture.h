#pragma once

#include "core/KRStandaloneScope.h"
#include "core/KRStorage.h"
#include "standalone/KRStandaloneHolder.h"
#include "standalone/KRStandaloneStateFile.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>

/** Sets an environment variable for the life of the object. */
class KRScopedEnvironment
{
public:
    KRScopedEnvironment(const char* nameToUse, const juce::String& value) : name(nameToUse)
    {
        if (auto* old = std::getenv(name))
            previous = juce::String(old);

        setenv(name, value.toRawUTF8(), 1);
    }

    ~KRScopedEnvironment()
    {
        if (previous.has_value())
            setenv(name, previous->toRawUTF8(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<juce::String> previous;

    JUCE_DECLARE_NON_COPYABLE(KRScopedEnvironment)
};

/** A standalone process as far as the holder can tell, with the dummy audio type offering
    dummyDevices outputs and no state file at the start of each test. */
class KRStandaloneHolderTest : public ::testing::Test
{
protected:
    static constexpr int dummyDevices = 2;

    void SetUp() override { stateFile.deleteFile(); }
    void TearDown() override { stateFile.deleteFile(); }

    /** Writes a state file whose "Settings" has this inner XML and audio device. */
    void writeSettings(const juce::String& audioDevice, const juce::String& inner = {})
    {
        ASSERT_TRUE(KRStorage::getInstance().createAppDataFolder().wasOk());
        ASSERT_TRUE(stateFile.replaceWithText("<kerrowan.ostinel2_State><Settings audio-device=\"" +
                                              audioDevice + "\">" + inner +
                                              "</Settings></kerrowan.ostinel2_State>"));
    }

    static juce::String openDeviceName(KRStandaloneHolder& holder)
    {
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    /** Counts the blocks the open device plays, beside the holder. */
    struct BlockCounter : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                              const juce::AudioIODeviceCallbackContext&) override
        {
            ++blocks;
        }
        void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> blocks{0};
    };

    /** Whether the open device plays blocks: waits (running the message loop) for a few. */
    static bool playsBlocks(KRStandaloneHolder& holder)
    {
        BlockCounter counter;
        holder.deviceManager.addAudioCallback(&counter);

        const auto plays = KRWait::until([&counter] { return counter.blocks >= 3; });

        holder.deviceManager.removeAudioCallback(&counter);
        return plays;
    }

    KRStandaloneScope standalone;
    KRScopedEnvironment dummyAudio{"OSTINEL_DUMMY_AUDIO", juce::String(dummyDevices)};
    const juce::File stateFile =
        KRStorage::getInstance().appDataFolder.getChildFile(KRStandaloneStateFile::fileName);
};
