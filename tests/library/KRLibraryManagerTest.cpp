/*
 * Tests the library manager of a test instance against real folders on disk. It covers the
 * first-start install of the factory presets and "INIT", saving and loading preset files,
 * favourite marks, deleting, renaming, wrapping next and previous, and refusing names that cannot
 * be file names. Every test works through LibraryFixture's instance, its library(), sequencer()
 * and popups. Results are checked on disk through factoryFolder(), presetsFolder() and snapshots
 * from filesBelowHome(). Replacing `instance` with a new KRTestInstance stands for a later start
 * over the folders the previous one left behind. Resetting it first lets a test change those
 * folders while no instance runs.
 */
#include "library/KRLibraryFixture.h"

#include "core/KRFactoryPresets.h"
#include "core/KRStandaloneScope.h"

#include <cmath>
#include <iterator>
#include <optional>

namespace
{
// Lists only the top-level ".osnl" files of the factory folder, without recursion. A full install
// counts 41: the 40 numbered presets plus "INIT".
juce::Array<juce::File> factoryFiles()
{
    return factoryFolder().findChildFiles(juce::File::findFiles, false, "*.osnl");
}

// The list a fresh library shows: "INIT" first, then the numbered names padded to two digits. For
// example i = 7 gives "OSNL2 Preset 07", so text order and number order agree.
juce::StringArray expectedFirstStartList()
{
    juce::StringArray names{"INIT"};
    for (int i = 1; i <= 40; ++i)
        names.add("OSNL2 Preset " + juce::String(i).paddedLeft('0', 2));
    return names;
}

// Returns null for a missing or unparseable file, so the callers that dereference it rely on the
// file being valid XML.
std::unique_ptr<juce::XmlElement> parse(const juce::File& file)
{
    return juce::XmlDocument::parse(file);
}
} // namespace

//==============================================================================
// Factory presets and "INIT"

using LibraryFirstStart = LibraryFixture;

// The fixture has already built an instance, so the first start has run by the time the body
// begins.
TEST_F(LibraryFirstStart, InstallsFortyFactoryPresetsAndInitAndListsThemWithoutAPopup)
{
    EXPECT_EQ(factoryFiles().size(), 41);
    EXPECT_TRUE(factoryFolder().getChildFile("INIT.osnl").existsAsFile());
    EXPECT_TRUE(parse(factoryFolder().getChildFile("OSNL2 Preset 07.osnl"))->hasTagName("KROstinelTag"));
    // Checks the exact order, not just the contents: "INIT" at the top, then 01 to 40.
    EXPECT_EQ(library().presetNames, expectedFirstStartList());
    EXPECT_EQ(library().factoryPresetNames.size(), 41);
    EXPECT_TRUE(popupTypes().empty());
}

// A factory file is removed and the sequencer changed before restarting. This shows that a start
// with the factory folder present neither restores files nor rewrites "INIT" from the current
// state.
TEST_F(LibraryFirstStart, ALaterStartWritesNothingAndAMissingFolderInstallsEverythingAgain)
{
    const auto init = factoryFolder().getChildFile("INIT.osnl");
    const auto initText = init.loadFileAsString();
    ASSERT_TRUE(factoryFolder().getChildFile("OSNL2 Preset 02.osnl").deleteFile());
    sequencer().setDryWet(0.3, false); // a different "INIT" would show

    // The factory folder still exists here, so the new instance must not install again.
    instance = std::make_unique<KRTestInstance>();
    EXPECT_EQ(factoryFiles().size(), 40) << "a factory file deleted by hand stays deleted";
    EXPECT_EQ(init.loadFileAsString(), initText);

    // Only when the whole factory folder is gone does the next start install all 41 files again.
    factoryFolder().deleteRecursively();
    instance = std::make_unique<KRTestInstance>();
    EXPECT_EQ(factoryFiles().size(), 41);
    EXPECT_TRUE(popupTypes().empty());
}

