#pragma once

#include <JuceHeader.h>

#include "krk/krk_DropShadow.h"
#include "krk/krk_PostedCalls.h"
#include "ui/toolkit/KRParagraphsBox.h"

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
    controllerAlreadyMapped = 13,
    confirmDeletePreset = 14,
    confirmClearQuickPresets = 15,
    midiMessagesDropped = 16,
    presetNameTooLong = 17,
    settingsFileUnreadable = 18
};

/** The message overlay of one instance: a transparent layer over the whole editor that holds the
    open message boxes, newest on top, and catches the mouse over everything below while it shows.

    It lives with the instance, not with an editor: messages raised while no editor shows wait in
    `popups` and appear once an editor holding the overlay is showing. Errors (types 0 to 8 and 16
    to 18) have an OK button (Escape), questions (11 to 15) YES (Return) and NO (Escape), the waiting
    boxes (9, 10) a progress bar and no button while their job moves. Once the job a waiting box
    stands for has not moved for stopOfferedAfterMs (a share that stopped answering), the box offers
    a STOP WAITING button (Escape), answered with stoppedWaiting: the box then goes, whatever the job
    still waits for. The replace question, and a failed import or backup that names its files,
    show their text in a scrolling box below the message, a paragraph for each line
    (KRParagraphsBox); a failed backup's first line of each group is its heading. The newest
    message holds the keyboard focus: wherever the focus lands in its window while messages
    show, also where the window gets it back from another window (a file dialog's), the overlay
    hands it to the newest message, at once where the newest one loses it (the editor hands it on
    where JUCE gives it back to the editor), so a key that comes with the change answers it. A
    message is answered exactly once, with 1 for YES, 0 for NO, 2 for OK, stoppedWaiting, or with
    what removeWithType is given; a message still open when the overlay is destroyed is never
    answered.

    An answered message leaves `popups` at once and is deleted with the next message, so nothing is
    destroyed inside its own click handler and a second click or key on it does nothing.

    A click never acts past the message it answers: JUCE counts presses at one place within the
    double-click time as one click sequence, whatever lies under them, so the second press of a
    double click on OK would land on what the closed message uncovered (a preset's row: a double
    click there loads the preset) or on the next message's button. A message answered while a
    press on the overlay is under way or within the double-click time keeps the overlay up,
    taking every press itself (the messages under it take none), until no button is held and the
    double-click time has passed since the last press on it; then an empty overlay hides.
*/
class KRPopupController : public juce::Component, private juce::FocusChangeListener, private juce::Timer
{
public:
    /** The value a waiting message's bar follows, 0..1 (below 0: an endless bar). The writer and
        every message showing it share it, so it lasts as long as the last of them, whichever
        thread ends the writer: a message may outlive what raised it. Written and read on the
        message thread only. */
    using Progress = std::shared_ptr<double>;

    /** How long the job a waiting message stands for has not moved, in milliseconds (since it was
        queued while it waits for a worker; 0 once it has ended). The message asks it on a timer of
        its own, only while it shows and offers no stop button yet; it must touch nothing that may
        go before the message (the instance that raised it may end on any thread). [message
        thread] */
    using SinceMoved = std::function<int()>;

    /** A waiting message's answer when the user stopped waiting for its job. */
    static constexpr int stoppedWaiting = 3;

    /** How long a waiting message's job may go without moving before the message offers to stop
        waiting. A job moves at every file-system call it makes, so one on a share that answers
        each call within a second moves well within this; a share that stopped answering holds
        one call for good. Short enough that a user is not left wondering for long. */
    static constexpr int stopOfferedAfterMs = 3000;

    class Popup : public juce::Component, private juce::Timer
    {
    public:
        /** The look of the popup's buttons: a one-pixel line along the top (and, with
            rightSeparator, along the right edge), the pressed button filled with its bottom
            corners rounded as asked, and bold text whatever the state. */
        class KRPopupButtonLAF : public juce::LookAndFeel_V4
        {
        public:
            KRPopupButtonLAF(float fontSizePercent, bool roundBottomLeft, bool roundBottomRight,
                             bool rightSeparator);

            void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                      bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown) override;
            void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                bool shouldDrawButtonAsDown) override;

