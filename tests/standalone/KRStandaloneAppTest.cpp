#include "standalone/KRStandaloneApp.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

namespace
{
/** Every retry waits quitRetryMs on a timer of its own, so a quit after all the retries comes
    after their sum; a loaded machine stretches each. */
constexpr int quitCapMs = 3 * KRWait::defaultCapMs;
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

    ASSERT_TRUE(KRWait::until([&quits] { return quits > 0; }));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(dismissed, 1);

    // A retry still scheduled after the quit would come within quitRetryMs: this proves none is.
    KRWait::quietFor(3 * KRStandaloneApp::quitRetryMs);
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
    ASSERT_TRUE(KRWait::until([&quits] { return quits > 0; }, quitCapMs));
    EXPECT_EQ(quits, 1);

    // The first try and every retry dismissed it; the last one quit regardless.
    constexpr int tries = KRStandaloneApp::maxQuitRetries + 1;
    EXPECT_TRUE(KRWait::until([&dialog] { return dialog.dismissed >= tries; }));
    EXPECT_EQ(dialog.dismissed, tries);
    EXPECT_EQ(KRStandaloneApp::maxQuitRetries * KRStandaloneApp::quitRetryMs, 5000);

    // Gone for good before the next test.
    dialog.keepComingBack = false;
    dialog.exitModalState(0);
    EXPECT_TRUE(KRWait::until([&dialog] { return dialog.dismissed > tries; }));
    EXPECT_FALSE(dialog.isCurrentlyModal());
}