// In each case a new instance must list "INIT" first and load it from the factory folder. This
// holds for a plug-in, for a standalone, and when the user has put an INIT.osnl at the top of the
// presets folder.
TEST_F(LibraryFirstStart, EveryLaterStartListsInitFirstFromTheFactoryFolderOnly)
{
    const auto factoryInit = parse(factoryFolder().getChildFile("INIT.osnl"));
    ASSERT_NE(factoryInit, nullptr);
    const auto initDryWet = factoryInit->getChildByName("sequencer")->getDoubleAttribute("dryWet");
    // Guards the third case: the user's INIT holds 0.25, so a factory value of 0.25 would hide
    // which file was loaded.
    ASSERT_NE(initDryWet, 0.25);

    struct Case
    {
        const char* what;
        bool standalone;
        bool initAtTheTop; // the top of the presets folder is the user's, but "INIT" is the factory's
    };
    const Case cases[] = {
        {"plug-in", false, false},
        {"standalone", true, false},
        {"an INIT.osnl at the top", false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The scope is held only in the standalone case and ends with the loop iteration, so it
        // cannot leak into the next case.
        std::optional<KRStandaloneScope> scope;
        if (c.standalone)
            scope.emplace();
        // Written before the restart, so the new instance sees it while building its list. The
        // list must still hold a single "INIT".
        if (c.initAtTheTop)
            writeFile(presetsFolder().getChildFile("INIT.osnl"),
                      R"(<KROstinelTag><sequencer dryWet="0.25"/></KROstinelTag>)");

        // A later start, made while the one before still runs, as a second instance in a host.
        instance = std::make_unique<KRTestInstance>();
        // An equal list also proves the user's INIT.osnl adds no second entry.
        EXPECT_EQ(library().presetNames, expectedFirstStartList());

        // Stepping past the last preset reaches "INIT", and what loads is the Factory file.
        library().loadPresetWithName("OSNL2 Preset 40");
        // Set to a value that neither preset file holds, so the next check can only pass if "INIT"
        // really was read from its file.
        sequencer().setDryWet(0.5, false);
        library().loadNextPreset();
        EXPECT_EQ(library().getCurrentPresetName(), "INIT");
        EXPECT_DOUBLE_EQ(sequencer().dryWet, initDryWet);

        // Wrapping works both ways: previous from the first entry goes back to the last.
        library().loadPreviousPreset();
        EXPECT_EQ(library().getCurrentPresetName(), "OSNL2 Preset 40");
        EXPECT_TRUE(popupTypes().empty());
    }
}

// A plain file sits at the factory folder's path, so creating the folder fails. The instance is
// reset first so that no running instance sees the folders half changed.
TEST_F(LibraryFirstStart, AFileWhereTheFactoryFolderBelongsBlocksTheInstallWithOnePopup)
{
    instance.reset();
    presetsFolder().deleteRecursively();
    writeFile(factoryFolder(), "not a folder");
    writeFile(presetsFolder().getChildFile("Mine.osnl"), "<KROstinelTag/>");
    writeFile(presetsFolder().getChildFile("INIT.osnl"), "<KROstinelTag/>"); // loading "INIT" never reads it
    // Snapshot of every file below the home folder, compared after the start to prove that no
    // "INIT" was written anywhere.
    const auto before = filesBelowHome();

    instance = std::make_unique<KRTestInstance>();

    EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::factoryPresetsImportFailed});
    // After a failed install the factory names fall back to "INIT" alone.
    EXPECT_EQ(library().factoryPresetNames, juce::StringArray("INIT")) << "the 40 names are dropped";
    EXPECT_EQ(factoryFolder().loadFileAsString(), "not a folder");
    // Only the user preset is listed: neither the factory "INIT" nor the user's INIT.osnl at the
    // top appears.
    EXPECT_EQ(library().presetNames, juce::StringArray("Mine"));
    EXPECT_EQ(filesBelowHome(), before) << "no INIT written anywhere";
}

