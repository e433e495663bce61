#include "library/KRLibraryFixture.h"

#include "core/KRGlobal.h"
#include "core/KRThreadPool.h"
#include "support/KRFileModesHold.h"
#include "support/KRStalledShare.h"
#include "support/KRTestPictures.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRX11.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::File homeFolder(const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Every file below folder, one relative path a line, sorted. */
juce::String treeOf(const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f :
         folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        paths.add(f.getRelativePathFrom(folder));
    paths.sort(false);
    return paths.joinIntoString("\n");
}

/** Each entry below folder (links not followed, nor entered) with its device, inode and bytes. */
std::map<juce::String, std::tuple<dev_t, ino_t, juce::String>> entriesIn(const juce::File& folder)
{
    std::map<juce::String, std::tuple<dev_t, ino_t, juce::String>> entries;

    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*",
                                               juce::File::FollowSymlinks::no))
    {
        struct stat info = {};
        ::lstat(f.getFullPathName().toRawUTF8(), &info);
        entries[f.getRelativePathFrom(folder)] = {info.st_dev, info.st_ino,
                                                  f.existsAsFile() ? f.loadFileAsString() : juce::String()};
    }

    return entries;
}
} // namespace

class PresetTransfer : public LibraryFixture
{
protected:
    /** Answers the newest question, then waits for the jobs the answer started and delivers what
        they posted. */
    void answer(KRPopupType type, int result)
    {
        popups().removeWithType(type, result);
        finishJobs();
    }

    const juce::File incoming = homeFolder("Incoming");
};

//==============================================================================
// Import

TEST_F(PresetTransfer, ImportCopiesNewPresetsAndAsksOnceBeforeReplacingAny)
{
    const auto existing =
        writeFile(presetsFolder().getChildFile("Existing.osnl"), "<KROstinelTag old=\"1\"/>");
    const auto chosen =
        juce::Array<juce::File>{writeFile(incoming.getChildFile("A.osnl"), "<KROstinelTag/>"),
                                writeFile(incoming.getChildFile("Existing.osnl"), "<KROstinelTag/>"),
                                writeFile(incoming.getChildFile("B.osnl"), "<KROstinelTag/>")};

    for (const auto yes : {false, true})
    {
        LibraryEvents events(library());
        library().startImport(chosen);
        finishJobs();

        EXPECT_TRUE(presetsFolder().getChildFile("A.osnl").existsAsFile());
        EXPECT_TRUE(presetsFolder().getChildFile("B.osnl").existsAsFile());
        EXPECT_TRUE(library().presetNames.contains("A")) << "rescanned at the job's end";
        EXPECT_TRUE(events.contains("list"));
        EXPECT_EQ(*library().importProgress, 1.0);
        EXPECT_EQ(library().getLastPath(), incoming);

        ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::confirmReplacePresets})
            << "the importing popup is gone, one question is left";
        EXPECT_TRUE(
            popupText(KRPopupType::confirmReplacePresets).contains(existing.getFullPathName() + "\n"));
        EXPECT_TRUE(existing.loadFileAsString().contains("old")) << "nothing replaced before the answer";

        answer(KRPopupType::confirmReplacePresets, yes ? 1 : 0);
        EXPECT_EQ(existing.loadFileAsString().contains("old"), !yes);
        EXPECT_TRUE(popupTypes().empty());
    }
}

TEST_F(PresetTransfer, ImportRefusesWhatIsNoPresetFileInOnePopupNamingEachAndWhy)
{
    const auto write = [](const juce::String& text)
    { return [text](const juce::File& f) { writeFile(f, text); }; };
    const bool modesHold = KRFileModesHold().holds(incoming);

    struct Case
    {
        juce::String name;
        std::function<void(const juce::File&)> make;
        juce::String reason; // empty: imported
    };
    std::vector<Case> cases{
        {"a.OSNL", write("<KROstinelTag/>"), "not a preset"}, // by its extension, never read
        {"b.txt", write("text"), "not a preset"},
        {"c.osnl", write("<KROstinelTag/>"), {}},
        // Read, but no preset document.
        {"d.osnl", write("<SomethingElse/>"), "not a preset"},
        {"e.osnl", write("damaged <"), "not a preset"},
        {"empty.osnl", write(""), "not a preset"},
        {"words.osnl", write("Some words, and no markup at all."), "not a preset"},
        // Past the largest file the reader takes.
        {"f.osnl",
         [](const juce::File& f)
         {
             writeFile(f, "<KROstinelTag/>");
             ASSERT_EQ(::truncate(f.getFullPathName().toRawUTF8(), (off_t)KRXmlFile::maxBytes + 1), 0);
         },
         "too large"},
        // Never read.
        {"folder.osnl", [](const juce::File& f) { ASSERT_TRUE(f.createDirectory()); }, "unreadable"},
        {"missing.osnl", [](const juce::File&) {}, "unreadable"},
    };

    if (modesHold)
    {
        cases.insert(cases.end() - 1, {"locked.osnl",
                                       [](const juce::File& f)
                                       {
                                           writeFile(f, "<KROstinelTag/>");
                                           ASSERT_EQ(::chmod(f.getFullPathName().toRawUTF8(), 0), 0);
                                       },
                                       "unreadable"});

        // The job's thread reads as a user does: root reads a file of mode 000.
        library().readImportedFile = [read = library().readImportedFile](const juce::File& file)
        {
            const KRFileModesHold modes;
            return read(file);
        };
    }

    juce::Array<juce::File> chosen;
    juce::StringArray expected{"Failed Importing presets."};

    for (const auto& c : cases)
    {
        const auto file = incoming.getChildFile(c.name);
        c.make(file);
        chosen.add(file);

        if (c.reason.isNotEmpty())
            expected.add("\"" + c.name + "\": " + c.reason);
    }

    library().startImport(chosen);
    finishJobs();

    EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::importFailed});
    EXPECT_EQ(popupText(KRPopupType::importFailed), expected[0] + expected.joinIntoString("\n", 1))
        << (modesHold ? "" : "file modes do not hold for this process: a file of mode 000 was not tried");

    for (const auto& c : cases)
        EXPECT_EQ(presetsFolder().getChildFile(c.name).exists(), c.reason.isEmpty()) << c.name;

    EXPECT_FALSE(presetsFolder().getChildFile("a.osnl").exists());
    EXPECT_EQ(library().getLastPath(), presetsFolder()) << "the last chosen file does not exist";
}

TEST_F(PresetTransfer, ImportRefusesANameThatCouldNotBeTypedAndNamesIt)
{
    const juce::Array<juce::File> chosen{
        writeFile(incoming.getChildFile("  .osnl"), "<KROstinelTag/>"),
        writeFile(incoming.getChildFile("..osnl"), "<KROstinelTag/>"),
        writeFile(incoming.getChildFile(" Pad.osnl"), "<KROstinelTag/>"),
        writeFile(incoming.getChildFile("Pad v1.2.osnl"), "<KROstinelTag/>")};

    library().startImport(chosen);
    finishJobs();

    EXPECT_EQ(popupText(KRPopupType::importFailed), "Failed Importing presets."
                                                    "\"  .osnl\": not a name a preset can have\n"
                                                    "\"..osnl\": not a name a preset can have\n"
                                                    "\" Pad.osnl\": not a name a preset can have");
    EXPECT_EQ(library().presetNames.indexOf("  "), -1);
    EXPECT_EQ(library().presetNames.indexOf("."), -1);
    EXPECT_TRUE(library().presetNames.contains("Pad v1.2"))
        << "a mark typing would drop is no reason to refuse";
}

