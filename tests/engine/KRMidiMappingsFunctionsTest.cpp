/*
 * Feeds controller and note messages to the mapping table and checks what each mapped function
 * changes in the sequencer, playhead, manager and quick-preset library. Most tests drive the
 * fixture's processor through its helpers. A few build a second KRProcessor or a standalone scope,
 * call controllerChanged from another std::thread, or pass a MidiBuffer through processBlock.
 * Preset functions finish later on the message thread, so those tests poll with KRWait::until
 * rather than checking right after the call. The groups cover matching and dispatch order, toggles
 * and holds, continuous scaling, engine triggers, posted preset work and the processor path.
 */
#include "engine/MidiMappingsTestHelpers.h"

#include "core/KRStandaloneScope.h"
#include "library/KRLibraryManager.h"
#include "core/KRDelivery.h"
#include "support/KRWait.h"

#include <functional>
#include <thread>

namespace
{
using KRMidiMappingsFunctionsTest = MidiMappingsFixture;
} // namespace

//==============================================================================
// Matching

TEST_F(KRMidiMappingsFunctionsTest, AFunctionAnswersOnlyTheKindOfMessageItWasLearnedOn)
{
    // Transport_Bpm is first mapped to note 60, so controller 60 must leave the bpm at its
    // starting 120.
    mapNote("Transport_Bpm", 60);
    cc(60, 127);
    cc(60, 0);
    EXPECT_DOUBLE_EQ(playhead.bpm, 120.0) << "a note mapping ignores the controller with its number";

    mapCC("Transport_Bpm", 60);
    noteOn(60);
    noteOff(60);
    EXPECT_DOUBLE_EQ(playhead.bpm, 120.0) << "a controller mapping ignores the note with its number";

    // A full value drives the bpm to 999, the top of its range.
    cc(60, 127);
    EXPECT_DOUBLE_EQ(playhead.bpm, 999.0);
}

TEST_F(KRMidiMappingsFunctionsTest, UnassignedFunctionsNeverAnswer)
{
    // Every controller starts on "none"; no message number can reach it.
    for (int number : {0, 127})
    {
        // 0 and 127 are the ends of the message-number range, and neither reaches an unassigned
        // entry.
        cc(number, 127);
        noteOn(number);
    }

    EXPECT_DOUBLE_EQ(playhead.bpm, 120.0);
    EXPECT_FALSE(sequencer.bypassActive);
}

TEST_F(KRMidiMappingsFunctionsTest, ATriggerIgnoresZeroSoTheNextFunctionOnTheNumberActs)
{
    // Undo and Dry_Wet share controller 20, with Undo tested first.
    mapCC("Undo", 20);
    mapCC("Dry_Wet", 20);

    // Undo ignores the zero, so the message passes on to Dry_Wet and sets it to 0.
    cc(20, 0);
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.0) << "undo does not take a zero value";

    // Had Dry_Wet been reached, 100 would have set it to about 0.787. It stays 0 because Undo took
    // the message.
    cc(20, 100);
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.0) << "undo takes the message and ends the dispatch";
}

TEST_F(KRMidiMappingsFunctionsTest, TwoFunctionsOnOneNumberFollowTheFixedTestOrderNotTheTableOrder)
{
    // Each pair is offered first-before-second although the table lists them the other way round;
    // the value is one that would change the second function's setting had it been reached.
    struct OrderCase
    {
        const char* first;
        const char* second;
        int value;
        std::function<double()> readFirst;
        double expectedFirst;
        std::function<double()> readSecond;
    };

    const OrderCase cases[] = {
        {"Complexity", "Transport_Sync", 0, [this] { return sequencer.complexity.load(); }, 0.0,
         [this] { return (double)playhead.syncToHost.load(); }},
        {"Flow_Mode", "Lock_Steps_Active", 127, [this] { return (double)sequencer.flowMode.load(); }, 1.0,
         [this] { return (double)sequencer.lockStepsActive.load(); }},
        {"Instant", "Infinity_Steps", 127, [this] { return (double)sequencer.instantHeld; }, 1.0,
         [this] { return (double)sequencer.infinitySteps.load(); }},
        {"Filter_Type", "Filter_Active", 1, [this] { return (double)sequencer.filterType.load(); }, 1.0,
         [this] { return (double)sequencer.filterActive.load(); }},
        {"Smoother", "Shuffle", 127, [this] { return sequencer.smooth.load(); }, 1.0,
         [this] { return sequencer.shuffle.load(); }},
        {"Sequence_End", "Bypass", 64, [this] { return (double)sequencer.sequenceEnd.load(); }, 7.0,
         [this] { return (double)sequencer.bypassActive.load(); }},
    };

    // With the filter on, the Filter_Type row's value of 1 would switch it off if Filter_Active
    // were reached.
    sequencer.setFilterActive(true, false); // so that the value 1 would switch it off

    for (const auto& row : cases)
    {
        SCOPED_TRACE(juce::String(row.first) + " before " + row.second);
        mappings.resetMappingsList();
        // The second function is mapped first, so insertion order cannot explain which one acts.
        mapCC(row.second, 30);
        mapCC(row.first, 30);
        // The second setting is read before the message, so the check after it proves the message
        // never reached that function.
        const auto secondBefore = row.readSecond();

        cc(30, row.value);

        EXPECT_DOUBLE_EQ(row.readFirst(), row.expectedFirst);
        EXPECT_DOUBLE_EQ(row.readSecond(), secondBefore);
    }

    // The Instant row leaves the momentary remix held, so it is released before the fixture is
    // torn down.
    sequencer.momentaryRemix(false);
}