// installFactoryPresets takes a target folder and a writer callback (target, data, size) that
// returns whether the write succeeded.
TEST_F(LibraryFirstStart, AnInstallFailingPartWayLeavesNothingSoTheNextStartInstallsAll)
{
    const auto folder = presetsFolder().getChildFile("Trial");
    int writes = 0;
    // Counts every call. Calls 1 to 6 write for real, and the 7th returns false before writing.
    // The expected count of 7 shows the install stops at the first failed write.
    const auto failsAtTheSeventh = [&](const juce::File& target, const void* data, size_t size)
    { return ++writes < 7 && target.replaceWithData(data, size); };

    EXPECT_FALSE(KRLibraryManager::installFactoryPresets(folder, failsAtTheSeventh));
    EXPECT_EQ(writes, 7);
    // A partial install is rolled back: the six files and the folder it created are removed, so a
    // later start finds no folder and installs everything.
    EXPECT_FALSE(folder.exists()) << "the six written files and the folder are gone";

    // With a writer that always writes, the install succeeds. It puts 40 files in the folder, one
    // per numbered preset.
    EXPECT_TRUE(KRLibraryManager::installFactoryPresets(
        folder, [](const juce::File& target, const void* data, size_t size)
        { return target.replaceWithData(data, size); }));
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 40);

    // The folder now exists, so the call returns false even though the writer reports success.
    EXPECT_FALSE(KRLibraryManager::installFactoryPresets(folder, [](auto&&...) { return true; }))
        << "an existing folder is never filled up";
}

//==============================================================================
// Saving, loading, favourites

using LibraryPresets = LibraryFixture;

// LibraryEvents is attached before the save, so its log holds exactly the notifications the save
// sends, in order.
TEST_F(LibraryPresets, SavingWritesTheStateUnderTheNameAndMakesItTheLoadedPreset)
{
    LibraryEvents events(library());
    // Opens the library without grabbing focus, so the check below can show that saving closes it.
    instance->manager.setShowLibrary(true, false);
    // A name with a dot checks that the file is named name + ".osnl" and that ".Beat" is not taken
    // as an extension.
    const auto file = savePresetWithDryWet("My.Beat", 0.3);

    EXPECT_EQ(file, presetsFolder().getChildFile("My.Beat.osnl"));
    const auto xml = parse(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "KROstinelTag");
    EXPECT_EQ(xml->getStringAttribute("name"), "My.Beat");
    // A fresh save writes the favourite mark as "0".
    EXPECT_EQ(xml->getStringAttribute("favorite"), "0");
    EXPECT_EQ(library().getCurrentPresetName(), "My.Beat");
    EXPECT_TRUE(library().presetNames.contains("My.Beat"));
    EXPECT_FALSE(instance->manager.showLibrary);
    // The loaded name is announced before the list update.
    EXPECT_EQ(events.log, (std::vector<std::string>{"loaded:My.Beat", "list"}));

    // Changing the value before reloading proves the 0.3 comes from the file.
    sequencer().setDryWet(0.9, false);
    library().loadPresetWithName("My.Beat");
    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.3);
}

TEST_F(LibraryPresets, APresetReadsBackAsSavedAndSavingItAgainChangesNoByte)
{
    // JUCE's reader reads the first a little low; JUCE's writer keeps too few digits of the others.
    const double fractions[] = {0.0006056239362806082, 0.30000000000000004, 0.00030000000000000003,
                                std::nextafter(1.0, 0.0)};

    // Puts one fraction into the volume of each of the first four left steps. dryWet gets the
    // first fraction through the save helper below.
    for (size_t i = 0; i < std::size(fractions); ++i)
        sequencer().stepsLeft[i].volume = fractions[i];

    const auto file = savePresetWithDryWet("Numbers", fractions[0]);
    const auto text = file.loadFileAsString();

    // Overwrites every saved volume, so the load has to restore them from the file.
    for (size_t i = 0; i < std::size(fractions); ++i)
        sequencer().stepsLeft[i].volume = 0.5;

    library().loadPresetWithName("Numbers");

    for (size_t i = 0; i < std::size(fractions); ++i)
        EXPECT_EQ(sequencer().stepsLeft[i].volume, fractions[i]) << i;

    EXPECT_EQ(sequencer().dryWet, fractions[0]);

    // Saving the loaded state again must produce the identical text, so the writer's number
    // formatting must give the same output for the same values.
    library().savePreset("Numbers", false);
    EXPECT_EQ(file.loadFileAsString(), text);
}