TEST_F(PresetTransfer, AFailedCopyIsNamedWithItsReason)
{
    // A full folder where the preset must go: the replace question asks, and YES cannot copy.
    presetsFolder().getChildFile("Locked.osnl/x").createDirectory();
    const auto source = writeFile(incoming.getChildFile("Locked.osnl"), "<KROstinelTag/>");

    library().startImport({source});
    finishJobs();
    answer(KRPopupType::confirmReplacePresets, 1);

    EXPECT_EQ(popupText(KRPopupType::importFailed),
              "Failed Importing presets.\"Locked.osnl\": could not be copied");
}

TEST_F(PresetTransfer, YesReplacesWithTheFileAsItIsThenAndRefusesWhatAnImportWouldRefuse)
{
    const auto target = writeFile(presetsFolder().getChildFile("Kept.osnl"), "<KROstinelTag old=\"1\"/>");
    const auto source = incoming.getChildFile("Kept.osnl");

    struct Case
    {
        const char* meanwhile;
        std::function<void()> change;
        juce::String reason;
    };
    const Case cases[] = {
        {"no preset any more", [&] { writeFile(source, "<SomethingElse/>"); }, "not a preset"},
        {"gone", [&] { source.deleteFile(); }, "unreadable"},
        // Only the copy's own bound can refuse it here: the check takes anything.
        {"grown past the largest preset",
         [&]
         {
             library().readImportedFile = [](const juce::File&)
             { return std::make_unique<juce::XmlElement>(KRGlobal::presetXmlTag); };
             ASSERT_EQ(::truncate(source.getFullPathName().toRawUTF8(), (off_t)KRXmlFile::maxBytes + 1), 0);
         },
         "could not be copied"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.meanwhile);
        writeFile(source, "<KROstinelTag new=\"1\"/>");
        library().startImport({source});
        finishJobs();
        ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::confirmReplacePresets});

        c.change();
        answer(KRPopupType::confirmReplacePresets, 1);

        EXPECT_EQ(popupText(KRPopupType::importFailed),
                  "Failed Importing presets.\"Kept.osnl\": " + c.reason);
        EXPECT_EQ(target.loadFileAsString(), "<KROstinelTag old=\"1\"/>");
        EXPECT_EQ(presetsFolder().findChildFiles(juce::File::findFiles, false, ".*").size(), 0)
            << "no temporary file left";
        clearPopups();
    }
}

TEST_F(PresetTransfer, ImportingAProtectedOrTheSameFileOrOntoALinkGoesThroughTheQuestion)
{
    const auto factoryPreset = factoryFolder().getChildFile("OSNL2 Preset 01.osnl");
    const auto own = writeFile(presetsFolder().getChildFile("Own.osnl"), "<KROstinelTag own=\"1\"/>");
    const auto kept =
        writeFile(homeFolder("Elsewhere").getChildFile("Kept.osnl"), "<KROstinelTag old=\"1\"/>");
    const auto linked = presetsFolder().getChildFile("Linked.osnl");
    ASSERT_TRUE(kept.createSymbolicLink(linked, false));

    struct Case
    {
        juce::File chosen;
        juce::File target;
        juce::String textAfterYes;
    };
    const Case cases[] = {
        // A copy at the top could never be loaded: the Factory file is the one to replace.
        {writeFile(incoming.getChildFile("OSNL2 Preset 01.osnl"), "<KROstinelTag mine=\"1\"/>"),
         factoryPreset, "<KROstinelTag mine=\"1\"/>"},
        {own, own, own.loadFileAsString()},
        // A link is written through: the preset the user linked is the one replaced.
        {writeFile(incoming.getChildFile("Linked.osnl"), "<KROstinelTag new=\"1\"/>"), linked,
         "<KROstinelTag new=\"1\"/>"},
    };

    for (const auto& c : cases)
    {
        library().startImport({c.chosen});
        finishJobs();

        EXPECT_EQ(
            popupText(KRPopupType::confirmReplacePresets).fromFirstOccurrenceOf("\r\n\r\n", false, false),
            c.target.getFullPathName() + "\n");
        answer(KRPopupType::confirmReplacePresets, 1);

        EXPECT_EQ(c.target.loadFileAsString(), c.textAfterYes);
        EXPECT_TRUE(popupTypes().empty());
    }

    EXPECT_TRUE(linked.isSymbolicLink());
    EXPECT_EQ(kept.loadFileAsString(), "<KROstinelTag new=\"1\"/>");

    EXPECT_FALSE(presetsFolder().getChildFile("OSNL2 Preset 01.osnl").exists());
}

TEST_F(PresetTransfer, ACancelledImportStartsNothing)
{
    const auto before = filesBelowHome();
    library().startImport({});
    finishJobs();

    EXPECT_TRUE(popupTypes().empty());
    EXPECT_EQ(library().getLastPath(), presetsFolder());
    EXPECT_EQ(filesBelowHome(), before);
}

TEST_F(PresetTransfer, AnImportQueuedBehindAFullPoolShowsItsBoxAtOnce)
{
    // Jobs that keep moving take every place the pool runs, so the import waits for a worker.
    struct Hold
    {
        ~Hold() { *on = false; }
        std::shared_ptr<std::atomic<bool>> on = std::make_shared<std::atomic<bool>>(true);
        std::shared_ptr<std::atomic<int>> holding = std::make_shared<std::atomic<int>>(0);
    } hold;
    const auto cap = KRThreadPool::getMaxRunningJobs();

    for (int i = 0; i < cap; ++i)
        instance->manager.threadPool->addJob(
            [on = hold.on, holding = hold.holding]
            {
                ++*holding;
                while (*on)
                {
                    KRThreadPool::jobIsMoving();
                    juce::Thread::sleep(1);
                }
            });
    ASSERT_TRUE(KRWait::until([&] { return *hold.holding == cap; }));

    const auto read = std::make_shared<std::atomic<bool>>(false);
    library().readImportedFile = [read](const juce::File& file)
    {
        *read = true;
        return KRXmlFile::read(file);
    };
    library().startImport({writeFile(incoming.getChildFile("Queued.osnl"), "<KROstinelTag/>")});

    EXPECT_TRUE(
        KRWait::until([this] { return popupTypes() == std::vector<KRPopupType>{KRPopupType::importing}; }))
        << "the user saw nothing while the import waited for a worker";
    EXPECT_FALSE(*read) << "the pool was not full";

    *hold.on = false;
    finishJobs();
    EXPECT_TRUE(presetsFolder().getChildFile("Queued.osnl").existsAsFile());
    EXPECT_TRUE(popupTypes().empty());
}

namespace
{
/** The dialog the library opened, JUCE's own, on the desktop; nullptr when there is none. */
juce::FileChooserDialogBox* openDialog()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box =
                dynamic_cast<juce::FileChooserDialogBox*>(juce::Desktop::getInstance().getComponent(i)))
            return box;
    return nullptr;
}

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

/** The row of the list that shows name; -1 when none does. */
int rowOf(juce::FileBrowserComponent& browser, const juce::String& name)
{
    const auto& contents = browser.getDisplayComponent()->directoryContentsList;
    for (int row = 0; row < contents.getNumFiles(); ++row)
    {
        juce::DirectoryContentsList::FileInfo info;
        if (contents.getFileInfo(row, info) && info.filename == name)
            return row;
    }
    return -1;
}
} // namespace

