#include "krk/krk_AudioThread.h"
#include "krk/krk_ListenerList.h"
#include "support/KRAllocationCounter.h"
#include "core/KRDelivery.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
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

/** Runs f on a thread of its own that has entered a block, as a host's audio thread has. */
void onAudioThread(const std::function<void()>& f)
{
    std::thread t(
        [&f]
        {
            krk::AudioThread::enter();
            f();
        });
    t.join();
}

/** Sets the values first to last on a thread that plays audio, as a watchdog: whether it finished
    before the cap, which it never should reach. Then calls letGo, which releases what the test
    held, and waits for the thread. */
bool setOnAudioThreadWithoutWaiting(Model& model, int first, int last, const std::function<void()>& letGo)
{
    juce::WaitableEvent finished;
    std::thread audio(
        [&]
        {
            krk::AudioThread::enter();
            for (int v = first; v <= last; ++v)
                model.setValue(v);
            finished.signal();
        });

    const auto inTime = finished.wait(KRWait::defaultCapMs);
    letGo();
    audio.join();
    return inTime;
}

/** A model of many parts whose notification tells which part changed; the listener reads the
    part's value when it arrives, as the model objects' listeners read their owner's state. */
struct PartListener
{
    virtual ~PartListener() = default;
    virtual void partChanged(int part, int value) = 0;
};

struct Parts
{
    std::array<std::atomic<int>, 64> values{};
    krk::ListenerList<PartListener> listeners;

    void set(int part, int value)
    {
        values[(size_t)part] = value;
        // Two words without padding between them, so that a repeat is recognised.
        listeners.call([this, which = (std::intptr_t)part](PartListener& l)
                       { l.partChanged((int)which, values[(size_t)which]); });
    }

    /** Another notification: all parts were set (told as part -1). */
    void setAll(int value)
    {
        for (auto& v : values)
            v = value;
        listeners.call([](PartListener& l) { l.partChanged(-1, 0); });
    }
};

struct PartLog : PartListener
{
    void partChanged(int part, int value) override { log.emplace_back(part, value); }
    std::vector<std::pair<int, int>> log;
};

/** A notification whose move into the queue's storage, under the queue's lock, stops until the
    test lets it go: the thread raising it then holds the lock. Raising it moves it twice: into
    the call that carries it, outside the lock, then into the queue. It waits far longer than any
    watchdog, so that a watchdog never sees it let go of its own accord. */
struct HoldingCall
{
    struct Gate
    {
        std::atomic<int> moves{0};
        juce::WaitableEvent held, release;
    };

    explicit HoldingCall(Gate& g) : gate(&g) {}
    HoldingCall(const HoldingCall&) = default;

    HoldingCall(HoldingCall&& other) noexcept : gate(other.gate)
    {
        if (++gate->moves == 2)
        {
            gate->held.signal();
            gate->release.wait(3 * KRWait::defaultCapMs);
        }
    }

    void operator()(Listener& l) const { l.valueChanged(-1); }

    Gate* gate;
};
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

TEST(ListenerList, AListenerThatDeletesTheListDuringADeliveryEndsTheDeliveryThere)
{
    // A listener may delete the list's owner (a host closes an instance from inside a
    // notification): the delivery touches nothing of the list after that, whether the
    // notifications came through the audio thread's ring or the other threads' queue.
    for (const auto fromAudioThread : {false, true})
    {
        std::vector<std::pair<int, int>> log;
        auto model = std::make_unique<Model>();
        Recorder deleting(log, 1), after(log, 2);
        deleting.onCall = [&model] { model.reset(); };
        model->listeners.add(&deleting);
        model->listeners.add(&after);

        const auto raise = [&model]
        {
            model->setValue(5);
            model->setValue(6);
        };

        if (fromAudioThread)
            onAudioThread(raise);
        else
            std::thread(raise).join();

        ASSERT_TRUE(KRWait::until([&model] { return model == nullptr; })) << fromAudioThread;
        ASSERT_TRUE(KRDelivery::everythingWaiting());
        EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 6}})) << fromAudioThread;
    }
}

TEST(ListenerList, TheAudioThreadQueuesWithoutAllocating)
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

    for (int round = 0; round < 3; ++round)
    {
        int allocations = -1;
        onAudioThread(
            [&]
            {
                countAllocations = true;
                allocationCount = 0;
                burst(200);
                countAllocations = false;
                allocations = allocationCount;
            });
        EXPECT_TRUE(KRWait::until([&log, round] { return log.size() >= 200u * (size_t)(round + 1); }));

        // From the first block on: the ring is made with the list.
        EXPECT_EQ(allocations, 0) << round;
    }

    EXPECT_EQ(log.size(), 600u);
}