TEST_F(KRMidiMappingsFunctionsTest, UndoRunsForEveryNonZeroValue)
{
    // Two recorded actions set dry/wet to 0.25 and then 0.5, starting from 1.0.
    manager.actionManager.startAction();
    sequencer.setDryWet(0.25, false);
    manager.actionManager.endAction();
    manager.actionManager.startAction();
    sequencer.setDryWet(0.5, false);
    manager.actionManager.endAction();
    mapCC("Undo", 20);

    // Zero does not undo. 1 undoes back to 0.25, and 2 undoes again back to 1.0, so even the
    // smallest non-zero value triggers.
    cc(20, 0);
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.5);
    cc(20, 1);
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.25);
    cc(20, 2);
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 1.0);
}

//==============================================================================
// Toggles, holds, presses, modes and sync

namespace
{
// Pairs a function name with a reader for the sequencer flag that function flips.
struct ToggleCase
{
    const char* id;
    std::function<bool(KRSequencer&)> read;
};

const ToggleCase toggleCases[] = {
    {"Stereo_Sequencers", [](KRSequencer& s) { return s.stereoSequencerActive.load(); }},
    {"Link_Stereo_Sequencers", [](KRSequencer& s) { return s.linkSequencersActive.load(); }},
    {"Flow_Mode", [](KRSequencer& s) { return s.flowMode.load(); }},
    {"Lock_Steps_Active", [](KRSequencer& s) { return s.lockStepsActive.load(); }},
    {"Infinity_Active", [](KRSequencer& s) { return s.infinityActive.load(); }},
    {"Filter_Active", [](KRSequencer& s) { return s.filterActive.load(); }},
    {"Density_Enabled", [](KRSequencer& s) { return s.densityEnabled.load(); }},
    {"Dis_Enabled", [](KRSequencer& s) { return s.disintegrationActive.load(); }},
    {"Grow_Enabled", [](KRSequencer& s) { return s.growActive.load(); }},
    {"Bypass", [](KRSequencer& s) { return s.bypassActive.load(); }},
};
} // namespace

TEST_F(KRMidiMappingsFunctionsTest, TogglesFlipOnANotePressAndFollowTheControllerHalf)
{
    // Each row resets the table and records the flag's starting state, since some flags start on
    // and others off.
    for (const auto& row : toggleCases)
    {
        SCOPED_TRACE(row.id);
        mappings.resetMappingsList();
        const bool initial = row.read(sequencer);

        mapNote(row.id, 60);
        noteOn(60);
        EXPECT_EQ(row.read(sequencer), !initial);
        noteOff(60);
        EXPECT_EQ(row.read(sequencer), !initial) << "the release leaves a toggle alone";
        noteOn(60);
        EXPECT_EQ(row.read(sequencer), initial);

        mapCC(row.id, 61);

        // Controller values of 64 and above switch the flag on, and 63 and below switch it off,
        // whatever its state was.
        for (const auto& [value, expected] :
             std::initializer_list<std::pair<int, bool>>{{64, true}, {63, false}, {127, true}, {0, false}})
        {
            cc(61, value);
            EXPECT_EQ(row.read(sequencer), expected) << value;
        }

        // Leave the instance as found for the next row (bypass or a cycle action left on would
        // not disturb the dispatch, but keep the rows independent).
        cc(61, initial ? 127 : 0);
    }
}

