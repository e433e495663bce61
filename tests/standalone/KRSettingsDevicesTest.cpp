#include "standalone/KRStandaloneHolderFixture.h"

#include "core/KRManager.h"
#include "standalone/KRDummyAudioType.h"
#include "core/KRDelivery.h"
#include "support/KRMessageLoop.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRX11.h"
#include "support/KRWait.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/toolkit/KREditor.h"

namespace
{
/** A holder whose editor shows the settings page on the desktop, as the program shows it. */
struct ShownSettings
{
    ShownSettings()
    {
        shown = std::make_unique<KRUiTest::OnDesktop>(*holder.editor);
        holder.manager->setExtraPanel(KRExtraPanel::settings);
        EXPECT_TRUE(KRWait::until([this] { return page().isShowing(); }));
    }

    ~ShownSettings() { holder.manager->setExtraPanel(KRExtraPanel::none); }

    KRSettingsPanel& page() { return *holder.editor->settingsPanel; }
    juce::ComboBox& audioBox() { return *page().audioDeviceBox; }

    /** The item ID the audio box gives a device of a type. */
    int idOf(const juce::String& deviceName)
    {
        auto& box = audioBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == deviceName)
                return box.getItemId(i);
        return 0;
    }

    /** Chooses an item as a click in the open list would, then delivers what the choice posted
        (the device manager's news of the change among it). */
    void choose(juce::ComboBox& box, int id)
    {
        box.setSelectedId(id, juce::sendNotificationSync);
        EXPECT_TRUE(KRDelivery::everythingWaiting());
    }

    juce::String openDevice() const
    {
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    KRStandaloneHolder holder;
    std::unique_ptr<KRUiTest::OnDesktop> shown;
};

/** A watchdog: a choice that deadlocks against the device thread aborts the program instead of
    hanging until the test runner's timeout. */
struct Watchdog : juce::Thread
{
    explicit Watchdog(int ms) : juce::Thread("watchdog"), limit(ms) { startThread(); }
    ~Watchdog() override { stopThread(5000); }

    void run() override
    {
        if (!wait(limit))
        {
            std::fprintf(stderr, "the device choice did not return within %d ms\n", limit);
            std::abort();
        }
    }

    const int limit;
};
} // namespace

