#include "krk/krk_AudioThread.h"
#include "krk/krk_PolledUpdater.h"
#include "krk/krk_PostedCalls.h"
#include "core/KRDelivery.h"
#include "support/KRHostModelLock.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

/** Triggers the updater as the audio thread does: only the poller finds it. */
void triggerOnAudioThread(krk::PolledUpdater& updater)
{
    std::thread(
        [&updater]
        {
            krk::AudioThread::enter();
            updater.triggerUpdate();
        })
        .join();
}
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

TEST(PolledUpdaterThreads, AnUpdaterEndedOnAnotherThreadWaitsForItsUpdateUnderWay)
{
    // An instance ended on a host thread while the message thread runs its update, whether the
    // update was posted (triggered on a host thread) or found by the poller (triggered on the
    // audio thread): the updater goes only once the update has returned, and none runs after.
    for (const auto fromAudioThread : {false, true})
    {
        std::atomic<bool> ending{false}, ended{false}, endedDuringUpdate{false};
        std::atomic<int> updates{0};
        auto updater = std::make_unique<CountingUpdater>(
            [&](CountingUpdater&)
            {
                ++updates;

                // Held until the host thread is ending the updater, and a while longer: its end
                // must wait for this.
                const auto cap = juce::Time::getMillisecondCounter() + (juce::uint32)KRWait::defaultCapMs;
                while (!ending && juce::Time::getMillisecondCounter() < cap)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));

                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                endedDuringUpdate = ended.load();
            });

        std::thread host(
            [&]
            {
                if (!KRWait::until([&updates] { return updates > 0; }))
                    return;

                ending = true;
                updater.reset();
                ended = true;
            });

        if (fromAudioThread)
            triggerOnAudioThread(*updater);
        else
            updater->triggerUpdate();

        EXPECT_TRUE(KRWait::until([&ended] { return ended.load(); })) << fromAudioThread;
        host.join();

        EXPECT_FALSE(endedDuringUpdate) << fromAudioThread;
        EXPECT_TRUE(KRDelivery::everythingWaiting());
        EXPECT_EQ(updates, 1) << fromAudioThread;
    }
}

