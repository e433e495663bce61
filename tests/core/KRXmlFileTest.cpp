/*
 * Tests for KRXmlFile's file reader, text parser, host state-block reader and atomic writer. The
 * fixture gives each test a fresh temporary folder, and a preset path inside it that is not yet
 * created. Helpers build inputs that sit on either side of the reader's bounds: nesting depth,
 * attribute count and distinct names. Other helpers produce blocks in the layout a host stores,
 * raw UTF-16 bytes, and a read run on its own thread so that an open which blocks fails the test
 * instead of hanging it. Ordinary files are compared against what juce::parseXML makes of the same
 * text. Hostile, malformed or oversized input must give nullptr, and refused or redirected writes
 * must leave the folder as it was.
 */
#include "core/KRGlobal.h"
#include "core/KRXmlFile.h"
#include "library/KRLibraryManager.h"
#include "standalone/KRStandaloneStateFile.h"
#include "support/KRHostileXml.h"
#include "support/KRTestInstance.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include "KRBinaryDataFactoryPresets.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test gets its own folder, removed with everything in it after the test, so files written by
// one test never reach another.
class KRXmlFileTest : public ::testing::Test
{
protected:
    // An ASSERT inside SetUp ends the test before its body runs, so no test writes into a folder
    // that was never made.
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // createTempFile only picks an unused name in the system temporary folder; member initialisers
    // run before SetUp, which then makes this path a directory.
    juce::File folder = juce::File::createTempFile("xml-file-test");
    // Only a path: nothing exists here until a test writes it, which the "no temporary left
    // behind" counts rely on.
    juce::File file = folder.getChildFile("preset.krx");
};

/** A text nested depth elements deep (the root counts), each element with an attribute. */
juce::String nested(int depth, const juce::String& attribute = "x=\"1\"")
{
    // For example, nested(2) gives <a x="1"><a x="1"></a></a>, which is depth 2 with the root
    // counted, the unit KRXmlFile::maxDepth is checked in.
    return juce::String::repeatedString("<a " + attribute + ">", depth) +
           juce::String::repeatedString("</a>", depth);
}

// Builds a block by hand so tests can feed readStateBlock the exact bytes a host would hand back.
// For "<r/>" it writes the magic, the length 5 (four bytes of text plus the zero) and the five
// bytes: 13 bytes in all.
juce::MemoryBlock stateBlockOf(const juce::String& text)
{
    // The layout juce::AudioProcessor::copyXmlToBinary gives a host.
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    // The length counts the terminating zero written on the next line;
    // MemoryOutputStream::writeInt stores both header ints little-endian.
    out.writeInt((int)text.getNumBytesAsUTF8() + 1);
    // toRawUTF8 is zero-terminated, so writing one byte past the UTF-8 length includes that zero
    // in the block.
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return out.getMemoryBlock();
}

std::unique_ptr<juce::XmlElement> readBlock(const juce::MemoryBlock& block)
{
    // Hands over the raw pointer and size, the way a host's setStateInformation receives them.
    return KRXmlFile::readStateBlock(block.getData(), (int)block.getSize());
}

/** An element with count attributes named prefix0, prefix1 ... */
juce::String elementWithAttributes(int count, const juce::String& prefix = "a")
{
    // elementWithAttributes(2) gives <r a0="0" a1="1"/>; each name is distinct, so the count is
    // not lowered by duplicate refusal.
    juce::String text("<r");

    for (int i = 0; i < count; ++i)
        text << " " << prefix << i << "=\"" << i << "\"";

    return text + "/>";
}

/** An element holding count empty children, each of its own name. */
juce::String childrenOfDifferentNames(int count)
{
    // childrenOfDifferentNames(2) gives <r><c0/><c1/></r>, so the document holds count + 1
    // distinct names once "r" is counted.
    juce::String text("<r>");

    for (int i = 0; i < count; ++i)
        text << "<c" << i << "/>";

    return text + "</r>";
}

/** An element holding count children "c", each with an attribute of its own name. */
juce::String childrenWithAttributesOfDifferentNames(int count)
{
    // With count 1 this gives <r><c a0="1"/></r>: the names are "r", "c" and one per attribute,
    // count + 2 in all.
    juce::String text("<r>");

    for (int i = 0; i < count; ++i)
        text << "<c a" << i << "=\"1\"/>";

    return text + "</r>";
}

// Encodes by hand instead of through JUCE, so the test controls every byte: FF FE, then each code
// point as little-endian 16-bit units, with a surrogate pair above U+FFFF.
std::string utf16LittleEndianWithByteOrderMark(const juce::String& text)
{
    std::string bytes("\xff\xfe");

    // Iterating a juce::String yields whole code points, not UTF-8 bytes, so the split into
    // surrogates below is needed.
    for (auto c : text)
    {
        const auto write = [&bytes](juce::uint32 unit)
        {
            // Low byte first makes each unit little-endian, matching the FF FE mark; every unit is
            // at most 0xFFFF, so the shift by 8 leaves one byte.
            bytes.push_back((char)(unit & 0xff));
            bytes.push_back((char)(unit >> 8));
        };

        if (c < 0x10000)
        {
            write((juce::uint32)c);
        }
        else
        {
            // For U+1F600: 0x1F600 - 0x10000 = 0xF600; shifted right by 10 that is 0x3D, giving
            // 0xD83D, and its low ten bits 0x200 give 0xDE00, so the bytes are 3D D8 00 DE.
            write(0xd800 + (((juce::uint32)c - 0x10000) >> 10));
            write(0xdc00 + (((juce::uint32)c - 0x10000) & 0x3ff));
        }
    }

    return bytes;
}