TEST_F(KRMidiMappingsFunctionsTest, SyncAlternatesOnNotesInAPlugInAndFollowsTheControllerHalf)
{
    // In the plug-in fixture, sync starts on, and each note-on alternates it.
    ASSERT_TRUE(playhead.syncToHost);
    mapNote("Transport_Sync", 60);

    noteOn(60);
    EXPECT_FALSE(playhead.syncToHost);
    noteOff(60);
    EXPECT_FALSE(playhead.syncToHost);
    noteOn(60);
    EXPECT_TRUE(playhead.syncToHost);

    mapCC("Transport_Sync", 61);
    cc(61, 63);
    EXPECT_FALSE(playhead.syncToHost);
    cc(61, 64);
    EXPECT_TRUE(playhead.syncToHost);
}

TEST(KRMidiMappingsFunctionsStandaloneTest, SyncNoteAlwaysSwitchesSyncOnInTheStandaloneProgram)
{
    // The scope is opened before the processor and, by reverse destruction order, outlives it.
    KRStandaloneScope standalone;
    KRProcessor processor;
    auto& mappings = *processor.manager.midiMappingsManager;
    auto& playhead = processor.playhead;
    // The note number and note mode are set directly, without the fixture's helpers.
    mappings.setControllerNote(mappings.getControllerWithName("Transport_Sync")->index, 60);
    mappings.setCCModeActiveWithIndex(mappings.getControllerWithName("Transport_Sync")->index, false);
    // Here sync starts off, unlike the fixture's starting state.
    ASSERT_FALSE(playhead.syncToHost);

    // Every press turns sync on, a repeated press leaves it on, and a zero value does not turn it
    // off. The last argument is false, as in the other calls that reach note-mapped functions.
    mappings.controllerChanged(60, 127, false);
    EXPECT_TRUE(playhead.syncToHost);
    mappings.controllerChanged(60, 127, false);
    EXPECT_TRUE(playhead.syncToHost);
    mappings.controllerChanged(60, 0, false);
    EXPECT_TRUE(playhead.syncToHost);
}

TEST_F(KRMidiMappingsFunctionsTest, PlayRunsTheTransportWhileANoteIsHeld)
{
    // Sync to host is switched off first, and with it off the mapped note drives the transport
    // directly.
    playhead.setSyncToHost(false, false);
    mapNote("Transport_Play", 60);

    // A press flips the running state and a release stops it, so from stopped the note plays only
    // while held.
    noteOn(60);
    EXPECT_TRUE(playhead.isPlaying);
    noteOff(60);
    EXPECT_FALSE(playhead.isPlaying);

    // Pressed while running it stops, and the release keeps it stopped.
    playhead.setPlaying(true, false);
    noteOn(60);
    EXPECT_FALSE(playhead.isPlaying);
    noteOff(60);
    EXPECT_FALSE(playhead.isPlaying);

    mapCC("Transport_Play", 61);
    cc(61, 64);
    EXPECT_TRUE(playhead.isPlaying);
    cc(61, 63);
    EXPECT_FALSE(playhead.isPlaying);
}

TEST_F(KRMidiMappingsFunctionsTest, SaveShowsTheLibraryWhileANoteIsHeld)
{
    mapNote("Save", 60);

    // As with play, the press flips the library's visibility and the release hides it, so an open
    // library closes on press and stays closed.
    noteOn(60);
    EXPECT_TRUE(manager.showLibrary);
    noteOff(60);
    EXPECT_FALSE(manager.showLibrary);

    manager.setShowLibrary(true, false);
    noteOn(60);
    EXPECT_FALSE(manager.showLibrary);
    noteOff(60);
    EXPECT_FALSE(manager.showLibrary);
}

TEST_F(KRMidiMappingsFunctionsTest, InstantHoldsTheMomentaryRemixWhilePressed)
{
    mapNote("Instant", 60);
    // The remix is held only between press and release, and for a controller only while the value
    // is 64 or above.
    noteOn(60);
    EXPECT_TRUE(sequencer.instantHeld);
    noteOff(60);
    EXPECT_FALSE(sequencer.instantHeld);

    mapCC("Instant", 61);
    cc(61, 64);
    EXPECT_TRUE(sequencer.instantHeld);
    cc(61, 63);
    EXPECT_FALSE(sequencer.instantHeld);
}