// Both "INIT" and a numbered factory name count as protected. The fixture starts with "INIT"
// loaded, which the checks below rely on.
TEST_F(LibraryPresets, ProtectedNamesAreNotSavedFromTheLibrary)
{
    for (const auto* name : {"INIT", "OSNL2 Preset 01"})
    {
        const auto before = filesBelowHome();
        const auto factoryText = library().getPresetFile(name).loadFileAsString();
        // Refused without a popup: no file changes anywhere and the loaded name stays.
        library().savePreset(name, false);

        EXPECT_EQ(filesBelowHome(), before) << name;
        EXPECT_EQ(library().getPresetFile(name).loadFileAsString(), factoryText) << name;
        EXPECT_EQ(library().getCurrentPresetName(), "INIT") << name;
        EXPECT_TRUE(popupTypes().empty()) << name;
    }
}

// A non-empty folder where the preset file would go makes the write fail.
TEST_F(LibraryPresets, AFailedSaveShowsAPopupAndChangesNothing)
{
    presetsFolder().getChildFile("Blocked.osnl").getChildFile("inside").createDirectory(); // a full folder
    LibraryEvents events(library());

    library().savePreset("Blocked", false);

    EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetSaveFailed});
    // The popup text ends with the name and the reason, each block separated by two CRLF pairs.
    EXPECT_TRUE(
        popupText(KRPopupType::presetSaveFailed).endsWith("Blocked\r\n\r\nThe disk did not take it."));
    EXPECT_EQ(library().getCurrentPresetName(), "INIT");
    // A failed save sends no notifications at all.
    EXPECT_TRUE(events.log.empty());
}

// Four ways of failing to load: a wrong root tag, text that is not XML, a file in a subfolder, and
// no file at all.
TEST_F(LibraryPresets, LoadingSomethingThatIsNoPresetShowsAPopupAndChangesNothing)
{
    writeFile(presetsFolder().getChildFile("Foreign.osnl"), "<SomethingElse/>");
    writeFile(presetsFolder().getChildFile("Garbage.osnl"), "not xml at all <");
    writeFile(presetsFolder().getChildFile("Sub").getChildFile("Deep.osnl"), "<KROstinelTag/>");
    // The files were written behind the library's back, so the list is rescanned to include them.
    library().updatePresetList();
    sequencer().setDryWet(0.4, false);

    for (const auto* name : {"Foreign", "Garbage", "Deep", "Missing"})
    {
        LibraryEvents events(library());
        library().loadPresetWithName(name);

        EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetLoadFailed}) << name;
        EXPECT_TRUE(
            popupText(KRPopupType::presetLoadFailed).contains("\r\n\r\n" + juce::String(name) + "\r\n\r\n"));
        EXPECT_EQ(library().getCurrentPresetName(), "INIT") << name;
        EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.4) << name;
        EXPECT_TRUE(events.log.empty()) << name;
        // Cleared so that the next iteration sees only its own popup.
        clearPopups();
    }

    // The library does not recurse into subfolders, so the file in "Sub" never reaches the list.
    EXPECT_FALSE(library().presetNames.contains("Deep")) << "what no load reaches is not listed";
}