TEST_F(PresetTransfer, EveryFileSelectedInTheDialogIsImportedOrNamedWithTheReason)
{
    // JUCE's own dialog, shown where there is no dialog program, in this process.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform file dialog would open in a process of its own";

    KRX11::prepareForWindows();

    // JUCE's dialog takes "~.osnl" for a path below a home folder (as File::getChildFile would
    // here), and finds no file behind a link to nothing: it answered without either.
    writeFile(KRLibraryManager::childFile(incoming, "~.osnl"), "<KROstinelTag/>");
    writeFile(incoming.getChildFile("Good.osnl"), "<KROstinelTag/>");
    ASSERT_EQ(::symlink("nothing", incoming.getChildFile("Gone.osnl").getFullPathName().toRawUTF8()), 0);
    const juce::String tilde = "\"~.osnl\": not a name a preset can have";
    const juce::String gone = "\"Gone.osnl\": unreadable";

    // The dialog opens in the last folder, as a restored state names it, once a look on the
    // thread pool has found it there.
    library().dialogFolderWaitMs = KRWait::defaultCapMs;
    juce::XmlElement state("state");
    library().saveStateToXml(&state, false);
    state.setAttribute("lastPath", incoming.getFullPathName());
    library().loadStateFromXml(&state, false);

    struct Case
    {
        std::vector<juce::String> selected;
        bool doubleClick; // on the last one selected, rather than the button
        juce::String failures;
    };
    const Case cases[] = {
        {{"~.osnl"}, false, tilde},
        {{"Gone.osnl"}, true, gone},
        {{"~.osnl"}, true, tilde},
        {{"Gone.osnl", "Good.osnl", "~.osnl"}, false, tilde + "\n" + gone}, // in the list's order
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::StringArray(c.selected.data(), (int)c.selected.size()).joinIntoString(", ") +
                     (c.doubleClick ? ", double click" : ""));
        library().openImportPresetsDialog();
        auto* box = openDialog();
        ASSERT_NE(box, nullptr);
        auto* browser = findIn<juce::FileBrowserComponent>(*box);
        auto* list = browser != nullptr ? findIn<juce::ListBox>(*browser) : nullptr;
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(browser->getRoot(), incoming);

        // The folder is read on the browser's own thread and shown by posted messages: the list
        // takes a selection once it shows the rows.
        ASSERT_TRUE(KRWait::until(
            [&]
            {
                for (const auto& name : c.selected)
                    list->selectRow(rowOf(*browser, name), false, false);
                return list->getNumSelectedRows() == (int)c.selected.size();
            }));

        auto* open =
            findIn<juce::TextButton>(*box, [](juce::TextButton& b) { return b.getButtonText() == "Open"; });
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(open->isEnabled());

        if (c.selected.size() > 1)
            KRTestPictures::write(KRUiTest::render(*box), "import-dialog-selection");

        if (c.doubleClick)
        {
            auto* row = list->getComponentForRowNumber(rowOf(*browser, c.selected.back()));
            KRUiTest::doubleClick(*row, row->getLocalBounds().getCentre().toFloat());
        }
        else
        {
            open->triggerClick();
        }

        ASSERT_TRUE(KRWait::until([] { return openDialog() == nullptr; })) << "the dialog was not answered";
        finishJobs();

        EXPECT_EQ(popupText(KRPopupType::importFailed), "Failed Importing presets." + c.failures);
        clearPopups();
    }

    EXPECT_TRUE(presetsFolder().getChildFile("Good.osnl").existsAsFile());
    EXPECT_EQ(presetsFolder().findChildFiles(juce::File::findFiles, false, "~*").size(), 0);
}

namespace
{
/** A look at a folder that stalls, as one on a share that stopped answering, until released. */
struct StalledLook
{
    KRLibraryManager::FolderLook look()
    {
        return [state = state](const juce::File&)
        {
            state->looking.signal();
            state->release.wait(-1);
            state->returned.signal();
            return true;
        };
    }

    /** Lets the look return, and waits until it has. */
    ~StalledLook()
    {
        state->release.signal();
        if (state->looking.wait(0))
        {
            EXPECT_TRUE(state->returned.wait(KRWait::defaultCapMs));
        }
    }

    struct State
    {
        juce::WaitableEvent looking{true}, release{true}, returned{true};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

/** The folder the file dialog the library opened lists first; an empty File when no dialog of
    JUCE's own is open. */
juce::File dialogRoot()
{
    auto* box = openDialog();
    auto* browser = box != nullptr ? findIn<juce::FileBrowserComponent>(*box) : nullptr;
    return browser != nullptr ? browser->getRoot() : juce::File();
}

/** Makes `folder` the library's last import or export folder, as a restored state does. */
void rememberAsLastFolder(KRLibraryManager& library, const juce::File& folder)
{
    juce::XmlElement state("state");
    library.saveStateToXml(&state, false);
    state.setAttribute("lastPath", folder.getFullPathName());
    library.loadStateFromXml(&state, false);
}
} // namespace

TEST_F(PresetTransfer, ADialogStartsInTheLastFolderOnlyWhenALookOffTheMessageThreadFindsItInTime)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform file dialog would open in a process of its own";

    KRX11::prepareForWindows();
    const auto usualWait = library().dialogFolderWaitMs;

    struct Look
    {
        const char* name;
        bool stalls;
        bool isThere;
    };

    for (const auto& look : {Look{"there", false, true}, Look{"gone", false, false},
                             Look{"on a share that stopped answering", true, false}})
        for (const auto& dialog : {"import", "export"})
        {
            SCOPED_TRACE(juce::String(dialog) + " dialog, last folder " + look.name);
            StalledLook stalled;

            // A folder of its own: a look at a folder is shared by every dialog in the process
            // while it has not returned.
            const auto last = incoming.getChildFile(juce::String(dialog) + " " + look.name);
            ASSERT_TRUE(last.createDirectory());
            rememberAsLastFolder(library(), last);

            // An answer is waited for as long as a busy machine may need; a stalled look for the
            // usual time.
            library().dialogFolderWaitMs = look.stalls ? usualWait : KRWait::defaultCapMs;
            const auto threadsLooking = std::make_shared<std::atomic<int>>(0);
            library().isFolderThere = [look, threadsLooking, stall = stalled.look()](const juce::File& f)
            {
                ++*threadsLooking;
                EXPECT_FALSE(juce::MessageManager::existsAndIsCurrentThread())
                    << "looked on the message thread";
                return look.stalls ? stall(f) : look.isThere;
            };

            // Twice: while the first look has not returned, the second dialog starts in the
            // presets folder without another.
            for (int opening = 0; opening < 2; ++opening)
            {
                {
                    const DeadlockWatchdog watchdog(std::chrono::seconds(60));

                    if (juce::String(dialog) == "import")
                        library().openImportPresetsDialog();
                    else
                        library().openExportPresetsDialog();
                }

                // A message thread that waited for the stalled look would not be here before it
                // returned.
                if (look.stalls)
                {
                    EXPECT_FALSE(stalled.state->returned.wait(0)) << opening;
                }

                EXPECT_EQ(dialogRoot(), look.isThere ? last : presetsFolder()) << opening;
                library().closeFileDialog();
                EXPECT_EQ(openDialog(), nullptr);
            }

            EXPECT_EQ(*threadsLooking, look.stalls ? 1 : 2);
        }
}

TEST_F(PresetTransfer, ClosingWaitsForNoLookAtADialogsStartFolder)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform file dialog would open in a process of its own";

    KRX11::prepareForWindows();
    rememberAsLastFolder(library(), incoming);

    StalledLook stalled;
    library().isFolderThere = stalled.look();
    library().openExportPresetsDialog();
    ASSERT_TRUE(stalled.state->looking.wait(KRWait::defaultCapMs));
    EXPECT_EQ(dialogRoot(), presetsFolder());

    // Closing with the dialog open and its look stuck keeps the library's promise of 2 s at most.
    // Nothing waits for the look, which owns what it writes: a wait for it, even one bounded by
    // that time, would take the whole 2 s by itself.
    const auto start = juce::Time::getMillisecondCounter();
    {
        const DeadlockWatchdog watchdog(std::chrono::seconds(60));
        instance.reset();
    }
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, (juce::uint32)KRLibraryManager::jobStopTimeoutMs);
    EXPECT_FALSE(stalled.state->returned.wait(0)) << "closed while the look is still stuck";
}

