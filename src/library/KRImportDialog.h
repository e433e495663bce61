#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** JUCE's own file dialog for choosing the presets to import, shown where Linux has no dialog
    program. It answers with every file selected in its list, each as the list names it.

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

    /** The files selected in the list now, as the list names them. */
    juce::Array<juce::File> getSelectedFiles() const;

    juce::FileChooserDialogBox& getWindow() noexcept { return window; }

private:
    /** Tells the dialog of the browser's selection changes and of double clicks on a file. */
    class BrowserListener : public juce::FileBrowserListener
    {
    public:
        explicit BrowserListener(KRImportDialog& owner) : dialog(owner) {}

        void selectionChanged() override { dialog.selectionChanged(); }
        void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
        void fileDoubleClicked(const juce::File&) override { dialog.selectionChanged(); }
        void browserRootChanged(const juce::File&) override {}

    private:
        KRImportDialog& dialog;
    };

    /** Shows the selected files' names and lets the dialog be answered whenever one is selected. */
    void selectionChanged();

    // Found once the window is made; a selection before that has nothing to show.
    juce::Button* openButton = nullptr;
    juce::TextEditor* namesBox = nullptr;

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
