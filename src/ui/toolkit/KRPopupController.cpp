/*
 * Shows a stack of modal warning messages over a parent component. addPopupMessage and
 * removePopupMessage may be called from any thread; off the message thread they are posted, and
 * add then builds a Popup whose buttons, progress bar and text box depend on its type. The popup
 * is centred and the overlay shown once its parent is on screen. Closing moves a popup from popups
 * to closing, deletes it with a later posted message and calls its callback last. The newest popup
 * holds the keyboard focus, and after a close the overlay takes presses itself for a double-click
 * time.
 */
#include "ui/toolkit/KRPopupController.h"

#include "core/KRColours.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRPaint.h"
#include "ui/toolkit/KRParagraphsBox.h"

#include <algorithm>
#include <iterator>

namespace
{
bool isError(KRPopupType type)
{
    // Relies on enum order: every type declared up to factoryPresetsImportFailed counts as an
    // error, along with the three named after it.
    return type <= KRPopupType::factoryPresetsImportFailed || type == KRPopupType::presetNameTooLong ||
           type == KRPopupType::midiMessagesDropped || type == KRPopupType::settingsFileUnreadable;
}

bool isQuestion(KRPopupType type)
{
    return type == KRPopupType::confirmReplacePresets || type == KRPopupType::confirmOverwritePreset ||
           type == KRPopupType::controllerAlreadyMapped || type == KRPopupType::confirmDeletePreset ||
           type == KRPopupType::confirmClearQuickPresets;
}

/** A list too long for the message goes into a scrolling box below it. */
bool hasTextBox(KRPopupType type, const juce::String& text)
{
    // A replace question always gets the box; import and export failures get it only when there is
    // text to list.
    return type == KRPopupType::confirmReplacePresets ||
           ((type == KRPopupType::importFailed || type == KRPopupType::exportFailedWithReason) &&
            text.isNotEmpty());
}

bool isProgress(KRPopupType type)
{
    return type == KRPopupType::exporting || type == KRPopupType::importing;
}

juce::Font popupFont(float height)
{
    return KRFonts::fonts().bold(height, 0.1f);
}
} // namespace

//==============================================================================
KRPopupController::Popup::KRPopupButtonLAF::KRPopupButtonLAF(float fontSizePercentToUse, bool bottomLeft,
                                                             bool bottomRight, bool separator)
    : fontSizePercent(fontSizePercentToUse), roundBottomLeft(bottomLeft), roundBottomRight(bottomRight),
      rightSeparator(separator)
{
}

void KRPopupController::Popup::KRPopupButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                      const juce::Colour&, bool,
                                                                      bool shouldDrawButtonAsDown)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();
    // The rule along the top is at most 1 px, and never taller than the button.
    const auto line = juce::jmin(h, 1.0f);

    g.setColour(KRColours::background);
    g.fillRect(0.0f, 0.0f, w, line);

    // The vertical line on the right divides the left button of a pair from its neighbour.
    if (rightSeparator)
        g.fillRect(w - juce::jmin(w, 1.0f), 0.0f, juce::jmin(w, 1.0f), h);

    if (shouldDrawButtonAsDown)
    {
        // The press fill uses the same background colour set above, rounding only the bottom
        // corners flagged, so it follows the popup's rounded bottom.
        const auto corner = 0.07f * (h - line);
        juce::Path pressed;
        pressed.addRoundedRectangle(0.0f, line, w, h - line, corner, corner, false, false, roundBottomLeft,
                                    roundBottomRight);
        g.fillPath(pressed);
    }
}

