#include "library/KRLibraryFixture.h"

#include <atomic>

/** The library used from the threads that reach it at once: the message thread (the editor, posted
    MIDI preset functions), the audio thread (a learned undo, holding the callback lock) and a
    host's state threads. */
class LibraryThreads : public LibraryFixture
{
protected:
    LibraryThreads() { instance->processor.prepareToPlay(48000.0, 64); }

    /** Runs work on a thread of its own while it holds the processor's callback lock, as the audio
        thread does. The work starts once the message thread's call is under way: when the call
        is seen holding the library lock, or after a short while when it never takes it across
        the wait. Returns once the message thread's call has returned too. */
    void whileAudioThreadHoldsTheCallbackLock(std::function<void()> work,
                                              std::function<void()> messageThreadCall)
    {
        const DeadlockWatchdog watchdog(std::chrono::seconds(30));
        std::atomic<bool> holding{false};

        std::thread audio(
            [&]
            {
                const juce::ScopedLock cl(instance->processor.getCallbackLock());
                holding = true;

                const auto until = juce::Time::getMillisecondCounter() + 300;
                while (juce::Time::getMillisecondCounter() < until)
                {
                    if (!library().libraryLock.tryEnter())
                        break;

                    library().libraryLock.exit();
                    std::this_thread::yield();
                }

                work();
            });

        while (!holding)
            std::this_thread::yield();

        messageThreadCall();
        audio.join();
    }

    void mapUndoToNote(int note)
    {
        auto& mappings = instance->mappings;
        const auto index = mappings.getControllerWithName("Undo")->index;
        mappings.setControllerNote(index, note);
        mappings.setCCModeActiveWithIndex(index, false);
    }

    void processBlockWithNote(int note)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
        instance->processor.processBlock(buffer, midi);
    }
};

TEST_F(LibraryThreads, ALearnedUndoOnTheAudioThreadNeverWaitsForARecall)
{
    sequencer().setDryWet(0.25, false);
    library().quickPresetClicked(3); // stores dry/wet 0.25

    auto& history = instance->manager.actionManager;
    history.startAction();
    sequencer().setDryWet(0.75, false);
    history.endAction();
    mapUndoToNote(60);

    whileAudioThreadHoldsTheCallbackLock([this] { processBlockWithNote(60); },
                                         [this] { library().quickPresetClicked(3); });

    // The undo ran first (the recall waited for the block), then the recall.
    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.25);
    EXPECT_TRUE(library().getQuickPresetsState()[3].loaded);
}

TEST_F(LibraryThreads, ARecallWorksOnACopyWhileAHostReplacesTheSnapshots)
{
    sequencer().setDryWet(0.25, false);
    library().quickPresetClicked(5);
    juce::MemoryBlock state;
    instance->processor.getStateInformation(state);
    sequencer().setDryWet(0.75, false);

    whileAudioThreadHoldsTheCallbackLock(
        [&] { instance->processor.setStateInformation(state.getData(), (int)state.getSize()); },
        [this] { library().quickPresetClicked(5); });

    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.25);
    EXPECT_TRUE(library().getQuickPresetsState()[5].occupied);
}

TEST_F(LibraryThreads, HostStateCallsRaceSlotStoresAndClearsSafely)
{
    // A state with a stored slot to load back while the message thread changes the slots.
    library().quickPresetClicked(0);
    juce::MemoryBlock loadable;
    instance->processor.getStateInformation(loadable);

    const DeadlockWatchdog watchdog(std::chrono::seconds(120));
    std::atomic<bool> hostDone{false};
    std::thread host(
        [&]
        {
            for (int save = 1; save <= 200; ++save)
            {
                juce::MemoryBlock block;
                instance->processor.getStateInformation(block);
                EXPECT_NE(juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize()),
                          nullptr);

                if (save % 8 == 0)
                    instance->processor.setStateInformation(loadable.getData(), (int)loadable.getSize());
            }

            hostDone = true;
        });

    for (int round = 0; !hostDone; ++round)
    {
        const auto slot = (juce::uint8)(round % 16);
        library().quickPresetClicked(slot);
        library().clearQuickPreset((juce::uint8)((slot + 7) % 16));

        if (round % 20 == 19)
            library().clearAllQuickPresets();
    }

    host.join();
    runMessageLoop(); // the notifications the host thread queued
}

TEST_F(LibraryThreads, DeletingAnInstanceStopsItsExportAndDropsWhatItPosted)
{
    for (int i = 0; i < 1500; ++i)
        writeFile(presetsFolder().getChildFile("Bulk").getChildFile("File " + juce::String(i) + ".osnl"),
                  "<KROstinelTag/>");

    const auto destination =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Backup");
    destination.deleteRecursively();
    destination.createDirectory();

    library().startExport(destination);

    // Once the job is copying, the instance goes.
    for (int i = 0; i < 500 && destination.findChildFiles(juce::File::findFiles, true).isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    instance.reset();

    const juce::SharedResourcePointer<KRThreadPool> pool;
    EXPECT_EQ(pool->getNumJobs(), 0) << "the library waited for its job";
    EXPECT_LT(destination.findChildFiles(juce::File::findFiles, true).size(), 1500)
        << "the job stopped early";

    // What the job posted (progress, the rescan, popups) finds the instance gone.
    runMessageLoop(50);
}

TEST_F(LibraryThreads, DeletingAnInstanceWhoseImportIsStuckInAFileDoesNotWaitForItAndGetsNoFile)
{
    // Kept past the instance, so that the stuck job still has a pool to finish in.
    const juce::SharedResourcePointer<KRThreadPool> pool;
    const auto incoming =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming");
    const auto first = writeFile(incoming.getChildFile("First.osnl"), "<KROstinelTag/>");
    const auto stuck = writeFile(incoming.getChildFile("Stuck.osnl"), "<KROstinelTag/>");
    const auto last = writeFile(incoming.getChildFile("Last.osnl"), "<KROstinelTag/>");

    // The second file's read hangs, as on a network share that went away, until released.
    juce::WaitableEvent reading, release;
    library().readImportedFile = [&reading, &release, stuck](const juce::File& file)
    {
        if (file == stuck)
        {
            reading.signal();
            release.wait(60000);
        }
        return std::make_unique<juce::XmlElement>("KROstinelTag");
    };

    library().startImport({first, stuck, last});
    ASSERT_TRUE(reading.wait(30000)) << "the job reached the stuck file";
    ASSERT_TRUE(presetsFolder().getChildFile("First.osnl").existsAsFile());

    // Every file there, hidden temporary ones too.
    const auto presetFiles = []
    {
        juce::StringArray paths;
        for (const auto& f : presetsFolder().findChildFiles(juce::File::findFiles, true, "*"))
            paths.add(f.getRelativePathFrom(presetsFolder()));
        paths.sort(false);
        return paths.joinIntoString("\n");
    };
    const auto before = presetFiles();

    {
        // Without a bound on the wait, this never returns.
        const DeadlockWatchdog watchdog(std::chrono::seconds(30));
        instance.reset();
    }

    EXPECT_EQ(pool->getNumJobs(), 1) << "the job is still stuck";
    release.signal();

    for (int i = 0; i < 3000 && pool->getNumJobs() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    ASSERT_EQ(pool->getNumJobs(), 0) << "the job ended once its read returned";
    EXPECT_EQ(presetFiles(), before) << "neither the stuck file nor the next one was written";

    // What the job posted before the instance went finds it gone.
    runMessageLoop(50);
}
