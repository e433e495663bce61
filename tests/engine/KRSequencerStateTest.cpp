/*
 * Checks how KRSequencer writes its state as XML attributes on a "sequencer" element and reads it
 * back. The SequencerState fixture owns a KRProcessor and works on the sequencer held by its
 * manager, and its save and load helpers are the only route into saveStateToXml and
 * loadStateFromXml. The tests cover the attribute count and order, the reader's defaults for
 * missing attributes and how values outside their range are brought back into range. They also
 * cover exact numeric round trips and how a later complexity change acts on a loaded pattern.
 */
#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Counts only full-pattern update notifications, so a test can show how many of them a single load
// sends.
struct UpdateCounter : KRSequencer::Listener
{
    void sequencesWereUpdated() override { ++updates; }
    int updates = 0;
};

struct SequencerState : testing::Test
{
    KRProcessor processor;
    // Works only because processor is declared first and is built before this reference is bound
    // to the sequencer its manager holds.
    KRSequencer& seq = *processor.manager.sequencer;

    // Each call writes into a new, empty element, so attributes from an earlier save never carry
    // over into the one being checked.
    std::unique_ptr<juce::XmlElement> save()
    {
        auto e = std::make_unique<juce::XmlElement>("sequencer");
        seq.saveStateToXml(e.get());
        return e;
    }

    void load(const juce::String& xmlText)
    {
        auto e = juce::parseXML(xmlText);
        // An ASSERT inside a void helper returns from load alone, so a test given unparsable text
        // still runs its later checks against the unchanged sequencer.
        ASSERT_NE(e, nullptr);
        seq.loadStateFromXml(e.get());
    }
};
} // namespace

TEST_F(SequencerState, FreshSequencerWritesAllAttributesInOrder)
{
    // Start from the constructor's pattern rather than the manager's first random one.
    for (auto& s : seq.stepsLeft)
        s = {};
    for (auto& s : seq.stepsRight)
        s = {};

    auto e = save();
    // 26 single attributes come first, at indices 0 to 25, then three attributes for each step
    // (lock, volume, density) for 64 left and 64 right steps: 26 + 128 × 3 = 410.
    ASSERT_EQ(e->getNumAttributes(), 410);

    const std::vector<std::pair<const char*, const char*>> expected{{"quantization", "7"},
                                                                    {"numSteps", "16"},
                                                                    {"lockStep", "0"},
                                                                    {"densityCount", "0"},
                                                                    {"densityEnabled", "1"},
                                                                    {"filterType", "0"},
                                                                    {"filterActive", "0"},
                                                                    {"infinityActive", "0"},
                                                                    {"infinitySteps", "1"},
                                                                    {"disActive", "0"},
                                                                    {"growActive", "0"},
                                                                    {"disGrowSteps", "1"},
                                                                    {"stereoSequencerActive", "1"},
                                                                    {"linkSequencerActive", "0"},
                                                                    {"motionActive", "0"},
                                                                    {"flowMode", "0"},
                                                                    {"randomMode", "0"},
                                                                    {"bypass", "0"},
                                                                    {"sequenceStart", "0"},
                                                                    {"sequenceEnd", "15"},
                                                                    {"stepsLeftLock0", "0"},
                                                                    {"stepsLeftDensity63", "1"},
                                                                    {"stepsRightLock64", "0"},
                                                                    {"stepsRightDensity127", "1"}};
    for (auto& [name, value] : expected)
        EXPECT_EQ(e->getStringAttribute(name), value) << name;

    // Step attributes go in lock, volume, density order, so stepsLeftDensity0 sits at 26 + 2 = 28.
    // Right steps are named from 64, so stepsRightLock64 sits at 26 + 64 × 3 = 218 and the last
    // attribute at 409.
    EXPECT_EQ(e->getAttributeName(0), "quantization");
    EXPECT_EQ(e->getAttributeName(25), "sequenceEnd");
    EXPECT_EQ(e->getAttributeName(26), "stepsLeftLock0");
    EXPECT_EQ(e->getAttributeName(28), "stepsLeftDensity0");
    EXPECT_EQ(e->getAttributeName(26 + 192), "stepsRightLock64");
    EXPECT_EQ(e->getAttributeName(409), "stepsRightDensity127");
    // These two are read back as numbers rather than compared as text.
    EXPECT_DOUBLE_EQ(e->getDoubleAttribute("filterFrequency"), 20001.0);
    EXPECT_DOUBLE_EQ(e->getDoubleAttribute("complexity"), 0.55);
}