void KRPopupController::Popup::KRPopupButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                                                bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    // The text height follows the button's height through fontSizePercent.
    g.setFont(popupFont(fontSizePercent * 0.01f * (float)h));
    g.setColour(KRColours::whiteActiveText);
    g.drawFittedText(button.getButtonText(), 0, 0, w, h, juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
KRPopupController::Popup::Popup(KRPopupController* ownerToUse, KRPopupType typeToUse,
                                const juce::String& text, std::function<void(int)> callbackToUse,
                                Progress progressToUse, SinceMoved sinceMovedToUse)
    : type(typeToUse), callback(std::move(callbackToUse)), message(std::make_unique<juce::Label>()),
      owner(ownerToUse), sinceMoved(isProgress(typeToUse) ? std::move(sinceMovedToUse) : SinceMoved()),
      progress(isProgress(typeToUse) && progressToUse == nullptr ? std::make_shared<double>(-1.0)
                                                                 : std::move(progressToUse))
{
    // The popup itself takes the focus, so that Escape and Return reach its buttons' shortcuts.
    setWantsKeyboardFocus(true);
    // Types that show a text box append nothing here; the text appears only in the box.
    message->setText(messageFor(type, text), juce::dontSendNotification);

    if (isError(type))
        okButton = makeButton("OK", juce::KeyPress::escapeKey, okLookAndFeel, 2);

    if (isProgress(type))
    {
        // The bar reads the shared value by reference, which the popup's progress pointer keeps
        // alive. It is added hidden; runBarsOnlyOnScreen shows it.
        progressBar = std::make_unique<juce::ProgressBar>(*progress);
        progressBar->setColour(juce::ProgressBar::backgroundColourId, KRColours::background);
        progressBar->setColour(juce::ProgressBar::foregroundColourId, KRColours::greenText);
        progressBar->setPercentageDisplay(false);
        addChildComponent(*progressBar);
    }

    if (hasTextBox(type, text))
    {
        // A failed backup groups its files under a heading for each reason.
        textBox = std::make_unique<KRParagraphsBox>();
        // Headings are turned on only for a failed export, whose text groups files under reasons.
        textBox->setText(text, type == KRPopupType::exportFailedWithReason);
        addAndMakeVisible(*textBox);
    }

    if (isQuestion(type))
    {
        // Return answers 1 and Escape answers 0.
        yesButton = makeButton("YES", juce::KeyPress::returnKey, yesLookAndFeel, 1);
        noButton = makeButton("NO", juce::KeyPress::escapeKey, noLookAndFeel, 0);
    }

    message->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*message);
}

std::unique_ptr<juce::TextButton> KRPopupController::Popup::makeButton(const juce::String& text, int key,
                                                                       KRPopupButtonLAF& look, int result)
{
    auto button = std::make_unique<KRLeftButtonOnly<juce::TextButton>>(text);
    // The popup keeps the focus, so that Return and Escape reach the buttons' shortcuts.
    button->setWantsKeyboardFocus(false);

    // Key 0 adds no shortcut; the stop button relies on keyPressed instead.
    if (key != 0)
        button->addShortcut(juce::KeyPress(key));

    button->setLookAndFeel(&look);
    // Captures the popup, not the button; close finds it among the open popups and ignores it if
    // it is already closing.
    button->onClick = [this, result] { owner->close(this, result); };
    addAndMakeVisible(*button);
    return button;
}