// toStdString yields the UTF-8 bytes, so a file's text can be placed in a byte-level case table
// beside hand-made bytes.
std::string bytesOf(const juce::String& text)
{
    return text.toStdString();
}

/** What KRXmlFile::read makes of a file, and why it gave nothing. A read that waits (for a
    writer of a FIFO) fails the test after a generous cap and is then released. */
std::pair<bool, KRXmlFile::ReadFailure> readWithoutWaiting(const juce::File& file)
{
    // std::launch::async forces a separate thread, so the caller can stop waiting; the lambda
    // takes the file by value because it runs apart from this frame.
    auto reading = std::async(std::launch::async,
                              [file]
                              {
                                  // Starts at none, so a read that succeeds and leaves it alone
                                  // still reports none.
                                  auto why = KRXmlFile::ReadFailure::none;
                                  const auto read = KRXmlFile::read(file, false, &why);
                                  return std::make_pair(read != nullptr, why);
                              });

    // A read that blocks, such as opening a FIFO with no writer, would otherwise stall the whole
    // test run.
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the read waits: " << file.getFullPathName();
        // Opening the FIFO for writing unblocks a reader stuck in open. O_NONBLOCK keeps this open
        // from waiting in turn; it simply fails if there is no reader, or if the path is no FIFO.
        const auto writer = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        // The read must finish before get and before the writer is closed; a future from
        // std::async would block in its destructor anyway.
        reading.wait();

        if (writer >= 0)
            ::close(writer);
    }

    // The pair is whether an element came back and the failure reason the reader reported.
    return reading.get();
}
} // namespace

TEST_F(KRXmlFileTest, ADocumentNamingAnotherFileDoesNotGetItRead)
{
    // A file beside the preset, named by the preset's DOCTYPE: JUCE's file parser reads the
    // entities it defines into the preset's attributes.
    ASSERT_TRUE(folder.getChildFile("outside.dtd").replaceWithText("<!ENTITY secret \"SECRET\">"));
    // The DOCTYPE names a DTD beside the preset by a relative SYSTEM id, and the name attribute
    // uses the entity that DTD defines.
    ASSERT_TRUE(file.replaceWithText("<!DOCTYPE preset SYSTEM \"outside.dtd\"><preset name=\"&secret;\"/>"));

    const auto preset = KRXmlFile::read(file);

    // Checked separately so that a failure shows whether the outside text actually reached the
    // element, not only that something was returned.
    if (preset != nullptr)
    {
        EXPECT_FALSE(preset->getStringAttribute("name").contains("SECRET"));
    }

    EXPECT_EQ(preset, nullptr) << "any DOCTYPE is refused";
}

TEST_F(KRXmlFileTest, ReadsWhatItWroteAndTheOuterElementAlone)
{
    juce::XmlElement preset("preset");
    preset.setAttribute("favorite", 1);
    preset.createNewChildElement("sequencer")->setAttribute("steps", 16);

    // A write that fails would make every later expectation meaningless, hence ASSERT.
    ASSERT_TRUE(KRXmlFile::write(preset, file));

    const auto whole = KRXmlFile::read(file);
    ASSERT_NE(whole, nullptr);
    // The false argument means attribute order must match too, so the round trip keeps order as
    // well as content.
    EXPECT_TRUE(whole->isEquivalentTo(&preset, false));

    // The second argument reads the outer element alone: its attributes survive and its children
    // are dropped.
    const auto outer = KRXmlFile::read(file, true);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->getBoolAttribute("favorite"));
    EXPECT_EQ(outer->getNumChildElements(), 0);

    // A missing path and a directory both give nullptr rather than an empty element.
    EXPECT_EQ(KRXmlFile::read(folder.getChildFile("missing.krx")), nullptr);
    EXPECT_EQ(KRXmlFile::read(folder), nullptr);
    // Only preset.krx remains, so the write removed or renamed its temporary file.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1); // no temporary left behind
}

TEST_F(KRXmlFileTest, EveryReaderRefusesWhatTookTheProgramDown)
{
    for (const auto& hostile : hostileDocuments("preset"))
    {
        SCOPED_TRACE(hostile.what);
        // The loop stops on the first document that cannot be written, since the reads below would
        // then test a stale file.
        ASSERT_TRUE(hostile.writeTo(file));

        // Each crashed, hung or read past its end in JUCE's parser or in the check before it.
        EXPECT_EQ(KRXmlFile::read(file), nullptr);
        // The same bytes wrapped as a host block must be refused through readStateBlock as well.
        EXPECT_EQ(readBlock(hostile.asStateBlock()), nullptr);

        // The outer element alone stops at its start tag, before what is hostile.
        if (const auto outer = KRXmlFile::read(file, true))
        {
            EXPECT_EQ(outer->getTagName(), "preset");
            EXPECT_EQ(outer->getNumChildElements(), 0);
        }

        // parse takes a juce::String, so only byte sequences that are valid UTF-8 can be handed to
        // it unchanged.
        if (juce::CharPointer_UTF8::isValidString(hostile.bytes.data(), (int)hostile.bytes.size()))
        {
            EXPECT_EQ(
                KRXmlFile::parse(juce::String::fromUTF8(hostile.bytes.data(), (int)hostile.bytes.size())),
                nullptr);
        }
    }

    EXPECT_EQ(readBlock(overReadingStateBlock()), nullptr);

    // The same readers still take a block and a file of ordinary depth.
    const auto shallow = stateBlockOf(nested(KRXmlFile::maxDepth));
    const auto read = readBlock(shallow);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getTagName(), "a");

    ASSERT_TRUE(file.replaceWithText(nested(KRXmlFile::maxDepth)));
    EXPECT_NE(KRXmlFile::read(file), nullptr);
}

