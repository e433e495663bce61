#include "library/KRImportDialog.h"

#include "library/KRLibraryManager.h"

#include <algorithm>
#include <map>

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
    list = dynamic_cast<juce::FileListComponent*>(browser->getDisplayComponent());
    jassert(openButton != nullptr && namesBox != nullptr && list != nullptr);

    // Added after the list's own listener, so called before it (JUCE calls the last added
    // first): listingChanged brings the rows up to date itself, and the list then finds no
    // selected row to drop.
    if (list != nullptr)
    {
        selectedIn = list->directoryContentsList.getDirectory();
        list->directoryContentsList.addChangeListener(&browserListener);
    }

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
    if (list != nullptr)
        list->directoryContentsList.removeChangeListener(&browserListener);
    alive.reset();
    window.exitModalState(0);
}

juce::Array<juce::File> KRImportDialog::getSelectedFiles() const
{
    // By the list's own name of each entry. juce::File::getChildFile, which the list's getFile
    // uses, would take a name starting with "~" for a home folder.
    juce::Array<juce::File> chosen;

    for (const auto& entry : selected)
        if (!entry.isFolder)
            chosen.add(KRLibraryManager::childFile(selectedIn, entry.name));

    return chosen;
}

void KRImportDialog::selectionChanged()
{
    if (followingTheListing)
        return;

    noteSelection();
    showChoice();
}

void KRImportDialog::noteSelection()
{
    if (list == nullptr)
        return;

    const auto& contents = list->directoryContentsList;

    if (contents.getDirectory() != selectedIn)
    {
        selected.clear();
        selectedIn = contents.getDirectory();
    }

    std::vector<Selected> now;

    for (int i = 0; i < list->getNumSelectedRows(); ++i)
    {
        const auto row = list->getSelectedRow(i);
        const auto before =
            std::find_if(selected.begin(), selected.end(), [row](const Selected& s) { return s.row == row; });
        juce::DirectoryContentsList::FileInfo info;

        if (before != selected.end())
            now.push_back(*before);
        else if (contents.getFileInfo(row, info))
            now.push_back({info.filename, info.isDirectory, row});
    }

    selected = std::move(now);
}

void KRImportDialog::listingChanged()
{
    if (list == nullptr)
        return;

    const juce::ScopedValueSetter<bool> following(followingTheListing, true);
    const auto& contents = list->directoryContentsList;

    // The rows as the list holds them now, cut to their new number where the listing started
    // over; what this deselects was still selected by the user.
    list->updateContent();

    if (contents.getDirectory() != selectedIn)
    {
        // Another folder listed: as JUCE's list does, it starts with nothing selected.
        selected.clear();
        selectedIn = contents.getDirectory();
    }
    else if (!selected.empty())
    {
        std::map<juce::String, Selected*> byName;
        for (auto& entry : selected)
        {
            entry.row = -1;
            byName[entry.name] = &entry;
        }

        juce::SparseSet<int> rows;
        juce::DirectoryContentsList::FileInfo info;

        for (int row = 0; contents.getFileInfo(row, info); ++row)
        {
            if (const auto found = byName.find(info.filename); found != byName.end())
            {
                found->second->row = row;
                rows.addRange({row, row + 1});
            }
        }

        list->setSelectedRows(rows, juce::dontSendNotification);
    }

    showChoice();
}

void KRImportDialog::showChoice()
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
