/*
 * Tests the overlay that stacks message boxes over an editor window: which message, buttons, text
 * box and progress bar each popup type builds, and how buttons, keys, presses outside a box and a
 * stalled job's stop button turn into the answer passed to a callback. A Stage puts the overlay as
 * a hidden child filling a 1000 x 750 window and records each answer, so most tests raise messages
 * through it and then drive input directly, through the X server helpers, or by running the
 * message loop. Many answers and removals only take effect once the loop runs, so most checks
 * follow KRMessageLoop::runUntilIdle or KRWait::until. Later tests also check when boxes show,
 * hide and are deleted, pin the layout in pixels, and check how boxes and buttons are painted.
 */
#include "core/KRColours.h"
#include "support/KRDesktopMouse.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRX11.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"
#include "ui/toolkit/KRPopupController.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using KRUiTest::OnDesktop;
using Rect = juce::Rectangle<int>;

namespace
{
/** An overlay over a 1000 x 750 window, as an editor holds it, recording every answer. */
struct Stage
{
    // addChildComponent leaves the overlay invisible, so it shows only once a message is raised
    // and the window is on the desktop.
    Stage()
    {
        window.setSize(1000, 750);
        window.addChildComponent(overlay);
        // With the overlay covering the whole window, a press at (5, 5) lands on the overlay
        // itself, outside any centred box.
        overlay.setBounds(window.getLocalBounds());
    }

    // Each answer is appended to answers in the order it arrives; progress is the shared value a
    // waiting bar reads, and sinceMoved is polled by the popup for how long its job has been
    // still, compared against stopOfferedAfterMs.
    void add(KRPopupType type, const juce::String& text = "Init",
             KRPopupController::Progress progress = nullptr, KRPopupController::SinceMoved sinceMoved = {})
    {
        overlay.addPopupMessage(
            type, text, [this](int r) { answers.push_back(r); }, progress, std::move(sinceMoved));
    }

    // Popups are kept oldest first, so back() is the one on top; tests take this reference before
    // acting, since an answered popup is later deleted.
    KRPopupController::Popup& newest() { return *overlay.popups.back(); }

    // (5, 5) is outside the 550 x 262 box centred in the window, which starts at x 225; the loop
    // run lets the resulting answer arrive before the caller checks.
    void pressBeside()
    {
        overlay.mouseDown(KRUiTest::mouseAt(overlay, {5.0f, 5.0f}, KRUiTest::leftButton));
        KRMessageLoop::runUntilIdle();
    }

    juce::Component window;
    KRPopupController overlay;
    std::vector<int> answers;
};

// The expectation that an action leaves every callback unanswered.
std::vector<int> none()
{
    return {};
}

// Only direct children are searched, and the first match wins, so the viewport must be an
// immediate child of the text box.
template <typename T> T* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*>(child))
            return found;
    return nullptr;
}
} // namespace

