#include "krk/krk_AudioThread.h"
#include "krk/krk_PolledUpdater.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace
{
struct CountingUpdater : krk::PolledUpdater
{
    explicit CountingUpdater(std::function<void(CountingUpdater&)> onUpdateToUse = {})
        : onUpdate(std::move(onUpdateToUse))
    {
    }

    ~CountingUpdater() override { cancelUpdate(); }

    void handleUpdate() override
    {
        ++handled;
        if (onUpdate)
            onUpdate(*this);
    }

    std::atomic<int> handled{0};
    std::function<void(CountingUpdater&)> onUpdate;
};
} // namespace

TEST(PolledUpdaterThreads, UpdatersThatComeAndGoWhileThePollerDeliversLeaveItRunning)
{
    // Instances are made and deleted on host threads while the shared poller delivers on the
    // message thread, and a listener may delete an instance inside a delivery. Each round the
    // last updater of the process goes twice: once inside the poller's walk, deleted by its own
    // update, and once on the host thread, as soon as the poller has delivered to it, while the
    // walk may still be running. The poller must neither go with them nor run on after them.
    constexpr int rounds = 100;
    std::atomic<int> deletedInDelivery{0}, deliveredOnHostThread{0};
    std::atomic<bool> done{false};

    std::thread host(
        [&]
        {
            // Triggered here, an update only sets a flag, which the poller alone finds.
            krk::AudioThread::enter();

            for (int round = 0; round < rounds; ++round)
            {
                auto* selfDeleting = new CountingUpdater(
                    [counter = &deletedInDelivery](CountingUpdater& u)
                    {
                        auto* deleted = counter; // this call goes with the updater
                        delete &u;
                        ++*deleted;
                    });
                selfDeleting->triggerUpdate();
                if (!KRWait::until([&deletedInDelivery, round] { return deletedInDelivery > round; }))
                    break;

                auto updater = std::make_unique<CountingUpdater>();
                updater->triggerUpdate();
                if (!KRWait::until([&updater] { return updater->handled.load() > 0; }))
                    break;
                updater.reset();
                ++deliveredOnHostThread;
            }

            done = true;
        });

    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    host.join();

    EXPECT_EQ(deletedInDelivery, rounds);
    EXPECT_EQ(deliveredOnHostThread, rounds);

    // The poller still delivers to an updater made after them.
    CountingUpdater after;
    std::thread(
        [&after]
        {
            krk::AudioThread::enter();
            after.triggerUpdate();
        })
        .join();
    EXPECT_TRUE(KRWait::until([&after] { return after.handled.load() > 0; }));
}
