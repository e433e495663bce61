/*
 * Checks KRStoredNumber's reading and writing of numbers kept in state and preset XML. Integers
 * are read from leading digits and held to int's range instead of wrapping. Doubles are parsed
 * correctly rounded while following JUCE's rules for blanks, signs and trailing text. Doubles and
 * floats are written as the shortest text that reads back, keeping JUCE's own text wherever that
 * reads back. Random sweeps check round trips through both parseDouble and getDoubleValue, and a
 * decimal-comma locale must change no written text. The fixture loads out-of-range values through
 * a state block and a preset file and expects both held to range.
 */
#include "core/KRGlobal.h"
#include "core/KRStoredNumber.h"
#include "engine/KRMidiOut.h"
#include "library/KRLibraryManager.h"
#include "support/KRDecimalCommaLocale.h"
#include "support/KRTestInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

// findInt gives no value when the text starts with no number, and parseInt gives 0 there. readInt
// clamps to the bounds and uses the default only when the attribute is absent.
TEST(KRStoredNumber, ReadsTheLeadingIntegerAndHoldsWhatIsBeyondIntInsteadOfWrapping)
{
    constexpr auto biggest = std::numeric_limits<int>::max();
    constexpr auto smallest = std::numeric_limits<int>::min();

    struct Case
    {
        const char* text;
        std::optional<int> value; // none: no number, which parseInt reads as 0
    };
    const Case cases[] = {
        {"42", 42},
        {"  -7px", -7},
        {"-0", 0},
        {"+5", {}}, // read as juce::String::getIntValue reads it
        {"abc", {}},
        {"", {}},
        {"-", {}},
        {"2147483647", biggest},
        {"2147483648", biggest},
        {"4294967298", biggest},
        {"99999999999999999999999", biggest},
        {"-2147483648", smallest},
        {"-2147483649", smallest},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(KRStoredNumber::findInt(c.text), c.value) << c.text;
        EXPECT_EQ(KRStoredNumber::parseInt(c.text), c.value.value_or(0)) << c.text;
    }

    juce::XmlElement e("e");
    e.setAttribute("n", "300");
    // 300 is clamped to the upper bound of 127.
    EXPECT_EQ(KRStoredNumber::readInt(e, "n", 5, 0, 127), 127);
    EXPECT_EQ(KRStoredNumber::readInt(e, "missing", 5, 0, 127), 5);
    // N does not find n, so the default 500 is used and is itself clamped to 127.
    EXPECT_EQ(KRStoredNumber::readInt(e, "N", 500, 0, 127), 127) << "names are matched with their case";
}

// Unlike readInt, a number outside the bounds gives the default rather than a clamped value. With
// bounds 1 to 127, both 0 and 128 give 5, while 127px still gives 127 from its leading digits.
TEST(KRStoredNumber, ReadIntOrDefaultTakesOnlyANumberInsideTheRange)
{
    struct Case
    {
        const char* text; // nullptr: no attribute
        int value;
    };
    const Case cases[] = {{"64", 64}, {"1", 1}, {"127px", 127}, {nullptr, 5}, {"abc", 5},
                          {"", 5},    {"0", 5}, {"-5", 5},      {"128", 5},   {"99999999999", 5}};

    for (const auto& c : cases)
    {
        juce::XmlElement e("e");
        if (c.text != nullptr)
            e.setAttribute("n", c.text);

        EXPECT_EQ(KRStoredNumber::readIntOrDefault(e, "n", 5, 1, 127), c.value)
            << (c.text != nullptr ? c.text : "(none)");
    }
}

namespace
{
/** The same double, a zero's sign included. */
bool sameDouble(double a, double b)
{
    // memcmp tells 0.0 from -0.0, which == treats as equal.
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

/** What older versions of the program read a stored number as. */
double readByJuce(const juce::String& text)
{
    return text.getDoubleValue();
}
} // namespace

TEST(KRStoredNumber, ReadsADoubleAsJuceFindsItButCorrectlyRounded)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const auto zeros = juce::String::repeatedString("0", 400);