//==============================================================================
TEST(KRPopupController, EachKindShowsItsMessageAndItsButtons)
{
    // Each flag is compared with whether the matching pointer is non-null, so a type must build
    // exactly the controls marked and no others.
    struct Case
    {
        KRPopupType type;
        const char* message;
        bool ok, yesNo, progress;
    };
    // Messages that name the argument carry "Arg" in place; confirmReplacePresets, importFailed
    // and exportFailedWithReason leave it out of the message because it goes to their text box,
    // and the remaining types do not show it at all.
    const Case cases[] = {
        {KRPopupType::presetSystemCreationFailed,
         "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem "
         "persists.",
         true, false, false},
        {KRPopupType::presetLoadFailed, "Failed to load preset with name:\r\n\r\nArg", true, false, false},
        {KRPopupType::presetSaveFailed, "Failed to save preset with name:\r\n\r\nArg", true, false, false},
        {KRPopupType::newerVersion, "The preset or plugin state was saved with newer version of Ostinel",
         true, false, false},
        {KRPopupType::remixLoadFailed, "Failed to load remix.", true, false, false},
        {KRPopupType::importFailed, "Failed Importing presets.", true, false, false},
        {KRPopupType::exportFailed, "Failed Exporting presets.", true, false, false},
        {KRPopupType::exportFailedWithReason, "Failed Exporting presets:\r\n\r\n", true, false, false},
        {KRPopupType::factoryPresetsImportFailed,
         "Failed to import factory presets on your drive.\r\n\r\nPlease contact support if the problem "
         "persists.",
         true, false, false},
        {KRPopupType::exporting, "Exporting...\r\n\r\nPlease wait.", false, false, true},
        {KRPopupType::importing, "Importing...\r\n\r\nPlease wait.", false, false, true},
        {KRPopupType::confirmReplacePresets, "Are you sure you want to replace this Presets:\r\n\r\n", false,
         true, false},
        {KRPopupType::confirmOverwritePreset,
         "Preset with the following name already exists:\r\n\r\nArg\r\n\r\n Do you want to overwrite it?",
         false, true, false},
        {KRPopupType::controllerAlreadyMapped,
         "This controller is already mapped to:\r\n\r\nArg\r\n\r\n Do you want to overwrite it?", false, true,
         false},
        {KRPopupType::confirmDeletePreset, "Delete preset Arg?", false, true, false},
        {KRPopupType::confirmClearQuickPresets, "Clear all quick presets?", false, true, false},
        {KRPopupType::midiMessagesDropped,
         "Too many MIDI messages came at once.\r\n\r\nIgnored messages: Arg", true, false, false},
        {KRPopupType::presetNameTooLong,
         "Preset name is too long:\r\n\r\nArg\r\n\r\nPlease choose a shorter name.", true, false, false},
        {KRPopupType::settingsFileUnreadable, "A settings file could not be read:\r\n\r\nArg", true, false,
         false},
    };

    // Given to every case, though only the two waiting types build a bar.
    const auto progress = std::make_shared<double>(0.25);

    for (const auto& c : cases)
    {
        SCOPED_TRACE((int)c.type);
        // A fresh overlay per case, never put in a window; add builds the popup at once, so
        // popups.back() is read right after with no loop run.
        KRPopupController overlay;
        overlay.add(c.type, "Arg", nullptr, progress);
        const auto& popup = *overlay.popups.back();

        EXPECT_EQ(popup.message->getText(), c.message);
        EXPECT_EQ(popup.okButton != nullptr, c.ok);
        EXPECT_EQ(popup.yesButton != nullptr, c.yesNo);
        EXPECT_EQ(popup.noButton != nullptr, c.yesNo);
        EXPECT_EQ(popup.progressBar != nullptr, c.progress);

        // The replace question's text, and the files a failed import or backup names, go into
        // their own read-only box, and only there.
        const auto hasBox = c.type == KRPopupType::confirmReplacePresets ||
                            c.type == KRPopupType::importFailed ||
                            c.type == KRPopupType::exportFailedWithReason;
        // ASSERT rather than EXPECT, because the branch below dereferences textBox.
        ASSERT_EQ(popup.textBox != nullptr, hasBox);
        if (hasBox)
        {
            EXPECT_EQ(popup.textBox->getText(), "Arg");
            juce::String shown;
            // Joining every row and checking that none is a heading shows the argument reaches the
            // box as one plain paragraph.
            for (const auto& row : popup.textBox->getRows())
            {
                shown += row.text;
                EXPECT_FALSE(row.heading);
            }
            EXPECT_EQ(shown, "Arg");
        }

        if (c.ok)
        {
            EXPECT_EQ(popup.okButton->getButtonText(), "OK");
        }
        if (c.yesNo)
        {
            EXPECT_EQ(popup.yesButton->getButtonText(), "YES");
            EXPECT_EQ(popup.noButton->getButtonText(), "NO");
        }
        // JUCE paints later children over earlier ones, so being last in the child list puts the
        // message above any control it may overlap.
        EXPECT_EQ(popup.getChildren().getLast(), popup.message.get()) << "the message lies on top";
    }
}

TEST(KRPopupController, ButtonsKeysAndPressesBesideAnswerByKind)
{
    // escape and returnKey go through the X server as key presses, stop as a real X button click
    // on the stop button, and pressBeside as a direct mouseDown on the overlay.
    enum class Action
    {
        ok,
        yes,
        no,
        stop,
        escape,
        returnKey,
        pressBeside
    };
    struct Case
    {
        KRPopupType type;
        Action action;
        // Callback results in order; from the table, an error answers 2, a question 1 for yes and
        // 0 for no, and a stopped wait stoppedWaiting.
        std::vector<int> answers;
        bool stuck = false; // the job of a waiting message has not moved for long
    };
    const auto error = KRPopupType::presetLoadFailed;
    const auto question = KRPopupType::controllerAlreadyMapped;
    const auto waiting = KRPopupType::exporting;
    const auto stopped = KRPopupController::stoppedWaiting;
    // Return says yes to a question but does nothing on an error; Escape and a press beside answer
    // an error with 2 and a question with 0; a waiting message ignores every action until stuck,
    // and then only its stop button and Escape answer it.
    const Case cases[] = {
        {error, Action::ok, {2}},
        {error, Action::escape, {2}},
        {error, Action::returnKey, none()},
        {error, Action::pressBeside, {2}},
        {question, Action::yes, {1}},
        {question, Action::no, {0}},
        {question, Action::escape, {0}},
        {question, Action::returnKey, {1}},
        {question, Action::pressBeside, {0}},
        {KRPopupType::confirmReplacePresets, Action::returnKey, {1}},
        {waiting, Action::escape, none()},
        {waiting, Action::pressBeside, none()},
        {waiting, Action::stop, {stopped}, true},
        {waiting, Action::escape, {stopped}, true},
        {KRPopupType::importing, Action::escape, {stopped}, true},
        {waiting, Action::returnKey, none(), true},
        {waiting, Action::pressBeside, none(), true},
    };

    // A bar that never fills; whether a case is stuck comes only from the sinceMoved callback.
    const auto progress = std::make_shared<double>(0.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "type " << (int)c.type << ", action " << (int)c.action << ", stuck " << c.stuck);
        // A new Stage and desktop window per case, so no popup or pending answer carries into the
        // next.
        Stage stage;
        OnDesktop shown(stage.window);
        // Returning exactly stopOfferedAfterMs is enough for the stop button, while one less is
        // not, as the next test checks; non-stuck cases report 0.
        stage.add(c.type, "Arg", progress,
                  [&c] { return c.stuck ? KRPopupController::stopOfferedAfterMs : 0; });
        ASSERT_TRUE(stage.overlay.isShowing());
        auto& popup = stage.newest();

        // The button only appears after the popup's periodic check has polled sinceMoved, so the
        // test waits for it instead of assuming it exists.
        if (c.stuck)
            ASSERT_TRUE(KRWait::until([&popup] { return popup.stopButton != nullptr; }));

        switch (c.action)
        {
            case Action::ok:
                popup.okButton->triggerClick();
                break;
            case Action::yes:
                popup.yesButton->triggerClick();
                break;
            case Action::no:
                popup.noButton->triggerClick();
                break;
            case Action::stop:
            {
                // Clicked where it lies in the window, as the X server reports the mouse.
                const auto at = stage.window.getLocalPoint(popup.stopButton.get(),
                                                           popup.stopButton->getLocalBounds().getCentre());
                // Press and release go as two separate X events, so the button gets a full click
                // through JUCE's own mouse handling, not triggerClick.
                KRX11::pressButton(stage.window, at, 1);
                KRX11::releaseButton(stage.window, at, 1);
                break;
            }
            case Action::escape:
                KRX11::pressKey(stage.window, KRX11::escapeKey);
                break;
            case Action::returnKey:
                KRX11::pressKey(stage.window, KRX11::returnKey);
                break;
            case Action::pressBeside:
                stage.pressBeside();
                break;
        }
        // Lets any answer that was posted rather than given at once reach the callback before the
        // comparison.
        KRMessageLoop::runUntilIdle();

        EXPECT_EQ(stage.answers, c.answers);
        // The answered popup leaves the list at once, so an empty list goes with exactly the one
        // expected answer.
        EXPECT_EQ(stage.overlay.popups.empty(), !c.answers.empty());
        // A box answered by a press keeps the overlay up for the double-click time, taking the
        // presses that may follow; then an empty overlay goes.
        EXPECT_TRUE(KRWait::until([&] { return stage.overlay.isVisible() == c.answers.empty(); }));
    }
}

