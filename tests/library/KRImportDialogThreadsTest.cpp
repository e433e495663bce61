#include "library/KRImportDialog.h"

#include "support/KRWait.h"
#include "support/KRX11.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

namespace
{
template <typename T>
T* findIn(
    juce::Component& parent, const std::function<bool(T&)>& accept = [](T&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*>(child); found != nullptr && accept(*found))
            return found;
        if (auto* found = findIn<T>(*child, accept))
            return found;
    }
    return nullptr;
}

/** Holds the browser's thread between two steps of a listing, once the listing under way holds
    at least minimumListed entries, until released. Declared after the dialog, it lets the thread
    go before the dialog ends it. */
class ListingHold : public juce::TimeSliceClient
{
public:
    ListingHold(const juce::DirectoryContentsList& listToHold, int minimumListed)
        : contents(listToHold), minimum(minimumListed)
    {
        contents.getTimeSliceThread().addTimeSliceClient(this);
    }

    ~ListingHold() override
    {
        release();
        contents.getTimeSliceThread().removeTimeSliceClient(this);
    }

    int useTimeSlice() override
    {
        // Whether the listing is under way first: it starts over with its entries cleared.
        if (!contents.isStillLoading() || contents.getNumFiles() < minimum)
            return 0;

        holding = true;
        released.wait();
        return -1;
    }

    bool isHolding() const { return holding; }
    void release() { released.signal(); }

private:
    const juce::DirectoryContentsList& contents;
    const int minimum;
    std::atomic<bool> holding{false};
    juce::WaitableEvent released;
};