TEST_F(KRXmlFileTest, RefusesWhatIsNotWellFormedOrPastABoundAndReadsTheRest)
{
    const auto limit = KRXmlFile::maxDepth;
    // 5000 repeats of two children give 10000 elements side by side, all at depth 2, checking that
    // the depth count falls back when each element closes.
    const auto siblings = "<r>" + juce::String::repeatedString("<b x=\"1\"/><c></c>", 5000) + "</r>";

    struct Case
    {
        juce::String text;
        bool reads;
    };
    // Each case pairs a text with whether parse must return an element. The bound cases sit one on
    // each side of a limit. childrenOfDifferentNames(maxNames - 1) holds maxNames names counting
    // "r", and one more child goes past it. childrenWithAttributesOfDifferentNames(maxNames - 2)
    // reaches maxNames counting "r" and "c".
    const Case cases[] = {
        {nested(limit), true},
        {nested(limit + 1), false},
        {siblings, true}, // many elements side by side nest no deeper
        {"<?xml version=\"1.0\"?><!-- <a><a><a> --><r><![CDATA[<a><a>]]>&lt;&#10;</r>", true},
        {"<r a='&gt;/' b = \"&amp;\"/>", true},
        // What the text shows closed, a parser may not: each would let nesting through uncounted.
        {nested(limit + 1, "x=\"/>\""), false}, // a "/>" inside a value
        {"<r>" + juce::String::repeatedString("<a>&x</a>;", limit + 1) + "</r>",
         false},                                                 // an entity swallowing a tag
        {"<r x=\"&q\"></r>;\"/>", false},                        // an entity running past its quote
        {"<!DOCTYPE r [<!ENTITY e \"<a>\">]><r>&e;</r>", false}, // entities that expand into elements
        {"<!DOCTYPE r><r/>", false},                             // any DOCTYPE
        {"<r>&e;</r>", false},                                   // an entity nothing defines
        {"<r x=1/>", false},                                     // a value without quotes
        {"<r><!-- never closed </r>", false},
        {"</r>", false},
        {"<r></s>", false},
        {"<r/><r/>", false},
        {"<r a=\"1\" a=\"2\"/>", false},
        {"", false},
        {"<?xml version=\"1.0\"?>", false},
        // Instructions: text after one inside an element hung JUCE's parser.
        {"<r><?x?><b/></r>", true},
        {"<r>a<?x?> <![CDATA[b]]></r>", true},
        {"<r><?x?>y</r>", false},
        {"<r><?x?><!-- c -->&amp;</r>", false},
        // Bounds on what a document may hold.
        {elementWithAttributes(KRXmlFile::maxAttributes), true},
        {elementWithAttributes(KRXmlFile::maxAttributes + 1), false},
        {childrenOfDifferentNames(KRXmlFile::maxNames - 1), true}, // with "r"
        {childrenOfDifferentNames(KRXmlFile::maxNames), false},
        {childrenWithAttributesOfDifferentNames(KRXmlFile::maxNames - 2), true}, // with "r" and "c"
        {childrenWithAttributesOfDifferentNames(KRXmlFile::maxNames - 1), false},
    };

    for (const auto& c : cases)
    {
        // parse works on decoded text, so these cases test the grammar and bounds apart from any
        // encoding.
        const auto read = KRXmlFile::parse(c.text);
        EXPECT_EQ(read != nullptr, c.reads) << c.text.substring(0, 120);

        if (c.reads)
        {
            // Any text the whole reader takes must also be taken when only the outer element is
            // read.
            EXPECT_NE(KRXmlFile::parse(c.text, true), nullptr) << "outer only: " << c.text.substring(0, 120);
        }
    }

    const auto many = KRXmlFile::parse(siblings);
    ASSERT_NE(many, nullptr);
    // 5000 pairs of two children make 10000; none was lost or merged.
    EXPECT_EQ(many->getNumChildElements(), 10000);
    // The last pair ends with <c></c>, so "c" at index 9999 shows document order was kept to the
    // end.
    EXPECT_EQ(many->getChildElement(9999)->getTagName(), "c");
}