TEST(KRPopupController, AWaitingMessageOffersToStopOnceItsJobHasNotMovedForAWhileAndLooksOnlyOnScreen)
{
    Stage stage;
    // since is what the job reports as its time without movement; asked counts the polls, showing
    // whether the popup's timer runs.
    auto since = 0;
    auto asked = 0;
    stage.add(KRPopupType::importing, {}, std::make_shared<double>(0.2),
              [&]
              {
                  ++asked;
                  return since;
              });
    auto& popup = stage.newest();

    // No window to show it in: nothing wakes to look at the job.
    since = KRPopupController::stopOfferedAfterMs;
    // Four watch intervals would give a running timer several chances to poll; none comes while
    // the window is off the desktop.
    KRWait::quietFor(4 * KRPopupController::Popup::watchIntervalMs);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(popup.stopButton, nullptr);

    // On screen, a job that moves keeps the box as it is.
    since = KRPopupController::stopOfferedAfterMs - 1;
    OnDesktop shown(stage.window);
    // At least three polls prove the timer runs, while the value stays one below the threshold and
    // no button appears.
    ASSERT_TRUE(KRWait::until([&asked] { return asked >= 3; }));
    EXPECT_EQ(popup.stopButton, nullptr);

    // One that has not moved for long gets the button, in the strip where an error's OK lies.
    since = KRPopupController::stopOfferedAfterMs;
    ASSERT_TRUE(KRWait::until([&popup] { return popup.stopButton != nullptr; }));
    EXPECT_EQ(popup.stopButton->getButtonText(), "STOP WAITING");
    EXPECT_TRUE(popup.stopButton->isShowing());
    const auto stop = popup.stopButton->getBoundsInParent();
    // A separate error popup with the same bounds gives the OK button's place, showing both kinds
    // share one button strip.
    KRPopupController::Popup error(&stage.overlay, KRPopupType::presetLoadFailed, "Init", nullptr, nullptr);
    error.setBounds(popup.getBounds());
    EXPECT_EQ(stop, error.okButton->getBoundsInParent());
    // The whole width of the box inside its margins, at its bottom, below the message and the bar.
    const auto margin = stop.getX();
    EXPECT_GT(margin, 0);
    EXPECT_EQ(stop.getRight(), popup.getWidth() - margin);
    EXPECT_EQ(stop.getBottom(), popup.getHeight() - margin);
    EXPECT_GT(stop.getHeight(), 0);
    EXPECT_LE(popup.message->getBottom(), stop.getY());
    EXPECT_FALSE(popup.progressBar->getBoundsInParent().intersects(stop));
    EXPECT_TRUE(popup.progressBar->isShowing()) << "still waiting meanwhile";

    // With the button shown, the job is asked no more.
    const auto askedThen = asked;
    // Once the button shows, polling stops: four more intervals bring no new call.
    KRWait::quietFor(4 * KRPopupController::Popup::watchIntervalMs);
    EXPECT_EQ(asked, askedThen);
    EXPECT_TRUE(stage.answers.empty());
}

