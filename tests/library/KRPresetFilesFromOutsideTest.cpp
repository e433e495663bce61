/*
 * Tests how the preset library treats files put into its folders from outside the program:
 * documents from hostileDocuments, names in several scripts, a damaged preset met while stepping,
 * leftovers of a write killed part-way, special files and links, junk inside presets, a favourite
 * mark changed in place, and links standing for presets. OutsideFiles starts each test with an
 * emptied presets folder and an existing factory folder holding nothing, rebuilding the instance
 * so its list holds only INIT. The tests create files directly on disk, then call updatePresetList
 * or build a new KRTestInstance so the library scans them. Each then acts through library() and
 * checks popups, the current preset name, dry/wet and the files left on disk.
 */
#include "core/KRGlobal.h"
#include "core/KRXmlFile.h"
#include "library/KRLibraryFixture.h"
#include "support/KRHostileXml.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A short list: no factory presets, only "INIT" and what a test saves. */
class OutsideFiles : public LibraryFixture
{
protected:
    // The instance is dropped before the folders change and rebuilt afterwards, so the new
    // instance's first scan sees the emptied folders.
    OutsideFiles()
    {
        instance.reset();
        presetsFolder().deleteRecursively();
        factoryFolder().createDirectory();
        instance = std::make_unique<KRTestInstance>();
    }

    /** Makes name the loaded preset without reading its file, as a host state does. */
    void setLoadedName(const juce::String& name)
    {
        // The state carries only the loadedPreset attribute, so the name becomes current without
        // the preset file being opened.
        juce::XmlElement state(KRGlobal::stateXmlTag);
        state.setAttribute("loadedPreset", name);
        library().loadStateFromXml(&state, false);
    }
};
} // namespace

TEST_F(OutsideFiles, WhatTookTheProgramDownIsRefusedByEveryReaderOfPresets)
{
    // The folder that imports are taken from.
    const auto incoming = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("In");

    // Every document goes through the same readers: load, favourite, slot store and import,
    // followed by a check that the file's bytes are untouched.
    for (const auto& hostile : hostileDocuments("KROstinelTag name=\"Shared\""))
    {
        SCOPED_TRACE(hostile.what);
        const auto deep = presetsFolder().getChildFile("Deep.osnl");
        ASSERT_TRUE(hostile.writeTo(deep));

        // Each time as a new instance finds the file.
        instance.reset();
        instance = std::make_unique<KRTestInstance>();
        sequencer().setDryWet(0.4, false);

        library().loadPresetWithName("Deep");
        EXPECT_EQ(popupText(KRPopupType::presetLoadFailed),
                  "Failed to load preset with name:\r\n\r\nDeep\r\n\r\nThe file is not a preset.");
        EXPECT_EQ(library().getCurrentPresetName(), "INIT");
        EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.4);
        clearPopups();

        // The mark is kept in the file, so a file that is not a preset still reads as not
        // favourite after the attempt.
        library().setPresetFavorite("Deep");
        EXPECT_FALSE(library().isPresetFavorite("Deep"));

        // Storing a slot writes the slots into the loaded preset's file, which must be read first.
        setLoadedName("Deep");
        // Storing slot 0 must read Deep first, and fails with a save popup instead of writing
        // slots into it.
        library().quickPresetClicked(0);
        EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetSaveFailed});
        clearPopups();

        const auto shared = incoming.getChildFile("Shared.osnl");
        ASSERT_TRUE(hostile.writeTo(shared));
        // The import is refused under the file's name and creates nothing in the presets folder.
        library().startImport({shared});
        finishJobs();
        EXPECT_EQ(popupText(KRPopupType::importFailed),
                  "Failed Importing presets.\"Shared.osnl\": not a preset");
        EXPECT_FALSE(presetsFolder().getChildFile("Shared.osnl").exists());
        clearPopups();

        // Byte-for-byte equality shows that none of the readers rewrote, truncated or repaired the
        // file.
        juce::MemoryBlock kept;
        ASSERT_TRUE(deep.loadFileAsData(kept));
        EXPECT_EQ(kept, juce::MemoryBlock(hostile.bytes.data(), hostile.bytes.size()));
    }
}

