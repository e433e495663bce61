#include "standalone/KRStandaloneApp.h"

#include <gtest/gtest.h>

namespace
{
/** Runs the message loop until quit was called or ten seconds passed. */
void runUntilQuit(const int& quits)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (quits == 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
} // namespace

// A real quit would stop this test program's own message loop, so the quit call is injected.
TEST(StandaloneQuit, WithoutModalComponentsQuitsAtOnce)
{
    int quits = 0;
    KRStandaloneApp::handleQuitRequest([&] { ++quits; });
    EXPECT_EQ(quits, 1);
}

TEST(StandaloneQuit, DismissesAModalComponentThenQuits)
{
    juce::Component menu;
    int dismissed = 0;
    menu.enterModalState(false, juce::ModalCallbackFunction::create([&](int) { ++dismissed; }));

    int quits = 0;
    KRStandaloneApp::handleQuitRequest([&] { ++quits; });
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(menu.isCurrentlyModal());

    runUntilQuit(quits);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(dismissed, 1);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(quits, 1);
}

TEST(StandaloneQuit, AModalComponentThatStaysEndsTheWaitAfterFiveSeconds)
{
    // Comes back each time it is dismissed, like a dialog that refuses to close.
    struct Stubborn : juce::Component
    {
        void comeBack()
        {
            enterModalState(false, juce::ModalCallbackFunction::create(
                                       [this](int)
                                       {
                                           ++dismissed;
                                           if (keepComingBack)
                                               comeBack();
                                       }));
        }

        int dismissed = 0;
        bool keepComingBack = true;
    } dialog;
    dialog.comeBack();

    int quits = 0;
    KRStandaloneApp::handleQuitRequest([&] { ++quits; });
    runUntilQuit(quits);

    EXPECT_EQ(quits, 1);
    // The first try and every retry dismissed it; the last one quit regardless.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(dialog.dismissed, KRStandaloneApp::maxQuitRetries + 1);
    EXPECT_EQ(KRStandaloneApp::maxQuitRetries * KRStandaloneApp::quitRetryMs, 5000);

    dialog.keepComingBack = false;
    dialog.exitModalState(0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}