    struct Case
    {
        juce::String text;
        double value;
    };
    const Case cases[] = {
        // JUCE's reader keeps 18 digits, the zeros after the point among them, and reads these low.
        {"0.0006056239362806082", 0.0006056239362806082},
        {"9007199254740993.0000000000000001", 9007199254740994.0},
        {"0.00030000000000000003", 0.00030000000000000003},
        {"1e-320", 1e-320}, // JUCE's reads no number below 1e-308
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"0.30000000000000004", 0.30000000000000004},
        // The rest as JUCE reads it: leading blanks, a plus sign, what follows the number left.
        {" \t\n0.5px", 0.5},
        {"+0.25", 0.25},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"2E3", 2000.0},
        {"1e+2", 100.0},
        {"1.5e", 1.5},
        {"1,5", 1.0},
        {"0x1p4", 0.0},
        {"-0", -0.0},
        {"+-1", 0.0},
        {"-+1", 0.0},
        {"--1", 0.0},
        {"abc", 0.0},
        {"", 0.0},
        {".", 0.0},
        {".e5", 0.0},
        {"inf", infinity},
        {"-inf", -infinity},
        // Beyond double's range: an infinity above it, a zero below it.
        {"1e400", infinity},
        {"-1e400", -infinity},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1" + zeros, infinity},
        {"0." + zeros + "1", 0.0},
        {"1" + zeros + "e-800", 0.0},
        {"0." + zeros + "1e800", infinity},
        {"1e99999999999999999999", infinity},
    };

    // The comparison is bitwise, so a row like -1e-400 must give -0.0, not 0.0.
    for (const auto& c : cases)
        EXPECT_TRUE(sameDouble(KRStoredNumber::parseDouble(c.text), c.value))
            << c.text.substring(0, 40) << " read as " << KRStoredNumber::parseDouble(c.text);

    // NaN is only checked for being NaN, since its bit pattern is not pinned.
    EXPECT_TRUE(std::isnan(KRStoredNumber::parseDouble("nan")));

    juce::XmlElement e("e");
    e.setAttribute("big", "7");
    e.setAttribute("none", "nan");
    e.setAttribute("exact", "0.0006056239362806082");
    // 7 is clamped to 1.0, but nan falls back to the default 0.5 rather than being clamped.
    EXPECT_EQ(KRStoredNumber::readDouble(e, "big", 0.5, 0.0, 1.0), 1.0);
    EXPECT_EQ(KRStoredNumber::readDouble(e, "none", 0.5, 0.0, 1.0), 0.5);
    EXPECT_EQ(KRStoredNumber::readDouble(e, "missing", 0.5, 0.0, 1.0), 0.5);
    // A long fraction inside the bounds is returned exactly as parsed.
    EXPECT_EQ(KRStoredNumber::readDouble(e, "exact", 0.5, 0.0, 1.0), 0.0006056239362806082);
}

