#include "krk/krk_AudioThread.h"
#include "krk/krk_ListenerList.h"
#include "support/KRAllocationCounter.h"
#include "core/KRDelivery.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void valueChanged(int) {}
};

struct Model
{
    int value = 0;
    krk::ListenerList<Listener> listeners;

    void setValue(int v)
    {
        value = v;
        // Reads the value at delivery, as the model objects do.
        listeners.call([this](Listener& l) { l.valueChanged(value); });
    }
};

struct Recorder : Listener
{
    Recorder(std::vector<std::pair<int, int>>& logToUse, int idToUse) : log(logToUse), id(idToUse) {}
    void valueChanged(int v) override
    {
        log.emplace_back(id, v);
        if (onCall)
            onCall();
    }
    std::vector<std::pair<int, int>>& log;
    int id;
    std::function<void()> onCall;
};

void setFromOtherThread(Model& model, std::initializer_list<int> values)
{
    std::thread t(
        [&]
        {
            for (auto v : values)
                model.setValue(v);
        });
    t.join();
}
} // namespace

TEST(ListenerList, CallsListenersInRegistrationOrderAtOnceOnTheMessageThread)
{
    std::vector<std::pair<int, int>> log;
    Model model;
    Recorder a(log, 1), b(log, 2), c(log, 3);
    model.listeners.add(&a);
    model.listeners.add(&b);
    model.listeners.add(&c);

    model.setValue(5);

    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}}));
}

TEST(ListenerList, AddingTwiceRegistersOnce)
{
    std::vector<std::pair<int, int>> log;
    Model model;
    Recorder a(log, 1);
    model.listeners.add(&a);
    model.listeners.add(&a);
    model.setValue(1);
    EXPECT_EQ(log.size(), 1u);

    model.listeners.remove(&a);
    model.setValue(2);
    EXPECT_EQ(log.size(), 1u);
}

TEST(ListenerList, RemovalAndAdditionDuringANotification)
{
    std::vector<std::pair<int, int>> log;
    Model model;
    Recorder a(log, 1), b(log, 2), c(log, 3), late(log, 4);
    model.listeners.add(&a);
    model.listeners.add(&b);
    model.listeners.add(&c);

    // b removes itself and adds a newcomer: a and c still get their single turn, the newcomer
    // waits for the next notification.
    b.onCall = [&]
    {
        model.listeners.remove(&b);
        model.listeners.add(&late);
    };
    model.setValue(1);
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}}));

    log.clear();
    model.setValue(2);
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 2}, {3, 2}, {4, 2}}));
}

TEST(ListenerList, ARemovedLaterListenerIsNotVisitedInTheSameNotification)
{
    std::vector<std::pair<int, int>> log;
    Model model;
    Recorder a(log, 1), b(log, 2);
    model.listeners.add(&a);
    model.listeners.add(&b);
    a.onCall = [&] { model.listeners.remove(&b); };

    model.setValue(1);
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST(ListenerList, NotificationsFromOtherThreadsAreQueuedInOrderAndReadStateAtDelivery)
{
    std::vector<std::pair<int, int>> log;
    Model model;
    Recorder a(log, 1);
    model.listeners.add(&a);

    setFromOtherThread(model, {7, 9});
    EXPECT_TRUE(log.empty());

    EXPECT_TRUE(KRWait::until([&log] { return log.size() >= 2; }));
    // Both are delivered, and both report the latest value.
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 9}, {1, 9}}));
}

TEST(ListenerList, DestroyingTheListDropsQueuedNotifications)
{
    std::vector<std::pair<int, int>> log;
    Recorder a(log, 1);
    {
        Model model;
        model.listeners.add(&a);
        setFromOtherThread(model, {3});
    }
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_TRUE(log.empty());
}

TEST(ListenerList, QueueingFromAnotherThreadAllocatesNothingOnceTheQueueHasGrown)
{
    Model model;
    std::vector<std::pair<int, int>> log;
    Recorder a(log, 1);
    model.listeners.add(&a);

    // A notification that captures a few values besides its owner, as many of the model's do.
    auto burst = [&model](int length)
    {
        for (int i = 0; i < length; ++i)
        {
            model.listeners.call([&model, i, scale = 0.5](Listener& l)
                                 { l.valueChanged(model.value + (int)(i * scale)); });
        }
    };

    int allocations = -1;
    for (int round = 0; round < 3; ++round)
    {
        std::thread audio(
            [&]
            {
                krk::AudioThread::enter(); // as a processor's block does: the thread plays audio
                countAllocations = true;
                allocationCount = 0;
                burst(200);
                countAllocations = false;
                allocations = allocationCount;
            });
        audio.join();
        EXPECT_TRUE(KRWait::until([&log, round] { return log.size() >= 200u * (size_t)(round + 1); }));
    }

    // The first burst may grow the queue; later ones find its storage still there.
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(log.size(), 600u);
}