TEST_F(PresetTransfer, LooksStuckInMoreDialogsThanThePoolHasWorkersHoldBackNoImportOrExport)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform file dialog would open in a process of its own";

    KRX11::prepareForWindows();

    // More instances than the pool ever has workers (one per core, four at most) open a dialog
    // each, their last folders on shares that stopped answering; none of the looks returns.
    constexpr int numStuck = 5;
    StalledLook stalled;
    const auto looks = std::make_shared<std::atomic<int>>(0);
    std::vector<std::unique_ptr<KRTestInstance>> others;

    for (int i = 0; i < numStuck; ++i)
    {
        auto& other = *others.emplace_back(std::make_unique<KRTestInstance>())->manager.libraryManager;
        rememberAsLastFolder(other, homeFolder("Share " + juce::String(i)));
        other.isFolderThere = [looks, stall = stalled.look()](const juce::File& f)
        {
            ++*looks;
            return stall(f);
        };

        other.openExportPresetsDialog();
        EXPECT_EQ(dialogRoot(), presetsFolder()) << i;
        other.closeFileDialog();
    }

    // Another instance's export and import run meanwhile, side by side, and complete.
    const auto backup = homeFolder("Backup");
    library().startExport(backup);
    library().startImport({writeFile(incoming.getChildFile("In.osnl"), "<KROstinelTag/>")});
    finishJobs();

    EXPECT_TRUE(backup.getChildFile("Factory/INIT.osnl").existsAsFile());
    EXPECT_TRUE(presetsFolder().getChildFile("In.osnl").existsAsFile());
    EXPECT_EQ(*library().exportProgress, 1.0);
    EXPECT_EQ(*library().importProgress, 1.0);
    EXPECT_TRUE(popupTypes().empty());

    EXPECT_TRUE(KRWait::until([&] { return *looks == numStuck; })) << "every dialog looked";
    EXPECT_FALSE(stalled.state->returned.wait(0)) << "the looks were still stuck";

    // The instances go with their looks stuck; the looks return after them.
    others.clear();
}

namespace
{
/** How many threads of the process look at a folder for a dialog now. */
int lookThreads()
{
    int found = 0;
    for (const auto& task :
         juce::File("/proc/self/task")
             .findChildFiles(juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        found += task.getChildFile("comm").loadFileAsString().trim() == "Ostinel look" ? 1 : 0;
    return found;
}
} // namespace

TEST_F(PresetTransfer, InstancesComingAndGoingOnAStalledFolderLeaveOneLookForItInTheProcess)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform file dialog would open in a process of its own";

    KRX11::prepareForWindows();

    const auto share = homeFolder("Share");
    StalledLook stalled;
    const auto looks = std::make_shared<std::atomic<int>>(0);
    const auto before = lookThreads();

    // Each instance opens a dialog on the stalled folder, and goes while its look is stuck.
    for (int cycle = 0; cycle < 40; ++cycle)
    {
        auto other = std::make_unique<KRTestInstance>();
        auto& library = *other->manager.libraryManager;
        rememberAsLastFolder(library, share);
        library.isFolderThere = [looks, stall = stalled.look()](const juce::File& f)
        {
            ++*looks;
            return stall(f);
        };

        library.openImportPresetsDialog();
        EXPECT_EQ(dialogRoot(), presetsFolder()) << cycle;
        library.closeFileDialog();
        other.reset();

        ASSERT_TRUE(stalled.state->looking.wait(KRWait::defaultCapMs));
        ASSERT_TRUE(KRWait::until([&] { return lookThreads() <= before + 1; })) << cycle;
    }

    EXPECT_EQ(*looks, 1);
    EXPECT_EQ(lookThreads(), juce::jmax(1, before)) << "the stuck look's thread, named so that tools show it";

    // Once the share answers, the next dialog looks again, and finds the folder.
    library().dialogFolderWaitMs = KRWait::defaultCapMs;
    library().isFolderThere = [](const juce::File& f) { return f.isDirectory(); };
    stalled.state->release.signal();
    ASSERT_TRUE(stalled.state->returned.wait(KRWait::defaultCapMs));
    rememberAsLastFolder(library(), share);
    library().openExportPresetsDialog();
    EXPECT_EQ(dialogRoot(), share);
    library().closeFileDialog();
}

//==============================================================================
// On a share that stopped answering

/** An import of "Far.osnl" from a share of its own that stops answering on demand. The share
    goes before the instance, letting go of every call it holds. */
class PresetTransferFromAShare : public PresetTransfer
{
protected:
    void SetUp() override
    {
        juce::String whyNot;
        if (!KRStalledShare::isAvailable(whyNot))
            GTEST_SKIP() << whyNot;

        share.emplace();
        ASSERT_TRUE(share->isMounted()) << share->getError();
        writeFile(share->getBackingFolder().getChildFile("Far.osnl"), "<KROstinelTag/>");
    }

    juce::File far() const { return share->getMountFolder().getChildFile("Far.osnl"); }

    std::optional<KRStalledShare> share;
};

TEST_F(PresetTransferFromAShare, TheWaitingMessageShowsWhileAChosenFilesShareDoesNotAnswer)
{
    // Not even a look at the chosen file, or at the backup's folder, answers.
    const auto backup = share->getMountFolder().getChildFile("Backup");
    ASSERT_TRUE(share->getBackingFolder().getChildFile("Backup").createDirectory());

    for (const auto isExport : {false, true})
    {
        SCOPED_TRACE(isExport ? "export" : "import");
        share->stall(KRStalledShare::Call::lookup);

        if (isExport)
            library().startExport(backup);
        else
            library().startImport({far()});

        ASSERT_TRUE(share->waitUntilStalled(1));

        EXPECT_TRUE(KRWait::until(
            [&]
            {
                const auto types = popupTypes();
                return std::find(types.begin(), types.end(),
                                 isExport ? KRPopupType::exporting : KRPopupType::importing) != types.end();
            }))
            << "the user saw nothing while the share did not answer";

        share->release();
        finishJobs();
        EXPECT_TRUE(popupTypes().empty());
    }

    EXPECT_TRUE(presetsFolder().getChildFile("Far.osnl").existsAsFile());
    EXPECT_EQ(library().getLastPath(), share->getMountFolder());
    EXPECT_TRUE(share->getBackingFolder().getChildFile("Backup/Far.osnl").existsAsFile()) << "backed up";
}

namespace
{
/** An instance's messages in a window of their own on the desktop, as an editor shows them. */
struct ShownPopups
{
    explicit ShownPopups(KRPopupController& overlayToUse) : overlay(overlayToUse)
    {
        window.setSize(1000, 750);
        window.addChildComponent(overlay);
        overlay.setBounds(window.getLocalBounds());
        shown.emplace(window);
    }

    ~ShownPopups()
    {
        shown.reset();
        window.removeChildComponent(&overlay);
    }