TEST_F(KRMidiMappingsFunctionsTest, RandomAndRemixModeFunctionsAreMirrorImages)
{
    mapCC("Random_Mode", 10);
    mapCC("Remix_Mode", 11);

    // On Random_Mode, a value of 100 selects remix and 10 selects random. Remix_Mode maps the same
    // values the other way round.
    cc(10, 100);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::remix);
    cc(10, 10);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::random);
    cc(11, 10);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::remix);
    cc(11, 100);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::random);

    mapNote("Random_Mode", 60);
    // As a note, Random_Mode alternates on each press and ignores the release.
    noteOn(60);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::remix);
    noteOff(60);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::remix);
    noteOn(60);
    EXPECT_EQ(sequencer.randomMode, KRRandomMode::random);
}

//==============================================================================
// Continuous functions

namespace
{
// One row: a function, a controller value, the expected setting and a reader that returns it as a
// double.
struct ContinuousCase
{
    const char* id;
    int value;
    double expected;
    std::function<double(KRSequencer&)> read;
};

double readComplexity(KRSequencer& s)
{
    return s.complexity.load();
}
double readInfinitySteps(KRSequencer& s)
{
    return s.infinitySteps.load();
}
double readLength(KRSequencer& s)
{
    return s.numOfSteps.load();
}
double readQuantization(KRSequencer& s)
{
    return (double)s.quantization.load();
}
double readMotion(KRSequencer& s)
{
    return (double)s.motion.load();
}
double readDryWet(KRSequencer& s)
{
    return s.dryWet.load();
}
double readFrequency(KRSequencer& s)
{
    return s.filterFrequency.load();
}
double readResonance(KRSequencer& s)
{
    return s.filterResonance.load();
}
double readFilterType(KRSequencer& s)
{
    return (double)s.filterType.load();
}
double readSmooth(KRSequencer& s)
{
    return s.smooth.load();
}
double readShuffle(KRSequencer& s)
{
    return s.shuffle.load();
}
double readDensityCount(KRSequencer& s)
{
    return s.densityCounter.load();
}
double readDisGrowSteps(KRSequencer& s)
{
    return s.disGrowStepsSize.load();
}

// Ends and chosen middle values per function. The linear rows fit value/127 across the range,
// truncated. For example, Motion gives 126/127*2 ≈ 1.98 → 1, and only 127 reaches 2. Likewise
// Density_Count gives 64/127*100 ≈ 50.4 → 50. Filter_Type is stepped instead: 0 gives high-pass,
// 1..63 band-pass, and 64..127 low-pass.
const ContinuousCase continuousCases[] = {
    {"Complexity", 0, 0.0, readComplexity},
    {"Complexity", 127, 1.0, readComplexity},
    {"Infinity_Steps", 0, 1, readInfinitySteps},
    {"Infinity_Steps", 64, 32, readInfinitySteps},
    {"Infinity_Steps", 127, 64, readInfinitySteps},
    {"Sequence_Length", 0, 2, readLength},
    {"Sequence_Length", 64, 33, readLength},
    {"Sequence_Length", 127, 64, readLength},
    {"Sequence_Quantization", 0, 0, readQuantization},
    {"Sequence_Quantization", 126, 10, readQuantization},
    {"Sequence_Quantization", 127, 11, readQuantization},
    {"Motion", 63, 0, readMotion},
    {"Motion", 64, 1, readMotion},
    {"Motion", 126, 1, readMotion},
    {"Motion", 127, 2, readMotion},
    {"Dry_Wet", 0, 0.0, readDryWet},
    {"Dry_Wet", 127, 1.0, readDryWet},
    {"Frequency_Filter", 0, 20.0, readFrequency},
    {"Frequency_Filter", 127, 20001.0, readFrequency},
    {"Resonance", 0, 1.0, readResonance},
    {"Resonance", 127, 15.0, readResonance},
    {"Filter_Type", 0, 2, readFilterType},   // high-pass
    {"Filter_Type", 1, 1, readFilterType},   // band-pass
    {"Filter_Type", 63, 1, readFilterType},  // band-pass
    {"Filter_Type", 64, 0, readFilterType},  // low-pass
    {"Filter_Type", 127, 0, readFilterType}, // low-pass
    {"Smoother", 0, 0.0, readSmooth},
    {"Smoother", 127, 1.0, readSmooth},
    {"Shuffle", 127, 1.0, readShuffle},
    {"Shuffle", 0, 0.0, readShuffle},
    {"Density_Count", 64, 50, readDensityCount},
    {"Density_Count", 127, 100, readDensityCount},
    {"Dis_Grow_Steps", 0, 1, readDisGrowSteps},
    {"Dis_Grow_Steps", 127, 64, readDisGrowSteps},
};
} // namespace