TEST(KRStoredNumber, WritesTheShortestTextThatReadsBackKeepingJucesWhereItDoes)
{
    struct DoubleCase
    {
        double value;
        const char* text;
    };
    const DoubleCase doubles[] = {
        // JUCE's text reads back: it stays, so a state written before is written again the same.
        {0.0006056239362806082, "0.0006056239362806082"},
        {0.0, "0.0"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {0.55, "0.55"},
        {20001.0, "20001.0"},
        {std::nextafter(1.0, 0.0), "0.9999999999999999"},
        {std::numeric_limits<double>::denorm_min(), "4.940656458412465e-324"},
        // Its 16 digits do not: the shortest text that does, plain...
        {0.30000000000000004, "0.30000000000000004"},
        {-0.30000000000000004, "-0.30000000000000004"},
        {0.10000000000000002, "0.10000000000000002"},
        {133.33333333333334, "133.33333333333334"},
        // ... with an exponent where JUCE's reader would not read the plain text back.
        {0.00030000000000000003, "3.0000000000000003e-04"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    };

    // Each double must give exactly the listed text, so a changed writer shows up as a changed
    // stored file.
    for (const auto& c : doubles)
        EXPECT_EQ(KRStoredNumber::doubleText(c.value), c.text);

    struct FloatCase
    {
        float value;
        const char* text;
    };
    const FloatCase floats[] = {
        {0.1f, "0.1000000014901161"}, // JUCE's text of the float's double, read back as the float
        {20.0f, "20.0"},
        {20001.0f, "20001.0"},
        {std::nextafter(20001.0f, 0.0f), "20000.998046875"},
        {1234.5f, "1234.5"},
        {15.0f, "15.0"},
    };

    // A float's text only has to read back as the same float once parsed as a double and narrowed,
    // so 0.1f keeps the digits of its double.
    for (const auto& c : floats)
        EXPECT_EQ(KRStoredNumber::floatText(c.value), c.text);
}

TEST(KRStoredNumber, EveryTextWrittenReadsBackExactlyAndOlderVersionsReadTheNewOnesToo)
{
    // A fixed seed gives the same samples on every run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);

    // Each text must parse back to the same bits, be at most 24 characters long, and use only
    // digits, the point, signs and e.
    const auto expectReadBack = [](const juce::String& text, double value)
    {
        ASSERT_TRUE(sameDouble(KRStoredNumber::parseDouble(text), value)) << text;
        ASSERT_LE(text.length(), 24) << text;
        ASSERT_TRUE(text.containsOnly("0123456789.-+e")) << text;

        // A text JUCE's writer did not give is one JUCE's reader reads back too, where it can.
        if (text != juce::var(value).toString() && std::abs(value) >= 1e-307)
        {
            ASSERT_TRUE(sameDouble(readByJuce(text), value)) << text;
        }
    };

    // Fractions, as step volumes are, and doubles of every size.
    for (int i = 0; i < 200000; ++i)
    {
        auto value = fraction(random);

        // Odd iterations swap the fraction for raw random bits, which covers every exponent; the
        // infinities and NaNs this produces are skipped.
        if (i % 2 == 1)
        {
            const auto bits = random();
            std::memcpy(&value, &bits, sizeof(value));
        }

        if (std::isfinite(value))
        {
            ASSERT_NO_FATAL_FAILURE(expectReadBack(KRStoredNumber::doubleText(value), value));
        }
    }

    // Floats of every size, read back as a double and taken as a float.
    for (int i = 0; i < 100000; ++i)
    {
        // The generator's low 32 bits become a float's bits.
        const auto bits = (std::uint32_t)random();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof(value));

        if (!std::isfinite(value))
            continue;

        const auto text = KRStoredNumber::floatText(value);
        // The text is parsed both ways and narrowed to float, and both readers must give back the
        // original float.
        const auto read = (float)KRStoredNumber::parseDouble(text);
        const auto readByOlder = (float)readByJuce(text);
        ASSERT_EQ(std::memcmp(&read, &value, sizeof(float)), 0) << text;
        ASSERT_EQ(std::memcmp(&readByOlder, &value, sizeof(float)), 0) << text;
        ASSERT_LE(text.length(), 24) << text;
    }
}

TEST(KRStoredNumber, TheTextWrittenIsTheSameInADecimalCommaLocale)
{
    std::mt19937_64 random(11);
    std::vector<double> doubles{0.0,
                                -0.0,
                                1.0,
                                120.0,
                                0.5,
                                0.37,
                                1234.5,
                                20001.0,
                                123456.75,
                                1.0e6,
                                2.5e-6,
                                0.0006056239362806082,
                                0.30000000000000004,
                                0.00030000000000000003,
                                std::numeric_limits<double>::denorm_min()};
    std::vector<float> floats{0.1f, 20.0f, 1234.5f, std::nextafter(20001.0f, 0.0f)};

    for (int i = 0; i < 50000; ++i)
    {
        const auto bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof(value));
        // Even iterations add a fraction up to 1000 and odd ones raw bits; every iteration also
        // adds a float built from the low 32 bits.
        doubles.push_back(i % 2 == 0 ? std::uniform_real_distribution<double>(0.0, 1000.0)(random) : value);

        float f = 0.0f;
        const auto fbits = (std::uint32_t)bits;
        std::memcpy(&f, &fbits, sizeof(f));
        floats.push_back(f);
    }

    // In the classic locale, the text JUCE writes stays wherever it reads back.
    std::vector<juce::String> doubleTexts, floatTexts;

    // These texts are recorded in the classic locale, before the comma locale is installed, and
    // serve as the reference below.
    for (const auto value : doubles)
    {
        doubleTexts.push_back(KRStoredNumber::doubleText(value));
        const auto juces = juce::var(value).toString();

        // JUCE's text is only required where the value is finite and that text parses back
        // exactly.
        if (std::isfinite(value) && sameDouble(KRStoredNumber::parseDouble(juces), value))
        {
            ASSERT_EQ(doubleTexts.back(), juces);
        }
    }

    for (const auto value : floats)
        floatTexts.push_back(KRStoredNumber::floatText(value));

    const KRDecimalCommaLocale comma;
    ASSERT_EQ(juce::var(1234.5).toString(), "1.234,5") << "JUCE's text follows the global locale";

    // Every text written while the comma locale is installed must equal the classic-locale text at
    // the same index.
    for (size_t i = 0; i < doubles.size(); ++i)
    {
        ASSERT_EQ(KRStoredNumber::doubleText(doubles[i]), doubleTexts[i]) << juce::String(doubles[i], 20);
    }

    for (size_t i = 0; i < floats.size(); ++i)
    {
        ASSERT_EQ(KRStoredNumber::floatText(floats[i]), floatTexts[i]) << juce::String(floats[i], 20);
    }

    // parseDouble ignores the locale: a point is read as a point, and a comma ends the number, so
    // "1,5" reads as 1.
    EXPECT_EQ(KRStoredNumber::parseDouble("1234.5"), 1234.5);
    EXPECT_EQ(KRStoredNumber::parseDouble("1,5"), 1.0) << "a comma is never a point";
}