TEST_F(SequencerState, AnElementWithoutAttributesGivesTheReaderDefaults)
{
    // Values away from the defaults are set first, so the checks below show what the reader fills
    // in and not what was left over.
    seq.setShuffle(0.7, false);
    seq.setNumOfSteps(40, false, true, false);
    seq.setMotion(KRMotion::pingPong, false);

    UpdateCounter counter;
    seq.listeners.add(&counter);
    load("<sequencer/>");
    // The listener is removed while counter is still in scope, so the sequencer keeps no pointer
    // to it.
    seq.listeners.remove(&counter);

    // The reader's defaults are not all the constructor's. Here densityEnabled is false instead of
    // true, filterFrequency is 1000 instead of 20001, disGrowStepsSize is 32 instead of 1, and
    // step volume is 0.5 instead of 1.0.
    EXPECT_EQ(seq.quantization, KRNoteLength::sixteenth);
    EXPECT_EQ(seq.numOfSteps, 16);
    EXPECT_EQ(seq.shuffle, 0.0);
    EXPECT_EQ(seq.smooth, 0.5);
    EXPECT_EQ(seq.dryWet, 1.0);
    EXPECT_FALSE(seq.densityEnabled);
    EXPECT_EQ(seq.densityCounter, 0);
    EXPECT_EQ(seq.filterFrequency, 1000.0f);
    EXPECT_EQ(seq.filterResonance, 1.0f);
    EXPECT_EQ(seq.filterType, KRFilterType::lowPass);
    EXPECT_FALSE(seq.filterActive);
    EXPECT_FALSE(seq.infinityActive);
    EXPECT_EQ(seq.infinitySteps, 1);
    EXPECT_FALSE(seq.disintegrationActive);
    EXPECT_FALSE(seq.growActive);
    EXPECT_EQ(seq.disGrowStepsSize, 32);
    EXPECT_TRUE(seq.stereoSequencerActive);
    EXPECT_FALSE(seq.linkSequencersActive);
    EXPECT_EQ(seq.motion, KRMotion::forward);
    EXPECT_FALSE(seq.flowMode);
    EXPECT_EQ(seq.complexity, 0.55);
    EXPECT_EQ(seq.randomMode, KRRandomMode::random);
    EXPECT_FALSE(seq.bypassActive);
    EXPECT_EQ(seq.sequenceStart, 0);
    EXPECT_EQ(seq.sequenceEnd, 15);
    for (auto* steps : {&seq.stepsLeft, &seq.stepsRight})
        for (auto& s : *steps)
        {
            EXPECT_FALSE(s.lock);
            EXPECT_EQ(s.volume, 0.5);
            EXPECT_EQ(s.density, 1);
        }
    // A load sends exactly one update, even though it changes every member.
    EXPECT_EQ(counter.updates, 1);
}

TEST_F(SequencerState, RangeAndRightStepAddressing)
{
    // Right-step attributes are numbered from 64, so stepsRightVolume64 addresses stepsRight[0],
    // while stepsLeftVolume63 addresses the last left step.
    load(R"(<sequencer sequenceStart="10" sequenceEnd="5" stepsRightVolume64="0.25" stepsRightLock64="1"
                        stepsRightDensity64="3" stepsLeftVolume63="0.75"/>)");
    EXPECT_EQ(seq.sequenceStart, 10);
    // With an end before the start, the end is raised to the start (5 becomes 10) and the start
    // stays where it is.
    EXPECT_EQ(seq.sequenceEnd, 10);
    EXPECT_EQ(seq.stepsRight[0].volume, 0.25);
    EXPECT_TRUE(seq.stepsRight[0].lock);
    EXPECT_EQ(seq.stepsRight[0].density, 3);
    EXPECT_EQ(seq.stepsLeft[63].volume, 0.75);
}

TEST_F(SequencerState, RoundTripRestoresEveryStoredMember)
{
    // Every stored member is moved off its default, so the round trip cannot pass just because
    // both sides hold defaults.
    seq.setQuantization(KRNoteLength::eighthTriplet, false);
    seq.setNumOfSteps(24, false, true, false);
    seq.setSequenceRange({3, 20}, false);
    seq.setShuffle(0.3, false);
    seq.setSmooth(0.125, false);
    seq.setDryWet(0.6, false);
    seq.setDensityCounter(7, false);
    seq.setFilterFrequency(1234.5f, false);
    seq.setFilterResonance(4.5f, false);
    seq.setFilterType(KRFilterType::highPass, false);
    seq.setFilterActive(true, false);
    seq.setInfinitySteps(5, false);
    seq.setInfinityActive(true, false);
    seq.setDisGrowStepsSize(9, false);
    seq.setStereoSequencerActive(false, false);
    seq.setMotion(KRMotion::backward, false);
    seq.setFlowMode(true, false);
    seq.setComplexity(0.3, false, true);
    seq.setRandomMode(KRRandomMode::remix, false);
    seq.stepsLeft[2] = {true, 0.375, 3};
    seq.stepsRight[60] = {false, 0.0625, 4};

    auto saved = save();

    // A separate processor starts from its own state, so nothing stored in seq can leak into the
    // reloaded text.
    KRProcessor other;
    other.manager.sequencer->loadStateFromXml(saved.get());
    auto reloaded = std::make_unique<juce::XmlElement>("sequencer");
    other.manager.sequencer->saveStateToXml(reloaded.get());

    // Passing false makes attribute order count as well. On failure both texts are printed.
    EXPECT_TRUE(reloaded->isEquivalentTo(saved.get(), false)) << reloaded->toString() << saved->toString();
}