TEST(KRPopupController, KeysAnswerOnlyTheNewestMessage)
{
    Stage stage;
    OnDesktop shown(stage.window);
    stage.add(KRPopupType::presetSaveFailed);
    stage.add(KRPopupType::confirmOverwritePreset);

    // Escape answers the question on top with 0; the error below waits for the second Escape,
    // which answers 2.
    KRX11::pressKey(stage.window, KRX11::escapeKey);
    EXPECT_EQ(stage.answers, std::vector<int>{0});

    KRX11::pressKey(stage.window, KRX11::escapeKey);
    EXPECT_EQ(stage.answers, std::vector<int>({0, 2}));
    // Answered by keys rather than a press, the empty overlay hides at once, with no double-click
    // wait.
    EXPECT_FALSE(stage.overlay.isVisible());

    // A stop button that came after a newer message was raised still answers only once its
    // message is the newest.
    stage.answers.clear();
    // sinceMoved is pinned at the threshold, so the stop button comes at the first poll, while the
    // error raised next sits on top.
    stage.add(KRPopupType::importing, {}, nullptr, [] { return KRPopupController::stopOfferedAfterMs; });
    auto& waiting = stage.newest();
    stage.add(KRPopupType::presetSaveFailed);
    // The waiting box's timer keeps polling under a newer message, so its button appears though it
    // is not the newest.
    ASSERT_TRUE(KRWait::until([&waiting] { return waiting.stopButton != nullptr; }));

    KRX11::pressKey(stage.window, KRX11::escapeKey);
    // The first Escape answers the error on top with 2, not the stop button beneath it.
    EXPECT_EQ(stage.answers, std::vector<int>{2});

    KRX11::pressKey(stage.window, KRX11::escapeKey);
    EXPECT_EQ(stage.answers, std::vector<int>({2, KRPopupController::stoppedWaiting}));
    EXPECT_FALSE(stage.overlay.isVisible());

    // Nor does the Escape that stops waiting answer an older message under it.
    stage.answers.clear();
    stage.add(KRPopupType::presetSaveFailed);
    // Reversed order: now the waiting box is on top of the error.
    stage.add(KRPopupType::importing, {}, nullptr, [] { return KRPopupController::stopOfferedAfterMs; });
    auto& newest = stage.newest();
    ASSERT_TRUE(KRWait::until([&newest] { return newest.stopButton != nullptr; }));

    KRX11::pressKey(stage.window, KRX11::escapeKey);
    // Escape stops the wait; the error under it stays until the next Escape answers it with 2.
    EXPECT_EQ(stage.answers, std::vector<int>{KRPopupController::stoppedWaiting});

    KRX11::pressKey(stage.window, KRX11::escapeKey);
    EXPECT_EQ(stage.answers, std::vector<int>({KRPopupController::stoppedWaiting, 2}));
}

// A dialog's window holds the keyboard focus when its answer raises the waiting message. JUCE
// gives a window that gets the focus back to the component that had it before (the editor):
// the keys, sent as the X server sends real ones, still answer the newest message.
TEST(KRPopupController, KeysAnswerTheNewestMessageOnceItsWindowHasTheFocusBackFromAnother)
{
    struct Case
    {
        const char* name;
        bool dialogKeepsFocus; // the dialog's window takes the focus back after the message came
        bool newerError;       // a message raised after the waiting one
        std::vector<int> answers;
    };
    const auto stopped = KRPopupController::stoppedWaiting;
    // When an error was raised after the waiting message, Escape answers that error with 2 and the
    // wait stays unanswered.
    const Case cases[] = {
        {"the dialog closed at once", false, false, {stopped}},
        {"the dialog kept the focus until it closed", true, false, {stopped}},
        {"an error over the waiting message", true, true, {2}},
    };

    KRX11::prepareForWindows();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);

        // Both windows hear of the focus's moves, as a program's windows do: this test program
        // has its X server to itself.
        Stage stage;
        stage.window.setWantsKeyboardFocus(true); // as the editor does
        stage.window.addToDesktop(0);
        stage.window.setVisible(true);
        stage.window.grabKeyboardFocus();
        // Processing the pending X events lets JUCE learn of the focus change the server made
        // before the check.
        KRX11::dispatchPendingEvents(stage.window);
        ASSERT_TRUE(stage.window.hasKeyboardFocus(false));

        // A second desktop window takes the keyboard focus away from the stage's window, as a
        // dialog opened over the editor would.
        juce::Component dialog;
        dialog.setWantsKeyboardFocus(true);
        dialog.setBounds(100, 100, 300, 200);
        dialog.addToDesktop(0);
        dialog.setVisible(true);
        dialog.grabKeyboardFocus();
        KRX11::dispatchPendingEvents(dialog);
        ASSERT_TRUE(dialog.hasKeyboardFocus(false));

        // The dialog's answer.
        stage.add(KRPopupType::importing, {}, nullptr, [] { return KRPopupController::stopOfferedAfterMs; });
        auto& waiting = stage.newest();
        if (c.newerError)
            stage.add(KRPopupType::presetSaveFailed);
        KRX11::dispatchPendingEvents(stage.window);
        ASSERT_TRUE(KRWait::until([&waiting] { return waiting.stopButton != nullptr; }));

        if (c.dialogKeepsFocus)
        {
            dialog.grabKeyboardFocus();
            KRX11::dispatchPendingEvents(dialog);
            ASSERT_TRUE(dialog.hasKeyboardFocus(false));
        }
        dialog.removeFromDesktop();

        // As a window manager hands the focus back, or a click on the window's frame takes it.
        stage.window.getPeer()->grabFocus();
        KRX11::dispatchPendingEvents(stage.window);
        // The peer's own focus flag is checked, since the focus came back through the window, not
        // through a component's grab.
        ASSERT_TRUE(stage.window.getPeer()->isFocused());

        KRX11::pressKey(stage.window, KRX11::escapeKey);
        KRMessageLoop::runUntilIdle();
        EXPECT_EQ(stage.answers, c.answers);

        // The window leaves the desktop so the next case starts with one window of its own.
        stage.window.removeFromDesktop();
    }
}

