/*
 * Tests how the standalone program reads, builds and writes its state file. Each test works inside
 * a temporary folder that the fixture deletes afterwards. The reading tests check which start
 * choices `read` gives for missing, damaged, foreign, hostile and odd entries, measured against
 * device lists passed in rather than the system's. They also check which entries are reported as
 * unreadable, with the inode and device of the entry itself. The writing tests check that a write
 * replaces the old file in one step and that a failed or short write leaves the old file whole
 * with nothing beside it.
 */
#include "standalone/KRStandaloneStateFile.h"
#include "support/KRHostileXml.h"

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Devices = juce::Array<juce::MidiDeviceInfo>;
// The first device of each list is what reading falls back to. With no file, these lists give
// input "a" and output "x". A file that exists but is not the program's gives output "x" and no
// inputs at all.
const Devices twoInputs{juce::MidiDeviceInfo("In A", "a"), juce::MidiDeviceInfo("In B", "b")};
const Devices twoOutputs{juce::MidiDeviceInfo("Out X", "x"), juce::MidiDeviceInfo("Out Y", "y")};

class StandaloneStateFileTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // `createTempFile` only picks an unused name. Each test makes the folder itself, either
    // directly or by creating something inside it.
    juce::File folder = juce::File::createTempFile("state-file-test");
    juce::File file = folder.getChildFile(KRStandaloneStateFile::fileName);
};

struct ReadCase
{
    const char* name;
    std::optional<const char*> text; // nothing: no file at all
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    bool reopenAudio;
    const char* audioDevice;
    juce::StringArray midiInputs;
    const char* midiOutput;
    bool hasMappings, hasMidiOut;
};

// String literals next to it join at compile time, so "<" ROOT ">" is a single literal holding the
// program's root tag.
#define ROOT "kerrowan.ostinel2_State"

// In field order: file text, present inputs and outputs, then the expected reopen flag, audio
// device, inputs, output, and presence of mappings and MIDI-out settings. Tag names match in any
// letter case, so the upper-case row reopens "Card". Attribute names must match exactly, so
// "Audio-Device" gives "". Input identifiers are taken as written even when absent, as "gone"
// shows. A Settings without MIDI-Inputs, or with an empty one, still picks the first present
// input.
const ReadCase readCases[] = {
    {"no file", std::nullopt, twoInputs, twoOutputs, false, "", {"a"}, "x", false, false},
    {"no file, no devices", std::nullopt, {}, {}, false, "", {}, "", false, false},
    {"unparsable", "<" ROOT "><Settings", twoInputs, twoOutputs, false, "", {}, "x", false, false},
    {"empty file", "", twoInputs, twoOutputs, false, "", {}, "x", false, false},
    {"foreign root",
     "<other><Settings audio-device=\"D\"/></other>",
     twoInputs,
     twoOutputs,
     false,
     "",
     {},
     "x",
     false,
     false},
    {"no Settings",
     "<" ROOT " editor-h=\"600\"><sequencer/></" ROOT ">",
     twoInputs,
     twoOutputs,
     false,
     "",
     {},
     "x",
     false,
     false},
    {"root and tags in other letter case, nothing else in Settings",
     "<KERROWAN.OSTINEL2_STATE><settings audio-device=\"Card\"/></KERROWAN.OSTINEL2_STATE>",
     twoInputs,
     twoOutputs,
     true,
     "Card",
     {"a"},
     "x",
     false,
     false},
    {"empty MIDI-Inputs, no device present",
     "<" ROOT "><Settings audio-device=\"DeviceDefault\"><MIDI-Inputs/></Settings></" ROOT ">",
     {},
     {},
     true,
     "DeviceDefault",
     {},
     "",
     false,
     false},
    {"empty MIDI-Inputs",
     "<" ROOT "><Settings><MIDI-Inputs/></Settings></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"a"},
     "x",
     false,
     false},
    {"every child of MIDI-Inputs counts, present or not",
     "<" ROOT "><Settings><midi-inputs><I>b</I><Other>gone</Other></midi-inputs></Settings></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"b", "gone"},
     "x",
     false,
     false},
    {"MIDI-Output empty: none",
     "<" ROOT "><Settings><MIDI-Output identifier=\"\"/></Settings></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"a"},
     "",
     false,
     false},
    {"MIDI-Output without identifier: none",
     "<" ROOT "><Settings><MIDI-Output/></Settings></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"a"},
     "",
     false,
     false},
    {"MIDI-Output no longer present is kept",
     "<" ROOT "><Settings><MIDI-Output identifier=\"unplugged\"/></Settings></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"a"},
     "unplugged",
     false,
     false},
    {"MIDI-Output chosen",
     "<" ROOT "><Settings><MIDI-Output identifier=\"y\"/></Settings></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"a"},
     "y",
     false,
     false},
    {"attribute names are exact",
     "<" ROOT "><Settings Audio-Device=\"Card\"><MIDI-Output Identifier=\"y\"/></Settings></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"a"},
     "",
     false,
     false},
    {"mappings and MIDI-output settings",
     "<" ROOT "><Settings><MIDIMAPPINGS midiInputChannel=\"5\"/><midiOut ccOut1=\"9\"/></Settings></" ROOT
     ">",
     twoInputs,
     twoOutputs,
     true,
     "",
     {"a"},
     "x",
     true,
     true},
    {"the first Settings counts",
     "<" ROOT "><Settings audio-device=\"One\"/><Settings audio-device=\"Two\"/></" ROOT ">",
     twoInputs,
     twoOutputs,
     true,
     "One",
     {"a"},
     "x",
     false,
     false},
};
} // namespace

