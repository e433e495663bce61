#include "library/KRImportDialog.h"

#include "support/KRWait.h"
#include "support/KRX11.h"

#include <gtest/gtest.h>

namespace
{
template <typename T> T* findIn(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (auto* found = findIn<T>(*child))
            return found;
    }
    return nullptr;
}
} // namespace

// The browser's own thread starts listing the folder while the dialog is still being made, and
// calls into the browser as it does (to ask which files it lists). Opened often enough, an
// opening where that call meets something of the dialog still under construction is all but
// certain; ThreadSanitizer names it.
TEST(ImportDialogThreads, OpensAndClosesOftenWhileItsBrowserListsTheFolder)
{
    KRX11::prepareForWindows();

    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Presets");
    folder.deleteRecursively();
    folder.getChildFile("Folder").createDirectory();
    for (const auto* name : {"A.osnl", "B.osnl", "C.osnl", "Other.txt"})
        folder.getChildFile(name).replaceWithText("<KROstinelTag/>");

    // The folder and the three presets; the text file is not listed.
    constexpr int rowsListed = 4;

    for (int opening = 0; opening < 100; ++opening)
    {
        SCOPED_TRACE(opening);
        KRImportDialog dialog("Import", folder, "*.osnl",
                              [](const juce::Array<juce::File>&)
                              { ADD_FAILURE() << "a closed dialog answered"; });

        auto* browser = findIn<juce::FileBrowserComponent>(dialog.getWindow());
        ASSERT_NE(browser, nullptr);
        const auto& contents = browser->getDisplayComponent()->directoryContentsList;
        ASSERT_TRUE(KRWait::until(
            [&] { return !contents.isStillLoading() && contents.getNumFiles() == rowsListed; }));
    }

    folder.deleteRecursively();
}