TEST_F(OutsideFiles, NamesInAnyScriptListLoadRenameAndDelete)
{
    // Multi-byte UTF-8 names; the literal is split because a hex escape would otherwise run on
    // into the following hex letters a and d.
    const auto cafe = juce::String::fromUTF8("Caf\xc3\xa9 \xc3\x91"
                                             "and\xc3\xba \xe6\x9d\xb1\xe4\xba\xac");
    const auto renamed = juce::String::fromUTF8("\xd0\x9c\xd0\xbe\xd1\x80\xd0\xb5 2");
    savePresetWithDryWet(cafe, 0.3);
    ASSERT_TRUE(presetsFolder().getChildFile(cafe + ".osnl").existsAsFile());

    // A new instance rescans the disk, so the name is read back from the file name rather than
    // kept in memory.
    instance = std::make_unique<KRTestInstance>();
    ASSERT_TRUE(library().presetNames.contains(cafe));

    library().loadPresetWithName(cafe);
    EXPECT_EQ(library().getCurrentPresetName(), cafe);
    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.3);

    // The rename keeps the preset current under its new name and moves its file.
    EXPECT_TRUE(library().renamePreset(library().presetNames.indexOf(cafe), renamed));
    EXPECT_EQ(library().getCurrentPresetName(), renamed);
    EXPECT_TRUE(presetsFolder().getChildFile(renamed + ".osnl").existsAsFile());

    EXPECT_TRUE(library().removePreset(renamed));
    EXPECT_FALSE(library().presetNames.contains(renamed));
    EXPECT_TRUE(popupTypes().empty());
}

