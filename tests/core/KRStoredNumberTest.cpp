#include "core/KRGlobal.h"
#include "core/KRStoredNumber.h"
#include "engine/KRMidiOut.h"
#include "library/KRLibraryManager.h"
#include "support/KRTestInstance.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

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
    EXPECT_EQ(KRStoredNumber::readInt(e, "n", 5, 0, 127), 127);
    EXPECT_EQ(KRStoredNumber::readInt(e, "missing", 5, 0, 127), 5);
    EXPECT_EQ(KRStoredNumber::readInt(e, "N", 500, 0, 127), 127) << "names are matched with their case";
}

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
    ASSERT_TRUE(file.replaceWithText("<KROstinelTag name=\"Edited\">" + midiOutText + sequencerText +
                                     "</KROstinelTag>"));
    library.updatePresetList();

    library.loadPresetWithName("Edited");

    EXPECT_EQ(library.getCurrentPresetName(), "Edited");
    expectHeld();
}
