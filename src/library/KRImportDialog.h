#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

/** JUCE's own file dialog for choosing the presets to import, shown where Linux has no dialog
    program. It answers with every file selected in its list, each as the list names it.

    The answer is what was selected when it was selected. JUCE's list holds its selection as row
    numbers, and while the browser's thread lists the folder it sorts the rows again after every
    file it adds: a row picked early in a long listing soon shows another file. The dialog notes
    the entries the user selects as the selection changes, answers with those, and moves the
    list's selection onto them whenever the listing changed the rows.

    JUCE's dialog answers only with the selected files that exist under the name it makes of them,
    and so leaves out, without a word, a link to nothing and a file whose name starts with "~"
    (which it takes for a home folder: "~.osnl" becomes a path of that name in the working folder).
    Here those are chosen as any other file and the import names them with its reason. A selected
    folder is for opening, as in JUCE's dialog, and is never chosen.

    Nothing here reads a file on the message thread: the list is filled by the browser's own
    thread, and the answer is made of the names it holds. [message thread] */
class KRImportDialog
{
public:
    /** Called once with the chosen files, in the list's order; with none when the dialog was
        cancelled. It may delete the dialog. */
    using Answer = std::function<void(const juce::Array<juce::File>& chosen)>;

    /** Opens the dialog, modal, on the desktop, at startFolder, listing the files that match
        patterns (as juce::WildcardFileFilter takes them) and the folders. */
    KRImportDialog(const juce::String& title, const juce::File& startFolder, const juce::String& patterns,
                   Answer answer);

    /** Closes the dialog unanswered: the answer is not called. */
    ~KRImportDialog();

    /** The chosen files: those the user selected, as the list named them when they were selected,
        in the list's order. */
    juce::Array<juce::File> getSelectedFiles() const;

    juce::FileChooserDialogBox& getWindow() noexcept { return window; }

private:
    /** Tells the dialog of the browser's selection changes, of double clicks on a file and of
        changes to the listing. */
    class BrowserListener : public juce::FileBrowserListener, public juce::ChangeListener
    {
    public:
        explicit BrowserListener(KRImportDialog& owner) : dialog(owner) {}

        void selectionChanged() override { dialog.selectionChanged(); }
        void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
        void fileDoubleClicked(const juce::File&) override { dialog.selectionChanged(); }
        void browserRootChanged(const juce::File&) override {}
        void changeListenerCallback(juce::ChangeBroadcaster*) override { dialog.listingChanged(); }

    private:
        KRImportDialog& dialog;
    };

    /** An entry the user selected: its name in the folder listed, and the row that shows it. */
    struct Selected
    {
        juce::String name;
        bool isFolder = false;
        int row = -1; ///< none while the listing does not hold it (yet)
    };

    /** Notes what the user selected now and shows it. */
    void selectionChanged();

    /** Puts the list's selection back on the selected entries after the listing changed the rows. */
    void listingChanged();

    /** The entries on the list's selected rows: those selected before keep the entry they were
        selected as, rows newly selected take the entry the list holds there now. */
    void noteSelection();

    /** Shows the chosen files' names and lets the dialog be answered whenever there is one. */
    void showChoice();

    // Found once the window is made; a selection before that has nothing to show.
    juce::Button* openButton = nullptr;
    juce::TextEditor* namesBox = nullptr;
    juce::FileListComponent* list = nullptr;

    // What the user selected, in the list's order, and the folder listed then.
    std::vector<Selected> selected;
    juce::File selectedIn;

    // Set while the dialog itself brings the list up to date: the selection changes that causes
    // are not the user's.
    bool followingTheListing = false;

    // Both whole before the browser, whose thread starts listing the folder in its constructor.
    juce::WildcardFileFilter filter;
    BrowserListener browserListener{*this};

    std::unique_ptr<juce::FileBrowserComponent> browser;
    juce::FileChooserDialogBox window;
    Answer answer;

    /** Expires with the dialog: the answer JUCE delivers after it went finds it gone. */
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRImportDialog)
};