TEST(KRPopupController, AnAnsweredMessageGoesAtOnceAndIsDeletedWithTheNextMessage)
{
    Stage stage;
    OnDesktop shown(stage.window);
    stage.add(KRPopupType::presetLoadFailed);
    // A SafePointer clears itself when its component is deleted, so it shows below whether the
    // popup is gone.
    juce::Component::SafePointer<juce::Component> popup(&stage.newest());

    // Two clicks before the loop runs: the second finds the message answered.
    stage.newest().okButton->triggerClick();
    stage.newest().okButton->triggerClick();
    KRMessageLoop::runUntilIdle();

    // Two clicks, yet a single answer of 2.
    EXPECT_EQ(stage.answers, std::vector<int>{2});
    EXPECT_TRUE(stage.overlay.popups.empty());
    // After the loop runs the popup is deleted and the overlay is left with no children.
    EXPECT_EQ(popup.getComponent(), nullptr);
    EXPECT_EQ(stage.overlay.getNumChildComponents(), 0);

    // No answer when the overlay dies before a click is delivered.
    {
        auto doomed = std::make_unique<KRPopupController>();
        doomed->addPopupMessage(
            KRPopupType::presetLoadFailed, {}, [&stage](int r) { stage.answers.push_back(r); }, nullptr);
        doomed->popups.back()->okButton->triggerClick();
    }
    // Running the loop after the overlay is gone gives any posted answer its chance; the list
    // still holds only the earlier 2.
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(stage.answers, std::vector<int>{2});
}

TEST(KRPopupController, AnAnswerThatRaisesAMessageKeepsTheOverlayShowing)
{
    Stage stage;
    OnDesktop shown(stage.window);
    // The answer callback raises a new message while the first is being answered, so the overlay
    // must stay up as the answered popup goes.
    stage.overlay.addPopupMessage(
        KRPopupType::confirmReplacePresets, "a.osnl",
        [&stage](int) { stage.overlay.addPopupMessage(KRPopupType::importFailed, {}, nullptr, nullptr); },
        nullptr);

    stage.newest().yesButton->triggerClick();
    KRMessageLoop::runUntilIdle();

    // Only the importFailed popup remains: the answered question was removed and the new one kept.
    ASSERT_EQ(stage.overlay.popups.size(), 1u);
    EXPECT_EQ(stage.newest().type, KRPopupType::importFailed);
    EXPECT_TRUE(stage.overlay.isShowing());
    EXPECT_TRUE(stage.newest().isShowing());
}

TEST(KRPopupController, RemovingATypeAnswersOnlyItsNewestMessageOnce)
{
    Stage stage;
    // The two callbacks add 10 and 20 so each entry shows which popup answered.
    stage.overlay.addPopupMessage(
        KRPopupType::presetLoadFailed, "a", [&stage](int r) { stage.answers.push_back(10 + r); }, nullptr);
    stage.overlay.addPopupMessage(
        KRPopupType::presetLoadFailed, "b", [&stage](int r) { stage.answers.push_back(20 + r); }, nullptr);

    // Only the newer popup of that type, "b", answers, giving 20 + 1; "a" stays.
    stage.overlay.removeWithType(KRPopupType::presetLoadFailed, 1);
    EXPECT_EQ(stage.answers, std::vector<int>({21}));
    ASSERT_EQ(stage.overlay.popups.size(), 1u);

    // No popup of that type: nothing answers and nothing is removed.
    stage.overlay.removeWithType(KRPopupType::presetSaveFailed, 1);
    EXPECT_EQ(stage.answers, std::vector<int>({21}));

    // The remaining "a" answers 10 + 7; with no popups left the overlay hides.
    stage.overlay.removeWithType(KRPopupType::presetLoadFailed, 7);
    EXPECT_EQ(stage.answers, std::vector<int>({21, 17}));
    EXPECT_FALSE(stage.overlay.isVisible());
}

TEST(KRPopupController, MessagesWaitHiddenUntilTheirWindowShows)
{
    Stage stage;
    stage.add(KRPopupType::presetLoadFailed);
    // Raised while the window is off the desktop, the overlay stays hidden.
    EXPECT_FALSE(stage.overlay.isVisible());

    OnDesktop shown(stage.window);
    EXPECT_TRUE(stage.overlay.isShowing());
    EXPECT_TRUE(stage.newest().isShowing());
    // Once shown, the newest popup also holds the keyboard focus, which is how keys reach it.
    EXPECT_TRUE(stage.newest().hasKeyboardFocus(false));
}