// setPresetFavorite toggles the mark. Each call stores it in the preset file's "favorite"
// attribute and notifies, even when nothing could be changed.
TEST_F(LibraryPresets, FavouriteMarksFlipInTheFileAndAlwaysNotify)
{
    savePresetWithDryWet("Fav", 0.5);
    LibraryEvents events(library());

    library().setPresetFavorite("Fav");
    EXPECT_TRUE(library().isPresetFavorite("Fav"));
    EXPECT_EQ(parse(library().getPresetFile("Fav"))->getStringAttribute("favorite"), "1");
    library().setPresetFavorite("Fav");
    EXPECT_FALSE(library().isPresetFavorite("Fav"));

    // Factory presets can be marked: their file in the Factory folder is rewritten.
    library().setPresetFavorite("OSNL2 Preset 03");
    EXPECT_TRUE(parse(factoryFolder().getChildFile("OSNL2 Preset 03.osnl"))->getBoolAttribute("favorite"));

    // Saving over a marked preset unmarks it.
    library().setPresetFavorite("Fav");
    // A save writes "favorite" as "0", which clears the mark set just before.
    library().savePreset("Fav", false);
    EXPECT_FALSE(library().isPresetFavorite("Fav"));

    // A missing file: nothing written, nothing shown, still notified.
    const auto before = filesBelowHome();
    // Cleared so the log holds only the notification from the call on a missing preset.
    events.log.clear();
    library().setPresetFavorite("Missing");
    EXPECT_EQ(filesBelowHome(), before);
    EXPECT_FALSE(library().isPresetFavorite("Missing"));
    EXPECT_EQ(events.log, std::vector<std::string>{"favorite"});
    EXPECT_TRUE(popupTypes().empty());
}

//==============================================================================
// Deleting, renaming, next and previous

TEST_F(LibraryPresets, DeletingTheLoadedPresetEmptiesTheLoadedName)
{
    // Saving also loads "Gone", so the deletion below removes the loaded preset.
    savePresetWithDryWet("Gone", 0.5);
    LibraryEvents events(library());

    EXPECT_TRUE(library().removePreset("Gone"));
    EXPECT_FALSE(presetsFolder().getChildFile("Gone.osnl").exists());
    EXPECT_FALSE(library().presetNames.contains("Gone"));
    EXPECT_EQ(library().getCurrentPresetName(), "");
    // The loaded name becomes empty ("loaded:" with no name) before the list update.
    EXPECT_EQ(events.log, (std::vector<std::string>{"loaded:", "list"}));

    // A file that is gone already still counts as deleted, and its name leaves the list.
    library().presetNames.add("Phantom");
    // "Phantom" is only in the list, with no file behind it. removePreset still returns true and
    // drops the name.
    EXPECT_TRUE(library().removePreset("Phantom"));
    EXPECT_FALSE(library().presetNames.contains("Phantom"));
}

TEST_F(LibraryPresets, NextAndPreviousWrapAroundTheList)
{
    // Restarts with an empty factory folder. The folder exists, so the install is skipped and the
    // list is "INIT" plus the user's presets.
    instance.reset();
    presetsFolder().deleteRecursively();
    factoryFolder().createDirectory(); // no factory presets: a short list
    instance = std::make_unique<KRTestInstance>();
    savePresetWithDryWet("B", 0.2);
    savePresetWithDryWet("C", 0.3);
    ASSERT_EQ(library().presetNames, juce::StringArray({"INIT", "B", "C"}));

    struct Case
    {
        juce::String loaded;
        bool next;
        juce::String expected;
    };
    // Next and previous wrap at both ends. With no loaded name, next gives the first entry and
    // previous the last.
    const Case cases[] = {
        {"INIT", true, "B"},  {"C", true, "INIT"}, {"INIT", false, "C"},
        {"B", false, "INIT"}, {"", true, "INIT"},  {"", false, "C"}, // no loaded name
    };

    for (const auto& c : cases)
    {
        // An empty loaded name is made by saving and then deleting "Temp", since deleting the
        // loaded preset clears its name.
        if (c.loaded.isEmpty())
        {
            savePresetWithDryWet("Temp", 0.9);
            library().removePreset("Temp");
        }
        else
        {
            library().loadPresetWithName(c.loaded);
        }

        c.next ? library().loadNextPreset() : library().loadPreviousPreset();
        EXPECT_EQ(library().getCurrentPresetName(), c.expected)
            << c.loaded << (c.next ? " next" : " previous");
    }

    // An empty list does nothing.
    const auto loaded = library().getCurrentPresetName();
    // Empties the list directly. Both calls must then leave the loaded name unchanged and show no
    // popup.
    library().presetNames.clear();
    library().loadNextPreset();
    library().loadPreviousPreset();
    EXPECT_EQ(library().getCurrentPresetName(), loaded);
    EXPECT_TRUE(popupTypes().empty());
}

