/*
 * Tests how KRManager reports editor state, manages its lifetime resources and pushes values to
 * the host, with each test driving the manager directly and reading what comes out through small
 * recording listeners. Changes made on a helper thread are queued rather than delivered at once,
 * and each such test waits with KRWait::until for them to arrive. UiStateLog and HostLog turn
 * every notification into a short string, so a whole sequence can be compared with one
 * StringArray. BoundSetting counts setter and getter calls, which lets the host-push tests show
 * that a push reads the engine but never writes it.
 */
#include "core/KRManager.h"

#include "core/KRExposedParameter.h"
#include "core/KRGlobal.h"
#include "core/KRProcessor.h"
#include "core/KRStorage.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "core/KRDelivery.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Runs f on a new thread and joins it before returning, so whatever f posts is already queued when
// the caller continues but has not yet been delivered to it.
void onOtherThread(std::function<void()> f)
{
    std::thread t(std::move(f));
    t.join();
}

// Adds itself to the manager's listeners on construction and removes itself on destruction, so it
// must not outlive the manager; showLibraryChanged logs show then focus as digits, so "library 10"
// means shown without focus.
struct UiStateLog : KRManager::Listener
{
    explicit UiStateLog(KRManager& m) : manager(m) { manager.listeners.add(this); }
    ~UiStateLog() override { manager.listeners.remove(this); }

    void editorHeightChanged(int h) override { events.add("height " + juce::String(h)); }
    void extraPanelChanged(KRExtraPanel p) override { events.add("panel " + juce::String((int)p)); }
    void showLibraryChanged(bool show, bool focus) override
    {
        events.add("library " + juce::String((int)show) + juce::String((int)focus));
    }
    void toolTipsActiveChanged(bool a) override { events.add("tooltips " + juce::String((int)a)); }

    KRManager& manager;
    juce::StringArray events;
};

/** What a host wrapper hears from the processor. */
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float v) override
    {
        // The float goes through juce::String, so a pushed 0.25 logs as "value 0.25".
        events.add("value " + juce::String(v));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
    {
        events.add("begin");
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { events.add("end"); }

    juce::StringArray events;
};

/** A parameter bound to a plain float standing in for an engine setting. */
struct BoundSetting
{
    // Held through a shared_ptr that each lambda copies, so the counts stay readable after the
    // parameter holding those lambdas has been deleted with its processor.
    struct Counts
    {
        std::atomic<int> sets{0}, gets{0};
        std::atomic<float> value{0.0f};
    };

    std::shared_ptr<Counts> counts = std::make_shared<Counts>();

    // Returns a raw new parameter that the caller hands to processor.addParameter, which then owns
    // it; the setter counts every call, so a test can prove the manager never ran it.
    KRExposedParameter* makeParameter() const
    {
        KRExposedParameterBinding b;
        b.name = "Dry Wet";
        b.numSteps = 101;
        b.setValue = [c = counts](float v)
        {
            ++c->sets;
            c->value = v;
        };
        b.getValue = [c = counts]
        {
            ++c->gets;
            return c->value.load();
        };
        b.valueToText = [](float v, int) { return juce::String(v); };
        b.textToValue = [](const juce::String&) { return 0.0f; };
        return new KRExposedParameter(b);
    }
};
} // namespace

//==============================================================================
class KRManagerUiState : public ::testing::Test
{
protected:
    // Declaration order matters: the processor exists before manager binds to it and before log
    // registers, and log is destroyed first, leaving the list before the manager goes.
    KRProcessor processor;
    KRManager& manager = processor.manager;
    UiStateLog log{manager};
};

TEST_F(KRManagerUiState, StartsWithTheDefaultEditorState)
{
    EXPECT_EQ(manager.editorHeight, 800);
    EXPECT_EQ(manager.extraPanel, KRExtraPanel::none);
    EXPECT_FALSE(manager.showLibrary);
    EXPECT_TRUE(manager.toolTipsActive);
}

// Example: with the library shown and focused, opening the settings page hides it, yet the only
// event is "panel 2", with no showLibraryChanged.
TEST_F(KRManagerUiState, OpeningAPageClosesTheLibrarySilently)
{
    manager.setShowLibrary(true, true);
    log.events.clear();

    manager.setExtraPanel(KRExtraPanel::settings);

    EXPECT_FALSE(manager.showLibrary);
    EXPECT_EQ(log.events, juce::StringArray("panel 2"));
}