TEST_F(StandaloneStateFileTest, ReadingDecidesTheStartFromFileAndPresentDevices)
{
    for (const auto& c : readCases)
    {
        SCOPED_TRACE(c.name);
        // Rebuilding the folder for each row keeps one row's file from being read by the next.
        folder.deleteRecursively();
        folder.createDirectory();

        // A row with no text leaves no entry at all, which differs from the "empty file" row that
        // writes zero bytes.
        if (c.text)
        {
            ASSERT_TRUE(file.replaceWithText(*c.text));
        }

        const auto choices = KRStandaloneStateFile::read(file, c.inputs, c.outputs);
        EXPECT_EQ(choices.reopenAudioDevice, c.reopenAudio);
        EXPECT_EQ(choices.audioDeviceName, juce::String(c.audioDevice));
        EXPECT_EQ(choices.midiInputs, c.midiInputs);
        EXPECT_EQ(choices.midiOutput, juce::String(c.midiOutput));
        // Only whether mappings and MIDI-out settings were found is checked, not what they hold.
        EXPECT_EQ(choices.midiMappings != nullptr, c.hasMappings);
        EXPECT_EQ(choices.midiOut != nullptr, c.hasMidiOut);
    }
}

TEST_F(StandaloneStateFileTest, WhatTookTheProgramDownIsReadAsUnreadable)
{
    folder.createDirectory();

    // Every hostile form must fall back the same way as a damaged file: no audio reopen, no
    // inputs, the first output, and a report that the file is unreadable.
    for (const auto& hostile : hostileDocuments(ROOT, "<Settings audio-device=\"D\"/>"))
    {
        SCOPED_TRACE(hostile.what);
        ASSERT_TRUE(hostile.writeTo(file));

        // Read as it is at every start: were it parsed, the program would die before its window shows.
        const auto choices = KRStandaloneStateFile::read(file, twoInputs, twoOutputs);
        EXPECT_FALSE(choices.reopenAudioDevice);
        EXPECT_TRUE(choices.midiInputs.isEmpty());
        EXPECT_EQ(choices.midiOutput, "x");
        EXPECT_EQ(choices.midiOut, nullptr);
        EXPECT_TRUE(choices.unreadable.has_value()) << "to be kept, not written over";
    }
}