// renamePreset takes a row of presetNames and the new name.
TEST_F(LibraryPresets, RenamingTheLoadedPresetMovesItsFileAndKeepsItLoaded)
{
    savePresetWithDryWet("Old", 0.3);
    LibraryEvents events(library());

    EXPECT_TRUE(library().renamePreset(library().presetNames.indexOf("Old"), "New"));

    EXPECT_FALSE(presetsFolder().getChildFile("Old.osnl").exists());
    // The rename rewrites the "name" attribute inside the moved file too, not only the file name.
    EXPECT_EQ(parse(presetsFolder().getChildFile("New.osnl"))->getStringAttribute("name"), "New");
    EXPECT_EQ(library().getCurrentPresetName(), "New");
    EXPECT_TRUE(library().presetNames.contains("New"));
    EXPECT_FALSE(library().presetNames.contains("Old"));
    EXPECT_EQ(events.log, (std::vector<std::string>{"loaded:New", "list"}));
}

// Each refusal returns false and writes nothing. It sends only the "list" notification, so a row
// edited in place goes back to its old text.
TEST_F(LibraryPresets, RenamesThatCannotHappenAtOnceWriteNothingAndRevertTheRow)
{
    savePresetWithDryWet("Mine", 0.3);
    writeFile(presetsFolder().getChildFile("Broken.osnl"), "not xml <");
    library().updatePresetList();
    const auto mine = library().presetNames.indexOf("Mine");

    struct Case
    {
        int row;
        juce::String newName;
    };
    // Rows -1 and size() lie just outside the valid range 0 to size()-1.
    const Case cases[] = {
        {mine, "INIT"},                                     // protected, refused silently
        {mine, "OSNL2 Preset 05"},                          // protected
        {mine, "Mine"},                                     // unchanged
        {library().presetNames.indexOf("Broken"), "Fixed"}, // old file does not parse
        {-1, "Nowhere"},                                    // no such row
        {library().presetNames.size(), "Nowhere"},
    };

    for (const auto& c : cases)
    {
        const auto before = filesBelowHome();
        LibraryEvents events(library());

        EXPECT_FALSE(library().renamePreset(c.row, c.newName)) << c.newName;
        EXPECT_EQ(filesBelowHome(), before) << c.newName;
        EXPECT_EQ(events.log, std::vector<std::string>{"list"}) << c.newName;
        EXPECT_TRUE(popupTypes().empty()) << c.newName;
    }
}

TEST_F(LibraryPresets, RenamingOntoAListedNameAsksAndYesReplacesIt)
{
    savePresetWithDryWet("Source", 0.3);
    savePresetWithDryWet("Target", 0.7);
    library().loadPresetWithName("Source");

    for (const auto answer : {0, 1})
    {
        // Renaming onto a listed name returns false at once, because the move waits for the user's
        // answer.
        EXPECT_FALSE(library().renamePreset(library().presetNames.indexOf("Source"), "Target"));
        ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::confirmOverwritePreset});
        EXPECT_TRUE(popupText(KRPopupType::confirmOverwritePreset).contains("Target"));
        EXPECT_TRUE(presetsFolder().getChildFile("Source.osnl").exists()) << "nothing before the answer";

        // Answers the question: 0 in the first pass (keep both), 1 in the second (replace).
        popups().removeWithType(KRPopupType::confirmOverwritePreset, answer);
    }

    // NO kept both; YES moved Source over Target.
    EXPECT_FALSE(presetsFolder().getChildFile("Source.osnl").exists());
    // After the replace, "Target" holds Source's content: its dryWet is 0.3, not the 0.7 it was
    // saved with.
    EXPECT_EQ(library().getCurrentPresetName(), "Target") << "the loaded preset moved";
    library().loadPresetWithName("Target");
    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.3);
    EXPECT_EQ(library().presetNames.indexOf("Source"), -1);
    EXPECT_TRUE(library().presetNames.contains("Target"));
}