TEST_F(KRMidiMappingsFunctionsTest, ContinuousFunctionsScaleTheControllerValue)
{
    // Each row gets its own controller number (0 to 33 for 34 rows), so an earlier row's mapping
    // cannot take the message first.
    int number = 0;

    for (const auto& row : continuousCases)
    {
        SCOPED_TRACE(juce::String(row.id) + " at " + juce::String(row.value));
        mapCC(row.id, number);
        cc(number, row.value);
        EXPECT_NEAR(row.read(sequencer), row.expected, 1.0e-3);
        ++number;
    }
}

TEST_F(KRMidiMappingsFunctionsTest, ContinuousFunctionsTakeNoteOnAsFullAndNoteOffAsZero)
{
    // A note-on acts like the top of the range and a note-off like zero: dry/wet goes to 1.0 and
    // 0.0, and the bpm to 999 and 0.1.
    mapNote("Dry_Wet", 60);
    sequencer.setDryWet(0.5, false);
    noteOn(60);
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 1.0);
    noteOff(60);
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.0);

    mapNote("Transport_Bpm", 61);
    noteOn(61);
    EXPECT_DOUBLE_EQ(playhead.bpm, 999.0);
    noteOff(61);
    EXPECT_DOUBLE_EQ(playhead.bpm, 0.1);
}

TEST_F(KRMidiMappingsFunctionsTest, RangeFunctionsMoveOneEndAndDragTheOther)
{
    ASSERT_EQ(sequencer.numOfSteps, 16);
    mapCC("Sequence_Start", 10);
    mapCC("Sequence_End", 11);

    // Moving the start to 127 puts it on the last of 16 steps, index 15, and drags the end from 7
    // up to meet it.
    sequencer.setSequenceRange({0, 7}, false);
    cc(10, 127);
    EXPECT_EQ(sequencer.sequenceStart, 15);
    EXPECT_EQ(sequencer.sequenceEnd, 15);

    sequencer.setSequenceRange({4, 9}, false);
    // Moving the end to 0 drags the start from 4 down to 0.
    cc(11, 0);
    EXPECT_EQ(sequencer.sequenceStart, 0);
    EXPECT_EQ(sequencer.sequenceEnd, 0);

    sequencer.setSequenceRange({4, 9}, false);
    // The new start of 7 stays below the end of 9, so the end is not moved.
    cc(10, 64); // int(64 / 127 * 15) = 7
    EXPECT_EQ(sequencer.sequenceStart, 7);
    EXPECT_EQ(sequencer.sequenceEnd, 9);
}

//==============================================================================
// Triggers of the engine

TEST_F(KRMidiMappingsFunctionsTest, ResetLockStepsClearsEveryLock)
{
    sequencer.setLockForStep(true, 3);
    ASSERT_TRUE(sequencer.stepsLeft[3].lock);
    mapNote("Reset_Lock_Steps", 60);

    // The release does nothing; only the press clears the lock on step 3.
    noteOff(60);
    EXPECT_TRUE(sequencer.stepsLeft[3].lock);
    noteOn(60);
    EXPECT_FALSE(sequencer.stepsLeft[3].lock);
}

//==============================================================================
// Preset functions run on the message thread

namespace
{
// The thread is joined before returning, so the call has finished off the test thread, while
// anything it posted elsewhere may still be pending.
void fromAnotherThread(std::function<void()> f)
{
    std::thread t(std::move(f));
    t.join();
}
} // namespace