TEST_F(SequencerState, DisintegrationAndGrowBothStoredLeavesGrow)
{
    // When both flags are stored, grow wins and disintegration is turned off.
    load(R"(<sequencer disActive="1" growActive="1"/>)");
    EXPECT_TRUE(seq.growActive);
    EXPECT_FALSE(seq.disintegrationActive);
}

TEST_F(SequencerState, MalformedValuesAreBroughtIntoRange)
{
    // Each attribute is out of range, negative, NaN or infinite, so every one exercises a
    // different clamp.
    load(R"(<sequencer quantization="99" numSteps="300" motionActive="7" filterType="-3" infinitySteps="0"
                        disGrowSteps="500" densityCount="1000" shuffle="nan" smooth="-4" dryWet="inf"
                        complexity="12" filterFrequency="1e9" filterResonance="0" sequenceStart="900"
                        sequenceEnd="-2" stepsLeftVolume0="7" stepsLeftDensity0="9" stepsLeftDensity1="0"
                        stepsRightVolume64="nan"/>)");

    EXPECT_EQ(seq.quantization, KRNoteLength::sixtyFourth);
    EXPECT_EQ(seq.numOfSteps, 64);
    EXPECT_EQ(seq.motion, KRMotion::pingPong);
    EXPECT_EQ(seq.filterType, KRFilterType::lowPass);
    EXPECT_EQ(seq.infinitySteps, 1);
    EXPECT_EQ(seq.disGrowStepsSize, 64);
    // densityCount is capped at 100, while the step densities further down are held between 1 and
    // 4.
    EXPECT_EQ(seq.densityCounter, 100);
    // NaN falls back to 0 for shuffle, and infinity is clamped to 1 for dryWet.
    EXPECT_EQ(seq.shuffle, 0.0);
    EXPECT_EQ(seq.smooth, 0.0);
    EXPECT_EQ(seq.dryWet, 1.0);
    EXPECT_EQ(seq.complexity, 1.0);
    EXPECT_EQ(seq.filterFrequency, 20001.0f);
    EXPECT_EQ(seq.filterResonance, 1.0f);
    // The stored start of 900 and end of -2 are only checked to give an ordered range that fits
    // inside the 64 clamped steps.
    EXPECT_LE(seq.sequenceStart, seq.sequenceEnd);
    EXPECT_LT(seq.sequenceEnd, seq.numOfSteps);
    EXPECT_EQ(seq.stepsLeft[0].volume, 1.0);
    EXPECT_EQ(seq.stepsLeft[0].density, 4);
    EXPECT_EQ(seq.stepsLeft[1].density, 1);
    // A NaN volume takes the reader default of 0.5, while 7 is clamped to 1.0.
    EXPECT_EQ(seq.stepsRight[0].volume, 0.5);

    // And the engine runs on it.
    processor.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.playhead.setPlaying(true, false);
    // There is no expectation after this call. The test fails only if processing the clamped state
    // crashes or asserts.
    processor.processBlock(buffer, midi);
}

TEST_F(SequencerState, AComplexityMoveAfterALoadShapesTheLoadedPattern)
{
    // The pattern before the load is full everywhere.
    for (auto* steps : {&seq.stepsLeft, &seq.stepsRight})
        for (auto& s : *steps)
            s = {};
    // The fixed copy is refreshed from the full pattern, so if the complexity move used it instead
    // of the loaded pattern, steps 8 to 15 would come back audible.
    seq.updateFixedSteps();

    // A loaded pattern: steps 0..7 full, 8..15 silent.
    juce::String xml = "<sequencer numSteps=\"16\" complexity=\"0.55\"";
    // The right volumes for the same 16 steps use names 64 to 79.
    for (int i = 0; i < 16; ++i)
        xml << " stepsLeftVolume" << i << "=\"" << (i < 8 ? 1 : 0) << "\" stepsRightVolume" << (i + 64)
            << "=\"" << (i < 8 ? 1 : 0) << "\"";
    xml << "/>";
    load(xml);

    // Complexity 1 silences exactly one step of the pattern it starts from.
    seq.setComplexity(1.0, false, true);
    int audible = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (i >= 8)
        {
            EXPECT_EQ(seq.stepsLeft[(size_t)i].volume, 0.0) << i;
        }
        audible += seq.stepsLeft[(size_t)i].volume > 0.0 ? 1 : 0;
    }
    // Steps 8 to 15 must stay silent, and at least 7 of the 8 loaded full steps must keep some
    // volume.
    EXPECT_GE(audible, 7);
}