TEST_F(KRXmlFileTest, BytesThatAreNotValidInTheirEncodingOrTooManyAreRefused)
{
    const std::string prefix = "<r n=\"";
    const std::string suffix = "\"/>";

    struct Case
    {
        const char* what;
        std::string bytes;
        bool reads;
    };
    // Each case holds raw bytes and whether a file of them reads. The UTF-16 strings are built
    // with explicit lengths (10 and 11) because they hold zero bytes. The 11-byte one leaves half
    // a 16-bit unit at the end.
    const Case cases[] = {
        {"UTF-8", prefix + "\xc3\xa9" + suffix, true},
        {"a lead byte without its continuation", prefix + "\xc3" + suffix, false},
        {"a continuation without its lead", prefix + "\xa9" + suffix, false},
        {"an overlong encoding of '<'", prefix + "\xc0\xbc" + suffix, false},
        {"a surrogate", prefix + "\xed\xa0\x80" + suffix, false},
        {"a zero byte", prefix + std::string(1, '\0') + suffix, false},
        {"a byte past ASCII labelled US-ASCII",
         "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + prefix + "\xe9" + suffix, false},
        {"an encoding expat does not know", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><r/>", false},
        {"UTF-16", std::string("\xff\xfe<\0r\0/\0>\0", 10), true},
        {"an odd number of bytes in UTF-16", std::string("\xff\xfe<\0r\0/\0>\0\0", 11), false},
    };

    for (const auto& c : cases)
    {
        // replaceWithData writes the bytes unchanged, so the reader sees exactly the encoding
        // under test.
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(KRXmlFile::read(file) != nullptr, c.reads) << c.what;

        if (c.reads)
        {
            // Bytes the whole reader accepts must also pass the outer-only read, which decodes the
            // same bytes.
            EXPECT_NE(KRXmlFile::read(file, true), nullptr) << c.what;
        }
    }

    // A file past the bound is refused unread; one at it reads.
    const auto padded = [](int size)
    {
        std::string text = "<r><!--";
        text.resize((size_t)size - 7, ' ');
        return text + "--></r>";
    };

    // One size right at the bound and one a byte past it, so the bound is shown to be inclusive.
    for (const auto size : {KRXmlFile::maxBytes, KRXmlFile::maxBytes + 1})
    {
        const auto text = padded(size);
        ASSERT_EQ(text.size(), (size_t)size);
        ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
        auto why = KRXmlFile::ReadFailure::none;
        EXPECT_EQ(KRXmlFile::read(file, false, &why) != nullptr, size <= KRXmlFile::maxBytes) << size;
        // Only the oversized file reports tooLarge; the one at the bound reads and leaves why as
        // none.
        EXPECT_EQ(why, size <= KRXmlFile::maxBytes ? KRXmlFile::ReadFailure::none
                                                   : KRXmlFile::ReadFailure::tooLarge);
        // parse applies the same byte bound to text already in memory; the padding is plain ASCII,
        // so its UTF-8 length equals the size.
        EXPECT_EQ(KRXmlFile::parse(juce::String(text)) != nullptr, size <= KRXmlFile::maxBytes) << size;
    }
}

TEST_F(KRXmlFileTest, AStateBlockIsReadOnlyAsFarAsItsLengthAndItsBytesGo)
{
    const std::string text = "<r a=\"1\"/>";

    // Unlike stateBlockOf, the header fields are taken as given, so a case can claim a length or
    // magic that does not match the bytes.
    const auto block = [](juce::uint32 magic, juce::uint32 length, const std::string& bytes)
    {
        juce::MemoryOutputStream out;
        out.writeInt((int)magic);
        out.writeInt((int)length);
        out.write(bytes.data(), bytes.size());
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool reads;
    };
    // The text "<r a=\"1\"/>" is 10 bytes, and this length leaves out the terminating zero; the
    // cases show reading stops at the length whether a zero follows or not.
    const auto size = (juce::uint32)text.size();
    const Case cases[] = {
        {"as copyXmlToBinary writes it", block(0x21324356, size, text + '\0'), true},
        {"without the zero byte", block(0x21324356, size, text), true},
        {"anything after the zero byte", block(0x21324356, size + 7, text + '\0' + "\xf0<junk"), true},
        {"anything after the length", block(0x21324356, size, text + "\xf0<junk"), true},
        // The size handed in may be the wrapper's, taken from a trailer inside the block: a length
        // it does not hold is refused, rather than read as far as the size goes.
        {"a length past the block", block(0x21324356, size + 1, text), false},
        {"a length past the block, after the zero byte", block(0x21324356, 1000, text + '\0'), false},
        {"a length past the bound", block(0x21324356, (juce::uint32)KRXmlFile::maxBytes + 1, text + '\0'),
         false},
        {"a length that cuts the text short", block(0x21324356, 5, text), false},
        {"a length below zero", block(0x21324356, 0x80000000, text + '\0'), false},
        {"another magic number", block(0x21324357, size, text + '\0'), false},
        {"only the header", block(0x21324356, 0, {}), false},
    };

    // Each case names what its block does, so a failure points at the header rule involved.
    for (const auto& c : cases)
        EXPECT_EQ(readBlock(c.block) != nullptr, c.reads) << c.what;

    // A null pointer with a nonzero size must give nullptr, not a read through it.
    EXPECT_EQ(KRXmlFile::readStateBlock(nullptr, 100), nullptr);
}

TEST_F(KRXmlFileTest, ReadsTheProgramsOwnFilesAndHandEditsAsJucesParserDid)
{
    KRTestInstance instance;
    // The calls below change state away from its defaults, so the texts compared include
    // non-default values.
    instance.sequencer.setDryWet(0.3, false);
    instance.manager.libraryManager->quickPresetClicked(2); // stores the empty slot
    instance.mappings.setControllerCC(3, 40);

    juce::MemoryBlock state;
    instance.processor.getStateInformation(state);
    // Skips the 8-byte header (magic and length) and drops the terminating zero: 8 + 1 = 9 bytes
    // fewer than the block.
    const auto stateText = std::string(static_cast<const char*>(state.getData()) + 8, state.getSize() - 9);

    instance.manager.libraryManager->savePreset("Hand Edited", false);
    const auto presetText =
        bytesOf(instance.manager.libraryManager->getPresetFile("Hand Edited").loadFileAsString());

    int factorySize = 0;
    // The first embedded factory preset is used as is, with the CRLF line ends the case table
    // notes.
    const auto* factory = KRBinaryDataFactoryPresets::getNamedResource(
        KRBinaryDataFactoryPresets::namedResourceList[0], factorySize);
    ASSERT_NE(factory, nullptr);

    const auto settingsFile = folder.getChildFile("settings.krx");
    // The settings file lives in the test folder, so saving here touches nothing outside it.
    KRGlobalSettingsManager settings(settingsFile);
    settings.extraFontHeight = 10;
    settings.saveGlobalSettings();

    const auto stateFile = folder.getChildFile(KRStandaloneStateFile::fileName);
    {
        juce::XmlElement root(KRGlobal::stateXmlTag);
        instance.manager.saveStateToXml(&root, false);
        KRStandaloneStateFile::Devices devices;
        devices.audioDeviceName = "Card";
        devices.presentInputs = {juce::MidiDeviceInfo("In A", "a"), juce::MidiDeviceInfo("In B", "b")};
        devices.isInputEnabled = [](const juce::String&) { return true; };
        devices.midiOutput = "x";
        root.addChildElement(KRStandaloneStateFile::createSettings(devices).release());
        // The state file's root holds the manager's state and a settings child with the device
        // choices, as the program writes it.
        ASSERT_TRUE(KRStandaloneStateFile::write(root, stateFile));
    }

    // A small preset as JUCE writes one, then the same edited by hand.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    const std::string body = "<KROstinelTag name=\"Hand\" favorite=\"0\">\n"
                             "  <sequencer dryWet=\"0.5\" numSteps=\"16\"/>\n"
                             "  <note>line one\nline two</note>\n"
                             "</KROstinelTag>\n";
    // Replaces every occurrence. The next search starts after the inserted text, so replacing "\n"
    // with "\r\n" resumes two bytes on, past the new "\n", instead of looping on it.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to)
    {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };

    struct Case
    {
        const char* what;
        std::string bytes;
        // Set where JUCE's own decoding differs, such as a Latin-1 0xE9 or a character past
        // U+FFFF. There the expected tree is built from the correct UTF-8 text.
        std::optional<std::string> expected; // nothing: as JUCE's parser reads the same file
    };
    // Covers the program's own outputs, then hand edits of one small preset: declarations,
    // encodings, line ends, comments, instructions, references, CDATA and spacing in tags.
    const Case cases[] = {
        {"a host's state", stateText, {}},
        {"a preset", presetText, {}},
        {"a factory preset (CRLF)", std::string(factory, (size_t)factorySize), {}},
        {"settings.krx", bytesOf(settingsFile.loadFileAsString()), {}},
        {"state.krx", bytesOf(stateFile.loadFileAsString()), {}},
        {"as written", declaration + body, {}},
        {"no declaration", body, {}},
        {"a declaration in capitals", "<?XML VERSION=\"1.0\" ENCODING=\"UTF-8\"?>\n" + body, {}},
        {"blanks before the declaration", "\n \t\r\n" + declaration + body, {}},
        {"labelled ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, {}},
        {"labelled ISO-8859-1 with a letter past ASCII",
         "<?xml version='1.0' encoding='iso-8859-1'?>" + replaced(body, "Hand", "Caf\xe9"),
         replaced(body, "Hand", "Caf\xc3\xa9")},
        {"labelled US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + body, {}},
        {"a UTF-8 byte order mark", "\xef\xbb\xbf" + declaration + replaced(body, "Hand", "Caf\xc3\xa9"), {}},
        {"UTF-16LE with a byte order mark",
         utf16LittleEndianWithByteOrderMark(juce::String::fromUTF8(
             (declaration + replaced(body, "Hand", "Caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac")).c_str())),
         {}},
        // JUCE's decoding split a character past U+FFFF into two halves that are no characters.
        {"UTF-16LE with a character past U+FFFF",
         utf16LittleEndianWithByteOrderMark(
             juce::String::fromUTF8((declaration + replaced(body, "Hand", "\xf0\x9f\x98\x80")).c_str())),
         replaced(body, "Hand", "\xf0\x9f\x98\x80")},
        {"CRLF", replaced(declaration + body, "\n", "\r\n"), {}},
        {"comments",
         declaration + "<!-- before -->\n" +
             replaced(replaced(body, "<sequencer", "<!-- b --><sequencer"), "line one", "line <!-- c -->one"),
         {}},
        {"instructions before the root",
         declaration + "<?xml-stylesheet href=\"s.css\"?><?x y?>\n" + body,
         {}},
        {"references",
         replaced(replaced(body, "name=\"Hand\"", "name=\"&amp; &#233; &#x1F600; &lt; &quot;\""), "line one",
                  "&amp; &#233; &#x1F600; &lt; &quot;"),
         {}},
        {"CDATA", replaced(body, "line two", "line two<![CDATA[ <a> & ]]>after"), {}},
        {"attributes in another order",
         replaced(body, "dryWet=\"0.5\" numSteps=\"16\"", "numSteps=\"16\" dryWet=\"0.5\""),
         {}},
        {"blanks in tags",
         replaced(replaced(body, "numSteps=\"16\"/>", "numSteps = '16'  />"), "<note>", "<note >"),
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));

        // With no expectation given, JUCE's parse of the file's text is the reference the reader
        // must match.
        const auto expected = c.expected.has_value()
                                  ? juce::parseXML(juce::String::fromUTF8(c.expected->c_str()))
                                  : juce::parseXML(file.loadFileAsString());
        ASSERT_NE(expected, nullptr);

        const auto read = KRXmlFile::read(file);
        ASSERT_NE(read, nullptr);
        // Attribute order must match as well as content; both trees come from the same bytes, so
        // the order is shared.
        EXPECT_TRUE(read->isEquivalentTo(expected.get(), false))
            << read->toString().substring(0, 400) << "\n----\n"
            << expected->toString().substring(0, 400);

        // The outer element alone, and the same text once decoded.
        const auto outer = KRXmlFile::read(file, true);
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(outer->getNumChildElements(), 0);
        // A copy with its children removed is what the outer-only read should equal.
        auto expectedOuter = *expected;
        expectedOuter.deleteAllChildElements();
        EXPECT_TRUE(outer->isEquivalentTo(&expectedOuter, false));

        // parse gets the text JUCE decoded, so it is compared only where JUCE's decoding is itself
        // the reference.
        if (!c.expected.has_value())
        {
            const auto parsed = KRXmlFile::parse(file.loadFileAsString());
            ASSERT_NE(parsed, nullptr);
            EXPECT_TRUE(parsed->isEquivalentTo(expected.get(), false));
        }
    }

    // The host's own block, read as a block.
    const auto fromBlock = readBlock(state);
    ASSERT_NE(fromBlock, nullptr);
    const auto byJuce = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    ASSERT_NE(byJuce, nullptr);
    EXPECT_TRUE(fromBlock->isEquivalentTo(byJuce.get(), false));
}

TEST_F(KRXmlFileTest, TextReadsAsJucesParserShapedIt)
{
    struct Case
    {
        const char* text;
        // Each child is written as its tag name, or as "text:" followed by its text when it is a
        // text element.
        juce::StringArray children; // tag, or "text:" and the text
    };
    const Case cases[] = {
        {"<r>\n  <a/>\n  <b/>\n</r>", {"a", "b"}}, // whitespace alone makes no text
        {"<r> one <!-- c --> two </r>", {"text: one  two "}},
        {"<r>a<b/>c</r>", {"text:a", "b", "text:c"}},
        {"<r>a<![CDATA[ <b> ]]>c</r>", {"text:a", "text: <b> ", "text:c"}},
        {"<r><![CDATA[]]></r>", {"text:"}}, // CDATA makes text even when empty
        {"<r>a\r\nb\rc</r>", {"text:a\nb\nc"}},
        {"<r>a<?x?></r>", {"text:a"}},
        {"<r>&#32;<!-- c -->&#10;</r>", {}},
    };

    for (const auto& c : cases)
    {
        const auto read = KRXmlFile::parse(c.text);
        ASSERT_NE(read, nullptr) << c.text;

        juce::StringArray children;

        // Shows how text, CDATA and elements alternate, which isEquivalentTo alone would report
        // less readably.
        for (auto* child : read->getChildIterator())
            children.add(child->isTextElement() ? "text:" + child->getText() : child->getTagName());

        EXPECT_EQ(children, c.children) << c.text;

        // JUCE's parser shapes the same (it hangs on none of these).
        const auto byJuce = juce::parseXML(c.text);
        ASSERT_NE(byJuce, nullptr);
        EXPECT_TRUE(read->isEquivalentTo(byJuce.get(), false)) << c.text;
    }
}

TEST_F(KRXmlFileTest, WritesThroughAHiddenTemporaryThatNoPresetScanLists)
{
    const auto preset = folder.getChildFile("Alpha.osnl");
    // temporaryFileFor only picks a name; exists() below must be false.
    const auto temporary = KRXmlFile::temporaryFileFor(preset);

    EXPECT_EQ(temporary.getParentDirectory(), folder);
    // The leading dot hides the temporary, and the ".part" extension keeps a scan for ".osnl"
    // presets from listing it.
    EXPECT_TRUE(temporary.getFileName().startsWith(".Alpha.osnl.")) << temporary.getFileName();
    EXPECT_EQ(temporary.getFileExtension(), ".part");
    EXPECT_FALSE(temporary.exists());
    EXPECT_TRUE(KRXmlFile::isTemporaryFile(temporary));
    EXPECT_FALSE(KRXmlFile::isTemporaryFile(preset));
    // A name that merely contains ".part" is not taken as a temporary; the extension decides.
    EXPECT_FALSE(KRXmlFile::isTemporaryFile(folder.getChildFile("x.part.osnl")));
    // Two calls for the same target give different names, so two writers never write into one
    // temporary.
    EXPECT_NE(KRXmlFile::temporaryFileFor(preset), temporary) << "two writers never share one";

    // A target whose name takes all 255 bytes a file system allows still gets a temporary that
    // can be made, and written and renamed over it.
    const auto longest =
        folder.getChildFile(juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 125) + ".osnl");
    ASSERT_EQ(longest.getFileName().getNumBytesAsUTF8(), 255u);
    // The temporary's name must also fit in 255 bytes, so it cannot simply add a prefix and suffix
    // to a name this long.
    EXPECT_LE(KRXmlFile::temporaryFileFor(longest).getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE(KRXmlFile::write(juce::XmlElement("KROstinelTag"), longest));
    EXPECT_TRUE(longest.existsAsFile());
}

TEST_F(KRXmlFileTest, OnlyARegularFileIsOpenedAndEachRefusalSaysWhy)
{
    using Why = KRXmlFile::ReadFailure;
    const auto regular = folder.getChildFile("regular.krx");
    ASSERT_TRUE(regular.replaceWithText("<r/>"));
    const auto fifo = folder.getChildFile("fifo.krx");
    // mkfifo makes a FIFO; opening it to read blocks until a writer appears, which is why the
    // reads below go through readWithoutWaiting.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Overwrites any existing link of that name and returns the link's path for the case table.
    const auto linkTo = [this](const char* name, const juce::File& target)
    {
        const auto link = folder.getChildFile(name);
        EXPECT_TRUE(target.createSymbolicLink(link, true)) << name;
        return link;
    };

    // maxBytes of comment padding plus seven closing bytes: a well-formed file 7 bytes past the
    // bound, so only its size can refuse it.
    std::string tooLarge = "<r><!--";
    tooLarge.resize((size_t)KRXmlFile::maxBytes, ' ');
    tooLarge += "--></r>";
    const auto large = folder.getChildFile("large.krx");
    ASSERT_TRUE(large.replaceWithData(tooLarge.data(), tooLarge.size()));
    const auto damaged = folder.getChildFile("damaged.krx");
    // An unclosed root, so the refusal comes from the text and not the file kind.
    ASSERT_TRUE(damaged.replaceWithText("<r>"));

    struct Case
    {
        const char* what;
        juce::File file;
        Why why;
    };
    // Links report the kind of file their chain ends at: a link to a FIFO or a device is notAFile
    // like its target, and a dangling link is missing.
    const Case cases[] = {
        {"a regular file", regular, Why::none},
        {"a link to one", linkTo("link.krx", regular), Why::none},
        {"nothing", folder.getChildFile("missing.krx"), Why::missing},
        {"a link to nothing", linkTo("dangling.krx", folder.getChildFile("missing.krx")), Why::missing},
        {"a folder", folder, Why::notAFile},
        {"a FIFO no one writes to", fifo, Why::notAFile},
        {"a link to it", linkTo("fifo-link.krx", fifo), Why::notAFile},
        {"a device that never ends", juce::File("/dev/zero"), Why::notAFile},
        {"a link to it", linkTo("device-link.krx", juce::File("/dev/zero")), Why::notAFile},
        {"a file past the bound", large, Why::tooLarge},
        {"a text that is refused", damaged, Why::refused},
    };

    for (const auto& c : cases)
    {
        // Runs off the main thread, so a case that blocks in open fails after the cap rather than
        // stalling the suite.
        const auto [reads, why] = readWithoutWaiting(c.file);
        EXPECT_EQ(reads, c.why == Why::none) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

TEST_F(KRXmlFileTest, TheOuterElementAloneStopsAtTheEndOfItsStartTag)
{
    // The mismatched </b> makes the whole text refused, and the thousand comments after it give a
    // reader that scans on more to get through.
    ASSERT_TRUE(
        file.replaceWithText("<r favorite=\"1\"><a></b>" + juce::String::repeatedString("<!-- -->", 1000)));

    EXPECT_EQ(KRXmlFile::read(file), nullptr);
    const auto outer = KRXmlFile::read(file, true);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->getBoolAttribute("favorite"));
    EXPECT_EQ(outer->getNumChildElements(), 0);

    // What comes before the end of the start tag is read as the whole would be.
    ASSERT_TRUE(file.replaceWithText("<r favorite=\"1\" favorite=\"0\"/>"));
    EXPECT_EQ(KRXmlFile::read(file, true), nullptr);
}

TEST_F(KRXmlFileTest, AWriteThatWouldNotReadBackIsRefusedAndTheOldFileStays)
{
    using Why = KRXmlFile::WriteFailure;

    // The element has a fixed name and a "junk" attribute holding the value under test.
    const auto withAttribute = [](const juce::String& value)
    {
        juce::XmlElement e("KROstinelTag");
        e.setAttribute("name", "Grow");
        e.setAttribute("junk", value);
        return e;
    };

    struct Case
    {
        const char* what;
        juce::XmlElement element;
        Why why;
    };
    // Each case gives an element and the failure reason expected, with none for a write that must
    // succeed and read back equal.
    const Case cases[] = {
        {"a tree that reads back", withAttribute("\" \r\n\t<&>"), Why::none},
        // 732 KB of quotes, each written as "&quot;".
        {"a value that grows past the bound", withAttribute(juce::String::repeatedString("\"", 720000)),
         Why::tooLarge},
        {"a character XML cannot carry", withAttribute(juce::String::charToString(1)), Why::unreadable},
    };

    for (const auto& c : cases)
    {
        // Known old content lets a refused write be shown to leave the target untouched.
        ASSERT_TRUE(file.replaceWithText("old"));

        // Starts at notWritten, so a case expecting none shows write actively set the reason.
        auto why = Why::notWritten;
        EXPECT_EQ(KRXmlFile::write(c.element, file, &why), c.why == Why::none) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        // Whether it succeeds or is refused, the write leaves only the target in the folder.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary left behind";
        // canCarry must refuse exactly the value write calls unreadable; U+0001 is a control
        // character that XML 1.0 does not allow in a document.
        EXPECT_EQ(KRXmlFile::canCarry(c.element.getStringAttribute("junk")), c.why != Why::unreadable)
            << c.what;

        if (c.why == Why::none)
        {
            const auto back = KRXmlFile::read(file);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(back->isEquivalentTo(&c.element, false)) << c.what;
        }
        else
        {
            // A refused write leaves the previous bytes unchanged, so the refusal happens before
            // the target is replaced.
            EXPECT_EQ(file.loadFileAsString(), "old") << c.what;
        }
    }
}

TEST_F(KRXmlFileTest, ARewriteOfALinkWritesWhereItsChainEndsAndTheLinkStays)
{
    // The folder holding the links, and another holding what they lead to, as a dotfiles folder.
    const auto links = folder.getChildFile("links");
    const auto shared = folder.getChildFile("shared");
    ASSERT_TRUE(links.createDirectory());
    ASSERT_TRUE(shared.createDirectory());

    // ::symlink stores the target text as given, so a relative link stays relative and can be
    // compared byte for byte below.
    const auto symlink = [](const juce::File& link, const juce::String& to)
    { return ::symlink(to.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0; };

    struct Case
    {
        const char* what;
        juce::String to;           // what the link holds
        juce::String step, stepTo; // a second link beside it, and what that one holds
        juce::String end;          // the file in shared the chain ends at
    };
    // A relative link resolves from the link's own folder: links/../shared/b.krx. The chain goes
    // link-c.krx to step.krx, which leads to ../shared/c.krx.
    const Case cases[] = {
        {"an absolute link", shared.getChildFile("a.krx").getFullPathName(), {}, {}, "a.krx"},
        {"a link relative to its own folder", "../shared/b.krx", {}, {}, "b.krx"},
        {"a chain of links, the last one relative", "step.krx", "step.krx", "../shared/c.krx", "c.krx"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto target = shared.getChildFile(c.end);
        const auto link = links.getChildFile(juce::String("link-") + c.end);
        ASSERT_TRUE(target.replaceWithText("<old/>"));
        ASSERT_TRUE(symlink(link, c.to));
        if (c.step.isNotEmpty())
        {
            ASSERT_TRUE(symlink(links.getChildFile(c.step), c.stepTo));
        }

        // Counted before the write, so any temporary left beside the link shows up as a change.
        const auto linksBefore = links.getNumberOfChildFiles(juce::File::findFilesAndDirectories);

        // The write goes through the link; the expectations below show it landed at the chain's
        // end.
        ASSERT_TRUE(KRXmlFile::write(juce::XmlElement("new"), link));

        EXPECT_TRUE(link.isSymbolicLink());
        // The link still holds the same text, so it was neither replaced by a file nor rewritten
        // as absolute.
        EXPECT_EQ(link.getNativeLinkedTarget(), c.to);
        EXPECT_TRUE(KRXmlFile::read(target)->hasTagName("new"));
        EXPECT_EQ(links.getNumberOfChildFiles(juce::File::findFilesAndDirectories), linksBefore)
            << "no temporary beside the link";
        // Only the target remains in shared, so the temporary made beside it was renamed or
        // removed.
        EXPECT_EQ(shared.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1)
            << "none beside the target";
        // Removing the target keeps shared holding exactly one file for the next case's count.
        target.deleteFile();
    }
}

TEST_F(KRXmlFileTest, ALinkThatLeadsToNoFileIsRefusedAndNothingIsWritten)
{
    const auto symlink = [](const juce::File& link, const juce::String& to)
    { return ::symlink(to.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0; };

    const auto dangling = folder.getChildFile("dangling.krx");
    const auto loopA = folder.getChildFile("loop-a.krx");
    const auto loopB = folder.getChildFile("loop-b.krx");
    const auto itself = folder.getChildFile("itself.krx");
    const auto toDangling = folder.getChildFile("to-dangling.krx");
    // The relative target's folder is created below, so this link still points at no file even
    // though "missing" then exists.
    ASSERT_TRUE(symlink(dangling, "missing/target.krx"));
    // Two links naming each other, and one naming itself: resolving either never ends at a file.
    ASSERT_TRUE(symlink(loopA, "loop-b.krx"));
    ASSERT_TRUE(symlink(loopB, "loop-a.krx"));
    ASSERT_TRUE(symlink(itself, "itself.krx"));
    ASSERT_TRUE(symlink(toDangling, "dangling.krx"));
    ASSERT_TRUE(folder.getChildFile("missing").createDirectory());
    const auto toFolder = folder.getChildFile("to-folder.krx");
    const auto toFifo = folder.getChildFile("to-fifo.krx");
    const auto toDevice = folder.getChildFile("to-device.krx");
    // A link to a folder, to a FIFO and to a device: each resolves to something, but not to a
    // regular file.
    ASSERT_TRUE(symlink(toFolder, "missing"));
    ASSERT_EQ(::mkfifo(folder.getChildFile("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(symlink(toFifo, "fifo"));
    ASSERT_TRUE(symlink(toDevice, "/dev/null"));

    // Lists every entry recursively without following links, with each link's stored target,
    // sorted, so any created, removed or retargeted entry changes the list.
    const auto listing = [this]
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*",
                                                   juce::File::FollowSymlinks::no))
            names.add(f.getRelativePathFrom(folder) + " -> " + f.getNativeLinkedTarget());
        names.sort(false);
        return names;
    };
    const auto before = listing();

    // Each of the seven links is refused with brokenLink, including those that end at a folder, a
    // FIFO or a device.
    for (const auto& link : {dangling, loopA, itself, toDangling, toFolder, toFifo, toDevice})
    {
        auto why = KRXmlFile::WriteFailure::none;
        EXPECT_FALSE(KRXmlFile::write(juce::XmlElement("new"), link, &why)) << link.getFileName();
        EXPECT_EQ(why, KRXmlFile::WriteFailure::brokenLink) << link.getFileName();
        // Nothing in the folder changed: no temporary, no file at the end of a chain, and no link
        // replaced.
        EXPECT_EQ(listing(), before) << link.getFileName();
    }
}