TEST_F(KRMidiMappingsFunctionsTest, QuickPresetsOnOneNumberAllActLowestSlotFirst)
{
    // Slot 3 is mapped before slot 1 on the same note, yet both act, lowest slot first.
    mapNote("Quick_Preset_3", 70);
    mapNote("Quick_Preset_1", 70);
    auto slots = [this] { return manager.libraryManager->getQuickPresetsState(); };

    noteOn(70);
    KRWait::until([&] { return slots()[0].occupied && slots()[2].occupied; });

    EXPECT_TRUE(slots()[0].occupied);
    EXPECT_TRUE(slots()[2].occupied);
    EXPECT_FALSE(slots()[1].occupied);
    // Both slots end up occupied, but only slot 3 shows as loaded, because it acted after slot 1.
    EXPECT_FALSE(slots()[0].loaded);
    EXPECT_TRUE(slots()[2].loaded) << "slot 3 acted last";
}

TEST_F(KRMidiMappingsFunctionsTest, PresetFileWorkIsPostedToTheMessageThread)
{
    mapNote("Quick_Preset_2", 70);
    mapCC("Clear_All_Quick_Presets", 71);
    auto slots = [this] { return manager.libraryManager->getQuickPresetsState(); };

    // The last argument is false for this note-mapped call and true for the controller-mapped
    // calls below.
    fromAnotherThread([this] { mappings.controllerChanged(70, 127, false); });
    EXPECT_FALSE(slots()[1].occupied) << "nothing touched the library on the calling thread";
    ASSERT_TRUE(KRWait::until([&] { return slots()[1].occupied; }));

    // Right after these calls slot 2 is still occupied. Clearing shows up only once the posted
    // work has run.
    fromAnotherThread([this] { mappings.controllerChanged(71, 0, true); });
    fromAnotherThread([this] { mappings.controllerChanged(71, 90, true); });
    EXPECT_TRUE(slots()[1].occupied);
    EXPECT_TRUE(KRWait::until([&] { return !slots()[1].occupied; }));
}

TEST_F(KRMidiMappingsFunctionsTest, PostedPresetWorkIsDroppedWhenTheInstanceIsGone)
{
    auto other = std::make_unique<KRProcessor>();
    auto& otherMappings = *other->manager.midiMappingsManager;
    // A second instance maps Increment_Preset to 5 and Quick_Preset_1 to 6, then triggers both
    // from another thread and is destroyed at once, before the posted work can run.
    otherMappings.setControllerCC(otherMappings.getControllerWithName("Increment_Preset")->index, 5);
    otherMappings.setControllerCC(otherMappings.getControllerWithName("Quick_Preset_1")->index, 6);

    fromAnotherThread(
        [&otherMappings]
        {
            otherMappings.controllerChanged(5, 127, true);
            otherMappings.controllerChanged(6, 127, true);
        });

    other.reset();

    // The instance that stays answers the same functions, posted after the dropped work: once
    // its own has run, the dropped work had its turn, and the slots show only this instance's.
    mapCC("Quick_Preset_1", 6);
    fromAnotherThread([this] { mappings.controllerChanged(6, 127, true); });
    const auto slots = [this] { return manager.libraryManager->getQuickPresetsState(); };
    ASSERT_TRUE(KRWait::until([&] { return slots()[0].occupied; }));
    EXPECT_TRUE(KRDelivery::everythingWaiting());

    // Slot 1 is loaded by this instance, and the loop checks that no other slot was touched by the
    // dropped work.
    EXPECT_TRUE(slots()[0].loaded);
    for (size_t slot = 1; slot < slots().size(); ++slot)
        EXPECT_FALSE(slots()[slot].occupied) << slot;
}

//==============================================================================
// The processor hands every block's MIDI to the mappings, whatever the engine's state

TEST_F(KRMidiMappingsFunctionsTest, ABypassedStoppedInstanceStillAnswersMidi)
{
    // The engine is bypassed and its transport stopped before any MIDI arrives.
    processor.prepareToPlay(44100.0, 256);
    playhead.setSyncToHost(false, false);
    sequencer.setBypassActive(true, false);
    mapNote("Bypass", 60);
    mapNote("Transport_Play", 61);

    juce::AudioBuffer<float> audio(2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    // The two note-ons sit at samples 0 and 10 of the same 256-sample block.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 61, (juce::uint8)100), 10);

    {
        // The callback lock is held for the processBlock call only, in its own scope, so it is
        // released before the checks.
        const juce::ScopedLock sl(processor.getCallbackLock());
        processor.processBlock(audio, midi);
    }

    // Both notes reached the mappings: bypass was switched off and the transport started.
    EXPECT_FALSE(sequencer.bypassActive);
    EXPECT_TRUE(playhead.isPlaying);
}