TEST(KRPopupController, AWaitingMessagesBarRunsOnlyWhileItsWindowShows)
{
    // A bar looks at its value every 30 ms while it is visible: with no window to show it in,
    // that would wake the message thread for nothing as long as an export runs.
    Stage stage;
    stage.add(KRPopupType::exporting, {}, std::make_shared<double>(0.5));
    auto& bar = *stage.newest().progressBar;
    EXPECT_FALSE(bar.isVisible()) << "no window on the desktop yet";

    OnDesktop shown(stage.window);
    EXPECT_TRUE(bar.isVisible());

    // Hiding the window hides the bar; showing it again brings the bar back.
    stage.window.setVisible(false);
    EXPECT_FALSE(bar.isVisible()) << "its window hidden";
    stage.window.setVisible(true);
    EXPECT_TRUE(bar.isVisible());

    // As an editor closes and the next one opens.
    stage.window.removeChildComponent(&stage.overlay);
    EXPECT_FALSE(bar.isVisible()) << "taken out of its window";
    stage.window.addChildComponent(stage.overlay);
    EXPECT_TRUE(bar.isVisible());

    // A newer popup on top, raised and then answered with 2, leaves the bar underneath running.
    stage.add(KRPopupType::presetLoadFailed);
    EXPECT_TRUE(bar.isVisible()) << "under a newer message";
    stage.overlay.removeWithType(KRPopupType::presetLoadFailed, 2);
    EXPECT_TRUE(bar.isVisible());

    stage.overlay.removeWithType(KRPopupType::exporting, 1);
    EXPECT_FALSE(bar.isVisible()) << "answered, waiting to be deleted";
}

TEST(KRPopupController, MessagesFromAnotherThreadArriveOnTheMessageThread)
{
    // Never put in a window; popups are built only on the message thread.
    KRPopupController overlay;

    // The worker posts an add and a remove of a type not shown; neither changes popups from that
    // thread.
    std::thread worker(
        [&overlay]
        {
            overlay.addPopupMessage(KRPopupType::controllerAlreadyMapped, "Undo", nullptr, nullptr);
            overlay.removePopupMessage(KRPopupType::presetLoadFailed, 1);
        });
    worker.join();
    // Nothing arrives before the message loop runs.
    EXPECT_TRUE(overlay.popups.empty());

    // Once run, the add arrives and the remove of presetLoadFailed finds nothing, so the question
    // alone remains.
    KRMessageLoop::runUntilIdle();
    ASSERT_EQ(overlay.popups.size(), 1u);
    EXPECT_EQ(overlay.popups[0]->message->getText(),
              "This controller is already mapped to:\r\n\r\nUndo\r\n\r\n Do you want to overwrite it?");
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
    KRMessageLoop::runUntilIdle();
    EXPECT_FALSE(answered);
}

//==============================================================================
TEST(KRPopupController, LaysPopupsOutInSharesOfTheOverlay)
{
    Stage stage;
    const auto progress = std::make_shared<double>(0.4);
    // The four kinds differ in controls yet get one box, 550 x 262 at (225, 244): 55 % and 35 % of
    // 1000 x 750, centred, with (750 - 262.5) / 2 = 243.75 going to 244.
    stage.add(KRPopupType::presetLoadFailed);
    stage.add(KRPopupType::controllerAlreadyMapped);
    stage.add(KRPopupType::confirmReplacePresets);
    stage.add(KRPopupType::importing, {}, progress);

    // 550.0 x 262.5: the tie goes to the even neighbour.
    for (const auto& popup : stage.overlay.popups)
        EXPECT_EQ(popup->getBoundsInParent(), Rect(225, 244, 550, 262));

    const auto& error = *stage.overlay.popups[0];
    // The inner margin is 16: 550 - 2 x 16 = 518 wide, and the 42-high strip ends at 204 + 42 =
    // 246, 16 above the 262 bottom.
    EXPECT_EQ(error.okButton->getBoundsInParent(), Rect(16, 204, 518, 42));
    EXPECT_EQ(error.message->getBoundsInParent(), Rect(16, 52, 518, 152));

    const auto& question = *stage.overlay.popups[1];
    // YES and NO split the 518 evenly, 259 each, NO starting at 16 + 259 = 275.
    EXPECT_EQ(question.yesButton->getBoundsInParent(), Rect(16, 204, 259, 42));
    EXPECT_EQ(question.noButton->getBoundsInParent(), Rect(275, 204, 259, 42));

    const auto& replace = *stage.overlay.popups[2];
    // The replace question's message takes 35 pixels from 64 to 99, and its box fills from there
    // down to the button strip at 204.
    EXPECT_EQ(replace.textBox->getBoundsInParent(), Rect(16, 99, 518, 105));
    EXPECT_EQ(replace.message->getBoundsInParent(), Rect(16, 64, 518, 35));

    const auto& waiting = *stage.overlay.popups[3];
    // The bar is centred, (550 - 412) / 2 = 69 in, 4 pixels high, while the waiting message keeps
    // an error's area.
    EXPECT_EQ(waiting.progressBar->getBoundsInParent(), Rect(69, 168, 412, 4));
    EXPECT_EQ(waiting.message->getBoundsInParent(), Rect(16, 52, 518, 152));
}