namespace
{
class StoredNumbers : public ::testing::Test, protected KRTestInstance
{
protected:
    /** Numbers out of range, as a hand-edited file or a damaged project holds them. Read with
        JUCE's integers they wrap round to 159, 252, 251 and 160, then to 127, 1, 16 and 10. */
    static inline const juce::String midiOutText =
        R"(<midiOut midiOutChannel1="99999" midiOutChannel2="-4" ccOut1="-5" ccOut2="100000"
                    minRange1="-2147483649" maxRange1="4294967297"/>)";
    static inline const juce::String sequencerText =
        R"(<sequencer numSteps="4294967312" sequenceEnd="4294967306"/>)";

    // Channels and controller numbers are clamped to their bounds, and the step count and sequence
    // end sit at the top of their ranges, 64 and 63, rather than at wrapped values.
    void expectHeld()
    {
        auto& out = manager.midiOut;
        EXPECT_EQ(out.outputs[0].channel.load(), 16);
        EXPECT_EQ(out.outputs[1].channel.load(), 0);
        EXPECT_EQ(out.outputs[0].cc.load(), 0);
        EXPECT_EQ(out.outputs[1].cc.load(), 127);
        EXPECT_EQ(out.outputs[0].minRange.load(), 0);
        EXPECT_EQ(out.outputs[0].maxRange.load(), 127);
        EXPECT_EQ(sequencer.numOfSteps.load(), 64);
        EXPECT_EQ(sequencer.sequenceEnd.load(), 63);
    }
};
} // namespace

TEST_F(StoredNumbers, AreHeldToTheirRangeInTheStateBlock)
{
    // The same out-of-range numbers are placed inside a host state, together with an editor height
    // past int.
    const auto state = juce::parseXML("<" + KRGlobal::stateXmlTag + " editor-h=\"4294967396\">" +
                                      midiOutText + sequencerText + "</" + KRGlobal::stateXmlTag + ">");
    ASSERT_NE(state, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*state, block);

    processor.setStateInformation(block.getData(), (int)block.getSize());

    expectHeld();
    EXPECT_EQ(manager.editorHeight.load(), std::numeric_limits<int>::max()) << "not 100: the editor holds it";
}

