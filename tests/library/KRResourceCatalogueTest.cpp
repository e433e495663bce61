/*
 * Checks the resources embedded as binary data in four generated namespaces (fonts, images,
 * factory presets and a word list), covering their names, lookup and content. A Namespace record
 * exposes each one's size, name list, original file names and getNamedResource through common
 * fields, so the shape and lookup checks loop over all four alike. The content tests load each
 * font as a typeface, decode every image, check the phrase list's format, and parse every factory
 * preset, then load it through a KRProcessor and compare the sequencer state saved back with the
 * file's. The last test draws all images into a PNG contact sheet, verifies each cell pixel by
 * pixel against the image drawn alone, and writes the sheet to a folder named by an environment
 * variable, or else under the temp directory.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "core/KRProcessor.h"
#include "engine/KRMidiOut.h"
#include "engine/KRSequencer.h"

#include "KRBinaryDataFactoryPresets.h"
#include "KRBinaryDataFonts.h"
#include "KRBinaryDataImages.h"
#include "KRBinaryDataWordList.h"

#include <set>
#include <vector>

namespace
{

// One binary-data namespace seen through the same few entry points, so every check runs over
// all four of them.
struct Namespace
{
    // Used only in failure messages.
    const char* label;
    int size;
    // Generated resource names, parallel to filenames: index i of both describes one resource.
    const char** names;
    const char** filenames;
    // The namespace's getNamedResource: it returns the bytes for a name and writes their count
    // through the int reference, or returns null and writes 0 on a miss, as the lookup tests
    // expect.
    const char* (*lookup)(const char*, int&);
};

std::vector<Namespace> allNamespaces()
{
    return {
        {"fonts", KRBinaryDataFonts::namedResourceListSize, KRBinaryDataFonts::namedResourceList,
         KRBinaryDataFonts::originalFilenames, KRBinaryDataFonts::getNamedResource},
        {"images", KRBinaryDataImages::namedResourceListSize, KRBinaryDataImages::namedResourceList,
         KRBinaryDataImages::originalFilenames, KRBinaryDataImages::getNamedResource},
        {"presets", KRBinaryDataFactoryPresets::namedResourceListSize,
         KRBinaryDataFactoryPresets::namedResourceList, KRBinaryDataFactoryPresets::originalFilenames,
         KRBinaryDataFactoryPresets::getNamedResource},
        {"word list", KRBinaryDataWordList::namedResourceListSize, KRBinaryDataWordList::namedResourceList,
         KRBinaryDataWordList::originalFilenames, KRBinaryDataWordList::getNamedResource},
    };
}

// The resource name juceaide derives from a file name.
juce::String resourceNameFor(const juce::String& fileName)
{
    // Each space and dot becomes an underscore, then every character other than ASCII letters,
    // digits and underscores is dropped; for example, "My File-1.svg" becomes "My_File-1_svg" and
    // then "My_File1_svg".
    auto name = fileName.replaceCharacters(" .", "__")
                    .retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    // A name starting with a digit gets an underscore in front, so "1 a.b" gives "_1_a_b"; an
    // empty name gives name[0] == 0, which is not a digit, and it stays empty.
    return juce::CharacterFunctions::isDigit(name[0]) ? "_" + name : name;
}

// The lookup's hash: h = 31 h + c over the name's bytes, each taken as signed.
juce::uint32 lookupHash(const char* name)
{
    juce::uint32 h = 0;
    for (; *name != 0; ++name)
        h = 31 * h + (juce::uint32)(signed char)*name;
    return h;
}

// The image names in catalogue order; the count is pinned at 118 by a static_assert below.
const char* const expectedImageNames[] = {
    "Kerrowan_Logo_8f99a6__svg",
    "Kerrowan_Logo_White_svg",
    "BPOFF_svg",
    "BPON_svg",
    "HPOFF_svg",
    "HPON_svg",
    "LPOFF_svg",
    "LPON_svg",
    "Flow_Pulse_wave_svg",
    "Flow_Pulse_waveOff_svg",
    "Flow_Sine_Wave_svg",
    "Flow_Sine_WaveOff_svg",
    "Ostinel_complexity_slider_background_off_svg",
    "Ostinel_complexity_slider_background_on_svg",
    "disintegrate_svg",
    "disintegrate_on_svg",
    "grow_svg",
    "grow_on_svg",
    "LeftArrow_OFF_svg",
    "LeftArrow_ON_svg",
    "RightArrow_OFF_svg",
    "RightArrow_ON_svg",
    "SINEOFF_svg",
    "SINEON_svg",
    "SQUAREOFF_svg",
    "SQUAREON_svg",
    "arrow_down_off_svg",
    "arrow_down_on_svg",
    "backdef_svg",
    "backon_svg",
    "bypassclicked_svg",
    "bypassdef_svg",
    "check_svg",
    "close_svg",
    "closeDown_svg",
    "close_off_svg",
    "close_on_svg",
    "densityonoffoff_svg",
    "densityonoffon_svg",
    "densityrandomizeon_svg",
    "dicedef_svg",
    "diceon_svg",
    "dice_off_svg",
    "dice_on_svg",
    "OSTINEL2UI002_2_png",
    "draft_png",
    "test_png",
    "edit_off_svg",
    "edit_on_svg",
    "emailoff_svg",
    "emailon_svg",
    "fav_on_svg",
    "favoritedefault51422188F99A6_svg",
    "favoriteon5142218FF7D84_svg",
    "filteronoffon_svg",
    "flowSwitchOFF_svg",
    "flowSwitchON_svg",
    "forumoff_svg",
    "forumon_svg",
    "forwarddef_svg",
    "forwardon_svg",
    "geardef_svg",
    "gearon_svg",
    "infinityoff_svg",
    "infinityon_svg",
    "infodef_svg",
    "infoon_svg",
    "instantclicked_svg",
    "instantdef_svg",
    "library_clear_off_svg",
    "library_clear_on_svg",
    "lockdef_svg",
    "lockon_svg",
    "lockwhite_svg",
    "logo_svg",
    "logo_notext_svg",
    "menudotsdefault23037048F99A6_svg",
    "menu_on_svg",
    "midiclicked_svg",
    "mididefault_svg",
    "nounback15486778F99A61_svg",
    "nounback15486778F99A6_svg",
    "nounback1548677FFFFFF1_svg",
    "nounback1548677FFFFFF_svg",
    "nounmenudotson2303704FFFFFF_svg",
    "nounstop4286312BE07D_svg",
    "pdfoff_svg",
    "pdfon_svg",
    "pingpongdef_svg",
    "pingpongon_svg",
    "playSYNC4286312BE07D_svg",
    "pointer_down_svg",
    "pointer_left_on_svg",
    "pointer_right_on_svg",
    "redodef_svg",
    "redo_on_svg",
    "remixdef_svg",
    "remixon_svg",
    "resetclicked_svg",
    "resetdef_svg",
    "reset_on_svg",
    "reset_sequence_on_svg",
    "save_default_svg",
    "saveclicked_svg",
    "save_on_svg",
    "smooth_svg",
    "support__off_svg",
    "support_on_svg",
    "trash_off_svg",
    "trash_on_svg",
    "undodefault_svg",
    "undo_on_svg",
    "warning_svg",
    "weboff_svg",
    "webon_svg",
    "wet_svg",
    "youtube__on_svg",
    "youtubeoff_svg",
};

juce::File testOutputFolder()
{
    // An empty or unset variable falls back to a subfolder of the temp directory.
    auto path = juce::SystemStats::getEnvironmentVariable("OSTINEL_TEST_OUTPUT", {});
    auto folder =
        path.isNotEmpty()
            ? juce::File(path)
            : juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ostinel-test-output");
    // The result is ignored: an existing folder is fine, and a folder that cannot be made shows up
    // later when the output stream fails to open.
    folder.createDirectory();
    return folder;
}

// The text of factory preset i (0..39) as embedded.
juce::String factoryPresetText(int i)
{
    int size = 0;
    auto* data =
        KRBinaryDataFactoryPresets::getNamedResource(KRBinaryDataFactoryPresets::namedResourceList[i], size);
    // The byte count is passed so the text does not depend on a terminator, and a failed lookup
    // yields an empty string.
    return data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
}

// "name=value" for every attribute, in document order.
juce::String attributeList(const juce::XmlElement& e)
{
    // Joining everything into one string makes a difference in attribute order, name or value fail
    // a single equality check.
    juce::StringArray list;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        list.add(e.getAttributeName(i) + "=" + e.getAttributeValue(i));
    return list.joinIntoString(" ");
}

// Child tag names in document order, separated by spaces.
juce::String childTags(const juce::XmlElement& e)
{
    juce::StringArray tags;
    for (auto* child : e.getChildIterator())
        tags.add(child->getTagName());
    return tags.joinIntoString(" ");
}

} // namespace

//==============================================================================
// The catalogue's shape

TEST(KRResourceCatalogue, NamespacesHoldTheirResourcesInOrder)
{
    EXPECT_EQ(KRBinaryDataFonts::namedResourceListSize, 5);
    EXPECT_EQ(KRBinaryDataWordList::namedResourceListSize, 1);
    EXPECT_STREQ(KRBinaryDataWordList::namedResourceList[0], "_5000_random_phrases_txt");

    // Fonts by role: gothic bold first, regular last, with the bold face in the middle.
    EXPECT_STREQ(KRBinaryDataFonts::namedResourceList[0], "texgyreadventorbold_otf");
    EXPECT_STREQ(KRBinaryDataFonts::namedResourceList[2], "LeagueSpartanBold_otf");
    EXPECT_STREQ(KRBinaryDataFonts::namedResourceList[4], "LeagueSpartanRegular_otf");

    // The count comes from the array, and the static_assert forces the array and the 118 to be
    // edited together.
    constexpr int imageCount = (int)(sizeof(expectedImageNames) / sizeof(expectedImageNames[0]));
    static_assert(imageCount == 118);
    // ASSERT, not EXPECT: a shorter catalogue would otherwise be indexed past its end in the loop.
    ASSERT_EQ(KRBinaryDataImages::namedResourceListSize, imageCount);
    for (int i = 0; i < imageCount; ++i)
        EXPECT_STREQ(KRBinaryDataImages::namedResourceList[i], expectedImageNames[i]) << "index " << i;
}

TEST(KRResourceCatalogue, NamesFollowFromTheSourceFileNames)
{
    EXPECT_EQ(resourceNameFor("OSNL2 Preset 01.osnl"), "OSNL2_Preset_01_osnl");
    EXPECT_EQ(resourceNameFor("BP-OFF.svg"), "BPOFF_svg");
    EXPECT_EQ(resourceNameFor("5000_random_phrases.txt"), "_5000_random_phrases_txt");

    // Every resource in every namespace must carry exactly the name derived from its source file
    // name.
    for (const auto& ns : allNamespaces())
        for (int i = 0; i < ns.size; ++i)
            EXPECT_EQ(resourceNameFor(ns.filenames[i]), juce::String(ns.names[i])) << ns.label;

    EXPECT_STREQ(KRBinaryDataImages::getNamedResourceOriginalFilename("Kerrowan_Logo_8f99a6__svg"),
                 "Kerrowan Logo 8f99a6 .svg");
    EXPECT_STREQ(KRBinaryDataImages::getNamedResourceOriginalFilename("OSTINEL2UI002_2_png"),
                 "OSTINEL-2-UI-002 (2).png");
    // Only a full generated name resolves; a prefix such as "warning" does not.
    EXPECT_EQ(KRBinaryDataImages::getNamedResourceOriginalFilename("warning"), nullptr);
}

TEST(KRResourceCatalogue, EveryNameFindsItsOwnBytesAndNoHashIsShared)
{
    std::set<juce::uint32> hashes;
    for (const auto& ns : allNamespaces())
    {
        // Collisions are checked within each namespace, since each lookup only searches its own
        // names.
        std::set<juce::uint32> own;
        for (int i = 0; i < ns.size; ++i)
        {
            // Starts at -1 so the size check shows that the lookup wrote it.
            int size = -1;
            auto* data = ns.lookup(ns.names[i], size);
            ASSERT_NE(data, nullptr) << ns.names[i];
            EXPECT_GT(size, 0) << ns.names[i];
            // Reads one byte past the resource, which the check expects to be a zero terminator.
            EXPECT_EQ(data[size], 0) << "the bytes are followed by a zero byte: " << ns.names[i];
            EXPECT_TRUE(own.insert(lookupHash(ns.names[i])).second) << "hash collision: " << ns.names[i];
            // The empty string hashes to 0, so a name hashing to 0 could be confused with it.
            EXPECT_NE(lookupHash(ns.names[i]), 0u) << "would match the empty name: " << ns.names[i];
        }
        hashes.insert(own.begin(), own.end());
    }

    int size = -1;
    // The lookup hands back the generated array itself, the same pointer, together with its
    // matching size constant.
    EXPECT_EQ(KRBinaryDataImages::getNamedResource("warning_svg", size), KRBinaryDataImages::warning_svg);
    EXPECT_EQ(size, KRBinaryDataImages::warning_svgSize);
    EXPECT_EQ(KRBinaryDataWordList::getNamedResource("_5000_random_phrases_txt", size),
              KRBinaryDataWordList::_5000_random_phrases_txt);
    EXPECT_EQ(size, KRBinaryDataWordList::_5000_random_phrases_txtSize);
}

TEST(KRResourceCatalogue, UnknownEmptyAndNullNamesFindNothing)
{
    // A name from another namespace counts as unknown too.
    const char* const misses[] = {"warning",
                                  "WARNING_SVG",
                                  "pointer_down_on_svg",
                                  "",
                                  nullptr,
                                  "_5000_random_phrases_txt",
                                  "LeagueSpartanBold_otf"};
    for (const auto& ns : allNamespaces())
        for (auto* name : misses)
        {
            // Skips a name that genuinely belongs here, such as the word-list name in the
            // word-list namespace; null is tested first because it cannot be looked up in the
            // array.
            if (name != nullptr && juce::StringArray(ns.names, ns.size).contains(name))
                continue; // the name belongs to this namespace
            // Starts at a nonzero value so the check below shows that a miss resets the size to 0.
            int size = 1234;
            EXPECT_EQ(ns.lookup(name, size), nullptr) << ns.label << " " << (name ? name : "(null)");
            EXPECT_EQ(size, 0) << ns.label;
        }
}

//==============================================================================
// Content

TEST(KRResourceCatalogue, FontsAreTheTypefacesTheirFilesAreNamedAfter)
{
    struct Expected
    {
        const char* data;
        int size;
        const char* family;
        const char* style;
    };
    // Listed in catalogue order: gothic bold, light, bold, black, regular.
    const Expected fonts[] = {
        {KRBinaryDataFonts::texgyreadventorbold_otf, KRBinaryDataFonts::texgyreadventorbold_otfSize,
         "TeX Gyre Adventor", "Bold"},
        {KRBinaryDataFonts::LeagueSpartanLight_otf, KRBinaryDataFonts::LeagueSpartanLight_otfSize,
         "League Spartan", "Light"},
        {KRBinaryDataFonts::LeagueSpartanBold_otf, KRBinaryDataFonts::LeagueSpartanBold_otfSize,
         "League Spartan", "Bold"},
        {KRBinaryDataFonts::LeagueSpartanBlack_otf, KRBinaryDataFonts::LeagueSpartanBlack_otfSize,
         "League Spartan", "Black"},
        {KRBinaryDataFonts::LeagueSpartanRegular_otf, KRBinaryDataFonts::LeagueSpartanRegular_otfSize,
         "League Spartan", "Regular"},
    };

    for (const auto& f : fonts)
    {
        // The typeface is built from the embedded bytes, so its name and style come from the font
        // data itself, not from the file name.
        auto typeface = juce::Typeface::createSystemTypefaceFor(f.data, (size_t)f.size);
        ASSERT_NE(typeface, nullptr) << f.family << " " << f.style;
        EXPECT_EQ(typeface->getName(), f.family);
        EXPECT_EQ(typeface->getStyle(), f.style) << f.family;

        juce::Font font(typeface);
        font.setHeight(20.0f);
        // A 22-character string at height 20 must measure over 100 pixels, which requires the face
        // to give its glyphs real widths.
        EXPECT_GT(font.getStringWidthFloat("Ostinel 2 INIT 120 BPM"), 100.0f) << f.family << " " << f.style;
    }
}

TEST(KRResourceCatalogue, EveryImageDecodesToADrawable)
{
    for (int i = 0; i < KRBinaryDataImages::namedResourceListSize; ++i)
    {
        const juce::String name(KRBinaryDataImages::namedResourceList[i]);
        int size = 0;
        auto* data = KRBinaryDataImages::getNamedResource(name.toRawUTF8(), size);
        ASSERT_NE(data, nullptr) << name;

        // Handles both SVG and bitmap data, so one call covers the whole catalogue.
        auto drawable = juce::Drawable::createFromImageData(data, (size_t)size);
        ASSERT_NE(drawable, nullptr) << name;
        auto bounds = drawable->getDrawableBounds();
        // An image with zero width or height would draw as nothing in a button.
        EXPECT_GT(bounds.getWidth(), 0.0f) << name;
        EXPECT_GT(bounds.getHeight(), 0.0f) << name;

        if (name.endsWith("_svg"))
        {
            // Keep to what JUCE's SVG reader draws faithfully.
            const juce::String text(data, (size_t)size);
            for (auto* unsupported : {"<text", "<style", "style=", "<filter", "<image", "<use", "class="})
                EXPECT_FALSE(text.contains(unsupported)) << name << " uses " << unsupported;
        }
    }
}

TEST(KRResourceCatalogue, WordListHoldsFiveThousandShortPhrases)
{
    // Built with an explicit length rather than relying on a terminator.
    const juce::String text(KRBinaryDataWordList::_5000_random_phrases_txt,
                            (size_t)KRBinaryDataWordList::_5000_random_phrases_txtSize);
    // LF-only line endings with no newline at either end are what make the split below give
    // exactly one entry per phrase.
    EXPECT_FALSE(text.containsChar('\r'));
    EXPECT_FALSE(text.endsWithChar('\n'));
    EXPECT_FALSE(text.startsWithChar('\n'));

    juce::StringArray lines;
    lines.addTokens(text, "\n", {});
    ASSERT_EQ(lines.size(), 5000);

    std::set<juce::String> distinct;
    for (const auto& line : lines)
    {
        // Each phrase has 7 to 25 characters, all lowercase letters, spaces or hyphens.
        EXPECT_TRUE(line.length() >= 7 && line.length() <= 25) << line;
        EXPECT_TRUE(line.containsOnly("abcdefghijklmnopqrstuvwxyz -")) << line;
        // No outer or doubled spaces, so splitting on a single space yields only real words.
        EXPECT_EQ(line, line.trim()) << line;
        EXPECT_FALSE(line.contains("  ")) << line;
        auto words = juce::StringArray::fromTokens(line, " ", {});
        EXPECT_TRUE(words.size() == 2 || words.size() == 3) << line;
        for (const auto& word : words)
            EXPECT_FALSE(word.startsWithChar('-') || word.endsWithChar('-')) << line;
        distinct.insert(line);
    }
    // With 5000 lines, 5000 distinct entries means no phrase repeats.
    EXPECT_EQ(distinct.size(), 5000u);
}

TEST(KRResourceCatalogue, FactoryPresetsArePresetFilesInNumberOrder)
{
    ASSERT_EQ(KRBinaryDataFactoryPresets::namedResourceListSize, 40);
    for (int i = 0; i < 40; ++i)
    {
        // Two digits with a leading zero: i = 0 gives "01", and i = 39 gives "40".
        const auto number = juce::String(i + 1).paddedLeft('0', 2);
        const juce::String name(KRBinaryDataFactoryPresets::namedResourceList[i]);
        EXPECT_EQ(name, "OSNL2_Preset_" + number + "_osnl");
        EXPECT_STREQ(KRBinaryDataFactoryPresets::originalFilenames[i],
                     ("OSNL2 Preset " + number + ".osnl").toRawUTF8());

        const auto text = factoryPresetText(i);
        // The exact header, including the blank CR LF line before the root element.
        EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KROstinelTag"))
            << name;
        // After every CR LF pair is removed, any remaining LF would be a bare line ending.
        EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << name << ": every line ends in CR LF";

        auto xml = juce::parseXML(text);
        ASSERT_NE(xml, nullptr) << name;
        EXPECT_TRUE(xml->hasTagName("KROstinelTag")) << name;
        // Exact attributes in exact order; the name attribute matches the file name's number.
        EXPECT_EQ(attributeList(*xml), "plugin-version=2.0.0 name=OSNL2 Preset " + number +
                                           " favorite=0 pv=2.0.0 noQuickPresetsLoaded=1");

        // No MIDI mappings and no MIDI-output settings: loading a factory preset leaves both alone.
        EXPECT_EQ(childTags(*xml), "sequencer quickPresetsStatus quickPresets") << name;

        auto* status = xml->getChildByName("quickPresetsStatus");
        ASSERT_NE(status, nullptr) << name;
        // All 32 slot flags are "0", consistent with noQuickPresetsLoaded=1.
        EXPECT_EQ(status->getNumAttributes(), 32) << name;
        for (int a = 0; a < status->getNumAttributes(); ++a)
            EXPECT_EQ(status->getAttributeValue(a), "0") << name << " " << status->getAttributeName(a);

        auto* slots = xml->getChildByName("quickPresets");
        ASSERT_NE(slots, nullptr) << name;
        EXPECT_EQ(slots->getNumChildElements(), 0) << name;

        auto* sequencer = xml->getChildByName("sequencer");
        ASSERT_NE(sequencer, nullptr) << name;
        // Every preset carries the same fixed number of sequencer attributes.
        EXPECT_EQ(sequencer->getNumAttributes(), 410) << name;
    }
}

TEST(KRResourceCatalogue, FactoryPresetsLoadThroughTheEngineAsWritten)
{
    ASSERT_EQ(KRBinaryDataFactoryPresets::namedResourceListSize, 40);

    KRProcessor processor;
    auto& manager = processor.manager;

    // The MIDI-output state before any load, compared after all 40 loads below.
    juce::XmlElement midiOutBefore("midiOut");
    manager.midiOut.saveState(&midiOutBefore);

    for (int i = 0; i < 40; ++i)
    {
        const auto name = juce::String(KRBinaryDataFactoryPresets::namedResourceList[i]);
        auto xml = juce::parseXML(factoryPresetText(i));
        ASSERT_NE(xml, nullptr) << name;

        // Every preset loads into the same processor in turn, so each comparison below covers only
        // the values that preset wrote.
        manager.loadStateFromXml(xml.get(), true);

        // Read back exactly as stored: nothing had to be brought into range or was refused.
        juce::XmlElement written("sequencer");
        manager.sequencer->saveStateToXml(&written);
        // Equal strings mean every attribute came back in the same order with the same value.
        EXPECT_EQ(attributeList(written), attributeList(*xml->getChildByName("sequencer"))) << name;

        // Something sounds on each channel within the range that plays.
        const auto& seq = *manager.sequencer;
        // Looks only at steps from sequenceStart to sequenceEnd inclusive; a step with volume
        // above 0 counts as sounding.
        auto audible = [&seq](const KRSteps& steps)
        {
            for (int s = seq.sequenceStart; s <= seq.sequenceEnd; ++s)
                if (steps[(size_t)s].volume > 0.0)
                    return true;
            return false;
        };
        EXPECT_TRUE(audible(seq.stepsLeft)) << name;
        EXPECT_TRUE(audible(seq.stepsRight)) << name;
        EXPECT_FALSE(seq.bypassActive) << name;
        EXPECT_FALSE(seq.lockStepsActive) << name;
    }

    juce::XmlElement midiOutAfter("midiOut");
    manager.midiOut.saveState(&midiOutAfter);
    // No factory preset has a "midiOut" element, so forty loads must leave the output settings
    // exactly as they were.
    EXPECT_TRUE(midiOutAfter.isEquivalentTo(&midiOutBefore, false));
}

TEST(KRResourceCatalogue, FactoryPresetsAreAVariedSet)
{
    ASSERT_EQ(KRBinaryDataFactoryPresets::namedResourceListSize, 40);

    int triplet = 0, flow = 0, mono = 0, splitStereo = 0, density = 0, filter = 0, motion = 0, swing = 0,
        cycleAction = 0;
    // Distinct quantization values; at least 6 are required at the end.
    std::set<int> stepLengths;
    std::set<juce::String> patterns;

    for (int i = 0; i < 40; ++i)
    {
        const auto name = juce::String(KRBinaryDataFactoryPresets::namedResourceList[i]);
        auto xml = juce::parseXML(factoryPresetText(i));
        ASSERT_NE(xml, nullptr) << name;
        auto* s = xml->getChildByName("sequencer");
        ASSERT_NE(s, nullptr) << name;

        const auto quantization = s->getIntAttribute("quantization");
        const auto isFlow = s->getBoolAttribute("flowMode");
        const auto start = s->getIntAttribute("sequenceStart");
        const auto end = s->getIntAttribute("sequenceEnd");

        juce::String left, right;
        bool anyDensity = false;
        // Right-channel attributes are numbered 64 above the left-channel ones, so step s on the
        // left pairs with s + 64 on the right.
        for (int step = start; step <= end; ++step)
        {
            const auto l = s->getDoubleAttribute("stepsLeftVolume" + juce::String(step));
            const auto r = s->getDoubleAttribute("stepsRightVolume" + juce::String(step + 64));
            // Each step adds "volume/density " to the channel's pattern string, for example "1/1
            // 0/2 ".
            left << juce::String(l) << "/" << s->getStringAttribute("stepsLeftDensity" + juce::String(step))
                 << " ";
            right << juce::String(r) << "/"
                  << s->getStringAttribute("stepsRightDensity" + juce::String(step + 64)) << " ";
            anyDensity = anyDensity || s->getIntAttribute("stepsLeftDensity" + juce::String(step)) > 1 ||
                         s->getIntAttribute("stepsRightDensity" + juce::String(step + 64)) > 1;

            // Gate mode draws and generates steps fully on or off.
            if (!isFlow)
            {
                EXPECT_TRUE(l == 0.0 || l == 1.0) << name << " left step " << step;
                EXPECT_TRUE(r == 0.0 || r == 1.0) << name << " right step " << step;
            }
        }

        // Below this the gain jumps within a few samples and a hard gate clicks.
        EXPECT_GE(s->getDoubleAttribute("smooth"), 0.5) << name;
        EXPECT_GT(s->getDoubleAttribute("dryWet"), 0.5) << name;

        const auto stereo = s->getBoolAttribute("stereoSequencerActive");
        // An even quantization from 2 to 10 is counted as a triplet step length.
        triplet += (quantization % 2 == 0 && quantization >= 2 && quantization <= 10) ? 1 : 0;
        flow += isFlow ? 1 : 0;
        mono += stereo ? 0 : 1;
        // Stereo counts as split only when the two channels' pattern strings differ.
        splitStereo += (stereo && left != right) ? 1 : 0;
        // A preset counts for density only when density is enabled and some step in range has a
        // density above 1.
        density += (anyDensity && s->getBoolAttribute("densityEnabled")) ? 1 : 0;
        filter += s->getBoolAttribute("filterActive") ? 1 : 0;
        motion += s->getIntAttribute("motionActive") != 0 ? 1 : 0;
        swing += s->getDoubleAttribute("shuffle") > 0.0 ? 1 : 0;
        cycleAction += (s->getBoolAttribute("infinityActive") || s->getBoolAttribute("growActive")) ? 1 : 0;
        stepLengths.insert(quantization);

        // The key combines quantization with both channel patterns, so two presets differing in
        // any of them pass, and an exact repeat fails.
        EXPECT_TRUE(patterns.insert(s->getStringAttribute("quantization") + ":" + left + "|" + right).second)
            << name << " repeats the pattern of an earlier preset";
    }

    // Minimum counts for each kind of preset across the 40 files.
    EXPECT_GE(triplet, 3);
    EXPECT_GE(flow, 3);
    EXPECT_GE(mono, 3);
    EXPECT_GE(splitStereo, 3);
    EXPECT_GE(density, 3);
    EXPECT_GE(filter, 3);
    EXPECT_GE(motion, 2);
    EXPECT_GE(swing, 2);
    EXPECT_GE(cycleAction, 1);
    EXPECT_GE(stepLengths.size(), 6u);
}

//==============================================================================
// A contact sheet of every image, for people to look at: each one large and at the size a
// button shows it, on the editor's dark panel colour.

TEST(KRResourceCatalogue, WritesAContactSheetOfEveryImage)
{
    constexpr int columns = 8, cellW = 180, cellH = 120;
    const int count = KRBinaryDataImages::namedResourceListSize;
    // Rounds up: 118 images in 8 columns need (118 + 7) / 8 = 15 rows, making a 1440 by 1800
    // sheet.
    const int rows = (count + columns - 1) / columns;
    const juce::Colour panel(0xFF2D2D36), cellColour(0xFF3E3E4A);
    // Spans y 10 to 82 in a cell; the label box below starts at y 90, so labels cannot reach the
    // compared area.
    const juce::Rectangle<int> large(10, 10, 110, 72); // where a cell shows its image large

    // Fills a rounded cell inset by 3 pixels, draws the image large, then at 32 by 16 and at 16 by
    // 16 on the right, to show it at button sizes.
    const auto drawCell = [&](juce::Graphics& g, const juce::Drawable& drawable, juce::Point<float> origin)
    {
        const juce::Rectangle<float> cell(origin.x, origin.y, (float)cellW, (float)cellH);
        g.setColour(cellColour);
        g.fillRoundedRectangle(cell.reduced(3.0f), 6.0f);

        drawable.drawWithin(g, large.toFloat() + origin, juce::RectanglePlacement::centred, 1.0f);
        drawable.drawWithin(g, {cell.getX() + 134, cell.getY() + 20, 32, 16},
                            juce::RectanglePlacement::centred, 1.0f);
        drawable.drawWithin(g, {cell.getX() + 142, cell.getY() + 48, 16, 16},
                            juce::RectanglePlacement::centred, 1.0f);
    };

    // Builds a new drawable on each call, so the sheet and the check below never share one.
    const auto imageNamed = [](const juce::String& name)
    {
        int size = 0;
        auto* data = KRBinaryDataImages::getNamedResource(name.toRawUTF8(), size);
        return juce::Drawable::createFromImageData(data, (size_t)size);
    };

    juce::Image sheet(juce::Image::ARGB, columns * cellW, rows * cellH, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(panel);

        auto labelFont = juce::Font(
            juce::Typeface::createSystemTypefaceFor(KRBinaryDataFonts::LeagueSpartanRegular_otf,
                                                    (size_t)KRBinaryDataFonts::LeagueSpartanRegular_otfSize));
        labelFont.setHeight(11.0f);

        for (int i = 0; i < count; ++i)
        {
            const juce::String name(KRBinaryDataImages::namedResourceList[i]);
            auto drawable = imageNamed(name);
            ASSERT_NE(drawable, nullptr) << name;

            // Cell i sits at column i % 8 and row i / 8; for i = 9 that is (180, 120).
            const juce::Point<int> origin((i % columns) * cellW, (i / columns) * cellH);
            drawCell(g, *drawable, origin.toFloat());

            g.setFont(labelFont);
            g.setColour(juce::Colour(0xFFE5E5E6));
            // The last four characters removed are the "_svg" or "_png" suffix; text may take two
            // lines and be squeezed to 70% of its width.
            g.drawFittedText(name.dropLastCharacters(4),
                             juce::Rectangle<int>(origin.x + 6, origin.y + cellH - 30, cellW - 12, 24),
                             juce::Justification::centred, 2, 0.7f);
        }
    }

    // What a user looking at the sheet sees: every cell shows its own image large, as that image
    // drawn alone at the same place on a sheet without labels, and none of them is an empty cell.
    juce::Image bare(juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
    for (int i = 0; i < count; ++i)
    {
        const juce::String name(KRBinaryDataImages::namedResourceList[i]);
        auto drawable = imageNamed(name);
        const juce::Point<int> origin((i % columns) * cellW, (i / columns) * cellH);
        {
            juce::Graphics g(bare);
            g.reduceClipRegion({origin.x, origin.y, cellW, cellH});
            g.fillAll(panel);
            drawCell(g, *drawable, origin.toFloat());
        }

        // Both views cover the same large-image rectangle, offset by the cell origin.
        const juce::Image::BitmapData onSheet(sheet, large.getX() + origin.x, large.getY() + origin.y,
                                              large.getWidth(), large.getHeight());
        const juce::Image::BitmapData expected(bare, large.getX() + origin.x, large.getY() + origin.y,
                                               large.getWidth(), large.getHeight());
        int differing = 0, drawn = 0;
        for (int y = 0; y < large.getHeight(); ++y)
            for (int x = 0; x < large.getWidth(); ++x)
            {
                differing += onSheet.getPixelColour(x, y) != expected.getPixelColour(x, y) ? 1 : 0;
                // Pixels that differ from the cell colour show that the image actually drew
                // something.
                drawn += expected.getPixelColour(x, y) != cellColour ? 1 : 0;
            }
        EXPECT_EQ(differing, 0) << name << " is not what its cell shows";
        EXPECT_GT(drawn, 0) << name << " shows nothing";
    }

    auto file = testOutputFolder().getChildFile("image-contact-sheet.png");
    // JUCE's FileOutputStream writes at the end of an existing file, so the old sheet is deleted
    // first.
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE(png.writeImageToStream(sheet, out));
    }
    EXPECT_TRUE(file.existsAsFile());
}