TEST_F(OutsideFiles, AStepPastAPresetThatFailsToLoadMovesOnToTheNextOne)
{
    // B is a damaged file between A and C, so the sorted list is INIT, A, B, C, D.
    savePresetWithDryWet("A", 0.1);
    writeFile(presetsFolder().getChildFile("B.osnl"), "damaged <");
    savePresetWithDryWet("C", 0.3);
    savePresetWithDryWet("D", 0.4);
    ASSERT_EQ(library().presetNames, juce::StringArray({"INIT", "A", "B", "C", "D"}));

    // Maps the controller with the given function name to a CC number through its index.
    const auto assign = [this](const char* function, int cc)
    { instance->mappings.setControllerCC(instance->mappings.getControllerWithName(function)->index, cc); };
    assign("Increment_Preset", 20);
    assign("Decrement_Preset", 21);

    struct Case
    {
        const char* how;
        const char* from;
        std::function<void()> step;
        const char* reached;
    };
    // Each case starts on a neighbour of B, so its first step always lands on B.
    const Case cases[] = {
        {"next", "A", [this] { library().loadNextPreset(); }, "C"},
        {"previous", "C", [this] { library().loadPreviousPreset(); }, "A"},
        // Learned functions step on the message thread.
        {"learned increment", "A", [this] { instance->mappings.controllerChanged(20, 127, true); }, "C"},
        {"learned decrement", "C", [this] { instance->mappings.controllerChanged(21, 127, true); }, "A"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        // The first step tries B, fails and leaves from loaded; the second step starts from B's
        // place, so it reaches the preset beyond B instead of trying B again.
        library().loadPresetWithName(c.from);

        c.step();
        // KRWait::until is needed because learned steps run later on the message thread, not
        // inside controllerChanged.
        KRWait::until([this] { return popupText(KRPopupType::presetLoadFailed).isNotEmpty(); });
        EXPECT_EQ(popupText(KRPopupType::presetLoadFailed),
                  "Failed to load preset with name:\r\n\r\nB\r\n\r\nThe file is not a preset.");
        EXPECT_EQ(library().getCurrentPresetName(), c.from);
        clearPopups();

        c.step();
        KRWait::until([this, &c] { return library().getCurrentPresetName() == c.reached; });
        EXPECT_EQ(library().getCurrentPresetName(), c.reached);
        EXPECT_TRUE(popupTypes().empty());
    }

    // A preset loaded in between is where the next step starts.
    library().loadPresetWithName("A");
    // This step fails on B; loading D afterwards must reset the position, so the next step from D
    // wraps round to INIT.
    library().loadNextPreset();
    clearPopups();
    library().loadPresetWithName("D");
    library().loadNextPreset();
    EXPECT_EQ(library().getCurrentPresetName(), "INIT");
}

TEST_F(OutsideFiles, WhatAWriteCutShortByACrashLeavesIsNeitherListedNorExported)
{
    // The file path is taken before the save, for the same name the save then writes.
    const auto preset = library().getPresetFile("Alpha");
    savePresetWithDryWet("Alpha", 0.2);
    const auto before = preset.loadFileAsString();

    // A process that dies as it writes the file: allowed no file size at all, the system ends it
    // (SIGXFSZ) at its first write, as a crash or a power cut would, before the new file replaces
    // the old one.
    const auto child = fork();
    // A negative result means fork failed, and the test stops.
    ASSERT_GE(child, 0);

    if (child == 0)
    {
        // Soft and hard limits of zero bytes, so the child's first write past size zero exceeds
        // the limit.
        rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        // SIGXFSZ is set to its default action, which ends the process, so an inherited ignore
        // cannot turn the signal into a plain write error.
        std::signal(SIGXFSZ, SIG_DFL);
        juce::XmlElement big(KRGlobal::presetXmlTag);
        big.setAttribute("padding", juce::String::repeatedString("x", 100000));
        // The padding of 100000 characters guarantees the write needs at least one block, so the
        // limit is reached.
        KRXmlFile::write(big, preset);
        // Reached only if the write was not killed; _exit skips the forked copy's static
        // destructors and atexit handlers.
        _exit(0);
    }

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit would mean the write never reached the limit, so the rest of the test would
    // prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

    const auto leftovers = presetsFolder().findChildFiles(juce::File::findFiles, false, "*");
    // Two entries: Alpha.osnl still intact and the partial file the killed write left beside it.
    ASSERT_EQ(leftovers.size(), 2) << "the preset and what the write left";
    EXPECT_EQ(preset.loadFileAsString(), before);

    library().updatePresetList();
    // The partial file is not listed as a preset.
    EXPECT_EQ(library().presetNames, juce::StringArray({"INIT", "Alpha"}));

    const auto backup = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Backup");
    backup.deleteRecursively();
    backup.createDirectory();
    library().startExport(backup);
    finishJobs();
    // The export copies INIT and Alpha only, leaving the partial file out.
    EXPECT_EQ(backup.findChildFiles(juce::File::findFiles, true, "*").size(), 2) << "INIT and Alpha";
}

TEST_F(OutsideFiles, WhatIsListedIsWhatLoadsAndAFailedLoadSaysWhy)
{
    // Opening a FIFO for reading can block until a writer appears, so a reader that waits on one
    // ends the test after 120 seconds instead of hanging it.
    const DeadlockWatchdog watchdog(std::chrono::seconds(120));
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto top = presetsFolder();
    const auto fifo = [](const juce::File& f)
    { return ::mkfifo(f.getFullPathName().toRawUTF8(), 0600) == 0; };
    // Makes f a link leading to target, replacing whatever is at f.
    const auto link = [](const juce::File& f, const juce::File& target)
    { return target.createSymbolicLink(f, true); };
    const auto preset = [](const juce::File& f, double dryWet)
    {
        return writeFile(f,
                         "<KROstinelTag><sequencer dryWet=\"" + juce::String(dryWet) + "\"/></KROstinelTag>")
            .existsAsFile();
    };
    // resize fills up to maxBytes with spaces, counting the 18-byte prefix, and the 18-byte tail
    // follows, so the well-formed document is maxBytes + 18 bytes long.
    std::string large = "<KROstinelTag><!--";
    large.resize((size_t)KRXmlFile::maxBytes, ' ');
    large += "--></KROstinelTag>";

    struct Case
    {
        const char* what;
        juce::String name;
        std::function<bool()> make;
        bool listed;
        juce::String whyNot; // empty: loads, with dry/wet 0.25
    };
    // gone is for names that are not files at the top level of the presets folder, and unreadable
    // is for entries that are not regular files.
    const juce::String gone = "The file is gone.", unreadable = "The file cannot be read.";
    const Case cases[] = {
        {"a preset", "Plain", [&] { return preset(top.getChildFile("Plain.osnl"), 0.25); }, true, {}},
        {"a name starting with ~",
         "~tilde",
         [&] { return preset(top.getChildFile("./~tilde.osnl"), 0.25); },
         true,
         {}},
        {"a link to a preset",
         "Linked",
         [&]
         {
             return preset(home.getChildFile("Elsewhere.osnl"), 0.25) &&
                    link(top.getChildFile("Linked.osnl"), home.getChildFile("Elsewhere.osnl"));
         },
         true,
         {}},
        {"a FIFO", "Fifo", [&] { return fifo(top.getChildFile("Fifo.osnl")); }, false, unreadable},
        {"a link to a FIFO", "FifoLink",
         [&]
         {
             return fifo(home.getChildFile("fifo")) &&
                    link(top.getChildFile("FifoLink.osnl"), home.getChildFile("fifo"));
         },
         false, unreadable},
        {"a link to a device", "Device",
         [&] { return link(top.getChildFile("Device.osnl"), juce::File("/dev/zero")); }, false, unreadable},
        {"a folder", "Folder", [&] { return top.getChildFile("Folder.osnl").createDirectory().wasOk(); },
         false, unreadable},
        {"a preset in a subfolder", "Inner", [&] { return preset(top.getChildFile("sub/Inner.osnl"), 0.25); },
         false, gone},
        {"a name at the top and in a subfolder",
         "Twice",
         [&] {
             return preset(top.getChildFile("Twice.osnl"), 0.25) &&
                    preset(top.getChildFile("sub/Twice.osnl"), 0.75);
         },
         true,
         {}},
        {"a protected name at the top", "OSNL2 Preset 01",
         [&] { return preset(top.getChildFile("OSNL2 Preset 01.osnl"), 0.75); }, false, gone},
        {"another name in the Factory folder", "Mine",
         [&] { return preset(factoryFolder().getChildFile("Mine.osnl"), 0.75); }, false, gone},
        {"a line break in the name", "Line\nBreak",
         [&] { return preset(top.getChildFile("Line\nBreak.osnl"), 0.25); }, false,
         "No file can have that name."},
        {"a damaged file", "Damaged",
         [&] { return writeFile(top.getChildFile("Damaged.osnl"), "<KROstinelTag>").exists(); }, true,
         "The file is not a preset."},
        {"a file past the bound", "Large",
         [&] { return top.getChildFile("Large.osnl").replaceWithData(large.data(), large.size()); }, true,
         "The file is too large."},
        {"another document", "Foreign",
         [&] { return writeFile(top.getChildFile("Foreign.osnl"), "<Other/>").exists(); }, true,
         "The file is not a preset."},
    };

    // Every entry is made before the new instance, so a single first scan has to cope with all of
    // them.
    for (const auto& c : cases)
        ASSERT_TRUE(c.make()) << c.what;

    // A new instance finds them all at its start.
    instance = std::make_unique<KRTestInstance>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(library().presetNames.contains(c.name), c.listed);
        // No entry carries a mark, and looking up a FIFO or a device as a favourite must not block
        // or fail.
        EXPECT_FALSE(library().isPresetFavorite(c.name));

        // 0.5 is the marker that every failed load must leave unchanged.
        sequencer().setDryWet(0.5, false);
        library().loadPresetWithName(c.name);

        if (c.whyNot.isEmpty())
        {
            EXPECT_TRUE(popupTypes().empty());
            EXPECT_EQ(library().getCurrentPresetName(), c.name);
            EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.25);
        }
        else
        {
            EXPECT_EQ(popupText(KRPopupType::presetLoadFailed),
                      "Failed to load preset with name:\r\n\r\n" + c.name + "\r\n\r\n" + c.whyNot);
            EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.5);
        }

        clearPopups();
    }

    // One that is listed and then goes.
    ASSERT_TRUE(top.getChildFile("Plain.osnl").deleteFile());
    library().loadPresetWithName("Plain");
    EXPECT_EQ(popupText(KRPopupType::presetLoadFailed),
              "Failed to load preset with name:\r\n\r\nPlain\r\n\r\n" + gone);
    clearPopups();

    // A name with a control character is not written either.
    const auto before = filesBelowHome();
    library().savePreset("Line\nBreak", false);
    EXPECT_EQ(popupText(KRPopupType::presetSaveFailed),
              "Failed to save preset with name:\r\n\r\nLine\nBreak\r\n\r\nNo file can have that name.");
    EXPECT_EQ(filesBelowHome(), before);
}