TEST_F(StoredNumbers, AreHeldToTheirRangeInAPreset)
{
    auto& library = *manager.libraryManager;
    const auto file = library.presetsFolder.getChildFile("Edited.osnl");
    // The root carries the preset tag, and updatePresetList runs before the load, so the file is
    // listed when it is loaded by name.
    ASSERT_TRUE(file.replaceWithText("<KROstinelTag name=\"Edited\">" + midiOutText + sequencerText +
                                     "</KROstinelTag>"));
    library.updatePresetList();

    library.loadPresetWithName("Edited");

    EXPECT_EQ(library.getCurrentPresetName(), "Edited");
    expectHeld();
}

namespace
{
/** Each attribute, in element and below it, whose value holds a comma: "tag name=value". */
juce::StringArray withAComma(const juce::XmlElement& element)
{
    juce::StringArray found;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeValue(i).containsChar(','))
            found.add(element.getTagName() + " " + element.getAttributeName(i) + "=" +
                      element.getAttributeValue(i));

    for (auto* child : element.getChildIterator())
        found.addArray(withAComma(*child));

    return found;
}

// Uses the same round trip as documentOf in the state-block tests, so states compare as document
// text.
juce::String stateText(KRProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}
} // namespace

TEST_F(StoredNumbers, AreWrittenWithAPointInADecimalCommaLocaleAndReadBackExactly)
{
    // Each value's text would show a comma under a locale-dependent writer: a long tempo, 0.37, a
    // float frequency of 1234.5 and a step volume.
    playhead.setSyncToHost(false, false);
    playhead.setTempo(133.33333333333334, false);
    sequencer.setDryWet(0.37, false);
    sequencer.setFilterFrequency(1234.5f, false);
    sequencer.stepsLeft[3].volume = 0.30000000000000004;

    auto& library = *manager.libraryManager;
    const auto presetFile = library.presetsFolder.getChildFile("Saved.osnl");
    library.savePreset("Saved", false);
    const auto presetInClassicLocale = presetFile.loadFileAsString();
    const auto stateInClassicLocale = stateText(processor);
    // Confirms the preset really holds the point-written text before the locale changes.
    ASSERT_TRUE(presetInClassicLocale.contains("dryWet=\"0.37\""));

    const KRDecimalCommaLocale comma;

    // Saved again under the comma locale, the state must hold no comma anywhere and must equal the
    // classic-locale text.
    const auto state = juce::parseXML(stateText(processor));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(withAComma(*state).isEmpty()) << withAComma(*state).joinIntoString("\n");
    EXPECT_EQ(state->toString(), stateInClassicLocale);

    // Saving over the same preset file under the comma locale must write the same text as before.
    library.savePreset("Saved", false);
    const auto preset = juce::parseXML(presetFile);
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(withAComma(*preset).isEmpty()) << withAComma(*preset).joinIntoString("\n");
    EXPECT_EQ(presetFile.loadFileAsString(), presetInClassicLocale);

    // Read in that locale, both give back the values exactly.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    KRProcessor restored;
    restored.setStateInformation(block.getData(), (int)block.getSize());
    EXPECT_EQ(restored.playhead.bpm.load(), 133.33333333333334);
    EXPECT_EQ(stateText(restored), stateInClassicLocale);

    // The values are moved away so the preset load below has to restore each one.
    sequencer.setDryWet(0.5, false);
    sequencer.setFilterFrequency(20.0f, false);
    sequencer.stepsLeft[3].volume = 0.5;
    library.loadPresetWithName("Saved");
    // Exact comparisons: a comma-misread number would come back truncated, the way "1,5" reads as
    // 1.
    EXPECT_EQ(sequencer.dryWet.load(), 0.37);
    EXPECT_EQ(sequencer.filterFrequency.load(), 1234.5f);
    EXPECT_EQ(sequencer.stepsLeft[3].volume, 0.30000000000000004);
}