TEST(ListenerList, AQueueTheMessageThreadDoesNotEmptyKeepsEachNotificationOnceAndDoesNotGrow)
{
    Model model;
    std::vector<std::pair<int, int>> log;
    Recorder a(log, 1);
    model.listeners.add(&a);

    // A notification that carries a value, as a switch's does, raised on a host thread.
    auto notify = [&model](int value)
    { model.listeners.call([value](Listener& l) { l.valueChanged(value); }); };

    // The message thread delivers nothing meanwhile, for far longer than the queue's storage
    // lasts.
    std::thread host(
        [&]
        {
            for (int round = 0; round < 1000; ++round)
                for (int i = 0; i < 10; ++i)
                    notify(i);
            notify(5);
        });
    host.join();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    // Nothing is lost, and the last raised comes last, so a listener that keeps the value it is
    // handed ends with the latest.
    EXPECT_LE(log.size(), 128u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(std::find(log.begin(), log.end(), std::make_pair(1, i)), log.end()) << i;
    EXPECT_EQ(log.back(), std::make_pair(1, 5));
}

TEST(ListenerList, TheAudioThreadsRingDeliversInOrderWhileItHasRoomAndKeepsEachRepeatOnceWhenItFills)
{
    // The audio thread sets parts 0, 1, ... cycle - 1 over and over, `length` times in all, then
    // does what `then` does, while the message thread delivers nothing.
    struct Case
    {
        const char* what;
        int length, cycle;
        std::function<void(Parts&)> then;
        std::vector<int> partsRaised; // each of them must arrive, after its last change
        size_t mostDelivered;
    };

    const auto sequence = [](int length, int parts, std::vector<int> more = {})
    {
        std::vector<int> raised;
        for (int i = 0; i < length; ++i)
            raised.push_back(i % parts);
        raised.insert(raised.end(), more.begin(), more.end());
        return raised;
    };

    const Case cases[] = {
        {"fewer than half the ring holds: each, in order", 500, 64, {}, sequence(500, 64), 500},
        {"one notification thousands of times, then another", 5000, 1, [](Parts& p) { p.set(1, 7); },
         {0, 1}, 1024},
        {"a few notifications over and over", 5000, 7, {}, sequence(7, 7), 1024},
        {"every part over and over, then the first again", 5000, 64, [](Parts& p) { p.set(0, -1); },
         sequence(64, 64), 1024},
        {"every part over and over, then a notification of another kind", 5000, 64,
         [](Parts& p) { p.setAll(3); }, sequence(64, 64, {-1}), 1024},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Parts parts;
        PartLog listener;
        parts.listeners.add(&listener);

        int allocations = -1;
        onAudioThread(
            [&]
            {
                countAllocations = true;
                allocationCount = 0;
                for (int i = 0; i < c.length; ++i)
                    parts.set(i % c.cycle, i);
                if (c.then)
                    c.then(parts);
                countAllocations = false;
                allocations = allocationCount;
            });
        ASSERT_TRUE(KRDelivery::everythingWaiting());

        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(parts.listeners.getNumDropped(), 0);
        EXPECT_LE(listener.log.size(), c.mostDelivered);

        // Every delivery reads the state as the audio thread left it.
        for (const auto& [part, value] : listener.log)
        {
            if (part < 0)
                continue;

            EXPECT_EQ(value, parts.values[(size_t)part].load()) << part;
        }

        if (c.partsRaised.size() == c.mostDelivered)
        {
            std::vector<int> delivered;
            for (const auto& entry : listener.log)
                delivered.push_back(entry.first);
            EXPECT_EQ(delivered, c.partsRaised);
        }
        else
        {
            for (auto part : c.partsRaised)
                EXPECT_NE(std::find_if(listener.log.begin(), listener.log.end(),
                                       [part](const auto& entry) { return entry.first == part; }),
                          listener.log.end())
                    << part;
        }
    }
}

TEST(ListenerList, ARingFullOfDifferentNotificationsCountsWhatItDrops)
{
    Model model;
    std::vector<std::pair<int, int>> log;
    Recorder a(log, 1);
    model.listeners.add(&a);

    // 1,100 different notifications, with the message thread delivering none: the ring holds
    // 1,024 of them. Each drop is asserted, so a debug build logs 76 assertions here.
    onAudioThread(
        [&model]
        {
            for (int i = 0; i < 1100; ++i)
                model.listeners.call([i](Listener& l) { l.valueChanged(i); });
        });
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    ASSERT_EQ(log.size(), 1024u);
    EXPECT_EQ(log.front().second, 0);
    EXPECT_EQ(log.back().second, 1023);
    EXPECT_EQ(model.listeners.getNumDropped(), 76);
}

TEST(ListenerList, TheAudioThreadRaisesWithoutWaitingWhileTheMessageThreadIsInsideADelivery)
{
    // Where the notification the message thread is delivering came from: the audio thread's
    // ring, the other threads' queue, or the message thread itself.
    enum class Source
    {
        audioThread,
        hostThread,
        messageThread
    };

    for (auto source : {Source::audioThread, Source::hostThread, Source::messageThread})
    {
        SCOPED_TRACE((int)source);
        Model model;
        std::vector<std::pair<int, int>> log;
        Recorder a(log, 1);
        model.listeners.add(&a);

        // The first delivery stays in the listener until the audio thread has raised ten more,
        // or the watchdog's cap has passed.
        bool raisedWithoutWaiting = false, blocked = false;
        a.onCall = [&]
        {
            if (blocked)
                return;

            blocked = true;
            raisedWithoutWaiting = setOnAudioThreadWithoutWaiting(model, 2, 11, [] {});
        };

        if (source == Source::audioThread)
            onAudioThread([&model] { model.setValue(1); });
        else if (source == Source::hostThread)
            setFromOtherThread(model, {1});
        else
            model.setValue(1);

        ASSERT_TRUE(KRWait::until([&blocked] { return blocked; }));
        EXPECT_TRUE(raisedWithoutWaiting);

        // What it raised meanwhile arrives after.
        EXPECT_TRUE(KRWait::until([&log] { return log.size() >= 11; }));
        EXPECT_EQ(log.size(), 11u);
        EXPECT_EQ(log.back(), std::make_pair(1, 11));
    }
}

TEST(ListenerList, TheAudioThreadRaisesWithoutWaitingWhileAnotherThreadHoldsTheQueue)
{
    Model model;
    std::vector<std::pair<int, int>> log;
    Recorder a(log, 1);
    model.listeners.add(&a);

    HoldingCall::Gate gate;
    std::thread host([&] { model.listeners.call(HoldingCall(gate)); });
    ASSERT_TRUE(gate.held.wait(KRWait::defaultCapMs));

    const auto raisedWithoutWaiting =
        setOnAudioThreadWithoutWaiting(model, 1, 10, [&gate] { gate.release.signal(); });
    host.join();

    EXPECT_TRUE(raisedWithoutWaiting);

    // The audio thread's ten, and the host thread's one.
    EXPECT_TRUE(KRWait::until([&log] { return log.size() >= 11; }));
    EXPECT_EQ(std::count(log.begin(), log.end(), std::make_pair(1, -1)), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::make_pair(1, 10)), 10);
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
    // From a host thread into the locked queue, and from the audio thread into its ring. A real
    // audio thread raises a few a block; this one waits now and then for the message thread to
    // catch up, so that the ring never fills.
    for (const bool playsAudio : {false, true})
    {
        SCOPED_TRACE(playsAudio ? "audio thread" : "host thread");

        struct Counter : Listener
        {
            void valueChanged(int v) override
            {
                inOrder = inOrder && v == received;
                ++received;
            }
            std::atomic<int> received{0};
            bool inOrder = true;
        } counter;

        Model model;
        model.listeners.add(&counter);

        constexpr int total = 20000;
        std::atomic<bool> done{false};
        std::thread other(
            [&]
            {
                if (playsAudio)
                    krk::AudioThread::enter();

                for (int i = 0; i < total; ++i)
                {
                    model.listeners.call([i](Listener& l) { l.valueChanged(i); });
                    if (playsAudio && i % 256 == 255)
                        KRWait::until([&counter, i] { return counter.received.load() > i - 256; });
                }

                done = true;
            });

        // Deliver batches while the other thread goes on queueing, then what is left.
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        other.join();
        EXPECT_TRUE(KRWait::until([&counter] { return counter.received >= total; }));

        EXPECT_EQ(counter.received, total);
        EXPECT_TRUE(counter.inOrder);
        EXPECT_EQ(model.listeners.getNumDropped(), 0);
    }
}