TEST_F(KRManagerUiState, ShowingTheLibraryClosesAnOpenPageFirst)
{
    manager.setExtraPanel(KRExtraPanel::midiOut);
    log.events.clear();

    manager.setShowLibrary(true, false);
    // The page closes before the library opens, so "panel 0" (none) comes before "library 10".
    EXPECT_EQ(log.events, juce::StringArray({"panel 0", "library 10"}));

    log.events.clear();
    // Showing an already shown library again, even with a different focus, logs nothing; only
    // hiding it logs "library 00".
    manager.setShowLibrary(true, true);
    manager.setShowLibrary(false, false);
    EXPECT_EQ(log.events, juce::StringArray("library 00"));
}

TEST_F(KRManagerUiState, UnchangedValuesAndSilentHeightsNotifyNothing)
{
    manager.setShowLibrary(false, false);
    manager.setExtraPanel(KRExtraPanel::none);
    manager.setToolTipsActive(true);
    // The first call changes the height to 700 without notifying; the second finds 700 already set
    // and also stays silent.
    manager.setEditorHeight(700, false);
    manager.setEditorHeight(700, true);

    EXPECT_EQ(manager.editorHeight, 700);
    EXPECT_TRUE(log.events.isEmpty());

    manager.setEditorHeight(650, true);
    manager.setToolTipsActive(false);
    EXPECT_EQ(log.events, juce::StringArray({"height 650", "tooltips 0"}));
}

TEST_F(KRManagerUiState, ChangesFromAnotherThreadArriveLaterWithTheValueAtDelivery)
{
    onOtherThread(
        [this]
        {
            manager.setExtraPanel(KRExtraPanel::info);
            manager.setExtraPanel(KRExtraPanel::none);
        });
    EXPECT_TRUE(log.events.isEmpty());

    EXPECT_TRUE(KRWait::until([this] { return log.events.size() >= 2; }));
    // Each queued notification reports the value held when it is delivered, so both read none
    // ("panel 0") rather than info then none.
    EXPECT_EQ(log.events, juce::StringArray({"panel 0", "panel 0"}));
}

//==============================================================================
TEST(KRManagerLifecycle, InitPresetHoldsTheUntouchedEngineNotTheFirstPattern)
{
    auto init =
        KRStorage::getInstance().factoryPresetsFolder.getChildFile("INIT." + KRGlobal::presetFileExtension);
    // Deleting INIT first makes constructing the processor write a fresh one, which the test then
    // reads.
    init.deleteFile();

    KRProcessor processor;
    auto& manager = processor.manager;

    ASSERT_NE(manager.sequencer, nullptr);
    ASSERT_NE(manager.libraryManager, nullptr);
    ASSERT_NE(manager.midiMappingsManager, nullptr);

    const auto preset = juce::XmlDocument::parse(init);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->getTagName(), KRGlobal::presetXmlTag);
    // Attributes are checked by index, so this also fixes their order: plugin-version first and pv
    // fourth.
    EXPECT_EQ(preset->getAttributeName(0), "plugin-version");
    EXPECT_EQ(preset->getAttributeName(3), "pv");

    auto* mappings = preset->getChildByName("midiMappings");
    ASSERT_NE(mappings, nullptr);
    EXPECT_EQ(mappings->getNumChildElements(), 0);
    EXPECT_EQ(mappings->getNumAttributes(), 0);

    // What a sequencer writes before any pattern is generated...
    KRSequencer untouched(manager);
    juce::XmlElement expected("sequencer");
    untouched.saveStateToXml(&expected);

    // ...is what "INIT" holds, while the instance itself starts on a random pattern.
    auto* stored = preset->getChildByName("sequencer");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isEquivalentTo(&expected, false));

    juce::XmlElement current("sequencer");
    manager.sequencer->saveStateToXml(&current);
    // The instance's own sequencer has generated a pattern, so it must differ from the untouched
    // state.
    EXPECT_FALSE(current.isEquivalentTo(&expected, false));
}

TEST(KRManagerLifecycle, AnExistingInitPresetIsNotRewritten)
{
    {
        KRProcessor first;
    }
    auto init =
        KRStorage::getInstance().factoryPresetsFolder.getChildFile("INIT." + KRGlobal::presetFileExtension);
    // The first instance has already written INIT; overwriting it with a marker shows whether the
    // second instance writes it again.
    ASSERT_TRUE(init.replaceWithText("<KROstinelTag keep=\"1\"/>"));

    KRProcessor second;
    EXPECT_TRUE(init.loadFileAsString().contains("keep"));
    // Removed so that later tests start without this marker file.
    init.deleteFile();
}