TEST(SettingsDeviceIds, EachTypeStartsAtANewMultipleOf48UnlessTheOneBeforeNeedsMore)
{
    const struct
    {
        juce::Array<int> counts;
        juce::Array<int> firstIds;
    } cases[] = {
        {{}, {}},           {{2}, {1}},         {{3, 2}, {1, 49}},  {{0, 0, 5}, {1, 49, 97}},
        {{47, 1}, {1, 49}}, {{48, 1}, {1, 49}}, {{50, 1}, {1, 97}}, {{100, 2, 1}, {1, 145, 193}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(KRSettingsPanel::firstDeviceIds(c.counts), c.firstIds) << c.counts.size();
}

TEST_F(KRStandaloneHolderTest, TheMidiInputsArePolledOnlyWhileTheDeviceRowsAreOnScreen)
{
    KRStandaloneHolder holder;
    auto& midi = holder.manager->midiManager;
    holder.manager->setExtraPanel(KRExtraPanel::settings);
    KRMessageLoop::runUntilIdle();
    EXPECT_FALSE(midi.isTimerRunning()) << "the page is in no window";

    const KRUiTest::OnDesktop shown(*holder.editor);
    auto& page = *holder.editor->settingsPanel;

    for (int round = 0; round < 2; ++round)
    {
        holder.manager->setExtraPanel(KRExtraPanel::settings);
        EXPECT_TRUE(KRWait::until([&midi] { return midi.isTimerRunning(); })) << round;

        holder.manager->setExtraPanel(KRExtraPanel::info);
        EXPECT_TRUE(KRWait::until([&midi] { return !midi.isTimerRunning(); })) << round;
    }

    // The window minimised with the page up: where JUCE hears of it (a window system that moves
    // the window as it minimises it) the polls stop at once, elsewhere at the next poll, which
    // finds the page off screen. Coming back, the window comes to the front.
    holder.manager->setExtraPanel(KRExtraPanel::settings);
    ASSERT_TRUE(KRWait::until([&page] { return page.isShowing(); }));

    for (const auto told : {true, false})
    {
        SCOPED_TRACE(told ? "JUCE is told" : "JUCE is not told");
        ASSERT_TRUE(KRWait::until([&midi] { return midi.isTimerRunning(); }));

        KRX11::setMinimisedFromOutside(*holder.editor, true);
        ASSERT_FALSE(page.isShowing()) << "JUCE finds no window minimised on this display";

        if (told)
        {
            holder.editor->getPeer()->handleMovedOrResized();
            EXPECT_FALSE(midi.isTimerRunning());
        }

        EXPECT_TRUE(KRWait::until([&midi] { return !midi.isTimerRunning(); }));

        KRX11::setMinimisedFromOutside(*holder.editor, false);
        EXPECT_TRUE(KRWait::until([&midi] { return midi.isTimerRunning(); }));
    }
}

TEST_F(KRStandaloneHolderTest, TheAudioBoxListsEveryTypeAsASectionAndSelectsTheOpenDevice)
{
    writeSettings(KRDummyAudioType::deviceName(2));
    ShownSettings settings;
    auto& page = settings.page();

    const auto& types = settings.holder.deviceManager.getAvailableDeviceTypes();
    ASSERT_EQ(page.deviceTypeNames.size(), types.size());
    const auto dummy = page.deviceTypeNames.indexOf("Dummy");
    ASSERT_GE(dummy, 1) << "the dummy type comes after the system's own";

    // With no type holding 48 devices or more, type k's first device is 1 + 48 k: the dummy's is
    // 49 when it is the second type.
    EXPECT_EQ(settings.idOf(KRDummyAudioType::deviceName(1)), 1 + 48 * dummy);
    EXPECT_EQ(settings.idOf(KRDummyAudioType::deviceName(2)), 2 + 48 * dummy);
    EXPECT_EQ(settings.audioBox().getSelectedId(), 2 + 48 * dummy);
    EXPECT_EQ(settings.audioBox().getText(), KRDummyAudioType::deviceName(2));
}

TEST_F(KRStandaloneHolderTest, ChoosingAnotherDeviceWhileOneRunsSwitchesAndReturns)
{
    writeSettings(KRDummyAudioType::deviceName(1));
    ShownSettings settings;
    ASSERT_EQ(settings.openDevice(), KRDummyAudioType::deviceName(1));
    ASSERT_TRUE(playsBlocks(settings.holder));

    // Blocks that take longer than their share of real time keep the device thread busy: it
    // comes back for the callback lock at once, so a choice made while holding that lock waits
    // for the thread while the thread waits for the lock.
    struct SlowBlocks : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                              const juce::AudioIODeviceCallbackContext&) override
        {
            ++blocks;
            juce::Thread::sleep(20); // the block's work, longer than its share of real time
        }
        void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> blocks{0};
    } slowBlocks;
    settings.holder.deviceManager.addAudioCallback(&slowBlocks);
    ASSERT_TRUE(KRWait::until([&slowBlocks] { return slowBlocks.blocks >= 3; }))
        << "the slow blocks never ran";

    {
        Watchdog watchdog(3 * KRWait::defaultCapMs);
        settings.choose(settings.audioBox(), settings.idOf(KRDummyAudioType::deviceName(2)));
        watchdog.signalThreadShouldExit();
        watchdog.notify();
    }

    settings.holder.deviceManager.removeAudioCallback(&slowBlocks);

    EXPECT_EQ(settings.openDevice(), KRDummyAudioType::deviceName(2));
    EXPECT_TRUE(playsBlocks(settings.holder));
    // The device manager's change refilled the box with the new choice.
    KRWait::until([&settings] { return settings.audioBox().getText() == KRDummyAudioType::deviceName(2); });
    EXPECT_EQ(settings.audioBox().getText(), KRDummyAudioType::deviceName(2));
}

