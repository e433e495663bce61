#include "library/KRImportDialog.h"

#include "library/KRLibraryManager.h"

namespace
{
using BrowserFlags = juce::FileBrowserComponent::FileChooserFlags;

constexpr int browserFlags = BrowserFlags::openMode | BrowserFlags::canSelectFiles |
                             BrowserFlags::canSelectMultipleItems | BrowserFlags::warnAboutOverwriting;

/** The first descendant of parent of type T for which accept says yes. */
template <typename T> T* findDescendant(juce::Component& parent, const std::function<bool(T&)>& accept)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*>(child); found != nullptr && accept(*found))
            return found;

        if (auto* found = findDescendant<T>(*child, accept))
            return found;
    }

    return nullptr;
}

/** The dialog's browser, telling listener of its selection changes and double clicks.

    JUCE's own browser, not a class of ours derived from it: the browser's thread starts listing
    the folder within its constructor and asks the browser which files to list as it goes, so it
    would meet a derived class's constructor still under way. The listener is whole before the
    browser exists, and JUCE calls it on the message thread only. */
std::unique_ptr<juce::FileBrowserComponent> makeBrowser(const juce::File& startFolder,
                                                        const juce::FileFilter& filter,
                                                        juce::FileBrowserListener& listener)
{
    auto browser = std::make_unique<juce::FileBrowserComponent>(browserFlags, startFolder, &filter, nullptr);
    browser->addListener(&listener);
    return browser;
}
} // namespace

KRImportDialog::KRImportDialog(const juce::String& title, const juce::File& startFolder,
                               const juce::String& patterns, Answer answerToUse)
    : filter(patterns, {}, {}),
      // The browser calls its listeners after its own handling, the last added first: ours,
      // added before the dialog box adds itself, is called after the dialog box's. What it sets
      // then stands, and a double click on a file JUCE does not find still answers: the dialog
      // box takes its button back and posts the click, and ours gives the button back before the
      // click arrives.
      browser(makeBrowser(startFolder, filter, browserListener)),
      window(title, {}, *browser, true, browser->findColour(juce::AlertWindow::backgroundColourId), nullptr),
      answer(std::move(answerToUse))
{
    // The dialog's own parts, as JUCE 7 makes them: the button that answers is named by the
    // browser's verb, and the browser's only text box holds the chosen names.
    openButton = findDescendant<juce::TextButton>(window, [this](juce::TextButton& b)
                                                  { return b.getButtonText() == browser->getActionVerb(); });
    namesBox = findDescendant<juce::TextEditor>(*browser, [this](juce::TextEditor& t)
                                                { return t.getParentComponent() == browser.get(); });
    jassert(openButton != nullptr && namesBox != nullptr);

    window.centreWithDefaultSize(nullptr);
    window.enterModalState(true,
                           juce::ModalCallbackFunction::create(
                               [this, weak = std::weak_ptr<bool>(alive)](int result)
                               {
                                   if (weak.expired())
                                       return;

                                   // The answer may delete this dialog: nothing of it is touched
                                   // after.
                                   const auto chosen =
                                       result != 0 ? getSelectedFiles() : juce::Array<juce::File>();
                                   const auto answerNow = answer;
                                   answerNow(chosen);
                               }),
                           false);
}

KRImportDialog::~KRImportDialog()
{
    // The window goes first, and with it the button and box the listener sets: the browser, which
    // goes after it, tells the listener nothing from here on.
    browser->removeListener(&browserListener);
    alive.reset();
    window.exitModalState(0);
}

juce::Array<juce::File> KRImportDialog::getSelectedFiles() const
{
    juce::Array<juce::File> chosen;
    auto* display = browser->getDisplayComponent();
    auto* list = dynamic_cast<juce::ListBox*>(display);

    if (display == nullptr || list == nullptr)
        return chosen;

    // The list's own name of each row, in the folder it lists. juce::File::getChildFile, which
    // the list's getFile uses, would take a name starting with "~" for a home folder.
    const auto& contents = display->directoryContentsList;
    const auto folder = contents.getDirectory();

    for (int i = 0; i < list->getNumSelectedRows(); ++i)
    {
        juce::DirectoryContentsList::FileInfo info;

        if (contents.getFileInfo(list->getSelectedRow(i), info) && !info.isDirectory)
            chosen.add(KRLibraryManager::childFile(folder, info.filename));
    }

    return chosen;
}

void KRImportDialog::selectionChanged()
{
    if (openButton == nullptr || namesBox == nullptr)
        return;

    const auto chosen = getSelectedFiles();

    if (!chosen.isEmpty())
    {
        juce::StringArray names;
        for (const auto& file : chosen)
            names.add(file.getFileName());

        namesBox->setText(names.joinIntoString(", "), false);
    }

    openButton->setEnabled(!chosen.isEmpty());
}