TEST(KRManagerLifecycle, InstancesShareOneThreadPoolUntilTheLastGoes)
{
    auto first = std::make_unique<KRProcessor>();
    auto second = std::make_unique<KRProcessor>();

    auto* pool = &first->manager.threadPool.get();
    EXPECT_EQ(pool, &second->manager.threadPool.get());
    // Both instances hold the same pool, and each holds one reference to it.
    EXPECT_EQ(second->manager.threadPool.getReferenceCount(), 2);

    first.reset();
    EXPECT_EQ(second->manager.threadPool.getReferenceCount(), 1);

    std::atomic<bool> ran{false};
    second->manager.threadPool->addJob([&ran] { ran = true; });
    // After the first instance has gone, the survivor's pool still runs jobs.
    EXPECT_TRUE(KRWait::until([&ran] { return ran.load(); }));
}

TEST(KRManagerLifecycle, ThePoolHasWorkersOnlyWhileItHasJobs)
{
    // An idle instance wakes nothing: the pool makes its workers for the jobs that come, up to
    // one per core and four for the jobs that run (these move, as imports and exports do: none
    // counts as stuck), with one more standing by while jobs wait, and each ends once no job
    // waits.
    KRProcessor processor;
    auto& pool = processor.manager.threadPool.get();
    ASSERT_TRUE(KRWait::until([&pool] { return pool.getNumThreads() == 0; }))
        << "a worker left by an earlier test";

    // Example: on 8 cores the cap is 4, on 2 cores it is 2.
    const auto maxWorkers = juce::jmin(juce::SystemStats::getNumCpus(), 4);
    EXPECT_EQ(KRThreadPool::getMaxRunningJobs(), maxWorkers);
    constexpr int numJobs = 8;
    std::atomic<int> started{0}, finished{0};
    juce::WaitableEvent release(true);

    for (int round = 0; round < 2; ++round)
    {
        release.reset();
        started = 0;
        finished = 0;

        for (int i = 0; i < numJobs; ++i)
            pool.addJob(
                [&]
                {
                    ++started;
                    while (!release.wait(1))
                        KRThreadPool::jobIsMoving();
                    ++finished;
                });

        // With 8 jobs and a cap of 4, exactly 4 start and block on release.
        ASSERT_TRUE(KRWait::until([&] { return started == maxWorkers; })) << round;
        // One worker above the cap stands by while jobs wait, e.g. 5 threads when the cap is 4.
        EXPECT_EQ(pool.getNumThreads(), maxWorkers + 1) << round;
        // The count includes running jobs as well as queued ones, so all 8 are counted.
        EXPECT_EQ(pool.getNumJobs(), numJobs) << round;

        // The workers take the waiting jobs, then end.
        release.signal();
        EXPECT_TRUE(KRWait::until([&] { return finished == numJobs; })) << round;
        EXPECT_TRUE(KRWait::until([&pool] { return pool.getNumThreads() == 0 && pool.getNumJobs() == 0; }))
            << round << ": " << pool.getNumThreads() << " workers left";
    }
}

TEST(KRManagerLifecycle, AnInstanceDeletedInsideItsOwnDeliveryGoesWithoutWaitingForItself)
{
    // A host may close an instance from inside a notification the instance delivers: ending it
    // on the message thread cancels every delivery of the instance, the one under way too, which
    // must neither wait for itself nor run on into what has gone.
    struct Closer : KRManager::Listener
    {
        void extraPanelChanged(KRExtraPanel) override
        {
            ++calls;
            // Destroying the processor here, inside its own delivery, must return without waiting
            // for this delivery to finish.
            processor.reset();
        }

        std::unique_ptr<KRProcessor> processor = std::make_unique<KRProcessor>();
        int calls = 0;
    } closer;

    auto& manager = closer.processor->manager;
    manager.listeners.add(&closer);

    // Two notifications queued on a host thread, and a host value waiting for the message thread.
    onOtherThread(
        [&manager, &closer]
        {
            manager.setExtraPanel(KRExtraPanel::info);
            manager.setExtraPanel(KRExtraPanel::settings);
            // Queues a host value as well, which must also be dropped once the instance has gone.
            closer.processor->getParameters()[0]->setValue(0.5f);
        });

    ASSERT_TRUE(KRWait::until([&closer] { return closer.processor == nullptr; }));
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    // Only the first queued panel change is delivered; the second was cancelled with the instance.
    EXPECT_EQ(closer.calls, 1) << "the second notification went with the instance";
}

