#include "ui/toolkit/KRPopupController.h"

namespace
{
bool isQuestion(KRPopupType type)
{
    return type == KRPopupType::confirmReplacePresets || type == KRPopupType::confirmOverwritePreset ||
           type == KRPopupType::controllerAlreadyMapped;
}

bool isProgress(KRPopupType type)
{
    return type == KRPopupType::exporting || type == KRPopupType::importing;
}
} // namespace

//==============================================================================
KRPopupController::Popup::Popup(KRPopupController* ownerToUse, KRPopupType typeToUse,
                                const juce::String& text, std::function<void(int)> callbackToUse, double*)
    : type(typeToUse), callback(std::move(callbackToUse)), message(std::make_unique<juce::Label>()),
      owner(ownerToUse)
{
    message->setText(messageFor(type, text), juce::dontSendNotification);
    message->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*message);
}

void KRPopupController::Popup::resized()
{
    message->setBounds(getLocalBounds().reduced(juce::roundToInt(0.03f * (float)getWidth())));
}

juce::String KRPopupController::Popup::messageFor(KRPopupType type, const juce::String& text)
{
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
            return "Failed Exporting presets:\r\n\r\n" + text;
        case KRPopupType::factoryPresetsImportFailed:
            return "Failed to import factory presets on your drive.\r\n\r\nPlease contact support if the "
                   "problem persists.";
        case KRPopupType::exporting:
            return "Exporting...\r\n\r\nPlease wait.";
        case KRPopupType::importing:
            return "Importing...\r\n\r\nPlease wait.";
        case KRPopupType::confirmReplacePresets:
            return "Are you sure you want to replace this Presets:\r\n\r\n" + text;
        case KRPopupType::confirmOverwritePreset:
            return "Preset with the following name already exists:\r\n\r\n" + text +
                   "\r\n\r\n Do you want to overwrite it?";
        case KRPopupType::controllerAlreadyMapped:
            return "This controller is already mapped to:\r\n\r\n" + text +
                   "\r\n\r\n Do you want to overwrite it?";
    }
    return {};
}

//==============================================================================
KRPopupController::KRPopupController()
{
    // Create the weak-reference anchor here, on the constructing thread, so that posting from
    // another thread later only copies it.
    juce::Component::SafePointer<KRPopupController> anchor(this);
    juce::ignoreUnused(anchor);
    setVisible(false);
}

KRPopupController::~KRPopupController()
{
    // Open messages die with the overlay unanswered.
    popups.clear();
}

bool KRPopupController::isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void KRPopupController::addPopupMessage(KRPopupType type, juce::String text,
                                        std::function<void(int)> callback, double* progress)
{
    if (isOnMessageThread())
    {
        add(type, std::move(text), std::move(callback), progress);
        return;
    }

    // The instance may be deleted before the message thread gets to this.
    juce::Component::SafePointer<KRPopupController> safeThis(this);
    juce::MessageManager::callAsync(
        [safeThis, type, text = std::move(text), callback = std::move(callback), progress]() mutable
        {
            if (auto* controller = safeThis.getComponent())
                controller->add(type, std::move(text), std::move(callback), progress);
        });
}

void KRPopupController::removePopupMessage(KRPopupType type, int result)
{
    if (isOnMessageThread())
    {
        removeWithType(type, result);
        return;
    }

    juce::Component::SafePointer<KRPopupController> safeThis(this);
    juce::MessageManager::callAsync(
        [safeThis, type, result]
        {
            if (auto* controller = safeThis.getComponent())
                controller->removeWithType(type, result);
        });
}

void KRPopupController::add(KRPopupType type, juce::String text, std::function<void(int)> callback,
                            double* progress)
{
    popups.push_back(std::make_unique<Popup>(this, type, text, std::move(callback), progress));
    auto& popup = *popups.back();
    popup.setVisible(true);
    addChildComponent(popup);
    showIfNeeded();
}

void KRPopupController::showIfNeeded()
{
    auto* parent = getParentComponent();

    if (parent == nullptr || popups.empty() || !parent->isShowing())
        return;

    resized();
    setVisible(true);
    popups.back()->grabKeyboardFocus();
}

void KRPopupController::removeWithType(KRPopupType type, int result)
{
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
    {
        if ((*it)->type == type)
        {
            answerAndErase(it->get(), result);
            break;
        }
    }

    if (popups.empty())
        setVisible(false);
}

void KRPopupController::answerAndErase(Popup* popup, int result)
{
    // Take the callback out first: it may add or remove messages itself.
    auto callback = std::move(popup->callback);

    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
    {
        if (it->get() == popup)
        {
            popups.erase(std::next(it).base());
            break;
        }
    }

    if (callback)
        callback(result);
}

void KRPopupController::mouseDown(const juce::MouseEvent&)
{
    // A press beside the newest message answers it the way its dismissing button would;
    // a progress message waits for its job.
    if (popups.empty())
        return;

    auto* newest = popups.back().get();

    if (isProgress(newest->type))
        return;

    answerAndErase(newest, isQuestion(newest->type) ? 0 : 2);

    if (popups.empty())
        setVisible(false);
}

void KRPopupController::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto pw = juce::roundToInt(0.55f * (float)w);
    const auto ph = juce::roundToInt(0.35f * (float)h);

    for (auto* child : getChildren())
        child->setBounds((w - pw) / 2, (h - ph) / 2, pw, ph);
}