    KRPopupController& overlay;
    juce::Component window;
    std::optional<KRUiTest::OnDesktop> shown;
};
} // namespace

TEST_F(PresetTransferFromAShare, ABoxWhoseJobIsStuckLetsTheUserStopWaitingAndTheJobEndsWithoutATrace)
{
    struct Case
    {
        const char* name;
        bool isExport, byEscape;
    };
    const Case cases[] = {{"an import whose copy's read hangs, stopped by a click", false, false},
                          {"an export whose look at its folder hangs, stopped by Escape", true, true}};

    const auto backup = share->getMountFolder().getChildFile("Backup");
    ASSERT_TRUE(share->getBackingFolder().getChildFile("Backup").createDirectory());
    const auto temporaries = [](const juce::File& folder)
    { return folder.findChildFiles(juce::File::findFiles, true, ".*").size(); };
    ShownPopups shown(popups());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KRStalledShare::ScopedRelease releaseWhateverHappens(*share);

        // The check passes without reading, so the read that hangs is the copy's first.
        library().readImportedFile = [](const juce::File&)
        { return std::make_unique<juce::XmlElement>(KRGlobal::presetXmlTag); };

        if (c.isExport)
        {
            share->stall(KRStalledShare::Call::lookup, "Backup");
            library().startExport(backup);
        }
        else
        {
            share->stall(KRStalledShare::Call::read, "Far.osnl");
            library().startImport({far()});
        }

        ASSERT_TRUE(share->waitUntilStalled(1));
        ASSERT_FALSE(popups().popups.empty());
        auto& box = *popups().popups.back();
        EXPECT_EQ(box.type, c.isExport ? KRPopupType::exporting : KRPopupType::importing);
        ASSERT_TRUE(KRWait::until([&box] { return box.stopButton != nullptr; }))
            << "nothing lets the user stop waiting for a job that does not move";

        if (c.byEscape)
        {
            KRX11::pressKey(shown.window, KRX11::escapeKey);
        }
        else
        {
            const auto at = shown.window.getLocalPoint(box.stopButton.get(),
                                                       box.stopButton->getLocalBounds().getCentre());
            KRX11::pressButton(shown.window, at, 1);
            KRX11::releaseButton(shown.window, at, 1);
        }

        KRMessageLoop::runUntilIdle();
        EXPECT_TRUE(popupTypes().empty()) << "the box is gone";
        // After a click, the empty overlay takes the presses of the double-click time, then goes.
        EXPECT_TRUE(KRWait::until([this] { return !popups().isVisible(); }));

        // The next import starts at once: its check, which waits until let go, runs while the
        // stopped job still hangs, and its box is still up when the stopped job ends.
        struct Gate
        {
            ~Gate() { *open = true; }
            std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
            std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);
        } gate;
        library().readImportedFile = [open = gate.open, entered = gate.entered](const juce::File& file)
        {
            *entered = true;
            while (!*open)
                juce::Thread::sleep(1);
            return KRXmlFile::read(file);
        };
        const auto near = writeFile(incoming.getChildFile("Near.osnl"), "<KROstinelTag/>");
        library().startImport({near});
        ASSERT_TRUE(KRWait::until([&gate] { return gate.entered->load(); }))
            << "the next import waited for the stopped job";

        share->release();
        ASSERT_TRUE(KRWait::until([this] { return instance->manager.threadPool->getNumJobs() == 1; }))
            << "the stopped job did not end once the share answered";
        ASSERT_TRUE(KRDelivery::everythingWaiting());
        EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::importing})
            << "the stopped job showed something, or closed the next job's box";

        *gate.open = true;
        finishJobs();
        EXPECT_TRUE(presetsFolder().getChildFile("Near.osnl").existsAsFile());
        EXPECT_TRUE(popupTypes().empty());

        // Nothing of the stopped job.
        EXPECT_FALSE(presetsFolder().getChildFile("Far.osnl").exists());
        EXPECT_EQ(temporaries(presetsFolder()), 0);
        EXPECT_EQ(share->getBackingFolder().getChildFile("Backup").getNumberOfChildFiles(
                      juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                  0);
        EXPECT_EQ(temporaries(share->getBackingFolder()), 0);
        ASSERT_TRUE(presetsFolder().getChildFile("Near.osnl").deleteFile());
    }
}

TEST_F(PresetTransferFromAShare, ACopyWhoseFirstReadHangsLeavesNoTemporaryFileWhenItsInstanceEnds)
{
    // The check passes without reading, so the read that hangs is the copy's first.
    library().readImportedFile = [](const juce::File&)
    { return std::make_unique<juce::XmlElement>(KRGlobal::presetXmlTag); };

    const auto temporaries = []
    { return presetsFolder().findChildFiles(juce::File::findFiles, false, ".*").size(); };

    share->stall(KRStalledShare::Call::read, "Far.osnl");
    library().startImport({far()});
    ASSERT_TRUE(share->waitUntilStalled(1));

    // Were the process to end now, nothing it began to write would stay behind.
    EXPECT_EQ(temporaries(), 0);

    // The instance goes, leaving the job to end alone; once the share answers, it writes nothing.
    instance.reset();
    share->release();
    ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }));
    EXPECT_EQ(temporaries(), 0);
    EXPECT_FALSE(presetsFolder().getChildFile("Far.osnl").exists());
}

/** A copy held in the sync of its temporary, just before its rename, when the user stops waiting
    (as the box's STOP WAITING does) or the instance ends: once the share answers, nothing is
    renamed and the temporary goes. For a backup onto the share, and for an import into a presets
    folder that is itself on a share. */
TEST_F(PresetTransferFromAShare, ACopyStoppedWhileItsCommitHangsRenamesNothingOnceTheShareAnswers)
{
    struct Case
    {
        const char* name;
        bool isExport, byInstanceEnding;
    };
    const Case cases[] = {{"a backup, stopped by its box", true, false},
                          {"a backup, its instance ending", true, true},
                          {"an import into a presets folder on a share, stopped by its box", false, false},
                          {"an import into a presets folder on a share, its instance ending", false, true}};

    const auto backup = share->getMountFolder().getChildFile("Backup");
    const auto presetsBacking = homeFolder("Presets on a share");
    const auto filesBelow = [](const juce::File& folder)
    { return folder.findChildFiles(juce::File::findFiles, true, "*").size(); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);

        if (instance == nullptr)
            instance = std::make_unique<KRTestInstance>();

        // The presets folder itself on a share of its own for an import; the backup's folder on
        // the fixture's share for a backup.
        std::optional<KRStalledShare> presetsShare;
        if (!c.isExport)
        {
            presetsShare.emplace(presetsBacking, presetsFolder());
            ASSERT_TRUE(presetsShare->isMounted()) << presetsShare->getError();
        }

        auto& held = c.isExport ? *share : *presetsShare;
        const KRStalledShare::ScopedRelease releaseWhateverHappens(held);
        ASSERT_TRUE(share->getBackingFolder().getChildFile("Backup").createDirectory());

        library().readImportedFile = [](const juce::File&)
        { return std::make_unique<juce::XmlElement>(KRGlobal::presetXmlTag); };

        std::function<void()> stopWaiting;
        auto& started = c.isExport ? library().onExportStarted : library().onImportStarted;
        started = [&stopWaiting, shown = started](KRLibraryManager::WaitingJob job)
        {
            stopWaiting = job.stop;
            shown(std::move(job));
        };

        // The first sync there is the first copy's, of its temporary, once all of it is written.
        held.stall(KRStalledShare::Call::sync, c.isExport ? "Backup" : "");

        if (c.isExport)
            library().startExport(backup);
        else
            library().startImport({far()});

        ASSERT_TRUE(held.waitUntilStalled(1));
        ASSERT_NE(stopWaiting, nullptr);

        if (c.byInstanceEnding)
        {
            instance.reset();
        }
        else
        {
            stopWaiting();
            KRMessageLoop::runUntilIdle();
        }

        held.release();
        ASSERT_TRUE(KRWait::until(
            [&]
            {
                return c.byInstanceEnding ? KRThreadPool::reclaimLeftBehind() == 0
                                          : instance->manager.threadPool->getNumJobs() == 0;
            }))
            << "the stopped job did not end once the share answered";

        // Neither the file nor its temporary.
        if (c.isExport)
            EXPECT_EQ(filesBelow(share->getBackingFolder().getChildFile("Backup")), 0);
        else
            EXPECT_EQ(filesBelow(presetsBacking), 0);

        share->getBackingFolder().getChildFile("Backup").deleteRecursively();
    }
}