TEST(ListenerListThreads, TwoThreadsThatBothPlayAudioNeverLoseANotificationUncounted)
{
    constexpr int each = 5000;

    struct Counter : Listener
    {
        void valueChanged(int v) override
        {
            ++seen[(size_t)v];
            ++received;
        }
        std::vector<int> seen = std::vector<int>(2 * each, 0);
        std::atomic<int> received{0};
    } counter;

    Model model;
    model.listeners.add(&counter);

    // Each raises its own numbers, waiting now and then for the message thread to catch up. One
    // that finds the other writing the ring goes to the other threads' queue if that is free at
    // once, and otherwise drops and counts.
    std::atomic<int> raised{0}, finished{0};
    auto play = [&](int first)
    {
        krk::AudioThread::enter();
        for (int i = 0; i < each; ++i)
        {
            model.listeners.call([v = first + i](Listener& l) { l.valueChanged(v); });
            const auto total = ++raised;
            if (i % 128 == 127)
                KRWait::until([&] { return counter.received + model.listeners.getNumDropped() > total - 256; });
        }
        ++finished;
    };
    std::thread one(play, 0), two(play, each);

    while (finished < 2)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    one.join();
    two.join();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    // Each arrives once at most, and whatever did not arrive was counted.
    for (auto n : counter.seen)
        EXPECT_LE(n, 1);
    EXPECT_EQ(counter.received + model.listeners.getNumDropped(), 2 * each);
}
