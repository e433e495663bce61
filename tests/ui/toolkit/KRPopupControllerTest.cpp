#include "ui/toolkit/KRPopupController.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
void runMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}
} // namespace

TEST(KRPopupController, MessagesFromAnotherThreadArriveOnTheMessageThread)
{
    KRPopupController overlay;

    std::thread worker(
        [&overlay]
        { overlay.addPopupMessage(KRPopupType::controllerAlreadyMapped, "Undo", nullptr, nullptr); });
    worker.join();
    EXPECT_TRUE(overlay.popups.empty());

    runMessageLoop();
    ASSERT_EQ(overlay.popups.size(), 1u);
    EXPECT_EQ(overlay.popups[0]->message->getText(),
              "This controller is already mapped to:\r\n\r\nUndo\r\n\r\n Do you want to overwrite it?");
}

TEST(KRPopupController, RemovingATypeAnswersOnlyItsNewestMessageOnce)
{
    KRPopupController overlay;
    std::vector<int> answers;

    overlay.addPopupMessage(
        KRPopupType::presetLoadFailed, "a", [&answers](int r) { answers.push_back(10 + r); }, nullptr);
    overlay.addPopupMessage(
        KRPopupType::presetLoadFailed, "b", [&answers](int r) { answers.push_back(20 + r); }, nullptr);

    overlay.removeWithType(KRPopupType::presetLoadFailed, 1);
    EXPECT_EQ(answers, std::vector<int>({21}));
    ASSERT_EQ(overlay.popups.size(), 1u);

    overlay.removeWithType(KRPopupType::presetSaveFailed, 1);
    EXPECT_EQ(answers, std::vector<int>({21}));
}

TEST(KRPopupController, APressBesideAMessageAnswersItLikeItsDismissingButton)
{
    KRPopupController overlay;
    std::vector<int> answers;
    const auto record = [&answers](int r) { answers.push_back(r); };
    double progress = 0.0;

    overlay.addPopupMessage(KRPopupType::presetSaveFailed, "x", record, nullptr);
    overlay.addPopupMessage(KRPopupType::confirmOverwritePreset, "x", record, nullptr);
    overlay.addPopupMessage(KRPopupType::importing, {}, record, &progress);

    const auto press = [&overlay]
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &overlay, &overlay, now, {}, now, 1, false);
        overlay.mouseDown(e);
    };

    press(); // a progress message waits for its job
    EXPECT_TRUE(answers.empty());

    overlay.removePopupMessage(KRPopupType::importing, 1);
    press();
    press();
    EXPECT_EQ(answers, std::vector<int>({1, 0, 2}));
    EXPECT_TRUE(overlay.popups.empty());
    EXPECT_FALSE(overlay.isVisible());
}

TEST(KRPopupController, AMessagePostedToADeletedOverlayIsDropped)
{
    bool answered = false;
    {
        KRPopupController overlay;
        std::thread worker(
            [&]
            {
                overlay.addPopupMessage(
                    KRPopupType::importFailed, {}, [&answered](int) { answered = true; }, nullptr);
            });
        worker.join();
    }
    runMessageLoop();
    EXPECT_FALSE(answered);
}
