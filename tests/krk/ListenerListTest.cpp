#include "krk/krk_ListenerList.h"

#include <gtest/gtest.h>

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

void deliverQueued()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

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

    deliverQueued();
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
    deliverQueued();
    EXPECT_TRUE(log.empty());
}