//==============================================================================
// Export

TEST_F(PresetTransfer, ExportCopiesTheWholeTreeReplacingOlderCopies)
{
    writeFile(presetsFolder().getChildFile("Mine.osnl"), "top");
    writeFile(presetsFolder().getChildFile("Sub").getChildFile("Mine.osnl"), "sub");
    const auto backup = homeFolder("Backup");
    writeFile(backup.getChildFile("Mine.osnl"), "older copy");
    writeFile(backup.getChildFile("Unrelated.txt"), "kept");

    library().startExport(backup);
    finishJobs();

    EXPECT_EQ(treeOf(backup), treeOf(presetsFolder()) + "\nUnrelated.txt");
    EXPECT_EQ(backup.getChildFile("Mine.osnl").loadFileAsString(), "top");
    EXPECT_EQ(backup.getChildFile("Sub/Mine.osnl").loadFileAsString(), "sub");
    EXPECT_EQ(backup.getChildFile("Factory/INIT.osnl").loadFileAsString(),
              factoryFolder().getChildFile("INIT.osnl").loadFileAsString());
    EXPECT_EQ(*library().exportProgress, 1.0);
    EXPECT_TRUE(popupTypes().empty()) << "the exporting popup is gone";
}

TEST_F(PresetTransfer, ExportReportsItsFailuresInOnePopup)
{
    writeFile(presetsFolder().getChildFile("One.osnl"), "1");
    writeFile(presetsFolder().getChildFile("Two.osnl"), "2");
    const auto backup = homeFolder("Backup");
    // Full folders where the copies must go.
    backup.getChildFile("One.osnl/x").createDirectory();
    backup.getChildFile("Two.osnl/x").createDirectory();

    library().startExport(backup);
    finishJobs();

    ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::exportFailedWithReason});
    EXPECT_TRUE(popupText(KRPopupType::exportFailedWithReason)
                    .endsWith(presetsFolder().getChildFile("One.osnl").getFullPathName() + "\n" +
                              presetsFolder().getChildFile("Two.osnl").getFullPathName()));
    EXPECT_TRUE(backup.getChildFile("Factory/INIT.osnl").existsAsFile()) << "the others go on";
}

TEST_F(PresetTransfer, ExportOnlyIntoAFolder)
{
    const auto aFile = incoming.getChildFile("plain.txt");

    library().startExport({});
    library().startExport(incoming.getChildFile("nowhere"));
    finishJobs();
    EXPECT_TRUE(popupTypes().empty());

    writeFile(aFile, "x");
    library().startExport(aFile);
    finishJobs();
    EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::exportFailed});
    EXPECT_EQ(aFile.loadFileAsString(), "x");
}

TEST_F(PresetTransfer, ExportCopiesWhatThePresetsFolderHoldsAndEntersNoLinkedFolder)
{
    const auto elsewhere = homeFolder("Elsewhere");
    writeFile(elsewhere.getChildFile("Foreign.osnl"), "foreign");
    const auto single = writeFile(elsewhere.getChildFile("Single.osnl"), "single");
    const auto sub = presetsFolder().getChildFile("Sub");
    const auto real = writeFile(sub.getChildFile("Real.osnl"), "real");

    // A linked folder outside would take in whatever it points at (a link to "/" the whole file
    // system); one inside holds what the backup has at its real place already. A linked preset
    // is copied as the file, wherever it is.
    ASSERT_TRUE(elsewhere.createSymbolicLink(presetsFolder().getChildFile("Elsewhere"), false));
    ASSERT_TRUE(sub.createSymbolicLink(presetsFolder().getChildFile("Sub again"), false));
    ASSERT_TRUE(real.createSymbolicLink(presetsFolder().getChildFile("Linked.osnl"), false));
    ASSERT_TRUE(single.createSymbolicLink(sub.getChildFile("Single.osnl"), false));

    const auto backup = homeFolder("Backup");
    library().startExport(backup);
    finishJobs();

    EXPECT_TRUE(popupTypes().empty());
    EXPECT_EQ(treeOf(backup), treeOf(presetsFolder()));
    EXPECT_FALSE(backup.getChildFile("Elsewhere").exists());
    EXPECT_FALSE(backup.getChildFile("Sub again").exists());

    for (const auto& [path, text] :
         {std::pair{"Linked.osnl", "real"}, std::pair{"Sub/Single.osnl", "single"}})
    {
        EXPECT_FALSE(backup.getChildFile(path).isSymbolicLink()) << path;
        EXPECT_EQ(backup.getChildFile(path).loadFileAsString(), text) << path;
    }
}

TEST_F(PresetTransfer, ExportWritesOnlyInsideTheChosenFolderAndReplacesLinksThereByCopies)
{
    writeFile(presetsFolder().getChildFile("Mine.osnl"), "mine");
    writeFile(presetsFolder().getChildFile("Other.osnl"), "other");
    writeFile(presetsFolder().getChildFile("Sub/Deep.osnl"), "deep");
    writeFile(presetsFolder().getChildFile("Sub/Inner/Deeper.osnl"), "deeper");
    const auto outside = homeFolder("Outside");
    writeFile(outside.getChildFile("notes.txt"), "notes");
    writeFile(outside.getChildFile("Unrelated/Deeper.osnl"), "theirs");
    const auto backup = homeFolder("Backup");
    ASSERT_TRUE(backup.getChildFile("Sub").createDirectory());

    struct Link
    {
        const char* path;   // in the backup
        juce::File leadsTo; // outside it
        const char* copied; // what a copy there holds; nothing for a linked folder, not entered
    };
    const Link links[] = {
        {"Mine.osnl", presetsFolder().getChildFile("Other.osnl"), "mine"},
        {"Sub/Deep.osnl", outside.getChildFile("notes.txt"), "deep"},
        {"Other.osnl", outside.getChildFile("nothing"), "other"},
        {"Factory", factoryFolder(), nullptr},
        {"Sub/Inner", outside.getChildFile("Unrelated"), nullptr},
    };

    for (const auto& link : links)
        ASSERT_TRUE(link.leadsTo.createSymbolicLink(backup.getChildFile(link.path), false)) << link.path;

    const auto presetsBefore = entriesIn(presetsFolder());
    const auto outsideBefore = entriesIn(outside);

    library().startExport(backup);
    finishJobs();

    // Whatever the links lead to keeps its entry and bytes, and nothing is added there.
    EXPECT_EQ(entriesIn(presetsFolder()), presetsBefore);
    EXPECT_EQ(entriesIn(outside), outsideBefore);

    juce::StringArray notCopied;
    for (const auto& path : juce::StringArray::fromLines(treeOf(presetsFolder())))
        if (path.startsWith("Factory/") || path.startsWith("Sub/Inner/"))
            notCopied.add(presetsFolder().getChildFile(path).getFullPathName());

    const auto report = popupText(KRPopupType::exportFailedWithReason);
    int reported = 0;
    for (const auto& line : juce::StringArray::fromLines(report))
        reported += line.contains(presetsFolder().getFullPathName()) ? 1 : 0;

    EXPECT_EQ(reported, notCopied.size()) << report;
    for (const auto& path : notCopied)
        EXPECT_TRUE(report.contains(path)) << path;

    for (const auto& link : links)
    {
        SCOPED_TRACE(link.path);
        const auto there = backup.getChildFile(link.path);

        if (link.copied == nullptr)
        {
            EXPECT_TRUE(there.isSymbolicLink()) << "a linked folder is left as it is";
        }
        else
        {
            EXPECT_FALSE(there.isSymbolicLink());
            EXPECT_TRUE(there.existsAsFile());
            EXPECT_EQ(there.loadFileAsString(), link.copied);
        }
    }
}