// A backup that failed on many files: the heading stays in view above the box, and the box
// holds every path and scrolls through them with the wheel.
TEST(KRPopupController, AFailedBackupKeepsItsHeadingAboveAScrollingBoxOfPaths)
{
    // One path fits the box; ten or a thousand overflow it and must scroll.
    for (const auto numPaths : {1, 10, 1000})
    {
        SCOPED_TRACE(numPaths);
        juce::StringArray paths;
        for (int i = 0; i < numPaths; ++i)
            paths.add("/home/musician/Music/Kerrowan/Ostinel 2/Presets/User/Preset " + juce::String(i) +
                      ".osnl");
        const auto text = "The backup folder cannot be written:\n" + paths.joinIntoString("\n");

        Stage stage;
        // The overlay is checked as showing with no OnDesktop, so this mouse helper brings the
        // window onto the desktop as well as sending the wheel.
        KRDesktopMouse mouse(stage.window);
        stage.add(KRPopupType::exportFailedWithReason, text);
        ASSERT_TRUE(stage.overlay.isShowing());
        auto& popup = stage.newest();
        ASSERT_NE(popup.textBox, nullptr);

        // The reason text goes whole to the box; the message keeps only its fixed heading.
        EXPECT_EQ(popup.message->getText(), "Failed Exporting presets:\r\n\r\n");
        EXPECT_EQ(popup.textBox->getText(), text);

        // Heading, box and button one below the other, the heading tall enough for its line.
        const auto heading = popup.message->getBoundsInParent();
        const auto box = popup.textBox->getBoundsInParent();
        EXPECT_LE(heading.getBottom(), box.getY());
        EXPECT_LE(box.getBottom(), popup.okButton->getY());
        EXPECT_GE((float)heading.getHeight(), popup.message->getFont().getHeight());
        EXPECT_GT(box.getHeight(), 0);

        auto* view = findChild<juce::Viewport>(*popup.textBox);
        ASSERT_NE(view, nullptr);
        // Overflow compares the text's full height with the viewport's visible height.
        const auto overflows = popup.textBox->getTextHeight() > view->getViewHeight();
        EXPECT_EQ(overflows, numPaths > 1);

        // The wheel over the box moves its text, where there is more than it shows.
        mouse.wheel(
            stage.window.getLocalPoint(popup.textBox.get(), box.withZeroOrigin().getCentre()).toFloat(),
            -1.0f);
        KRMessageLoop::runUntilIdle();
        // A wheel of -1 scrolls down only where there is more text; with one path the view stays
        // at 0.
        EXPECT_EQ(view->getViewPositionY() > 0, overflows);
    }
}

// The files a failed backup names, grouped under a heading for each reason, under a long home
// folder: each file its own paragraph, left-aligned under its heading, a path broken only just
// after a "/", a gap between paragraphs, every row inside the box, and the last row whole once
// scrolled to the end; at both text sizes.
TEST(KRPopupController, AFailedBackupShowsEachFileOnRowsOfItsOwn)
{
    // The long home folder makes every path wider than the box, so each must break.
    const juce::String home = "/home/a-musician-with-a-rather-long-account-name/Documents/Music Production";
    const auto pathsFrom = [&home](int first, int count)
    {
        juce::StringArray paths;
        for (int i = first; i < first + count; ++i)
            paths.add(home + "/Kerrowan/Ostinel 2/Presets/User/Night Drive " + juce::String(i) + ".osnl");
        return paths;
    };

    auto& settings = KRGlobalSettingsManager::getInstance();
    // The font size is a global setting, saved to be put back once the loops end.
    const auto sizeBefore = settings.extraFontHeight;

    for (const auto extra : {0, KRGlobalSettingsManager::maxExtraFontHeight})
    {
        for (const auto numPaths : {1, 10, 600})
        {
            SCOPED_TRACE(testing::Message() << "text +" << extra << " %, " << numPaths << " files");
            settings.extraFontHeight = extra;

            // One file in ten goes under a second heading: 10 files give 9 + 1, 600 give 540 + 60,
            // and a single file gives one heading only.
            const auto numKept = numPaths / 10;
            auto text =
                "The folder cannot be written:\n" + pathsFrom(0, numPaths - numKept).joinIntoString("\n");
            if (numKept > 0)
                text += "\n\nA file of the library is at that name and is kept:\n" +
                        pathsFrom(numPaths - numKept, numKept).joinIntoString("\n");
            // row.paragraph indexes into these lines, blank ones included.
            const auto lines = juce::StringArray::fromLines(text);

            Stage stage;
            OnDesktop shown(stage.window);
            stage.add(KRPopupType::exportFailedWithReason, text);
            auto& box = *stage.newest().textBox;
            auto& view = box.getViewport();
            const auto& rows = box.getRows();
            ASSERT_FALSE(rows.empty());

            const auto textHeight = rows.front().font.getHeight();
            auto headingLeft = -1.0f, pathLeft = -1.0f;

            for (size_t i = 0; i < rows.size(); ++i)
            {
                const auto& row = rows[i];
                const auto& line = lines[row.paragraph];
                // Any line not starting with "/" counts as a heading, and each row's heading flag
                // must match.
                const auto isPath = line.startsWithChar('/');
                SCOPED_TRACE(row.text);

                EXPECT_EQ(row.heading, !isPath);
                // The end of a row's text, measured from its left edge, must stay inside the
                // viewport's width.
                EXPECT_LE(row.area.getX() + row.font.getStringWidthFloat(row.text),
                          (float)view.getViewWidth());
                EXPECT_GT(row.area.getX(), 0.0f);

                const auto startsParagraph = i == 0 || rows[i - 1].paragraph != row.paragraph;
                const auto endsParagraph = i + 1 == rows.size() || rows[i + 1].paragraph != row.paragraph;

                if (startsParagraph)
                {
                    // Every paragraph of a kind starts at one left edge; the paths further in.
                    auto& left = isPath ? pathLeft : headingLeft;
                    if (left < 0.0f)
                        left = row.area.getX();
                    EXPECT_EQ(row.area.getX(), left);
                    if (i > 0)
                    {
                        // Between paragraphs the gap must reach 0.3 of the text height; at a
                        // 20-pixel font, 6 pixels.
                        EXPECT_GE(row.area.getY() - rows[i - 1].area.getBottom(), 0.3f * textHeight)
                            << "a gap a reader sees";
                    }
                }
                else
                {
                    // Further rows of a paragraph sit indented past its first row and follow it
                    // with no gap.
                    EXPECT_GT(row.area.getX(), isPath ? pathLeft : headingLeft)
                        << "a paragraph's further rows";
                    EXPECT_EQ(row.area.getY(), rows[i - 1].area.getBottom());
                }

                if (isPath && !endsParagraph)
                {
                    EXPECT_TRUE(row.text.endsWithChar('/'));
                }
            }

            // Joining each paragraph's rows gives its line back, so wrapping neither drops nor
            // adds characters.
            for (int p = 0; p < lines.size(); ++p)
            {
                juce::String joined;
                for (const auto& row : rows)
                    if (row.paragraph == p)
                        joined += row.text;
                EXPECT_EQ(joined, lines[p]) << "line " << p;
            }
            EXPECT_GT(pathLeft, headingLeft);

            // Scrolled as far as it goes, the last row shows whole inside the box.
            view.setViewPosition(0, box.getTextHeight());
            const auto last = rows.back().area;
            EXPECT_GE(last.getY(), (float)view.getViewPositionY());
            EXPECT_LE(last.getBottom(), (float)(view.getViewPositionY() + view.getViewHeight()));
            EXPECT_LE(box.getBottom(), stage.newest().okButton->getY());
        }
    }

    // The global size is put back so later tests see what they started with.
    settings.extraFontHeight = sizeBefore;
}