void KRPopupController::Popup::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Example: a 550 px wide popup keeps a 16.5 px margin around its panel for the shadow.
    const auto m = 0.03f * w;
    const juce::Rectangle<float> inner(m, m, juce::jmax(0.0f, w - 2.0f * m), juce::jmax(0.0f, h - 2.0f * m));
    const auto iw = inner.getWidth();
    const auto ih = inner.getHeight();

    // The shadow's rectangle is 0.5 % of the width larger than the panel, so it shows around the
    // panel's edge.
    KRPaint::realShadow(g, shadow, inner.expanded(0.005f * w), 0.02f * ih);

    g.setColour(KRColours::warningWindowBackground);
    g.fillRoundedRectangle(inner, 0.02f * ih);

    const auto iconLeft = m + 0.0230841f * iw;
    const auto iconTop = iconLeft;
    const auto titleWidth = juce::jmax(0.0f, 0.122804f * iw);
    const auto hb = juce::jmax(0.0f, 0.062056f * ih);
    // The icon's width is capped so that it never exceeds the title's box.
    const auto wb = juce::jmin(titleWidth, 0.850467f * hb);

    if (auto* warning = KRImages::images().get("warning"))
        warning->drawWithin(g, {iconLeft, iconTop, wb, hb}, juce::RectanglePlacement::centred, 1.0f);

    // The title is never squeezed or cut short: where the bold face runs wider than its box, it
    // is drawn smaller instead.
    const juce::String title("WARNING");
    // The title box starts at the icon's right edge and covers the rest of titleWidth.
    const juce::Rectangle<int> titleBox(juce::roundToInt(iconLeft + wb), juce::roundToInt(iconTop),
                                        juce::roundToInt(titleWidth - wb), juce::roundToInt(hb));
    g.setFont(KRFonts::fittedToWidth(popupFont(0.65f * hb), title, (float)titleBox.getWidth()));
    g.setColour(KRColours::whiteActiveText);
    g.drawFittedText(title, titleBox, juce::Justification::centredRight, 1, 1.0f);
}

void KRPopupController::Popup::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto w = (float)width;
    const auto h = (float)height;

    // Example: a popup 400 by 300 gives m 12, aw 376, ah 276, a button strip 48 high and stripY
    // 240.
    const auto m = juce::roundToInt(0.03f * w);
    const auto aw = juce::jmax(0, width - 2 * m);
    const auto ah = juce::jmax(0, height - 2 * m);

    // The button strip is kept free even in a waiting popup, which has no buttons.
    const auto bh = juce::jmin(ah, juce::roundToInt(0.16f * h));
    const auto stripY = m + ah - bh;

    if (okButton != nullptr)
        okButton->setBounds(m, stripY, aw, bh);

    if (stopButton != nullptr)
        stopButton->setBounds(m, stripY, aw, bh);

    if (yesButton != nullptr && noButton != nullptr)
    {
        // YES gets the lower half and NO the rest, so an odd width is filled without a gap.
        const auto half = juce::jmin(aw, (int)((float)aw * 0.5f));
        yesButton->setBounds(m, stripY, half, bh);
        noButton->setBounds(m + half, stripY, aw - half, bh);
    }

    // rest is the height above the strip; a text box takes its bottom part and the message sits
    // just above that.
    auto rest = ah - bh;

    if (textBox != nullptr)
    {
        const auto tb = juce::jmin(rest, juce::roundToInt(0.4f * h));
        // The text height is set before the bounds; both changes lay the box out again.
        textBox->setTextHeight(0.05f * h);
        textBox->setBounds(m, m + rest - tb, aw, tb);
        rest -= tb;
    }

    // Example: without a text box at 300 px high, lh is min(228, 175) = 175, so the message spans
    // y 65 to 240, down to the strip.
    const auto lh = juce::jmin(rest, juce::roundToInt((textBox != nullptr ? 0.135f : 0.581868f) * h));
    message->setBounds(m, m + rest - lh, aw, lh);
    message->setFont(popupFont(0.045f * h));

    if (progressBar != nullptr)
    {
        const auto pw = juce::roundToInt(0.75f * w);
        const auto ph = juce::roundToInt(0.015f * h);
        // The bar is centred horizontally and placed 15 % of the height below the middle, inside
        // the message area.
        progressBar->setBounds((width - pw) / 2, (height - ph) / 2 + juce::roundToInt(0.15f * h), pw, ph);
    }
}

bool KRPopupController::Popup::keyPressed(const juce::KeyPress& key)
{
    // Until the stop button exists, Escape is left to the buttons' shortcuts.
    if (stopButton == nullptr || key != juce::KeyPress::escapeKey)
        return false;

    stopButton->triggerClick();
    return true;
}

bool KRPopupController::Popup::keyStateChanged(bool)
{
    // While the stop button shows, a held Escape is claimed here so it does not travel further up.
    return stopButton != nullptr && juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::escapeKey);
}