TEST_F(KRStandaloneHolderTest, AChosenDeviceOpensAgainAtTheNextStart)
{
    {
        ShownSettings settings;
        settings.choose(settings.audioBox(), settings.idOf(KRDummyAudioType::deviceName(2)));
        ASSERT_EQ(settings.openDevice(), KRDummyAudioType::deviceName(2));
        settings.holder.saveState();
    }

    KRStandaloneHolder next;
    EXPECT_EQ(openDeviceName(next), KRDummyAudioType::deviceName(2));
}

TEST_F(KRStandaloneHolderTest, ChoosingNoneLeavesTheProgramWithoutMidiOutput)
{
    ShownSettings settings;
    settings.holder.setMidiOutputDevice("an output that was unplugged");
    settings.page().updateAudioDevices();

    // An output that is gone shows as "None", but the holder keeps it until another choice.
    auto& box = *settings.page().midiOutputBox;
    EXPECT_EQ(box.getItemText(0), "None");
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(settings.holder.midiOutputIdentifier, "an output that was unplugged");

    box.setSelectedId(0, juce::dontSendNotification);
    settings.choose(box, 1);
    EXPECT_EQ(settings.holder.midiOutputIdentifier, "");
    EXPECT_EQ(settings.holder.deviceManager.getDefaultMidiOutput(), nullptr);
}

TEST_F(KRStandaloneHolderTest, IsDeletedCleanWithTheDevicePlayingAndTheSettingsPageShown)
{
    writeSettings(KRDummyAudioType::deviceName(1));
    auto settings = std::make_unique<ShownSettings>();
    ASSERT_TRUE(playsBlocks(settings->holder));
    ASSERT_TRUE(settings->page().isShowing());

    settings.reset();

    // The page left the device manager's listeners before the manager went, and the device was
    // let go whole: the next program opens it, plays, and its page shows it.
    ShownSettings next;
    EXPECT_EQ(next.openDevice(), KRDummyAudioType::deviceName(1));
    EXPECT_TRUE(playsBlocks(next.holder));
    EXPECT_EQ(next.audioBox().getText(), KRDummyAudioType::deviceName(1));
}

class ManyDummyDevicesTest : public KRStandaloneHolderTest
{
protected:
    KRScopedEnvironment manyDummies{"OSTINEL_DUMMY_AUDIO", "50"};
};

TEST_F(ManyDummyDevicesTest, ATypeWithMoreThan47DevicesStillMapsBackToItself)
{
    ShownSettings settings;
    auto& box = settings.audioBox();
    const auto last = settings.idOf(KRDummyAudioType::deviceName(50));
    ASSERT_GT(last, 0);
    EXPECT_EQ(box.getItemText(box.getNumItems() - 1), KRDummyAudioType::deviceName(50));

    settings.choose(box, last);
    EXPECT_EQ(settings.holder.deviceManager.getCurrentAudioDeviceType(), "Dummy");
    EXPECT_EQ(settings.openDevice(), KRDummyAudioType::deviceName(50));
}

TEST_F(KRStandaloneHolderTest, StandaloneRowsComeFirstAndPushTheChannelDown)
{
    ShownSettings settings;
    auto& page = settings.page();
    page.setBounds(0, 0, 1000, 800);

    // Column x 286, width 428; rows of 32 from y 56 with gaps of 14; the input list 132 high.
    EXPECT_EQ(page.audioDeviceBox->getBounds(), juce::Rectangle<int>(286, 56, 428, 32));
    EXPECT_EQ(page.midiOutputBox->getBounds(), juce::Rectangle<int>(286, 102, 428, 32));
    EXPECT_EQ(page.midiInputsList->getBounds(), juce::Rectangle<int>(286, 148, 428, 132));
    EXPECT_EQ(page.midiInputsList->getRowHeight(), 28);
    EXPECT_EQ(page.mapChannelBox->getY(), 294);

    // Captions stand left of their widgets, centred on them.
    EXPECT_EQ(page.audioDeviceLabel->getBounds().getCentreY(), page.audioDeviceBox->getBounds().getCentreY());
    EXPECT_EQ(page.midiInputLabel->getText(), "MIDI Input");
    EXPECT_LT(page.midiInputLabel->getRight(), page.midiInputsList->getX());
}