TEST_F(LibraryPresets, AFailedRenameShowsAPopupAndRevertsTheRow)
{
    savePresetWithDryWet("Here", 0.3);
    // A non-empty folder at the destination makes the file move fail.
    presetsFolder().getChildFile("There.osnl").getChildFile("inside").createDirectory(); // a full folder
    LibraryEvents events(library());

    EXPECT_FALSE(library().renamePreset(library().presetNames.indexOf("Here"), "There"));

    EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetSaveFailed});
    EXPECT_TRUE(
        popupText(KRPopupType::presetSaveFailed).endsWith("There\r\n\r\nThe file could not be renamed."));
    // The failure sends only the list notification, so the row reverts. "Here" stays loaded and
    // its file stays in place.
    EXPECT_EQ(events.log, std::vector<std::string>{"list"});
    EXPECT_EQ(library().getCurrentPresetName(), "Here");
    EXPECT_TRUE(presetsFolder().getChildFile("Here.osnl").existsAsFile());
}

//==============================================================================
// Names that are no file name

TEST_F(LibraryPresets, UnusableNamesNeverReachAFile)
{
    // Snapshot taken once. No unusable name below may change any file, and "Real" must survive
    // every iteration.
    savePresetWithDryWet("Real", 0.5);
    const auto before = filesBelowHome();

    // Names tested: parent-folder steps, a path separator, an empty name, a control character and
    // a deep climb upward.
    for (const auto& name : {juce::String("../x"), juce::String("a/b"), juce::String(), juce::String("\x01"),
                             juce::String("../../../../escape")})
    {
        EXPECT_FALSE(KRLibraryManager::isValidPresetName(name));
        // getPresetFile gives a default juce::File for such names, so the operations below have no
        // file to reach.
        EXPECT_EQ(library().getPresetFile(name), juce::File());

        // Saving and loading an unusable name show their popups, unlike the silent refusal of
        // protected names.
        library().savePreset(name, false);
        EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetSaveFailed}) << name;
        clearPopups();

        library().loadPresetWithName(name);
        EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetLoadFailed}) << name;
        clearPopups();

        library().setPresetFavorite(name);
        EXPECT_FALSE(library().isPresetFavorite(name));
        EXPECT_FALSE(library().removePreset(name));
        EXPECT_FALSE(library().renamePreset(library().presetNames.indexOf("Real"), name));

        // A host state naming it as the loaded preset stands for none, and a slot store then
        // writes into no file.
        juce::XmlElement state("kerrowan.ostinel2_State");
        // The state names the unusable preset as loaded. Restoring it must leave the loaded name
        // empty.
        state.setAttribute("loadedPreset", name);
        library().loadStateFromXml(&state, false);
        EXPECT_EQ(library().getCurrentPresetName(), juce::String());
        // Storing into quick slot 2 fills the slot, shows no popup and writes no file.
        library().quickPresetClicked(2);
        EXPECT_TRUE(library().getQuickPresetsState()[2].occupied);
        EXPECT_TRUE(popupTypes().empty()) << name;
        clearPopups();
        // Empties every quick slot so that slot 2 starts empty in the next iteration.
        library().clearAllQuickPresets();

        EXPECT_EQ(filesBelowHome(), before) << name;
        EXPECT_TRUE(presetsFolder().getChildFile("Real.osnl").existsAsFile());
    }
}
