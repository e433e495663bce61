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
} // namespace

/** JUCE's browser, telling the dialog whenever its selection may have changed. JUCE's own
    handling runs first, so what the dialog then sets stands. */
class KRImportDialog::Browser : public juce::FileBrowserComponent
{
public:
    Browser(const juce::File& startFolder, const juce::FileFilter& filter, std::function<void()> changed)
        : juce::FileBrowserComponent(browserFlags, startFolder, &filter, nullptr),
          onChange(std::move(changed))
    {
    }

    void selectionChanged() override
    {
        juce::FileBrowserComponent::selectionChanged();
        onChange();
    }

    /** A double click on a file answers the dialog: JUCE's handling takes the button back for a
        file it does not find, before the click it posts arrives. */
    void fileDoubleClicked(const juce::File& file) override
    {
        juce::FileBrowserComponent::fileDoubleClicked(file);
        onChange();
    }

private:
    const std::function<void()> onChange;
};

KRImportDialog::KRImportDialog(const juce::String& title, const juce::File& startFolder,
                               const juce::String& patterns, Answer answerToUse)
    : filter(patterns, {}, {}),
      browser(std::make_unique<Browser>(startFolder, filter, [this] { selectionChanged(); })),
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