void KRPopupController::Popup::focusLost(FocusChangeType)
{
    // JUCE gives a window whose focus comes back from another window (a file dialog's) to the
    // component it remembers, or to the window itself: the first key would go there.
    owner->globalFocusChanged(juce::Component::getCurrentlyFocusedComponent());
}

void KRPopupController::Popup::watchJob(bool shouldWatch)
{
    // A timer runs only while the popup is watched, has a job clock and has not yet offered STOP
    // WAITING. A running timer is not restarted, so its interval does not slide.
    if (shouldWatch && sinceMoved && stopButton == nullptr)
    {
        if (!isTimerRunning())
            startTimer(watchIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void KRPopupController::Popup::timerCallback()
{
    // Nothing happens until the job has gone stopOfferedAfterMs without moving.
    if (sinceMoved() < stopOfferedAfterMs)
        return;

    stopTimer();

    // Escape is taken in keyPressed, not as the button's shortcut: a shortcut added now would
    // answer before the buttons of newer messages.
    stopButton = makeButton("STOP WAITING", 0, okLookAndFeel, stoppedWaiting);
    // Lays the new button out in the strip kept free for it.
    resized();
}

juce::String KRPopupController::Popup::messageFor(KRPopupType type, const juce::String& text)
{
    // Each "\r\n\r\n" leaves a blank line in the label between the message's parts.
    switch (type)
    {
        case KRPopupType::presetSystemCreationFailed:
            return "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the "
                   "problem persists.";
        case KRPopupType::presetLoadFailed:
            return "Failed to load preset with name:\r\n\r\n" + text;
        case KRPopupType::presetSaveFailed:
            return "Failed to save preset with name:\r\n\r\n" + text;
        case KRPopupType::newerVersion:
            return "The preset or plugin state was saved with newer version of Ostinel";
        case KRPopupType::remixLoadFailed:
            return "Failed to load remix.";
        case KRPopupType::importFailed:
            return "Failed Importing presets.";
        case KRPopupType::exportFailed:
            return "Failed Exporting presets.";
        case KRPopupType::exportFailedWithReason:
            return "Failed Exporting presets:\r\n\r\n";
        case KRPopupType::factoryPresetsImportFailed:
            return "Failed to import factory presets on your drive.\r\n\r\nPlease contact support if the "
                   "problem persists.";
        case KRPopupType::exporting:
            return "Exporting...\r\n\r\nPlease wait.";
        case KRPopupType::importing:
            return "Importing...\r\n\r\nPlease wait.";
        case KRPopupType::confirmReplacePresets:
            return "Are you sure you want to replace this Presets:\r\n\r\n";
        case KRPopupType::confirmOverwritePreset:
            return "Preset with the following name already exists:\r\n\r\n" + text +
                   "\r\n\r\n Do you want to overwrite it?";
        case KRPopupType::controllerAlreadyMapped:
            return "This controller is already mapped to:\r\n\r\n" + text +
                   "\r\n\r\n Do you want to overwrite it?";
        case KRPopupType::confirmDeletePreset:
            return "Delete preset " + text + "?";
        case KRPopupType::confirmClearQuickPresets:
            return "Clear all quick presets?";
        case KRPopupType::midiMessagesDropped:
            return "Too many MIDI messages came at once.\r\n\r\nIgnored messages: " + text;
        case KRPopupType::presetNameTooLong:
            return "Preset name is too long:\r\n\r\n" + text + "\r\n\r\nPlease choose a shorter name.";
        case KRPopupType::settingsFileUnreadable:
            return "A settings file could not be read:\r\n\r\n" + text;
    }
    // Any type not listed gets an empty message.
    return {};
}

//==============================================================================
/** Shows waiting messages once the overlay's parent comes on screen: opening an editor raises no
    message of its own, and a message raised while no editor showed must not go unseen. */
class KRPopupController::ParentWatcher : public juce::ComponentMovementWatcher
{
public:
    ParentWatcher(KRPopupController& overlayToUse, juce::Component& parent)
        : juce::ComponentMovementWatcher(&parent), overlay(overlayToUse)
    {
    }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    // Moves and resizes are ignored; only a new peer or a visibility change can bring the parent
    // on screen.
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { overlay.showIfNeeded(); }
    void componentVisibilityChanged() override { overlay.showIfNeeded(); }

private:
    KRPopupController& overlay;
};

//==============================================================================
KRPopupController::KRPopupController()
{
    // The overlay stays hidden until a message shows.
    setVisible(false);
    // With nested listening on, every press on the overlay or any popup is recorded, which
    // clickSequenceMayGoOn reads.
    addMouseListener(&presses, true);
}

KRPopupController::~KRPopupController()
{
    // Whichever thread the instance goes on: nothing posted runs on into what goes here.
    posted.cancel();

    // Open messages die with the overlay unanswered.
    parentWatcher.reset();

    // Only an overlay in a window follows the focus: its editor closed on the message thread.
    if (followingFocus)
        juce::Desktop::getInstance().removeFocusChangeListener(this);

    // A message box is made on the message thread, which may still have a label's own update of
    // it, or a mouse exit, waiting. Ended on another thread, the instance leaves its boxes (no
    // children of the overlay once its editor has closed) to the message thread to delete after
    // those.
    if (!isOnMessageThread() && (!popups.empty() || !closing.empty()) &&
        juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        removeAllChildren();

        // No look at a job outlives the instance. (One under way goes on, touching only its box.)
        for (auto& popup : popups)
            popup->watchJob(false);

        // A bar still running reads a value its box holds: nothing that goes here.
        auto left = std::make_shared<std::vector<std::unique_ptr<Popup>>>(std::move(popups));
        std::move(closing.begin(), closing.end(), std::back_inserter(*left));

        // If the call cannot be posted, the boxes are deleted below instead.
        if (juce::MessageManager::callAsync([left] { left->clear(); }))
            return;
    }

    popups.clear();
    closing.clear();
}

bool KRPopupController::isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Without a MessageManager nothing counts as the message thread, so calls are posted.
    return mm != nullptr && mm->isThisTheMessageThread();
}

void KRPopupController::addPopupMessage(KRPopupType type, juce::String text,
                                        std::function<void(int)> callback, Progress progress,
                                        SinceMoved sinceMoved)
{
    if (isOnMessageThread())
    {
        add(type, std::move(text), std::move(callback), progress, std::move(sinceMoved));
        return;
    }

    // The instance may be deleted, on any thread, before the message thread gets to this.
    posted.post(
        [this, type, text = std::move(text), callback = std::move(callback), progress = std::move(progress),
         sinceMoved = std::move(sinceMoved)]() mutable
        { add(type, std::move(text), std::move(callback), std::move(progress), std::move(sinceMoved)); });
}

void KRPopupController::removePopupMessage(KRPopupType type, int result)
{
    if (isOnMessageThread())
    {
        removeWithType(type, result);
        return;
    }

    posted.post([this, type, result] { removeWithType(type, result); });
}

void KRPopupController::add(KRPopupType type, juce::String text, std::function<void(int)> callback,
                            Progress progress, SinceMoved sinceMoved)
{
    popups.push_back(std::make_unique<Popup>(this, type, text, std::move(callback), std::move(progress),
                                             std::move(sinceMoved)));
    auto& popup = *popups.back();
    popup.setVisible(true);
    // A message added while clicks are held ignores clicks like the others until the hold ends.
    popup.setInterceptsMouseClicks(!holdingClicks, !holdingClicks);

    // Without a parent the popup is only stored; parentHierarchyChanged adds it once the overlay
    // gets a parent.
    if (getParentComponent() != nullptr)
        addChildComponent(popup);

    // It is centred at once; resized centres it again when the overlay's size changes.
    layOut(popup);

    showIfNeeded();
}

void KRPopupController::showIfNeeded()
{
    auto* parent = getParentComponent();

    if (parent != nullptr && !popups.empty() && parent->isShowing())
    {
        resized();
        setVisible(true);
        popups.back()->grabKeyboardFocus();
    }

    // Runs whether or not the overlay was shown, so bars and focus following always match its
    // current state.
    runBarsOnlyOnScreen();
    followFocus();
}

void KRPopupController::followFocus()
{
    const auto shouldFollow = !popups.empty() && isVisible() && getParentComponent() != nullptr;

    // followingFocus mirrors the listener registration, so adds and removes stay paired.
    if (shouldFollow == followingFocus)
        return;

    followingFocus = shouldFollow;

    if (shouldFollow)
        juce::Desktop::getInstance().addFocusChangeListener(this);
    else
        juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void KRPopupController::globalFocusChanged(juce::Component* focused)
{
    if (focused == nullptr || popups.empty() || !isShowing())
        return;

    auto& newest = *popups.back();

    // Only focus moving elsewhere within the same window is pulled back; another window, such as a
    // file dialog, keeps its focus.
    if (focused != &newest && !newest.isParentOf(focused) &&
        focused->getTopLevelComponent() == getTopLevelComponent())
        newest.grabKeyboardFocus();
}

void KRPopupController::removeWithType(KRPopupType type, int result)
{
    // Only the newest popup of that type is closed; others of the same type stay.
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
    {
        if ((*it)->type == type)
        {
            close(it->get(), result);
            break;
        }
    }

    // A held overlay stays visible until holdClicks ends the hold.
    if (popups.empty() && !holdingClicks)
        setVisible(false);
}

void KRPopupController::close(Popup* popup, int result)
{
    // The search runs from the newest popup; a pointer not found, as when the popup is already
    // closing, does nothing.
    const auto it =
        std::find_if(popups.rbegin(), popups.rend(), [popup](const auto& p) { return p.get() == popup; });

    if (it == popups.rend())
        return;

    closing.push_back(std::move(*it));
    // std::next(it).base() is the forward iterator to the same element, now an empty unique_ptr
    // after the move.
    popups.erase(std::next(it).base());

    // The callback is taken out first, so a second close of the same popup cannot call it.
    auto callback = std::move(popup->callback);
    popup->callback = nullptr;
    popup->setVisible(false);
    runBarsOnlyOnScreen();
    repaint();

    // While a double click may still be coming, the hold keeps its second press from landing on
    // the next popup or on what lies beneath.
    if (clickSequenceMayGoOn())
        holdClicks(true);

    if (popups.empty() && !holdingClicks)
        setVisible(false);
    else if (!popups.empty() && isShowing())
        popups.back()->grabKeyboardFocus();

    followFocus();

    // The popup may be inside its own button's click handler: delete it with the next message.
    posted.post(
        [this, popup]
        {
            // Erases only this popup, which has stayed in closing since the move above.
            closing.erase(std::remove_if(closing.begin(), closing.end(),
                                         [popup](const auto& p) { return p.get() == popup; }),
                          closing.end());
        });

    // Last: the callback may raise or close messages itself.
    if (callback)
        callback(result);
}

void KRPopupController::mouseDown(const juce::MouseEvent&)
{
    // Presses on the overlay itself are ignored while clicks are held.
    if (popups.empty() || holdingClicks)
        return;

    auto& newest = *popups.back();

    // A press outside the newest popup answers OK for an error and NO for a question; a waiting
    // popup ignores it.
    if (newest.okButton != nullptr)
        newest.okButton->triggerClick();
    else if (newest.noButton != nullptr)
        newest.noButton->triggerClick();
}

void KRPopupController::Presses::mouseDown(const juce::MouseEvent&)
{
    // Records every press, on the overlay and on any popup alike, through the nested listener.
    any = true;
    lastMs = juce::Time::getMillisecondCounter();
}

bool KRPopupController::clickSequenceMayGoOn() const
{
    const auto timeout = (juce::uint32)juce::MouseEvent::getDoubleClickTimeout();

    // The unsigned subtraction gives the right elapsed time even when the millisecond counter
    // wraps around.
    return juce::Desktop::getInstance().getNumDraggingMouseSources() > 0 ||
           (presses.any && juce::Time::getMillisecondCounter() - presses.lastMs < timeout);
}

void KRPopupController::holdClicks(bool shouldHold)
{
    if (shouldHold)
        startTimer(juce::MouseEvent::getDoubleClickTimeout());
    else
        stopTimer();

    if (shouldHold != holdingClicks)
    {
        holdingClicks = shouldHold;

        // A message that takes no press hands it to the overlay under it.
        for (auto& popup : popups)
            popup->setInterceptsMouseClicks(!shouldHold, !shouldHold);
    }

    if (!holdingClicks && popups.empty())
        setVisible(false);
}

void KRPopupController::timerCallback()
{
    if (clickSequenceMayGoOn())
    {
        // Looked at again once the double-click time has passed since the last press.
        const auto since = juce::Time::getMillisecondCounter() - presses.lastMs;
        const auto timeout = (juce::uint32)juce::MouseEvent::getDoubleClickTimeout();
        // Example: with a 400 ms timeout and the last press 150 ms ago, the check runs again in
        // 250 ms; while a drag keeps the sequence going past the timeout, it waits a full timeout.
        // The interval is at least 1 ms.
        startTimer(juce::jmax(1, (int)(since < timeout ? timeout - since : timeout)));
        return;
    }

    holdClicks(false);
}

void KRPopupController::resized()
{
    // Every child is centred, including closing popups that are still children but hidden.
    for (auto* child : getChildren())
        layOut(*child);
}

void KRPopupController::layOut(juce::Component& popup) const
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Example: a 1000 by 600 overlay gives a popup 550 by 210 at (225, 195).
    const auto pw = juce::roundToInt(0.55f * (float)w);
    const auto ph = juce::roundToInt(0.35f * (float)h);

    popup.setBounds((w - pw) / 2, (h - ph) / 2, pw, ph);
}

bool KRPopupController::isOnScreen() const
{
    // The overlay is on screen only if it and every ancestor are visible and its top-level
    // component is on the desktop.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;

    return getTopLevelComponent()->isOnDesktop();
}

void KRPopupController::runBarsOnlyOnScreen()
{
    const auto onScreen = isOnScreen();

    // Off screen, bars are hidden and jobs are not watched, so no timer runs where nothing can be
    // seen.
    for (auto& popup : popups)
    {
        if (popup->progressBar != nullptr)
            popup->progressBar->setVisible(onScreen);

        popup->watchJob(onScreen);
    }

    for (auto& popup : closing)
    {
        if (popup->progressBar != nullptr)
            popup->progressBar->setVisible(false);

        popup->watchJob(false);
    }
}

void KRPopupController::visibilityChanged()
{
    runBarsOnlyOnScreen();
    followFocus();
}

void KRPopupController::parentHierarchyChanged()
{
    auto* parent = getParentComponent();

    // The messages are the overlay's children only while it has a window to show them in: an
    // instance ended on another thread then leaves its messages to the message thread without
    // touching them, whatever the message thread still does with them (a mouse exit, say).
    if (parent == nullptr)
    {
        parentWatcher.reset();
        removeAllChildren();
        holdClicks(false);
    }
    else
    {
        // A new watcher is made only when the parent has changed.
        if (parentWatcher == nullptr || parentWatcher->getComponent() != parent)
            parentWatcher = std::make_unique<ParentWatcher>(*this, *parent);

        for (auto& popup : popups)
            if (popup->getParentComponent() != this)
                addChildComponent(*popup);

        resized();
    }

    // Runs for both losing and gaining a parent, so the bars and focus following are updated
    // either way.
    showIfNeeded();
}