TEST(KRManagerLifecycle, DestroyingAnInstanceDropsItsQueuedNotificationsAndPopups)
{
    // Outlives the instance and never leaves its list: a notification delivered after the
    // instance has gone would still reach it.
    struct Outliving : KRManager::Listener
    {
        void extraPanelChanged(KRExtraPanel) override { ++count; }
        int count = 0;
    } listener;

    // Only the popup's answer holds the token, so it expires when the popup is dropped.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> popupAlive = token;
    bool answered = false;
    {
        KRProcessor processor;
        processor.manager.listeners.add(&listener);

        onOtherThread(
            [&processor, &answered, token]
            {
                processor.manager.setExtraPanel(KRExtraPanel::info);
                processor.manager.popupController.addPopupMessage(
                    KRPopupType::presetLoadFailed, "x", [&answered, token](int) { answered = true; },
                    nullptr);
            });
        // Dropping the test's copy leaves the popup's answer callback holding the only reference,
        // since the thread's lambda was destroyed when the thread ended.
        token.reset();

        EXPECT_EQ(listener.count, 0);
        EXPECT_FALSE(popupAlive.expired()) << "the popup waits for the message thread";
    }

    // Every posted item gets its chance to run after the instance has gone, yet none reaches the
    // listener or the popup.
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(listener.count, 0);
    EXPECT_TRUE(popupAlive.expired());
    EXPECT_FALSE(answered);
}

//==============================================================================
class KRManagerHostPush : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // From here the processor owns the parameter, and the host listener hears every push.
        processor.addParameter(&parameter);
        processor.addListener(&host);
    }

    // Runs before the processor member is destroyed, so the host log leaves the listener list
    // while the processor still exists.
    void TearDown() override { processor.removeListener(&host); }

    KRProcessor processor;
    BoundSetting setting;
    // Initialised after setting because it is declared after it; the reference stays valid only
    // while processor lives.
    KRExposedParameter& parameter = *setting.makeParameter(); // owned by the processor from SetUp
    HostLog host;
};

TEST_F(KRManagerHostPush, TellsTheHostInOneGestureWithoutRunningTheSetterAgain)
{
    processor.manager.setExposedParameterValue(&parameter, 0.25f);

    EXPECT_EQ(host.events, juce::StringArray({"begin", "value 0.25", "end"}));
    // The push reports the value to the host but never writes it back through the setter.
    EXPECT_EQ(setting.counts->sets, 0);
}

TEST_F(KRManagerHostPush, AnOpenGestureIsNotWrappedAgain)
{
    // An open gesture suppresses the manager's own begin and end, leaving only the value.
    parameter.gestureOpen = true;
    processor.manager.setExposedParameterValue(&parameter, 0.5f);

    EXPECT_EQ(host.events, juce::StringArray("value 0.5"));
}

TEST_F(KRManagerHostPush, PushFromAnotherThreadReportsTheValueHeldAtDelivery)
{
    setting.counts->value = 0.2f;
    onOtherThread([this] { processor.manager.setExposedParameterValue(&parameter, 0.2f); });
    EXPECT_TRUE(host.events.isEmpty());

    // The engine moves on before the message thread gets to the push.
    setting.counts->value = 0.75f;
    EXPECT_TRUE(KRWait::until([this] { return host.events.size() >= 3; }));

    // The value is read at delivery, so the host gets 0.75 rather than the 0.2 passed in.
    EXPECT_EQ(host.events, juce::StringArray({"begin", "value 0.75", "end"}));
    EXPECT_EQ(setting.counts->sets, 0);
}

TEST(KRManagerHostPushGuard, APushPostedBeforeTheInstanceIsDeletedIsDropped)
{
    BoundSetting setting;
    auto processor = std::make_unique<KRProcessor>();
    auto* parameter = setting.makeParameter();
    processor->addParameter(parameter);

    onOtherThread([&] { processor->manager.setExposedParameterValue(parameter, 1.0f); });

    // The host deletes the instance, and with it the parameter, before the push is delivered.
    processor.reset();
    // Counted after the reset, so any read made by a late delivery of the push would show up as an
    // extra get.
    const auto getsBefore = setting.counts->gets.load();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    EXPECT_EQ(setting.counts->gets, getsBefore);
    EXPECT_EQ(setting.counts->sets, 0);
}
