/*
 * Checks the identifier strings in KRParametersIDs and the tooltip table keyed by them. KR_ID
 * pairs each member's spelled name, made by the preprocessor's stringizing, with a reference to
 * its value, so allIdentifiers lists all 72 for the tests to walk. The tests require that no two
 * values are equal, that each value follows from its member name by a naming rule with two
 * exceptions, that the sixteen quick-preset slots share one prefix, and that exactly the
 * identifiers outside a fixed set of 22 have non-empty help text.
 */
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// Holds a reference to the identifier's string, not a copy, next to the member's name as written.
struct Identifier
{
    const char* member;
    const juce::String& value;
};

Identifier identifier(const char* member, const juce::String& value)
{
    return {member, value};
}

// #member turns the argument into a string literal, so KR_ID(dryWet) pairs the name "dryWet" with
// KRParametersIDs::dryWet.
#define KR_ID(member) identifier(#member, KRParametersIDs::member)

// Every identifier, in declaration order, paired with its member name.
const std::vector<Identifier> allIdentifiers{
    KR_ID(info),
    KR_ID(midi),
    KR_ID(settings),
    KR_ID(bypass),
    KR_ID(tempBypass),
    KR_ID(generateRandomWord),
    KR_ID(transportSync),
    KR_ID(transportPlay),
    KR_ID(transportTempo),
    KR_ID(decrementPreset),
    KR_ID(incrementPreset),
    KR_ID(save),
    KR_ID(undo),
    KR_ID(redo),
    KR_ID(stereoSequencers),
    KR_ID(linkStereoSequencers),
    KR_ID(lockStepsActive),
    KR_ID(resetLockSteps),
    KR_ID(complexity),
    KR_ID(infinitySteps),
    KR_ID(globalRandom),
    KR_ID(randomMode),
    KR_ID(remixMode),
    KR_ID(instant),
    KR_ID(infinityActive),
    KR_ID(flowMode),
    KR_ID(sequenceLength),
    KR_ID(sequenceQuantization),
    KR_ID(motion),
    KR_ID(dryWet),
    KR_ID(sequenceEnd),
    KR_ID(sequenceStart),
    KR_ID(sequenceRangeBar),
    KR_ID(clearAllQuickPresets),
    KR_ID(deletePreset),
    KR_ID(renamePreset),
    KR_ID(favoritePreset),
    KR_ID(savePreset),
    KR_ID(importPresets),
    KR_ID(exportPresets),
    KR_ID(frequencyFilter),
    KR_ID(resonance),
    KR_ID(filterActive),
    KR_ID(filterType),
    KR_ID(quickPreset1),
    KR_ID(quickPreset2),
    KR_ID(quickPreset3),
    KR_ID(quickPreset4),
    KR_ID(quickPreset5),
    KR_ID(quickPreset6),
    KR_ID(quickPreset7),
    KR_ID(quickPreset8),
    KR_ID(quickPreset9),
    KR_ID(quickPreset10),
    KR_ID(quickPreset11),
    KR_ID(quickPreset12),
    KR_ID(quickPreset13),
    KR_ID(quickPreset14),
    KR_ID(quickPreset15),
    KR_ID(quickPreset16),
    KR_ID(shuffle),
    KR_ID(smoother),
    KR_ID(densityEnabled),
    KR_ID(densityCount),
    KR_ID(densityRange),
    KR_ID(disEnabled),
    KR_ID(growEnabled),
    KR_ID(disGrowSteps),
    KR_ID(randomDensity),
    KR_ID(resetDensity),
    KR_ID(resetMidiMaps),
    KR_ID(resetSequencer),
};

#undef KR_ID

// Split before each capital and each run of digits, capitalise every word, join with "_".
juce::String valueByNamingRule(const juce::String& member)
{
    juce::String result;
    // previous starts at 0, which is no digit, so a leading digit would start a word, but no
    // underscore is added while result is still empty.
    juce::juce_wchar previous = 0;

    // Only the first character is uppercased; later words already start with a capital or a digit.
    // For "quickPreset10": "Quick", then P starts "_Preset", 1 follows a letter and starts "_1", 0
    // follows a digit and does not, giving "Quick_Preset_10".
    for (auto c : member)
    {
        const bool startsWord =
            juce::CharacterFunctions::isUpperCase(c) ||
            (juce::CharacterFunctions::isDigit(c) && !juce::CharacterFunctions::isDigit(previous));

        if (startsWord && result.isNotEmpty())
            result << "_";

        result << juce::String::charToString(result.isEmpty() ? juce::CharacterFunctions::toUpperCase(c) : c);
        previous = c;
    }

    return result;
}
} // namespace