            /** Text height in percent of the button height. */
            float fontSizePercent = 35.0f;
            bool roundBottomLeft = true, roundBottomRight = true, rightSeparator = false;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPopupButtonLAF)
        };

        /** For the waiting types, progress is the value in 0..1 the bar follows (none: an
            endless bar), and sinceMoved tells how long their job has not moved (none: the box
            never offers to stop waiting); the other types ignore both. */
        Popup(KRPopupController* owner, KRPopupType type, const juce::String& text,
              std::function<void(int)> callback, Progress progress, SinceMoved sinceMoved = {});

        void paint(juce::Graphics& g) override;
        void resized() override;

        /** Escape presses the stop button once it shows. Only the newest message has the focus,
            so a key answers no message under it. */
        bool keyPressed(const juce::KeyPress& key) override;

        /** Keeps Escape from the OK and NO buttons of older messages while the stop button
            shows: their shortcuts listen on the window and would answer on its release. */
        bool keyStateChanged(bool isKeyDown) override;

        /** Takes the focus straight back when something else in the window takes it from the
            newest message: the overlay hears of a focus change only with a later message, and a
            key that comes with the change (the one that brings JUCE the window's focus back from
            another window) goes to the new holder before that. */
        void focusLost(FocusChangeType cause) override;

        /** Looks at the job, every watchIntervalMs, while told to, until the stop button shows:
            a waiting message that is not on screen, or is answered, wakes nothing. [any thread:
            an overlay going on another thread stops it] */
        void watchJob(bool shouldWatch);

        /** The message shown for a type and its text argument; the replace question and a
            failed import show their text in the text box instead. */
        static juce::String messageFor(KRPopupType type, const juce::String& text);

        const KRPopupType type;

        /** The replace question's files, a failed import's or backup's: a line each. */
        std::unique_ptr<KRParagraphsBox> textBox;
        std::function<void(int)> callback;
        KRPopupButtonLAF okLookAndFeel{35.0f, true, true, false};
        KRPopupButtonLAF yesLookAndFeel{35.0f, true, false, true};
        KRPopupButtonLAF noLookAndFeel{35.0f, false, true, false};
        std::unique_ptr<juce::Label> message;
        std::unique_ptr<juce::TextButton> okButton;
        std::unique_ptr<juce::TextButton> yesButton;
        std::unique_ptr<juce::TextButton> noButton;

        /** A waiting message's STOP WAITING button, once its job has not moved for
            stopOfferedAfterMs. */
        std::unique_ptr<juce::TextButton> stopButton;
        KRPopupController* owner;

        /** What a waiting message asks about its job; may be empty. */
        const SinceMoved sinceMoved;

        /** What the bar reads, held here so that it lasts as long as the bar. */
        const Progress progress;

        /** The waiting types' bar. It reads its value on a timer of its own, which runs while the
            bar is visible: the overlay shows it only while the overlay is on screen. */
        std::unique_ptr<juce::ProgressBar> progressBar;
        krk::DropShadow shadow{juce::Colour(0x40000000u), 5, {0, 1}};

        /** How often a waiting message looks at its job. */
        static constexpr int watchIntervalMs = 250;

    private:
        std::unique_ptr<juce::TextButton> makeButton(const juce::String& text, int key,
                                                     KRPopupButtonLAF& look, int result);

        /** Shows the stop button once the job has not moved for long enough. Touches nothing but
            this message: it may run on after its overlay went, until the message thread deletes
            it. */
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Popup)
    };

    KRPopupController();
    ~KRPopupController() override;

    /** Shows a message; any thread. Off the message thread the adding is posted and this
        returns at once, without waiting for the answer. */
    void addPopupMessage(KRPopupType type, juce::String text, std::function<void(int)> callback,
                         Progress progress, SinceMoved sinceMoved = {});

    /** Closes the newest message of a type, answering it with result; any thread. */
    void removePopupMessage(KRPopupType type, int result);

    /** Message thread only. */
    void add(KRPopupType type, juce::String text, std::function<void(int)> callback, Progress progress,
             SinceMoved sinceMoved = {});

    /** Shows the overlay over its parent, focused on the newest message, when there is a message
        and the parent is showing. [message thread] */
    void showIfNeeded();

    /** Answers the newest message of a type with result and closes it; hides an empty overlay,
        whether a message was found or not. [message thread] */
    void removeWithType(KRPopupType type, int result);

    /** A press beside the messages clicks the newest one's OK or NO button; a waiting message
        ignores it, and so does the overlay while it holds a click sequence back. */
    void mouseDown(const juce::MouseEvent&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    std::vector<std::unique_ptr<Popup>> popups;

private:
    class ParentWatcher;

    static bool isOnMessageThread();

    /** Takes an open message out of `popups`, hides it, answers it and deletes it with the next
        message. Does nothing for a message that is no longer open. */
    void close(Popup* popup, int result);
    void layOut(juce::Component& popup) const;

    /** Hands the keyboard focus to the newest message wherever it lands in the overlay's window
        while messages show: a window gets the focus back on the component that had it before
        another window took it (JUCE), which would leave the message unanswerable by key when
        it came up while a dialog's window held the focus. */
    void globalFocusChanged(juce::Component* focused) override;

    /** Listens to the focus's moves while messages show in a window, and only then. */
    void followFocus();

    /** Notes when the overlay or anything on it was last pressed. */
    struct Presses : juce::MouseListener
    {
        void mouseDown(const juce::MouseEvent&) override;

        bool any = false;
        juce::uint32 lastMs = 0;
    };

    /** Whether a press on the overlay is under way or came within the double-click time: the
        click sequence it may begin is not over. */
    bool clickSequenceMayGoOn() const;

    /** Keeps the overlay up and taking every press itself until the click sequence is over, or
        ends that (false), hiding an empty overlay. */
    void holdClicks(bool shouldHold);

    /** Ends the hold once the click sequence is over. */
    void timerCallback() override;

    /** Whether the overlay is visible in a window on the desktop (minimised or not). */
    bool isOnScreen() const;

    /** Runs the open messages' bars, and their looks at their jobs, while the overlay is on
        screen and stops them otherwise, and those of answered messages for good: each bar wakes
        every 30 ms while it runs. */
    void runBarsOnlyOnScreen();

    /** Answered messages waiting to be deleted. */
    std::vector<std::unique_ptr<Popup>> closing;
    std::unique_ptr<ParentWatcher> parentWatcher;
    bool followingFocus = false;
    Presses presses;
    bool holdingClicks = false;

    /** What other threads add or close, and the deletion of answered messages. */
    krk::PostedCalls posted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPopupController)
};