juce::StringArray namesOf(const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add(file.getFileName());
    return names;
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

// JUCE's list sorts its rows again after every file its thread adds, and holds its selection as
// row numbers: on a large folder, a row picked during the listing shows another file once the
// listing ends. The dialog answers with what was picked, whichever way it is answered, and the
// list's highlight and the name box show that too.
//
// Not a suite of the ThreadSanitizer run: there, JUCE's sorting of the list after each file it adds
// makes a listing of this folder take minutes; what the dialog adds runs on the message thread.
TEST(ImportDialog, AnswersWithTheFilesSelectedWhileItsBrowserListedALargeFolder)
{
    KRX11::prepareForWindows();

    constexpr int numPresets = 2000;
    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Presets");
    folder.deleteRecursively();
    folder.createDirectory();

    // Made out of order, so that the listing meets them in no order of their names.
    for (int i = 0; i < numPresets; ++i)
        folder.getChildFile(juce::String::formatted("Import %04d.osnl", (i * 797) % numPresets + 1))
            .replaceWithText("<KROstinelTag/>");

    // Enter on the list answers as a double click on its row does: the list sends the browser the
    // double click on the row's file.
    enum class Answer
    {
        openButton,
        enterKey
    };

    struct Case
    {
        const char* name;
        Answer answer;
        int numSelected;
        bool pickWhileListing; // one more file picked later, while the listing moves the rows
    };

    const Case cases[] = {
        {"three files, Open", Answer::openButton, 3, false},
        {"one file, Enter", Answer::enterKey, 1, false},
        {"two files, then one more while the listing runs, Open", Answer::openButton, 2, true},
    };

    // JUCE sorts the whole list again after each file it adds, on a thread of low priority: on a
    // busy machine the listing of the folder takes many seconds.
    constexpr int listingCapMs = 15 * KRWait::defaultCapMs;
    const auto listedWhole = [](const juce::DirectoryContentsList& contents)
    { return !contents.isStillLoading() && contents.getNumFiles() == numPresets; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);

        std::optional<juce::StringArray> answered;
        KRImportDialog dialog("Import", folder, "*.osnl",
                              [&](const juce::Array<juce::File>& chosen) { answered = namesOf(chosen); });

        auto* browser = findIn<juce::FileBrowserComponent>(dialog.getWindow());
        ASSERT_NE(browser, nullptr);
        auto* list = dynamic_cast<juce::FileListComponent*>(browser->getDisplayComponent());
        ASSERT_NE(list, nullptr);
        auto& contents = list->directoryContentsList;

        // The listing held part way; where the dialog's own listing ended before the hold came,
        // the folder listed again, as when the program comes back to the front.
        ListingHold hold(contents, c.numSelected);
        ASSERT_TRUE(
            KRWait::until([&] { return hold.isHolding() || !contents.isStillLoading(); }, listingCapMs));
        if (!hold.isHolding())
        {
            browser->refresh();
            ASSERT_TRUE(KRWait::until([&] { return hold.isHolding(); }, listingCapMs));
        }
        contents.dispatchPendingMessages();
        ASSERT_TRUE(contents.isStillLoading());

        // The last rows listed so far: files listed later come before them.
        juce::StringArray picked;
        const auto listed = contents.getNumFiles();

        for (int row = listed - c.numSelected; row < listed; ++row)
        {
            juce::DirectoryContentsList::FileInfo info;
            ASSERT_TRUE(contents.getFileInfo(row, info));
            ASSERT_NE(info.filename, juce::String::formatted("Import %04d.osnl", row + 1)) << "row " << row;
            picked.add(info.filename);
            list->selectRow(row, false, picked.size() == 1);
        }

        if (c.pickWhileListing)
        {
            // The listing goes on and stops again further along. The list has not yet been told
            // of what it added (the message loop has not run): the rows picked before show other
            // files now, and a selection taken from row numbers would answer with those.
            const auto firstPicks = listed - c.numSelected;
            ListingHold further(contents, listed + 100);
            hold.release();
            const auto cap = juce::Time::getMillisecondCounter() + (juce::uint32)listingCapMs;
            while (!further.isHolding() && juce::Time::getMillisecondCounter() < cap)
                juce::Thread::sleep(1);
            ASSERT_TRUE(further.isHolding());

            auto moved = 0;
            for (int row = firstPicks; row < listed; ++row)
            {
                juce::DirectoryContentsList::FileInfo info;
                ASSERT_TRUE(contents.getFileInfo(row, info));
                moved += picked.contains(info.filename) ? 0 : 1;
            }
            ASSERT_GT(moved, 0);

            // Added to the selection, as a control-click does, on a row the list shows: the one
            // just before the first picks.
            const auto row = firstPicks - 1;
            juce::DirectoryContentsList::FileInfo info;
            ASSERT_TRUE(contents.getFileInfo(row, info));
            ASSERT_FALSE(picked.contains(info.filename));
            picked.add(info.filename);
            list->selectRow(row, false, false);

            // In the list's order.
            picked.sortNatural();
            further.release();
        }

        hold.release();
        ASSERT_TRUE(KRWait::until([&] { return listedWhole(contents); }, listingCapMs));
        contents.dispatchPendingMessages();

        juce::StringArray highlighted;
        for (int i = 0; i < list->getNumSelectedRows(); ++i)
            highlighted.add(contents.getFile(list->getSelectedRow(i)).getFileName());
        EXPECT_EQ(highlighted.joinIntoString(", "), picked.joinIntoString(", "));

        auto* namesBox = findIn<juce::TextEditor>(*browser, [&](juce::TextEditor& t)
                                                  { return t.getParentComponent() == browser; });
        ASSERT_NE(namesBox, nullptr);
        EXPECT_EQ(namesBox->getText(), picked.joinIntoString(", "));

        switch (c.answer)
        {
            case Answer::openButton:
            {
                auto* open =
                    findIn<juce::TextButton>(dialog.getWindow(), [&](juce::TextButton& b)
                                             { return b.getButtonText() == browser->getActionVerb(); });
                ASSERT_NE(open, nullptr);
                open->triggerClick();
                break;
            }
            case Answer::enterKey:
                list->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                break;
        }

        ASSERT_TRUE(KRWait::until([&] { return answered.has_value(); }));
        EXPECT_EQ(answered->joinIntoString(", "), picked.joinIntoString(", "));
    }

    folder.deleteRecursively();
}