TEST(KRParametersIDs, AllSeventyTwoAreDistinct)
{
    std::set<juce::String> values;
    for (const auto& id : allIdentifiers)
        values.insert(id.value);

    // With 72 entries, a set of the same size proves no value repeats.
    EXPECT_EQ(allIdentifiers.size(), 72u);
    EXPECT_EQ(values.size(), allIdentifiers.size());
}

TEST(KRParametersIDs, ValuesFollowTheNamingRuleExceptTwo)
{
    for (const auto& id : allIdentifiers)
    {
        const juce::String member(id.member);
        // These two do not follow the rule; their values are pinned below instead.
        if (member == "tempBypass" || member == "transportTempo")
            continue;

        EXPECT_EQ(id.value, valueByNamingRule(member)) << member;
    }

    EXPECT_EQ(KRParametersIDs::tempBypass, "Temporal_Bypass");
    EXPECT_EQ(KRParametersIDs::transportTempo, "Transport_Bpm");
    // Replacing underscores with spaces gives the readable words.
    EXPECT_EQ(KRParametersIDs::sequenceQuantization.replaceCharacter('_', ' '), "Sequence Quantization");
}

TEST(KRParametersIDs, QuickPresetSlotIdsFollowFromTheFirst)
{
    // Dropping the final "1" leaves the prefix every slot shares.
    const auto prefix = KRParametersIDs::quickPreset1.dropLastCharacters(1);
    const juce::String* slots[] = {
        &KRParametersIDs::quickPreset1,  &KRParametersIDs::quickPreset2,  &KRParametersIDs::quickPreset3,
        &KRParametersIDs::quickPreset4,  &KRParametersIDs::quickPreset5,  &KRParametersIDs::quickPreset6,
        &KRParametersIDs::quickPreset7,  &KRParametersIDs::quickPreset8,  &KRParametersIDs::quickPreset9,
        &KRParametersIDs::quickPreset10, &KRParametersIDs::quickPreset11, &KRParametersIDs::quickPreset12,
        &KRParametersIDs::quickPreset13, &KRParametersIDs::quickPreset14, &KRParametersIDs::quickPreset15,
        &KRParametersIDs::quickPreset16,
    };

    // n runs past 9, so two-digit slots such as prefix + "10" are checked too.
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(prefix + juce::String(n), *slots[n - 1]);
}

TEST(KRToolTips, EveryIdentifierButTheTwentyTwoWithoutHelpHasAText)
{
    const std::set<juce::String> withoutHelp{
        KRParametersIDs::midi,          KRParametersIDs::instant,       KRParametersIDs::sequenceEnd,
        KRParametersIDs::sequenceStart, KRParametersIDs::importPresets, KRParametersIDs::exportPresets,
        KRParametersIDs::quickPreset2,  KRParametersIDs::quickPreset3,  KRParametersIDs::quickPreset4,
        KRParametersIDs::quickPreset5,  KRParametersIDs::quickPreset6,  KRParametersIDs::quickPreset7,
        KRParametersIDs::quickPreset8,  KRParametersIDs::quickPreset9,  KRParametersIDs::quickPreset10,
        KRParametersIDs::quickPreset11, KRParametersIDs::quickPreset12, KRParametersIDs::quickPreset13,
        KRParametersIDs::quickPreset14, KRParametersIDs::quickPreset15, KRParametersIDs::quickPreset16,
        KRParametersIDs::resetMidiMaps,
    };
    // Guards against a repeated entry shrinking the set unnoticed.
    ASSERT_EQ(withoutHelp.size(), 22u);

    const auto& tips = KRToolTips::toolTipsForIDs;
    for (const auto& id : allIdentifiers)
    {
        const auto found = tips.find(id.value);
        const bool hasHelp = withoutHelp.count(id.value) == 0;

        EXPECT_EQ(found != tips.end(), hasHelp) << id.member;
        // Only a found entry is dereferenced; a missing one has already failed the check above.
        if (hasHelp && found != tips.end())
        {
            EXPECT_TRUE(found->second.isNotEmpty()) << id.member;
        }
    }

    // 72 identifiers minus 22 without help leaves 50; a table of that size with all 50 found holds
    // no key outside the identifiers.
    EXPECT_EQ(tips.size(), 50u);
}

TEST(KRToolTips, PresetStepButtonsDescribeTheirOwnDirection)
{
    const auto& tips = KRToolTips::toolTipsForIDs;
    // at throws when the key is missing, failing the test instead of reading a default.
    EXPECT_EQ(tips.at(KRParametersIDs::decrementPreset), "Load the previous preset from the list.");
    EXPECT_EQ(tips.at(KRParametersIDs::incrementPreset), "Load the next preset from the list.");
}