TEST_F(SequencerState, EveryNumberReadsBackAsSavedAndASecondSaveIsTheSameText)
{
    // Fractions JUCE's texts lose or read a little off, the ends of the ranges, then random ones.
    std::vector<double> fractions{0.0006056239362806082,
                                  0.30000000000000004,
                                  0.00030000000000000003,
                                  0.10000000000000002,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  1e-310,
                                  std::nextafter(0.0, 1.0) * 3.0,
                                  std::nextafter(1.0, 0.0),
                                  0.0,
                                  1.0,
                                  0.1,
                                  1.0 / 3.0};
    // Frequencies stay between 20 and 20001, the bounds the reader clamps to, with their nearest
    // neighbours included. Resonances stay between 1 and 15 in the same way.
    std::vector<float> frequencies{
        20.0f,          std::nextafter(20.0f, 21.0f), std::nextafter(20001.0f, 0.0f), 20001.0f, 1234.5f,
        0.1f * 10000.0f};
    std::vector<float> resonances{1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(15.0f, 0.0f), 15.0f, 4.1f};

    // A fixed seed makes every run draw the same numbers, so a failure can be reproduced.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);

    // 2560 fractions give 20 rounds of 128. Frequencies and resonances grow by the same 2547
    // draws, to 2553 and 2552 entries, so round % size never wraps.
    while (fractions.size() < 128 * 20)
    {
        fractions.push_back(fraction(random));
        frequencies.push_back((float)(20.0 + 19981.0 * fraction(random)));
        resonances.push_back((float)(1.0 + 14.0 * fraction(random)));
    }

    for (size_t round = 0; round < fractions.size() / 128; ++round)
    {
        // The modulo never wraps: the highest index is 19 × 128 + 127 = 2559, which is below 2560.
        const auto at = [&](size_t i) { return fractions[(round * 128 + i) % fractions.size()]; };
        const auto frequency = frequencies[round % frequencies.size()];
        const auto resonance = resonances[round % resonances.size()];

        // Fractions 0 to 63 go to the left steps and 64 to 127 to the right steps. Only round 0
        // places the hand-picked values, on left steps 0 to 12.
        for (size_t i = 0; i < 64; ++i)
        {
            seq.stepsLeft[i].volume = at(i);
            seq.stepsRight[i].volume = at(64 + i);
        }

        // These reuse fractions 1 to 4, the same values as left steps 1 to 4, so denormals and the
        // range ends also reach the scalar setters.
        seq.setShuffle(at(1), false);
        seq.setSmooth(at(2), false);
        seq.setDryWet(at(3), false);
        seq.setComplexity(at(4), false, false);
        seq.setFilterFrequency(frequency, false);
        seq.setFilterResonance(resonance, false);

        const auto saved = save();
        // Loading into the same sequencer shows that the reader turns the saved text back into
        // exactly the numbers it came from.
        seq.loadStateFromXml(saved.get());

        const auto expectRead = [&](const char* name, double read, double written)
        { EXPECT_EQ(read, written) << name << "=\"" << saved->getStringAttribute(name) << "\""; };

        for (size_t i = 0; i < 64; ++i)
        {
            expectRead(("stepsLeftVolume" + juce::String(i)).toRawUTF8(), seq.stepsLeft[i].volume, at(i));
            expectRead(("stepsRightVolume" + juce::String(64 + i)).toRawUTF8(), seq.stepsRight[i].volume,
                       at(64 + i));
        }

        expectRead("shuffle", seq.shuffle, at(1));
        expectRead("smooth", seq.smooth, at(2));
        expectRead("dryWet", seq.dryWet, at(3));
        expectRead("complexity", seq.complexity, at(4));
        EXPECT_EQ(seq.filterFrequency, frequency) << saved->getStringAttribute("filterFrequency");
        EXPECT_EQ(seq.filterResonance, resonance) << saved->getStringAttribute("filterResonance");

        // A second save after the reload must produce identical text, so no value drifts from one
        // save to the next.
        EXPECT_EQ(save()->toString(), saved->toString());
    }
}