TEST_F(OutsideFiles, ARewriteKeepsWhatTheProgramKnowsAndNothingThatGrows)
{
    // A preset as the program saves it, with slot 2 stored, and junk put in by hand.
    sequencer().setDryWet(0.3, false);
    // Slot 2 is stored before the save, so the saved file contains a quickPreset2 element to
    // inject junk into.
    library().quickPresetClicked(2);
    savePresetWithDryWet("Grow", 0.3);
    const auto file = library().getPresetFile("Grow");
    const auto saved = file.loadFileAsString();
    // Each quote is written back as a six-byte escape, so 720000 quotes become 4320000 bytes.
    const auto quotes = juce::String::repeatedString("\"", 720000); // 4.3 MB once escaped

    struct Junk
    {
        const char* what;
        juce::String text;
    };
    // Each variant injects into the saved text a part the program either does not know or knows
    // only with a bad value.
    const Junk junks[] = {
        {"a growing attribute of its own",
         saved.replace("<KROstinelTag ", "<KROstinelTag junk='" + quotes + "' ")},
        {"a growing attribute of the sequencer",
         saved.replace("<sequencer ", "<sequencer junk='" + quotes + "' ")},
        {"a known attribute of junk", saved.replace("shuffle=\"0.0\"", "shuffle='" + quotes + "'")},
        {"a growing attribute of a slot",
         saved.replace("<quickPreset2 ", "<quickPreset2 junk='" + quotes + "' ")},
        {"elements, text and CDATA the format does not use",
         saved.replace("<sequencer ", "<other><deep/></other>text<![CDATA[ ]]><sequencer ")
             .replace("<quickPreset2 ", "<QUICKPRESET2 dryWet=\"0.3\"/><quickPreset2 ")},
    };

    struct Rewrite
    {
        const char* what;
        std::function<void()> rewrite;
        juce::String nameAfter;
    };
    const Rewrite rewrites[] = {
        {"a favourite mark", [this] { library().setPresetFavorite("Grow"); }, "Grow"},
        {"a rename", [this] { library().renamePreset(library().presetNames.indexOf("Grow"), "Grown"); },
         "Grown"},
        {"a stored slot", [this] { library().quickPresetClicked(5); }, "Grow"},
    };

    // Five junk variants times three rewrites give 15 cases.
    for (const auto& junk : junks)
    {
        for (const auto& r : rewrites)
        {
            SCOPED_TRACE(juce::String(junk.what) + ", " + r.what);
            // The previous rename leaves Grown.osnl, which is deleted so the rename target is free
            // again.
            library().getPresetFile("Grown").deleteFile();
            writeFile(file, junk.text);
            library().updatePresetList();
            library().loadPresetWithName("Grow");
            ASSERT_TRUE(popupTypes().empty());

            r.rewrite();
            EXPECT_TRUE(popupTypes().empty());

            const auto rewritten = library().getPresetFile(r.nameAfter);
            ASSERT_NE(KRXmlFile::read(rewritten), nullptr);
            // Any carried-over junk adds over 720000 characters, so the rewritten file would pass
            // twice the saved length.
            EXPECT_LT(rewritten.getSize(), saved.length() * 2) << "junk carried over";
            EXPECT_FALSE(rewritten.loadFileAsString().contains("junk"));
            EXPECT_FALSE(rewritten.loadFileAsString().contains("other"));

            // It loads, with its sound and its slot.
            sequencer().setDryWet(0.9, false);
            library().loadPresetWithName(r.nameAfter);
            EXPECT_TRUE(popupTypes().empty());
            EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.3);
            sequencer().setDryWet(0.9, false);
            // Recalling slot 2 must restore the 0.3 it stored, so the slot survived the rewrite.
            library().quickPresetClicked(2);
            EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.3);

            // Written again, it is the same text.
            const auto once = rewritten.loadFileAsString();
            // After two more rewrites the text equals once, so rewriting a rewritten file is
            // stable.
            library().setPresetFavorite(r.nameAfter);
            library().setPresetFavorite(r.nameAfter);
            EXPECT_EQ(rewritten.loadFileAsString(), once);
            clearPopups();
        }
    }
}