TEST_F(PresetTransfer, ASymbolicLinkCycleIsExportedOnce)
{
    const auto sub = presetsFolder().getChildFile("Sub");
    writeFile(sub.getChildFile("Looped.osnl"), "<KROstinelTag/>");
    ASSERT_TRUE(sub.createSymbolicLink(sub.getChildFile("again"), true));

    // A subfolder's presets are not listed: no load reaches them.
    library().updatePresetList();
    EXPECT_FALSE(library().presetNames.contains("Looped"));

    const auto backup = homeFolder("Backup");
    library().startExport(backup);
    finishJobs();

    EXPECT_TRUE(backup.getChildFile("Sub/Looped.osnl").existsAsFile());
    EXPECT_FALSE(backup.getChildFile("Sub/again").exists());
}

namespace
{
/** A folder shown at another place too (mount --bind), until this goes. */
class BindMount
{
public:
    BindMount(const juce::File& folder, const juce::File& place, bool readOnly = false) : at(place)
    {
        const auto* path = at.getFullPathName().toRawUTF8();

        if (::mount(folder.getFullPathName().toRawUTF8(), path, nullptr, MS_BIND, nullptr) != 0)
        {
            whyNot =
                "No permission to mount a folder at another place: " + juce::String(std::strerror(errno));
            return;
        }

        mounted = true;

        if (readOnly && ::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            whyNot = "No permission to mount a folder read-only: " + juce::String(std::strerror(errno));
    }

    ~BindMount()
    {
        if (mounted)
            ::umount2(at.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    /** Why the folder could not be mounted as asked; nothing when it was. */
    juce::String whyNot;

private:
    const juce::File at;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE(BindMount)
};

/** What the newest export failure says below its heading; nothing when there is none. */
juce::String exportReport(const juce::String& popupText)
{
    return popupText.fromFirstOccurrenceOf("Failed Exporting presets:", false, false).trimStart();
}

/** One reason of an export's failure message with the presets it kept from being copied. */
juce::String notCopied(const juce::String& reason, std::initializer_list<juce::String> presets)
{
    auto text = reason;
    for (const auto& path : presets)
        text << "\n" << presetsFolder().getChildFile(path).getFullPathName();
    return text;
}

} // namespace

TEST_F(PresetTransfer, ABackupNamesWhatItDidNotCopyGroupedByReason)
{
    writeFile(presetsFolder().getChildFile("One.osnl"), "1");
    writeFile(presetsFolder().getChildFile("Two.osnl"), "2");
    writeFile(presetsFolder().getChildFile("Three.osnl"), "3");
    writeFile(presetsFolder().getChildFile("Sub/Four.osnl"), "4");
    writeFile(presetsFolder().getChildFile("Sub/Five.osnl"), "5");
    const auto backup = homeFolder("Backup");
    // Full folders where two copies must go, a link to a folder where a folder must be made, and
    // a hard link of a preset at another one's name.
    backup.getChildFile("One.osnl/x").createDirectory();
    backup.getChildFile("Two.osnl/x").createDirectory();
    ASSERT_TRUE(homeFolder("Elsewhere").createSymbolicLink(backup.getChildFile("Sub"), false));
    ASSERT_EQ(::link(presetsFolder().getChildFile("One.osnl").getFullPathName().toRawUTF8(),
                     backup.getChildFile("Three.osnl").getFullPathName().toRawUTF8()),
              0);

    library().startExport(backup);
    finishJobs();

    ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::exportFailedWithReason});
    EXPECT_EQ(
        exportReport(popupText(KRPopupType::exportFailedWithReason)),
        notCopied("Not copied, as a link or a file is kept where their folder in the backup would be:",
                  {"Sub/Five.osnl", "Sub/Four.osnl"}) +
            "\n\n" +
            notCopied("Not copied, as a library entry is kept at their name in the backup:", {"Three.osnl"}) +
            "\n\n" +
            notCopied("Not copied, as something that is no file is kept at their name in the backup:",
                      {"One.osnl", "Two.osnl"}));
    EXPECT_TRUE(backup.getChildFile("Factory/INIT.osnl").existsAsFile()) << "the others go on";
}

TEST_F(PresetTransfer, ABackupOntoAReadOnlyDiskNamesEveryFileUnderOneReason)
{
    writeFile(presetsFolder().getChildFile("Mine.osnl"), "mine");
    writeFile(presetsFolder().getChildFile("Sub/Deep.osnl"), "deep");
    const auto disk = homeFolder("Disk");
    ASSERT_TRUE(disk.getChildFile("Sub").createDirectory());
    const BindMount readOnly(disk, disk, true);

    if (readOnly.whyNot.isNotEmpty())
        GTEST_SKIP() << readOnly.whyNot;

    library().startExport(disk);
    finishJobs();

    juce::StringArray lines;
    lines.add("Not copied, as their folder in the backup cannot be written:");
    for (const auto& path : juce::StringArray::fromLines(treeOf(presetsFolder())))
        lines.add(presetsFolder().getChildFile(path).getFullPathName());

    EXPECT_EQ(exportReport(popupText(KRPopupType::exportFailedWithReason)), lines.joinIntoString("\n"));
}

TEST_F(PresetTransfer, ABackupNeverChangesWhatTheLibraryReadsNorAddsToIt)
{
    // A library with a subfolder of its own ("Favs"), one named like the presets folder holding a
    // preset found only there, a preset that is a link to a file in the user's backup folder, one
    // whose chain of links passes through that folder, and a linked folder; where a share can be
    // mounted, a preset linked to a file on it.
    const auto backup = homeFolder("Backup");
    const auto elsewhere = homeFolder("Elsewhere");
    const auto ways = homeFolder("Ways");
    const auto namedLikeIt = presetsFolder().getFileName() + "/";
    writeFile(presetsFolder().getChildFile("Bass.osnl"), "top bass");
    writeFile(presetsFolder().getChildFile("Lead.osnl"), "top lead");
    writeFile(presetsFolder().getChildFile("Mine.osnl"), "library mine");
    writeFile(presetsFolder().getChildFile("Middle.osnl"), "library middle");
    writeFile(presetsFolder().getChildFile("Favs/Bass.osnl"), "favs bass");
    writeFile(presetsFolder().getChildFile(namedLikeIt + "Lead.osnl"), "sub lead");
    writeFile(presetsFolder().getChildFile(namedLikeIt + "Only.osnl"), "only there");
    writeFile(elsewhere.getChildFile("Linked.osnl"), "linked");
    ASSERT_TRUE(elsewhere.getChildFile("Inner").createDirectory());
    ASSERT_TRUE(writeFile(backup.getChildFile("Mine.osnl"), "zeta")
                    .createSymbolicLink(presetsFolder().getChildFile("Zeta.osnl"), false));
    ASSERT_TRUE(elsewhere.createSymbolicLink(presetsFolder().getChildFile("Out"), false));
    writeFile(elsewhere.getChildFile("End.osnl"), "end");
    ASSERT_EQ(
        ::symlink("../Elsewhere/End.osnl", backup.getChildFile("Middle.osnl").getFullPathName().toRawUTF8()),
        0);
    ASSERT_TRUE(backup.getChildFile("Middle.osnl")
                    .createSymbolicLink(presetsFolder().getChildFile("Chain.osnl"), false));

    // In the backup folder, hard links of library presets: one at its own name, the copy's very
    // source, and one at the name of another preset.
    const auto hardLink = [](const juce::File& from, const juce::File& to)
    { return ::link(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0; };
    ASSERT_TRUE(hardLink(presetsFolder().getChildFile("Lead.osnl"), backup.getChildFile("Lead.osnl")));
    ASSERT_TRUE(hardLink(presetsFolder().getChildFile("Lead.osnl"), backup.getChildFile("Bass.osnl")));

    juce::String whyNoShare;
    std::optional<KRStalledShare> share;

    if (KRStalledShare::isAvailable(whyNoShare))
    {
        share.emplace();
        ASSERT_TRUE(share->isMounted()) << share->getError();
        writeFile(share->getBackingFolder().getChildFile("Far.osnl"), "far");
        ASSERT_TRUE(share->getMountFolder()
                        .getChildFile("Far.osnl")
                        .createSymbolicLink(presetsFolder().getChildFile("0 Far.osnl"), false));
    }

    std::optional<KRStalledShare::ScopedRelease> released;
    if (share)
        released.emplace(*share);

    const auto refused = [](const juce::File& chosen, const juce::String& why)
    { return chosen.getFullPathName().quoted() + why; };
    const juce::String isThePresetsFolder =
        " is the presets folder itself: a backup there would copy every preset onto itself. Please choose a "
        "folder outside the presets folder.";
    const juce::String isInside = " is inside the presets folder: a backup there would copy the library into "
                                  "itself. Please choose a folder outside it.";
    const auto reachedThroughOut = [](const char* folder)
    {
        return juce::String(folder) +
               " the library reaches through its entry \"Out\": a backup there would write into what the "
               "library reads. Please choose a folder outside it.";
    };

    const auto holder = presetsFolder().getParentDirectory();
    ASSERT_TRUE(
        presetsFolder().getChildFile("Favs").createSymbolicLink(backup.getChildFile("ToFavs"), false));
    ASSERT_TRUE(presetsFolder().createSymbolicLink(ways.getChildFile("ToPresets"), false));
    const auto upFromFavs =
        juce::File::createFileWithoutCheckingPath(backup.getFullPathName() + "/ToFavs/..");
    const auto boundFavs = homeFolder("BoundFavs");
    std::optional<BindMount> bound;
    const auto swapped = homeFolder("Swapped");
    const auto swappedBefore = swapped.getSiblingFile("Swapped before");
    const auto disk = share ? share->getMountFolder().getChildFile("Disk") : juce::File();

    struct Case
    {
        const char* chosen;
        juce::File folder;
        juce::String report; // what the failure message says below its heading
        // Makes what the case needs; why it cannot be made here, or nothing.
        std::function<juce::String()> prepare = [] { return juce::String(); };
        // Done while the backup runs.
        std::function<void()> meanwhile = [] {};
    };
    const Case cases[] = {
        {"the presets folder", presetsFolder(), refused(presetsFolder(), isThePresetsFolder)},
        {"the presets folder by \"..\" from the link to a subfolder", upFromFavs,
         refused(upFromFavs, isThePresetsFolder)},
        {"the presets folder through a link", ways.getChildFile("ToPresets"),
         refused(ways.getChildFile("ToPresets"), isThePresetsFolder)},
        {"a subfolder of the presets folder", presetsFolder().getChildFile("Favs"),
         refused(presetsFolder().getChildFile("Favs"), isInside)},
        {"that subfolder through a link", backup.getChildFile("ToFavs"),
         refused(backup.getChildFile("ToFavs"), isInside)},
        {"that subfolder mounted at another place", boundFavs, refused(boundFavs, isInside),
         [&]
         {
             bound.emplace(presetsFolder().getChildFile("Favs"), boundFavs);
             return bound->whyNot;
         }},
        {"a folder a link of the library leads to, through that link", presetsFolder().getChildFile("Out"),
         refused(presetsFolder().getChildFile("Out"), reachedThroughOut(" is a folder"))},
        {"a folder inside that one", elsewhere.getChildFile("Inner"),
         refused(elsewhere.getChildFile("Inner"), reachedThroughOut(" is inside a folder"))},
        {"a folder holding what library entries are or lead to, a link in a chain among them", backup,
         notCopied("Not copied, as a library entry is kept at their name in the backup:",
                   {"Bass.osnl", "Middle.osnl", "Mine.osnl"})},
        {"the folder holding the presets folder", holder,
         notCopied("Not copied, as their folder in the backup is one of the library's:",
                   {namedLikeIt + "Lead.osnl", namedLikeIt + "Only.osnl"})},
        // The first copy's read is held until the chosen path leads into the library.
        {"a folder swapped for a link to a subfolder of the library while the backup runs",
         swapped,
         {},
         [&]
         {
             if (!share)
                 return whyNoShare;
             share->stall(KRStalledShare::Call::read, "Far.osnl");
             return juce::String();
         },
         [&]
         {
             ASSERT_TRUE(share->waitUntilStalled(1));
             ASSERT_EQ(
                 ::rename(swapped.getFullPathName().toRawUTF8(), swappedBefore.getFullPathName().toRawUTF8()),
                 0);
             ASSERT_TRUE(presetsFolder().getChildFile("Favs").createSymbolicLink(swapped, false));
             share->release();
         }},
        // One inode number on two disks: the share's folder has the presets folder's, its file
        // that of the preset of the same name.
        {"a folder on another disk whose inode numbers are the library's there",
         disk,
         {},
         [&]
         {
             if (!share)
                 return whyNoShare;

             struct stat presets = {}, bass = {};
             ::stat(presetsFolder().getFullPathName().toRawUTF8(), &presets);
             ::stat(presetsFolder().getChildFile("Bass.osnl").getFullPathName().toRawUTF8(), &bass);
             writeFile(share->getBackingFolder().getChildFile("Disk/Bass.osnl"), "theirs");
             share->reportInode("Disk", presets.st_ino);
             share->reportInode("Disk/Bass.osnl", bass.st_ino);
             return juce::String();
         }},
    };

    juce::StringArray skipped;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        const auto libraryBefore = entriesIn(presetsFolder());
        const auto elsewhereBefore = entriesIn(elsewhere);
        const auto backupLinksBefore = entriesIn(backup);

        if (const auto whyNot = c.prepare(); whyNot.isNotEmpty())
        {
            skipped.add(juce::String(c.chosen) + ": " + whyNot);
            continue;
        }

        library().startExport(c.folder);
        c.meanwhile();
        finishJobs();

        // Every entry keeps its inode and bytes (a link's those of what it leads to), and none
        // comes or goes.
        EXPECT_EQ(entriesIn(presetsFolder()), libraryBefore);
        EXPECT_EQ(entriesIn(elsewhere), elsewhereBefore);
        EXPECT_EQ(exportReport(popupText(KRPopupType::exportFailedWithReason)), c.report);

        if (c.folder == backup)
        {
            // The rest is copied as usual, over the hard link at the preset's own name too.
            EXPECT_EQ(entriesIn(backup).at("Lead.osnl"), backupLinksBefore.at("Lead.osnl"));
            EXPECT_EQ(backup.getChildFile("Zeta.osnl").loadFileAsString(), "zeta");
            EXPECT_EQ(backup.getChildFile("Chain.osnl").loadFileAsString(), "end");
            EXPECT_EQ(backup.getChildFile("Favs/Bass.osnl").loadFileAsString(), "favs bass");
        }

        clearPopups();
    }

    EXPECT_EQ(holder.getChildFile("Favs/Bass.osnl").loadFileAsString(), "favs bass")
        << "the folder holding the presets folder takes the rest of the backup";

    if (share)
    {
        EXPECT_EQ(treeOf(swappedBefore), treeOf(presetsFolder())) << "the whole backup went where it began";
        EXPECT_EQ(disk.getChildFile("Bass.osnl").loadFileAsString(), "top bass");
    }

    if (!skipped.isEmpty())
        GTEST_SKIP() << "The other cases ran; skipped: " << skipped.joinIntoString("; ");
}