TEST(PolledUpdaterThreads, AnUpdaterEndedOnAnotherThreadDoesNotWaitForACallOutOfItsUpdate)
{
    // A host that answers a call by waiting for a lock of its own, held by the thread that ends
    // the instance: the end does not wait for the call, and the update hears, once the call
    // returns, that its updater has gone.
    struct Host : KRHostModelLock
    {
        std::atomic<bool> answeredStillThere{true};
        void answer() { passThrough(); }
    };

    struct CallingUpdater : krk::PolledUpdater
    {
        explicit CallingUpdater(Host& h) : host(h) {}
        ~CallingUpdater() override { cancelUpdate(); }

        void handleUpdate() override
        {
            // Nothing of this object is read once the call has returned.
            auto& h = host;
            const auto stillThere = callOut([&h] { h.answer(); });
            h.answeredStillThere = stillThere;
        }

        Host& host;
    };

    Host host;
    auto updater = std::make_unique<CallingUpdater>(host);
    std::atomic<bool> endedWhileTheHostWaited{false}, done{false};

    std::thread ending(
        [&]
        {
            const std::lock_guard<std::mutex> hostsOwnLock(host.mutex);
            updater->triggerUpdate();

            if (KRWait::until([&host] { return host.waiting.load(); }))
            {
                updater.reset();
                endedWhileTheHostWaited = host.waiting.load();
            }

            done = true;
        });

    EXPECT_TRUE(KRWait::until([&] { return done.load() && !host.waiting; }));
    ending.join();

    EXPECT_TRUE(endedWhileTheHostWaited);
    EXPECT_FALSE(host.gaveUp);
    EXPECT_FALSE(host.answeredStillThere);

    // An update whose updater was cancelled before its call makes no call; outside an update, the
    // call is simply made, while the updater has not been cancelled.
    auto calls = 0;
    auto answered = true;
    CountingUpdater cancelledInItsUpdate(
        [&calls, &answered](CountingUpdater& u)
        {
            u.cancelUpdate();
            answered = u.callOut([&calls] { ++calls; });
        });
    cancelledInItsUpdate.triggerUpdate();
    EXPECT_TRUE(KRWait::until([&answered] { return !answered; }));
    EXPECT_EQ(calls, 0);

    CountingUpdater idle;
    EXPECT_TRUE(idle.callOut([&calls] { ++calls; }));
    EXPECT_EQ(calls, 1);
    idle.cancelUpdate();
    EXPECT_FALSE(idle.callOut([&calls] { ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(PolledUpdaterThreads, ACallOutOfAnotherOwnerInsideAnUpdatesCallOutCountsOnlyAgainstItsOwn)
{
    // Owner A's update calls out into a host, which answers by having owner B call out too (it
    // saves another instance): B's call waits for a lock of the host's own, held by the thread
    // that ends A. A's end must not wait for B's call, and B's calls are made and answered as
    // B's, A gone or not. An updater made with A's owner (a second updater of the same instance)
    // counts A's calls out against its own update instead, and its end does not wait for them.
    struct Results
    {
        std::atomic<bool> aStillThere{true}, bAnsweredWhileAWent{false}, bAnsweredAfterAWent{false};
        std::atomic<int> bCallsAfterAWent{0};
    };

    struct OwnerA : krk::PolledUpdater
    {
        OwnerA(KRHostModelLock& h, krk::PolledUpdater& b, Results& r) : host(h), ownerB(b), results(r) {}
        ~OwnerA() override { cancelUpdate(); }

        void handleUpdate() override { callIntoHost(*this, host, ownerB, results); }

        /** An update of caller's owner calling A's host. Nothing of either updater is read once
            the call has returned. */
        static void callIntoHost(krk::PolledUpdater& caller, KRHostModelLock& h, krk::PolledUpdater& b,
                                 Results& r)
        {
            r.aStillThere = caller.callOut(
                [&h, &b, &r]
                {
                    r.bAnsweredWhileAWent = b.callOut([&h] { h.passThrough(); });
                    r.bAnsweredAfterAWent = b.callOut([&r] { ++r.bCallsAfterAWent; });
                });
        }

        KRHostModelLock& host;
        krk::PolledUpdater& ownerB;
        Results& results;
    };

    /** A second updater of A's owner, whose update makes A's call. */
    struct SecondOfA : krk::PolledUpdater
    {
        explicit SecondOfA(OwnerA& a) : krk::PolledUpdater(&a), first(a) {}
        ~SecondOfA() override { cancelUpdate(); }
        void handleUpdate() override { OwnerA::callIntoHost(first, first.host, first.ownerB, first.results); }
        OwnerA& first;
    };

    for (const auto throughSecond : {false, true})
    {
        SCOPED_TRACE(throughSecond ? "A's call made in its second updater's update"
                                   : "A's call made in its update");
        KRHostModelLock host;
        CountingUpdater ownerB;
        Results results;
        auto a = std::make_unique<OwnerA>(host, ownerB, results);
        auto second = std::make_unique<SecondOfA>(*a);
        std::atomic<bool> endedWhileTheHostWaited{false}, done{false};

        std::thread ending(
            [&]
            {
                const std::lock_guard<std::mutex> hostsOwnLock(host.mutex);

                if (throughSecond)
                    second->triggerUpdate();
                else
                    a->triggerUpdate();

                if (KRWait::until([&host] { return host.waiting.load(); }))
                {
                    // As an instance goes: its second updater first, then the first.
                    second.reset();
                    a.reset();
                    endedWhileTheHostWaited = host.waiting.load();
                }

                done = true;
            });

        EXPECT_TRUE(KRWait::until([&] { return done.load() && !host.waiting; }));
        ending.join();

        EXPECT_TRUE(endedWhileTheHostWaited) << "A's end waited for B's call into the host";
        EXPECT_FALSE(host.gaveUp);
        EXPECT_FALSE(results.aStillThere);
        EXPECT_TRUE(results.bAnsweredWhileAWent);
        EXPECT_TRUE(results.bAnsweredAfterAWent);
        EXPECT_EQ(results.bCallsAfterAWent, 1);
    }
}

TEST(PolledUpdaterThreads, EveryUpdateTriggeredOnTheAudioThreadWakesThePollerWhenItSleeps)
{
    // The poller sleeps until the audio thread flags something; a flag raised at any moment,
    // even as the poller is just going to sleep or gathering after a walk, must reach the message
    // thread. Each round waits for its update, then triggers again after a pause anywhere from
    // none to twice the gathering time.
    constexpr int rounds = 300;
    CountingUpdater updater;
    std::atomic<int> delivered{0};
    std::atomic<bool> done{false};

    std::thread audio(
        [&]
        {
            krk::AudioThread::enter();
            juce::Random random(11);

            for (int round = 1; round <= rounds; ++round)
            {
                updater.triggerUpdate();

                if (!KRWait::until([&updater, round] { return updater.handled.load() >= round; }))
                    break;

                delivered = round;
                std::this_thread::sleep_for(
                    std::chrono::microseconds(random.nextInt(2000 * krk::PolledUpdater::pollIntervalMs)));
            }

            done = true;
        });

    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    audio.join();

    EXPECT_EQ(delivered, rounds);
    EXPECT_EQ(updater.handled, rounds);
}

TEST(PostedCalls, RunOnTheMessageThreadInOrderUntilCancelledOrTheirOwnerGoes)
{
    // Work another thread posts for an object runs on the message thread in order; it ends with
    // the object, whether the object is cancelled before the message thread gets there or goes
    // inside one of the calls (the calls' captures go with it).
    struct Case
    {
        const char* what;
        bool cancelFirst;
        std::vector<int> expected;
    };
    const Case cases[] = {{"a call deletes the owner", false, {1, 2}}, {"cancelled first", true, {}}};

    for (const auto& c : cases)
    {
        std::vector<int> ran;
        bool onMessageThread = true;
        auto calls = std::make_unique<krk::PostedCalls>();
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> captured = token;

        std::thread(
            [&, token]
            {
                for (int i = 1; i <= 3; ++i)
                    calls->post(
                        [&, i, token]
                        {
                            ran.push_back(i);
                            onMessageThread =
                                onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                            if (i == 2)
                                calls.reset();
                        });
            })
            .join();
        token.reset();

        if (c.cancelFirst)
            calls->cancel();
        else
            ASSERT_TRUE(KRWait::until([&calls] { return calls == nullptr; })) << c.what;

        ASSERT_TRUE(KRDelivery::everythingWaiting());
        EXPECT_EQ(ran, c.expected) << c.what;
        EXPECT_TRUE(onMessageThread) << c.what;
        EXPECT_TRUE(captured.expired()) << c.what;
    }
}