TEST_F(OutsideFiles, AFavouriteMarkIsReadOncePerChangeOfItsFile)
{
    savePresetWithDryWet("Fav", 0.5);
    library().setPresetFavorite("Fav");
    ASSERT_TRUE(library().isPresetFavorite("Fav"));

    // The same bytes but for the mark, in place, and the same modification time: the list, which
    // asks at every repaint, does not read the file again.
    const auto file = library().getPresetFile("Fav");
    const auto unmarked = file.loadFileAsString().replace("favorite=\"1\"", "favorite=\"0\"");
    struct stat before;
    // The times are taken before the in-place write so they can be put back afterwards.
    ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &before), 0);
    {
        // Seeking to zero and truncating overwrites the same inode, and since 1 and 0 are the same
        // length, the size is unchanged too.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        out.setPosition(0);
        out.truncate();
        out.writeText(unmarked, false, false, nullptr);
    }
    const timespec times[] = {before.st_atim, before.st_mtim};
    // With inode, size and modification time all restored, the cached mark is still returned.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    EXPECT_TRUE(library().isPresetFavorite("Fav"));

    // Once it has changed, it is read again.
    ASSERT_TRUE(file.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5)));
    EXPECT_FALSE(library().isPresetFavorite("Fav"));
}

TEST_F(OutsideFiles, APresetThatIsALinkIsWrittenThroughAndRenamedAsALink)
{
    // A preset kept in a shared folder, and a link to it in the presets folder; the link relative
    // or not.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto shared = home.getChildFile("Shared").getChildFile("Groove.osnl");
    const auto saved = savePresetWithDryWet("Groove", 0.3).loadFileAsString();
    // The same target as a path relative to the presets folder, the second form the link is made
    // with.
    const auto relative = shared.getRelativePathFrom(presetsFolder());

    struct Rewrite
    {
        const char* what;
        std::function<void()> rewrite;
        juce::String nameAfter;
        std::function<bool(const juce::XmlElement&)> holds; // what the shared file holds after
    };
    const Rewrite rewrites[] = {
        {"a favourite mark", [this] { library().setPresetFavorite("Groove"); }, "Groove",
         [](const juce::XmlElement& p) { return p.getIntAttribute("favorite") == 1; }},
        {"a stored slot", [this] { library().quickPresetClicked(4); }, "Groove",
         [](const juce::XmlElement& p)
         {
             const auto* slots = KRXmlFile::firstChildIgnoringCase(p, "quickPresets");
             return slots != nullptr && slots->getChildByName("quickPreset4") != nullptr;
         }},
        {"a save over it",
         [this]
         {
             sequencer().setDryWet(0.7, false);
             library().savePreset("Groove", false);
         },
         "Groove",
         [](const juce::XmlElement& p)
         { return p.getChildByName("sequencer")->getDoubleAttribute("dryWet") == 0.7; }},
        {"a rename", [this] { library().renamePreset(library().presetNames.indexOf("Groove"), "Renamed"); },
         "Renamed", [](const juce::XmlElement& p) { return p.getStringAttribute("name") == "Renamed"; }},
    };

    // Two link texts times four rewrites give eight cases.
    for (const auto& linkTo : {shared.getFullPathName(), relative})
    {
        for (const auto& r : rewrites)
        {
            SCOPED_TRACE(juce::String(r.what) + ", the link holding " + linkTo);
            // Each case rebuilds the link at Groove.osnl and a fresh shared file, and clears any
            // Renamed.osnl from before.
            const auto link = library().getPresetFile("Groove");
            library().getPresetFile("Renamed").deleteFile();
            link.deleteFile();
            writeFile(shared, saved);
            // symlink stores linkTo verbatim, so the relative form resolves from the presets
            // folder.
            ASSERT_EQ(::symlink(linkTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
            library().updatePresetList();
            library().loadPresetWithName("Groove");
            ASSERT_EQ(sequencer().dryWet, 0.3);

            r.rewrite();

            EXPECT_TRUE(popupTypes().empty());
            const auto after = library().getPresetFile(r.nameAfter);
            EXPECT_TRUE(after.isSymbolicLink());
            // The link's own text is unchanged, absolute or relative, and it still resolves to the
            // shared file.
            EXPECT_EQ(after.getNativeLinkedTarget(), linkTo);
            EXPECT_EQ(after.getLinkedTarget(), shared);
            const auto read = KRXmlFile::read(shared);
            ASSERT_NE(read, nullptr);
            EXPECT_TRUE(r.holds(*read));
            // No temporary or leftover file beside the shared one.
            EXPECT_EQ(shared.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1)
                << "nothing left beside the shared file";
            EXPECT_EQ(presetsFolder().getNumberOfChildFiles(juce::File::findFiles), 1)
                << "the link alone, nothing beside it";
            EXPECT_TRUE(library().presetNames.contains(r.nameAfter));
            clearPopups();
        }
    }
}

TEST_F(OutsideFiles, ASaveThroughALinkThatLeadsToNoFileIsRefusedAndChangesNothing)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto lost = presetsFolder().getChildFile("Lost.osnl");
    const auto loop = presetsFolder().getChildFile("Loop.osnl");
    const auto device = presetsFolder().getChildFile("Device.osnl");
    ASSERT_EQ(::symlink(home.getChildFile("Gone/Lost.osnl").getFullPathName().toRawUTF8(),
                        lost.getFullPathName().toRawUTF8()),
              0);
    // Loop.osnl leads to itself, so resolving it fails instead of reaching a file.
    ASSERT_EQ(::symlink("Loop.osnl", loop.getFullPathName().toRawUTF8()), 0);
    // /dev/null is a character device, not a preset file.
    ASSERT_EQ(::symlink("/dev/null", device.getFullPathName().toRawUTF8()), 0);
    library().updatePresetList();
    // The snapshot is taken after the links exist, so only changes made by the saves show.
    const auto before = filesBelowHome();

    for (const auto* name : {"Lost", "Loop", "Device"})
    {
        library().savePreset(name, false);

        EXPECT_EQ(popupText(KRPopupType::presetSaveFailed),
                  "Failed to save preset with name:\r\n\r\n" + juce::String(name) +
                      "\r\n\r\nIt is a link that leads to no file.");
        // A refused save does not make the name current either.
        EXPECT_EQ(library().getCurrentPresetName(), "INIT");
        EXPECT_EQ(filesBelowHome(), before);
        clearPopups();
    }

    EXPECT_TRUE(lost.isSymbolicLink());
    // The missing folder the dangling link points into is not created by the save.
    EXPECT_FALSE(home.getChildFile("Gone").exists());
    EXPECT_EQ(loop.getNativeLinkedTarget(), "Loop.osnl");
    EXPECT_EQ(device.getNativeLinkedTarget(), "/dev/null");
    struct stat info;
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    // The save did not replace /dev/null with a regular file.
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device is still a device";
}