TEST_F(StandaloneStateFileTest, WhatIsThereButDoesNotReadAsTheProgramsIsToBeKept)
{
    // The link target is relative, so it resolves against the test folder: "f" leads to the
    // folder's child "f".
    const auto symlink = [this](const char* to)
    { return ::symlink(to, file.getFullPathName().toRawUTF8()) == 0; };

    struct Case
    {
        const char* what;
        std::function<bool()> make;
        bool toBeKept;
    };
    // `toBeKept` is true only where an entry exists but does not read as the program's. Nothing, a
    // folder and a link to a folder count as no file. A file with the program's root but no
    // Settings is still the program's. The looping case is a link named after itself, so following
    // it never ends.
    const Case cases[] = {
        {"nothing", [] { return true; }, false},
        {"a folder", [this] { return file.createDirectory().wasOk(); }, false},
        {"a link to a folder",
         [&] { return folder.getChildFile("f").createDirectory().wasOk() && symlink("f"); }, false},
        {"the program's, without Settings", [this] { return file.replaceWithText("<" ROOT "/>"); }, false},
        {"the program's", [this] { return file.replaceWithText("<" ROOT "><Settings/></" ROOT ">"); }, false},
        {"empty", [this] { return file.replaceWithText(""); }, true},
        {"damaged", [this] { return file.replaceWithText("<" ROOT "><Settings"); }, true},
        {"another program's", [this] { return file.replaceWithText("<Other><Settings/></Other>"); }, true},
        {"a link that leads nowhere", [&] { return symlink("missing.krx"); }, true},
        {"a link in a loop", [&] { return symlink(KRStandaloneStateFile::fileName.toRawUTF8()); }, true},
        {"a FIFO", [this] { return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0; }, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE(c.make());

        const auto choices = KRStandaloneStateFile::read(file, twoInputs, twoOutputs);
        ASSERT_EQ(choices.unreadable.has_value(), c.toBeKept);

        // The entry itself, not what a link leads to: a link is what gets renamed.
        struct stat info;
        // If `lstat` fails, the inode and device comparison is skipped and only the report flag
        // has been checked.
        if (c.toBeKept && ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0)
        {
            EXPECT_EQ(choices.unreadable->inode, (juce::uint64)info.st_ino);
            EXPECT_EQ(choices.unreadable->device, (juce::uint64)info.st_dev);
        }
    }
}

// The choices match the "no file" row: nothing is reopened, and the first input and first output
// are picked.
TEST_F(StandaloneStateFileTest, AFolderInPlaceOfTheFileCountsAsNoFile)
{
    ASSERT_TRUE(file.createDirectory());

    const auto choices = KRStandaloneStateFile::read(file, twoInputs, twoOutputs);
    EXPECT_FALSE(choices.reopenAudioDevice);
    EXPECT_EQ(choices.midiInputs, juce::StringArray{"a"});
    EXPECT_EQ(choices.midiOutput, "x");
}

TEST_F(StandaloneStateFileTest, SettingsListTheOpenDeviceAndOnlyInputsBothPresentAndEnabled)
{
    KRStandaloneStateFile::Devices devices;
    devices.audioDeviceName = "Card";
    devices.presentInputs = {juce::MidiDeviceInfo("In A", "a"), juce::MidiDeviceInfo("In B", "b"),
                             juce::MidiDeviceInfo("In C", "c")};
    // "gone" is accepted by the lambda but is not among the present inputs, so it is left out. The
    // written order follows `presentInputs` (a, c), not the order of the checks in the lambda.
    devices.isInputEnabled = [](const juce::String& id) { return id == "c" || id == "a" || id == "gone"; };
    devices.midiOutput = "y";

    const auto settings = KRStandaloneStateFile::createSettings(devices);
    EXPECT_EQ(settings->getTagName(), "Settings");
    EXPECT_EQ(settings->getStringAttribute("audio-device"), "Card");

    juce::StringArray tags;
    for (auto* child : settings->getChildIterator())
    {
        tags.add(child->getTagName());
    }
    // The four children are always written in this order, and they are written even when empty.
    EXPECT_EQ(tags, (juce::StringArray{"MIDI-Inputs", "MIDI-Output", "midiMappings", "midiOut"}));

    juce::StringArray inputs;
    for (auto* input : settings->getChildByName("MIDI-Inputs")->getChildIterator())
    {
        EXPECT_EQ(input->getTagName(), "I");
        inputs.add(input->getAllSubText());
    }
    EXPECT_EQ(inputs, (juce::StringArray{"a", "c"}));
    EXPECT_EQ(settings->getChildByName("MIDI-Output")->getStringAttribute("identifier"), "y");

    // An empty device name is written as "DeviceDefault". An empty output is written as an empty
    // identifier attribute, which reading takes as no output rather than falling back to the first
    // one.
    devices.audioDeviceName = {};
    devices.midiOutput = {};
    const auto noDevice = KRStandaloneStateFile::createSettings(devices);
    EXPECT_EQ(noDevice->getStringAttribute("audio-device"), "DeviceDefault");
    ASSERT_TRUE(noDevice->getChildByName("MIDI-Output")->hasAttribute("identifier"));
    EXPECT_EQ(noDevice->getChildByName("MIDI-Output")->getStringAttribute("identifier"), "");
}

TEST_F(StandaloneStateFileTest, WritingCreatesTheFolderAndReplacesTheOldFile)
{
    const auto nested =
        folder.getChildFile("a").getChildFile("b").getChildFile(KRStandaloneStateFile::fileName);
    juce::XmlElement root("kerrowan.ostinel2_State");
    root.setAttribute("pv", "1");

    // The folders "a" and "b" do not exist yet, so this write must create both.
    ASSERT_TRUE(KRStandaloneStateFile::write(root, nested));
    root.setAttribute("pv", "2");
    // The second write must replace the first, so the file read back below has to hold "2".
    ASSERT_TRUE(KRStandaloneStateFile::write(root, nested));

    const auto text = nested.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml"));
    // The written text uses CRLF line ends.
    EXPECT_TRUE(text.contains("\r\n"));
    const auto read = juce::parseXML(text);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getStringAttribute("pv"), "2");

    // Nothing is left beside it.
    EXPECT_EQ(nested.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(StandaloneStateFileTest, AFailedWriteKeepsWhatWasThere)
{
    // A folder in place of the file cannot be replaced by a file.
    ASSERT_TRUE(file.getChildFile("keep").create());
    juce::XmlElement root("kerrowan.ostinel2_State");

    EXPECT_FALSE(KRStandaloneStateFile::write(root, file));
    EXPECT_TRUE(file.getChildFile("keep").existsAsFile());
}

TEST_F(StandaloneStateFileTest, AWriteCutShortByAFullDiskKeepsWhatWasThere)
{
    juce::XmlElement old("kerrowan.ostinel2_State");
    old.setAttribute("pv", "old");
    ASSERT_TRUE(KRStandaloneStateFile::write(old, file));

    // A file size limit makes the kernel take only the first part of a write without an error,
    // as a disk that fills up does.
    juce::XmlElement root("kerrowan.ostinel2_State");
    root.setAttribute("big", juce::String::repeatedString("x", 10000));

    // The original limit is saved so it can be put back straight after the write.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without ignoring SIGXFSZ, writing past the size limit would end the whole test process
    // instead of returning a short write.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 4096 bytes is well below the size of the new document, whose one attribute alone is 10000
    // characters, so the write is always cut short.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const auto written = KRStandaloneStateFile::write(root, file);

    // The limit and signal handler are restored before any check, so later file operations run
    // without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    const auto kept = juce::parseXML(file);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getStringAttribute("pv"), "old");
    // Only the old file remains, so whatever the failed write made beside it has been removed.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}
