#include "core/KRGlobal.h"
#include "core/KRXmlFile.h"
#include "library/KRLibraryFixture.h"
#include "support/KRHostileXml.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A short list: no factory presets, only "INIT" and what a test saves. */
class OutsideFiles : public LibraryFixture
{
protected:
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
        juce::XmlElement state(KRGlobal::stateXmlTag);
        state.setAttribute("loadedPreset", name);
        library().loadStateFromXml(&state, false);
    }
};
} // namespace

TEST_F(OutsideFiles, WhatTookTheProgramDownIsUnreadableToEveryReaderOfPresets)
{
    const auto incoming = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("In");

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
        EXPECT_EQ(popupText(KRPopupType::presetLoadFailed), "Failed to load preset with name:\r\n\r\nDeep");
        EXPECT_EQ(library().getCurrentPresetName(), "INIT");
        EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.4);
        clearPopups();

        library().setPresetFavorite("Deep");
        EXPECT_FALSE(library().isPresetFavorite("Deep"));

        // Storing a slot writes the slots into the loaded preset's file, which must be read first.
        setLoadedName("Deep");
        library().quickPresetClicked(0);
        EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetSaveFailed});
        clearPopups();

        const auto shared = incoming.getChildFile("Shared.osnl");
        ASSERT_TRUE(hostile.writeTo(shared));
        library().startImport({shared});
        finishJobs();
        EXPECT_EQ(popupText(KRPopupType::importFailed),
                  "Failed Importing presets.\"Shared.osnl\": unreadable");
        EXPECT_FALSE(presetsFolder().getChildFile("Shared.osnl").exists());
        clearPopups();

        juce::MemoryBlock kept;
        ASSERT_TRUE(deep.loadFileAsData(kept));
        EXPECT_EQ(kept, juce::MemoryBlock(hostile.bytes.data(), hostile.bytes.size()));
    }
}

TEST_F(OutsideFiles, NamesInAnyScriptListLoadRenameAndDelete)
{
    const auto cafe = juce::String::fromUTF8("Caf\xc3\xa9 \xc3\x91"
                                             "and\xc3\xba \xe6\x9d\xb1\xe4\xba\xac");
    const auto renamed = juce::String::fromUTF8("\xd0\x9c\xd0\xbe\xd1\x80\xd0\xb5 2");
    savePresetWithDryWet(cafe, 0.3);
    ASSERT_TRUE(presetsFolder().getChildFile(cafe + ".osnl").existsAsFile());

    instance = std::make_unique<KRTestInstance>();
    ASSERT_TRUE(library().presetNames.contains(cafe));

    library().loadPresetWithName(cafe);
    EXPECT_EQ(library().getCurrentPresetName(), cafe);
    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.3);

    EXPECT_TRUE(library().renamePreset(library().presetNames.indexOf(cafe), renamed));
    EXPECT_EQ(library().getCurrentPresetName(), renamed);
    EXPECT_TRUE(presetsFolder().getChildFile(renamed + ".osnl").existsAsFile());

    EXPECT_TRUE(library().removePreset(renamed));
    EXPECT_FALSE(library().presetNames.contains(renamed));
    EXPECT_TRUE(popupTypes().empty());
}

TEST_F(OutsideFiles, AStepPastAPresetThatFailsToLoadMovesOnToTheNextOne)
{
    savePresetWithDryWet("A", 0.1);
    writeFile(presetsFolder().getChildFile("B.osnl"), "damaged <");
    savePresetWithDryWet("C", 0.3);
    savePresetWithDryWet("D", 0.4);
    ASSERT_EQ(library().presetNames, juce::StringArray({"INIT", "A", "B", "C", "D"}));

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
        library().loadPresetWithName(c.from);

        c.step();
        KRWait::until([this] { return popupText(KRPopupType::presetLoadFailed).isNotEmpty(); });
        EXPECT_EQ(popupText(KRPopupType::presetLoadFailed), "Failed to load preset with name:\r\n\r\nB");
        EXPECT_EQ(library().getCurrentPresetName(), c.from);
        clearPopups();

        c.step();
        KRWait::until([this, &c] { return library().getCurrentPresetName() == c.reached; });
        EXPECT_EQ(library().getCurrentPresetName(), c.reached);
        EXPECT_TRUE(popupTypes().empty());
    }

    // A preset loaded in between is where the next step starts.
    library().loadPresetWithName("A");
    library().loadNextPreset();
    clearPopups();
    library().loadPresetWithName("D");
    library().loadNextPreset();
    EXPECT_EQ(library().getCurrentPresetName(), "INIT");
}

TEST_F(OutsideFiles, WhatAWriteCutShortByACrashLeavesIsNeitherListedNorExported)
{
    const auto preset = library().getPresetFile("Alpha");
    savePresetWithDryWet("Alpha", 0.2);
    const auto before = preset.loadFileAsString();

    // A process that dies as it writes the file: allowed no file size at all, the system ends it
    // (SIGXFSZ) at its first write, as a crash or a power cut would, before the new file replaces
    // the old one.
    const auto child = fork();
    ASSERT_GE(child, 0);

    if (child == 0)
    {
        rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        juce::XmlElement big(KRGlobal::presetXmlTag);
        big.setAttribute("padding", juce::String::repeatedString("x", 100000));
        KRXmlFile::write(big, preset);
        _exit(0);
    }

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

    const auto leftovers = presetsFolder().findChildFiles(juce::File::findFiles, false, "*");
    ASSERT_EQ(leftovers.size(), 2) << "the preset and what the write left";
    EXPECT_EQ(preset.loadFileAsString(), before);

    library().updatePresetList();
    EXPECT_EQ(library().presetNames, juce::StringArray({"INIT", "Alpha"}));

    const auto backup = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Backup");
    backup.deleteRecursively();
    backup.createDirectory();
    library().startExport(backup);
    finishJobs();
    EXPECT_EQ(backup.findChildFiles(juce::File::findFiles, true, "*").size(), 2) << "INIT and Alpha";
}