TEST(ListenerList, AQueueTheMessageThreadDoesNotEmptyKeepsEachNotificationOnceAndDoesNotGrow)
{
    Model model;
    std::vector<std::pair<int, int>> log;
    Recorder a(log, 1);
    model.listeners.add(&a);

    // A notification that carries a value, as a switch's does.
    auto notify = [&model](int value)
    { model.listeners.call([value](Listener& l) { l.valueChanged(value); }); };

    int allocations = -1;
    std::thread audio(
        [&]
        {
            krk::AudioThread::enter();

            // The message thread delivers nothing meanwhile, for far longer than the queue's
            // storage lasts.
            countAllocations = true;
            allocationCount = 0;
            for (int round = 0; round < 1000; ++round)
                for (int i = 0; i < 10; ++i)
                    notify(i);
            notify(5);
            countAllocations = false;
            allocations = allocationCount;
        });
    audio.join();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    EXPECT_EQ(allocations, 0);

    // Nothing is lost, and the last raised comes last, so a listener that keeps the value it is
    // handed ends with the latest.
    EXPECT_LE(log.size(), 128u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(std::find(log.begin(), log.end(), std::make_pair(1, i)), log.end()) << i;
    EXPECT_EQ(log.back(), std::make_pair(1, 5));
}

TEST(ListenerList, AFullQueueKeepsTheLastOfEachRepeatInTheOrderTheyWereRaised)
{
    Model model;
    std::vector<std::pair<int, int>> log;
    Recorder a(log, 1);
    model.listeners.add(&a);

    auto notify = [&model](int value)
    { model.listeners.call([value](Listener& l) { l.valueChanged(value); }); };

    std::thread audio(
        [&]
        {
            // 128 notifications fill the storage: 0..9 over and over, ending with 7. The next,
            // a new one, finds the waiting repeats dropped.
            for (int i = 0; i < 128; ++i)
                notify(i % 10);
            notify(42);
        });
    audio.join();
    EXPECT_TRUE(KRWait::until([&log] { return !log.empty() && log.back().second == 42; }));

    EXPECT_EQ(log,
              (std::vector<std::pair<int, int>>{
                  {1, 8}, {1, 9}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 42}}));
}

TEST(ListenerList, InsideADeferralScopeTheMessageThreadWaitsForTheOutermostScopesEnd)
{
    std::vector<std::pair<int, int>> log;
    Model model;
    Recorder a(log, 1);
    model.listeners.add(&a);

    {
        const krk::DeferredNotifications outer;
        model.setValue(1);
        {
            const krk::DeferredNotifications inner;
            model.setValue(2);
        }
        EXPECT_TRUE(log.empty());
    }

    // Both run when the outer scope ends, in order, reading the state then.
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 2}, {1, 2}}));

    // A listener that raises a notification while the held ones run has it delivered too.
    log.clear();
    a.onCall = [&]
    {
        a.onCall = nullptr;
        model.setValue(3);
    };
    {
        const krk::DeferredNotifications scope;
        model.setValue(2);
    }
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}}));
}

TEST(ListenerList, ADeferralScopeOnAnotherThreadHoldsNothingBack)
{
    std::vector<std::pair<int, int>> log;
    Model model;
    Recorder a(log, 1);
    model.listeners.add(&a);

    std::thread other(
        [&]
        {
            const krk::DeferredNotifications scope;
            model.setValue(4);
        });
    other.join();

    // Queued for the message thread as always, not kept for the other thread's scope.
    EXPECT_TRUE(KRWait::until([&log] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 4}}));
}

TEST(ListenerListThreads, QueueingWhileTheMessageThreadDeliversLosesNothingAndKeepsTheOrder)
{
    struct Counter : Listener
    {
        void valueChanged(int v) override
        {
            inOrder = inOrder && v == received;
            ++received;
        }
        int received = 0;
        bool inOrder = true;
    } counter;

    Model model;
    model.listeners.add(&counter);

    constexpr int total = 20000;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int i = 0; i < total; ++i)
                model.listeners.call([i](Listener& l) { l.valueChanged(i); });
            done = true;
        });

    // Deliver batches while the other thread goes on queueing, then what is left.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    audio.join();
    EXPECT_TRUE(KRWait::until([&counter] { return counter.received >= total; }));

    EXPECT_EQ(counter.received, total);
    EXPECT_TRUE(counter.inOrder);
}