TEST(KRPopupController, PaintsABoxWithTheWarningAndLooksItsButtons)
{
    KRPopupController overlay;
    // The same 1000 x 750 size as a Stage window, so the box gets the 550 x 262 layout checked
    // above.
    overlay.setSize(1000, 750);
    overlay.add(KRPopupType::controllerAlreadyMapped, "Undo", nullptr, nullptr);
    auto& popup = *overlay.popups.back();

    const auto image = KRUiTest::render(popup);
    // (275, 30) lies halfway across the 550-wide box near its top, where only the plain background
    // fill shows.
    EXPECT_EQ(image.getPixelAt(275, 30), KRColours::warningWindowBackground);
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0) << "nothing outside the box and its shadow";

    // The warning sign sits at the top left of the box.
    auto iconPixels = 0;
    // A 13 x 15 patch near the top left; more than 20 pixels that differ from the background mean
    // the sign was drawn.
    for (int y = 28; y < 43; ++y)
        for (int x = 28; x < 41; ++x)
            iconPixels += image.getPixelAt(x, y) != KRColours::warningWindowBackground ? 1 : 0;
    EXPECT_GT(iconPixels, 20);

    // YES: a line along the top and one along the right edge; NO: the top line only.
    const auto yes = KRUiTest::render(*popup.yesButton);
    const auto no = KRUiTest::render(*popup.noButton);
    // (100, 0) is on the top edge of both buttons; (258, 20) is the last column of the 259-wide
    // YES, drawn there but left clear on NO.
    EXPECT_EQ(yes.getPixelAt(100, 0), KRColours::background);
    EXPECT_EQ(yes.getPixelAt(258, 20), KRColours::background);
    EXPECT_EQ(no.getPixelAt(100, 0), KRColours::background);
    EXPECT_EQ(no.getPixelAt(258, 20).getAlpha(), 0);
    EXPECT_EQ(no.getPixelAt(258, 40).getAlpha(), 0) << "not pressed: no fill";
}

TEST(KRPopupController, APressedButtonFillsWithOnlyItsOwnBottomCornersRounded)
{
    struct Case
    {
        bool roundLeft, roundRight;
    };
    for (const auto& c : {Case{true, true}, Case{true, false}, Case{false, true}})
    {
        SCOPED_TRACE(testing::Message() << c.roundLeft << c.roundRight);
        // The second and third arguments choose which bottom corners of a pressed fill are
        // rounded.
        KRPopupController::Popup::KRPopupButtonLAF look(35.0f, c.roundLeft, c.roundRight, false);
        juce::TextButton button("OK");
        button.setSize(200, 60);

        // JUCE's drawButtonBackground takes highlighted then down as its last two flags, so this
        // draws the pressed state without hover.
        const auto image = KRUiTest::draw(
            200, 60, [&](juce::Graphics& g) { look.drawButtonBackground(g, button, {}, false, true); });

        EXPECT_EQ(image.getPixelAt(100, 30), KRColours::background);
        // A rounded corner leaves its very corner pixel transparent; a square one fills it.
        EXPECT_EQ(image.getPixelAt(0, 59).getAlpha() == 0, c.roundLeft);
        EXPECT_EQ(image.getPixelAt(199, 59).getAlpha() == 0, c.roundRight);
        EXPECT_EQ(image.getPixelAt(0, 1), KRColours::background) << "top corners stay square";
    }
}
