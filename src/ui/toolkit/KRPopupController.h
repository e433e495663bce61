#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

/** The kinds of message box; each has a fixed message. */
enum class KRPopupType : juce::uint8
{
    presetSystemCreationFailed = 0,
    presetLoadFailed = 1,
    presetSaveFailed = 2,
    newerVersion = 3,
    remixLoadFailed = 4,
    importFailed = 5,
    exportFailed = 6,
    exportFailedWithReason = 7,
    factoryPresetsImportFailed = 8,
    exporting = 9,
    importing = 10,
    confirmReplacePresets = 11,
    confirmOverwritePreset = 12,
    controllerAlreadyMapped = 13
};

/** The message overlay of one instance.

    It lives with the instance, not with an editor: messages raised while no editor is open wait
    in `popups` and show when an editor has added the overlay and a message arrives. A message is
    answered exactly once: 1 for YES, 0 for NO, 2 for OK.

    This overlay shows the message text only; answering happens through a press on the overlay
    or through removeWithType.
*/
class KRPopupController : public juce::Component
{
public:
    class Popup : public juce::Component
    {
    public:
        Popup(KRPopupController* owner, KRPopupType type, const juce::String& text,
              std::function<void(int)> callback, double* progress);

        void resized() override;

        /** The message shown for a type and its text argument. */
        static juce::String messageFor(KRPopupType type, const juce::String& text);

        const KRPopupType type;
        std::function<void(int)> callback;
        std::unique_ptr<juce::Label> message;
        KRPopupController* owner;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Popup)
    };

    KRPopupController();
    ~KRPopupController() override;

    /** Shows a message; any thread. Off the message thread the adding is posted and this
        returns at once, without waiting for the answer. */
    void addPopupMessage(KRPopupType type, juce::String text, std::function<void(int)> callback,
                         double* progress);

    /** Closes the newest message of a type, answering it with result; any thread. */
    void removePopupMessage(KRPopupType type, int result);

    /** Message thread only. */
    void add(KRPopupType type, juce::String text, std::function<void(int)> callback, double* progress);
    void showIfNeeded();
    void removeWithType(KRPopupType type, int result);

    void mouseDown(const juce::MouseEvent&) override;
    void resized() override;

    std::vector<std::unique_ptr<Popup>> popups;

private:
    static bool isOnMessageThread();
    void answerAndErase(Popup* popup, int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPopupController)
};
