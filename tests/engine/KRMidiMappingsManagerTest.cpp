/*
 * Exercises the MIDI mappings table and its manager through a shared fixture: the fixed function
 * table and its dispatch order, how incoming notes and controllers are filtered by channel and
 * dispatched, how an armed learn takes the next note-on or controller, the overwrite question
 * raised when a learned number already belongs to another function, and which setters notify
 * listeners. Most tests drive the fixture's mappings with helpers that map, arm and send, then
 * read the controllers array, the playhead tempo and the popup list. The final test completes a
 * learn on a separate thread while the message thread delivers, and checks the settings list row
 * that shows it.
 */
#include "engine/MidiMappingsTestHelpers.h"

#include "ui/panels/KRMidiMappingsList.h"
#include "ui/panels/KRMidiMappingsListRow.h"
#include "ui/toolkit/KRPopupController.h"
#include "core/KRDelivery.h"
#include "support/KRWait.h"

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace
{
using KRMidiMappingsManagerTest = MidiMappingsFixture;
} // namespace

// Walks the static function table once, collecting identifiers and dispatch places in sets so that
// a repeat makes insert return false.
TEST(KRMidiMappingsTable, EveryFunctionHasItsOwnIdentifierAndPlaceInTheDispatch)
{
    using Kind = KRMidiMappingsManager::Function::Kind;
    std::set<juce::String> identifiers;
    std::set<int> places;
    // firstSlot starts at numControllers so that a table without slots still passes the final
    // check, since every dispatch place was already required to be below numControllers.
    int lastNonSlot = -1, firstSlot = KRMidiMappingsManager::numControllers, previousSlot = -1;

    for (const auto& function : KRMidiMappingsManager::functions)
    {
        SCOPED_TRACE(function.identifier);
        EXPECT_TRUE(function.identifier.isNotEmpty());
        EXPECT_TRUE(identifiers.insert(function.identifier).second) << "the identifier is taken";
        EXPECT_TRUE(juce::isPositiveAndBelow(function.dispatchOrder, KRMidiMappingsManager::numControllers));
        EXPECT_TRUE(places.insert(function.dispatchOrder).second) << "the place in the dispatch is taken";
        EXPECT_NE(function.perform, nullptr);

        if (function.kind == Kind::slot)
        {
            // Slots must appear in the table in rising dispatch order; previousSlot starting at -1
            // lets the first slot pass at any place.
            EXPECT_GT(function.dispatchOrder, previousSlot) << "slots are offered lowest first";
            previousSlot = function.dispatchOrder;
            firstSlot = std::min(firstSlot, function.dispatchOrder);
        }
        else
        {
            lastNonSlot = std::max(lastNonSlot, function.dispatchOrder);
        }
    }

    // A slot lets the functions after it act too, which only the other slots may be.
    EXPECT_LT(lastNonSlot, firstSlot);
}

// In a fresh table, controller i carries index i and the identifier of functions[i], is in
// controller mode, and has 255 for both numbers, the value these tests treat as unassigned.
TEST_F(KRMidiMappingsManagerTest, FreshTableHoldsTheFunctionsInTableOrderUnassigned)
{
    EXPECT_EQ(mappings.midiInputChannel, 0);
    EXPECT_EQ(mappings.learnIndex, 0);
    EXPECT_FALSE(mappings.learnArmed);

    for (int i = 0; i < KRMidiMappingsManager::numControllers; ++i)
    {
        const auto& c = mappings.controllers[(size_t)i];
        EXPECT_EQ(c.index, i);
        EXPECT_EQ(c.parameterID, KRMidiMappingsManager::functions[(size_t)i].identifier) << i;
        EXPECT_TRUE(c.ccMode);
        EXPECT_EQ(c.cc, 255);
        EXPECT_EQ(c.note, 255);
    }
}

TEST_F(KRMidiMappingsManagerTest, ControllerLookupIsExactAndCaseSensitive)
{
    ASSERT_NE(mappings.getControllerWithName("Dry_Wet"), nullptr);
    // Dry_Wet sits at place 25; the late-answer conflict test arms a learn by this index.
    EXPECT_EQ(mappings.getControllerWithName("Dry_Wet")->index, 25);
    // Lookup compares the whole name with its case, so a lowercase spelling, a name the table does
    // not hold and an empty name all give nullptr.
    EXPECT_EQ(mappings.getControllerWithName("dry_wet"), nullptr);
    EXPECT_EQ(mappings.getControllerWithName("Move_Sequence_To_Right"), nullptr);
    EXPECT_EQ(mappings.getControllerWithName(""), nullptr);
}

//==============================================================================
TEST_F(KRMidiMappingsManagerTest, InputChannelFiltersNotesAndControllers)
{
    // With Transport_Bpm on note 60, a press sets the tempo to 999 and a release to 0.1 in these
    // tests, so the tempo shows which message was dispatched.
    mapNote("Transport_Bpm", 60);
    mappings.setMidiInputChannel(3);

    noteOn(60, 4);
    EXPECT_DOUBLE_EQ(playhead.bpm, 120.0) << "a note on another channel is ignored";
    noteOn(60, 3);
    EXPECT_DOUBLE_EQ(playhead.bpm, 999.0);

    // A learn must stay armed through a controller on another channel; controller 30 on channel 3
    // then completes it.
    armLearn("Undo");
    cc(30, 1, 16);
    EXPECT_TRUE(mappings.learnArmed) << "a controller on another channel does not complete a learn";
    cc(30, 1, 3);
    EXPECT_FALSE(mappings.learnArmed);
    EXPECT_EQ(controller("Undo").cc, 30);

    mappings.setMidiInputChannel(0);
    // The tempo goes back to 120 so that the 999 below can only come from the note on channel 4.
    playhead.setTempo(120.0, false);
    noteOn(60, 4);
    EXPECT_DOUBLE_EQ(playhead.bpm, 999.0) << "channel 0 accepts every channel";
}

TEST_F(KRMidiMappingsManagerTest, NoteOnIsFullScaleWhateverItsVelocityAndVelocityZeroIsARelease)
{
    mapNote("Transport_Bpm", 60);

    // A velocity of 1 still drives the function to full scale.
    send({juce::MidiMessage::noteOn(1, 60, (juce::uint8)1)});
    EXPECT_DOUBLE_EQ(playhead.bpm, 999.0);

    // A note-on with velocity 0 counts as a release.
    send({juce::MidiMessage::noteOn(1, 60, (juce::uint8)0)});
    EXPECT_DOUBLE_EQ(playhead.bpm, 0.1);

    send({juce::MidiMessage::noteOn(1, 60, (juce::uint8)127)});
    // A note-off with a nonzero velocity is still a release: the 999 set by the press drops back
    // to 0.1.
    send({juce::MidiMessage::noteOff(1, 60, (juce::uint8)90)});
    EXPECT_DOUBLE_EQ(playhead.bpm, 0.1);
}

TEST_F(KRMidiMappingsManagerTest, OtherMessagesAreIgnored)
{
    mapNote("Transport_Bpm", 60);
    mapCC("Dry_Wet", 60);
    playhead.setTempo(120.0, false);
    armLearn("Undo");

    // Every message here carries 60 where a number goes, yet none is a note or controller, so none
    // reaches a mapping or completes the armed learn.
    send({juce::MidiMessage::aftertouchChange(1, 60, 100), juce::MidiMessage::pitchWheel(1, 60),
          juce::MidiMessage::programChange(1, 60), juce::MidiMessage::channelPressureChange(1, 60),
          juce::MidiMessage::midiClock(), juce::MidiMessage::createSysExMessage("\x3c\x3c\x3c", 3)});

    EXPECT_DOUBLE_EQ(playhead.bpm, 120.0);
    EXPECT_TRUE(mappings.learnArmed);
}

TEST_F(KRMidiMappingsManagerTest, SettingTheChannelNotifiesOnlyOnChange)
{
    // The counter records each channel notification; the repeat of 5 adds nothing.
    MappingsListenerCounter counter(mappings);

    mappings.setMidiInputChannel(5);
    mappings.setMidiInputChannel(5);

    EXPECT_EQ(mappings.midiInputChannel, 5);
    EXPECT_EQ(counter.channels, std::vector<int>{5});
}

//==============================================================================
TEST_F(KRMidiMappingsManagerTest, LearnTakesTheNextNoteOnWhileReleasesAndLaterMessagesAreDispatched)
{
    mapNote("Transport_Bpm", 61);
    // The tempo starts at 120 so that only a dispatched note-on can leave it at 999.
    playhead.setTempo(120.0, false);
    armLearn("Flow_Mode");

    // The note-off of 61 is dispatched, note-on 62 completes the Flow_Mode learn without being
    // dispatched, and note-on 61 then sets the tempo to 999.
    send({juce::MidiMessage::noteOff(1, 61), juce::MidiMessage::noteOn(1, 62, (juce::uint8)40),
          juce::MidiMessage::noteOn(1, 61, (juce::uint8)40)});

    const auto& learned = controller("Flow_Mode");
    EXPECT_FALSE(mappings.learnArmed);
    EXPECT_EQ(learned.note, 62);
    EXPECT_EQ(learned.cc, 255);
    // The learned note also switches the function to note mode and leaves its controller
    // unassigned.
    EXPECT_FALSE(learned.ccMode);
    EXPECT_DOUBLE_EQ(playhead.bpm, 999.0) << "the note-on after the learned one is dispatched";
    EXPECT_FALSE(sequencer.flowMode) << "the learned note-on itself is not dispatched";
}

TEST_F(KRMidiMappingsManagerTest, LearnFromAControllerIgnoresItsValueAndKeepsTheStoredNote)
{
    // Motion starts in note mode with note 40, which learning a controller must keep.
    mappings.setControllerNote(indexOf("Motion"), 40);
    mappings.setCCModeActiveWithIndex(indexOf("Motion"), false);
    armLearn("Motion");

    // A value of 0 still completes the learn; only the controller number is stored.
    cc(11, 0);

    const auto& learned = controller("Motion");
    EXPECT_EQ(learned.cc, 11);
    EXPECT_EQ(learned.note, 40);
    EXPECT_TRUE(learned.ccMode);
}

TEST_F(KRMidiMappingsManagerTest, LearnDoesNothingUnlessArmed)
{
    // learnIndex is set but learnArmed stays false, so offering controller 20 must not assign it.
    mappings.learnIndex = indexOf("Motion");
    mappings.addMappingToList(20, true);
    EXPECT_EQ(controller("Motion").cc, 255);
}

TEST_F(KRMidiMappingsManagerTest, LearningTheStoredNumberSwitchesModeAndNotifiesOnce)
{
    // Shuffle holds note 60 yet stays in controller mode, so learning 60 changes only the mode.
    mappings.setControllerNote(indexOf("Shuffle"), 60);
    ASSERT_TRUE(controller("Shuffle").ccMode);

    // Only the mode changes, but the settings page shows the mode: it must hear of it.
    MappingsListenerCounter counter(mappings);
    armLearn("Shuffle");
    noteOn(60);

    EXPECT_FALSE(controller("Shuffle").ccMode);
    EXPECT_EQ(controller("Shuffle").note, 60);
    EXPECT_EQ(counter.mappingChanges, 1);
    // No overwrite question is asked when the number already belongs to the function being
    // learned.
    EXPECT_TRUE(manager.popupController.popups.empty());

    // Learning what the table already holds changes nothing and tells nobody.
    armLearn("Shuffle");
    noteOn(60);
    EXPECT_EQ(counter.mappingChanges, 1);
}

TEST_F(KRMidiMappingsManagerTest, ANumberOfTheOtherKindIsNoConflict)
{
    mapNote("Undo", 60);
    armLearn("Dry_Wet");

    // Controller 60 is learned although Undo holds note 60: notes and controllers are checked
    // separately.
    cc(60, 10);

    EXPECT_TRUE(manager.popupController.popups.empty());
    EXPECT_EQ(controller("Dry_Wet").cc, 60);
    EXPECT_TRUE(controller("Dry_Wet").ccMode);
    EXPECT_EQ(controller("Undo").note, 60);
}

//==============================================================================
class KRMidiMappingsConflictTest : public MidiMappingsFixture
{
protected:
    // Every conflict test starts from an open question: Link_Stereo_Sequencers holds controller 20
    // and a learn for Dry_Wet then receives controller 20.
    void SetUp() override
    {
        mapCC("Link_Stereo_Sequencers", 20);
        armLearn("Dry_Wet");
        cc(20, 64);
    }

    void answer(int result)
    {
        // Closes the controllerAlreadyMapped popup with the given answer; these tests use 1 for
        // yes and 0 for no.
        manager.popupController.removeWithType(KRPopupType::controllerAlreadyMapped, result);
    }
};

TEST_F(KRMidiMappingsConflictTest, AsksNamingTheMappedFunctionAndAssignsNothingYet)
{
    ASSERT_EQ(manager.popupController.popups.size(), 1u);
    const auto& popup = *manager.popupController.popups.back();
    EXPECT_EQ(popup.type, KRPopupType::controllerAlreadyMapped);
    // The message names the holder by its identifier with underscores shown as spaces.
    EXPECT_EQ(popup.message->getText(), "This controller is already mapped to:\r\n\r\nLink Stereo Sequencers"
                                        "\r\n\r\n Do you want to overwrite it?");

    EXPECT_FALSE(mappings.learnArmed) << "a learn is one-shot, whatever the outcome";
    // Until answered, Dry_Wet stays unassigned and the holder keeps controller 20.
    EXPECT_EQ(controller("Dry_Wet").cc, 255);
    EXPECT_EQ(controller("Link_Stereo_Sequencers").cc, 20);
}

TEST_F(KRMidiMappingsConflictTest, NoLeavesBothAsTheyWere)
{
    answer(0);

    EXPECT_EQ(controller("Link_Stereo_Sequencers").cc, 20);
    EXPECT_EQ(controller("Dry_Wet").cc, 255);
}

TEST_F(KRMidiMappingsConflictTest, YesMovesTheNumber)
{
    mappings.setControllerNote(indexOf("Dry_Wet"), 50);
    mappings.setCCModeActiveWithIndex(indexOf("Dry_Wet"), false);

    answer(1);

    // Yes clears the holder's controller but keeps its mode, and puts Dry_Wet in controller mode
    // without touching its stored note 50.
    EXPECT_EQ(controller("Link_Stereo_Sequencers").cc, 255);
    EXPECT_TRUE(controller("Link_Stereo_Sequencers").ccMode);
    EXPECT_EQ(controller("Dry_Wet").cc, 20);
    EXPECT_TRUE(controller("Dry_Wet").ccMode);
    EXPECT_EQ(controller("Dry_Wet").note, 50);
}

TEST_F(KRMidiMappingsConflictTest, YesAppliesToTheFunctionAskedAboutAndDisarmsALaterLearn)
{
    // A second learn, armed while the question is still open.
    armLearn("Motion");

    answer(1);

    // The answer goes to Dry_Wet, the function the question was about, not to the later Motion
    // learn, which the answer also disarms.
    EXPECT_EQ(controller("Dry_Wet").cc, 20);
    EXPECT_EQ(controller("Motion").cc, 255);
    EXPECT_FALSE(mappings.learnArmed);
}

TEST_F(KRMidiMappingsConflictTest, AnswerAfterTheInstanceIsGoneIsHarmless)
{
    // The question belongs to the instance's overlay and disappears with it, unanswered.
    auto other = std::make_unique<KRProcessor>();
    // A second processor with its own mappings: controller 8 holds controller 5 and a learn for
    // index 25 is armed, so offering controller 5 raises its own question.
    auto& otherMappings = *other->manager.midiMappingsManager;
    otherMappings.setControllerCC(8, 5);
    {
        // The learn fields are set under mappingsLock, as the thread test below also does.
        const juce::ScopedLock sl(otherMappings.mappingsLock);
        otherMappings.learnIndex = 25;
        otherMappings.learnArmed = true;
    }
    otherMappings.addMappingToList(5, true);
    ASSERT_EQ(other->manager.popupController.popups.size(), 1u);

    // An answer that arrives late (a popup kept by a window that outlived the instance): both
    // YES and NO find the mappings gone and do nothing.
    auto answer = other->manager.popupController.popups.front()->callback;
    ASSERT_TRUE(answer);
    other.reset();
    answer(1);
    answer(0);
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    // The fixture's own instance, built before and alive throughout, is untouched.
    EXPECT_EQ(controller("Dry_Wet").cc, 255);
    // The second instance's assignment of controller 8 never reaches the fixture's table.
    EXPECT_EQ(mappings.controllers[8].cc, 255);
    EXPECT_EQ(controller("Link_Stereo_Sequencers").cc, 20);
}

//==============================================================================
TEST_F(KRMidiMappingsManagerTest, FieldSettersNotifyOnlyOnChange)
{
    // Three of the six calls change a field, so three notifications.
    MappingsListenerCounter counter(mappings);

    mappings.setControllerNote(5, 60);
    mappings.setControllerNote(5, 60);
    mappings.setControllerCC(5, 3);
    mappings.setControllerCC(5, 3);
    mappings.setCCModeActiveWithIndex(5, false);
    mappings.setCCModeActiveWithIndex(5, false);

    EXPECT_EQ(counter.mappingChanges, 3);
    EXPECT_EQ(mappings.controllers[5].note, 60);
    EXPECT_EQ(mappings.controllers[5].cc, 3);
    EXPECT_FALSE(mappings.controllers[5].ccMode);
}

TEST_F(KRMidiMappingsManagerTest, ClearingAlwaysNotifiesKeepsTheModeAndDisarms)
{
    mapNote("Increment_Preset", 60);
    mappings.setControllerCC(5, 9);
    armLearn("Motion");
    MappingsListenerCounter counter(mappings);

    // Clearing notifies even when nothing is left to clear, so two calls give two notifications.
    mappings.clearMidiAssignment(5);
    mappings.clearMidiAssignment(5);

    EXPECT_EQ(counter.mappingChanges, 2);
    EXPECT_EQ(mappings.controllers[5].cc, 255);
    EXPECT_EQ(mappings.controllers[5].note, 255);
    // Controller 5 is expected to be Increment_Preset, left in note mode by mapNote; clearing
    // resets both numbers but not that mode, and disarms the Motion learn.
    EXPECT_FALSE(mappings.controllers[5].ccMode);
    EXPECT_FALSE(mappings.learnArmed);
}

TEST_F(KRMidiMappingsManagerTest, ResetClearsEveryAssignmentButNoMode)
{
    mapNote("Bypass", 1);
    mapCC("Sequence_End", 2);
    mappings.setControllerNote(indexOf("Sequence_End"), 3);
    MappingsListenerCounter counter(mappings);

    mappings.resetMappingsList();

    // One notification for each controller, plus one more.
    EXPECT_EQ(counter.mappingChanges, KRMidiMappingsManager::numControllers + 1);

    for (const auto& c : mappings.controllers)
    {
        EXPECT_EQ(c.cc, 255);
        EXPECT_EQ(c.note, 255);
        // Only Bypass was put in note mode; Sequence_End, mapped with mapCC, stays in controller
        // mode even though it also holds a note.
        EXPECT_EQ(c.ccMode, c.parameterID != "Bypass") << c.parameterID;
    }
}

//==============================================================================
// A learn completed on the audio thread reaches the settings page's row whole: the row shows the
// learned note in note mode once the notification is delivered, whether the note is new to the
// function or only its mode changes.

TEST(KRMidiMappingsLearnThreads, TheSettingsRowShowsALearnedNoteOnceDelivered)
{
    KRTestInstance instance;
    auto& mappings = instance.mappings;
    const auto motion = mappings.getControllerWithName("Motion")->index;

    // The list shows the same mappings the instance's processor uses.
    KRMidiMappingsList list(&mappings);
    list.listBox->setRowHeight(20);
    // The list is tall enough for every 20-pixel row, so the Motion row has a component to look
    // up.
    list.setSize(457, 20 * KRMidiMappingsManager::numControllers);
    list.listBox->updateContent();

    auto row = [&]() -> KRMidiMappingsListRow&
    {
        // Throws rather than returning a reference through null, so a row that is not showing
        // fails the test.
        auto* item = dynamic_cast<KRMidiMappingsListRow*>(list.listBox->getComponentForRowNumber(motion));
        if (item == nullptr)
            throw std::runtime_error("the row is not showing");
        return *item;
    };

    // The 40 rounds alternate two cases: on odd rounds, such as round 3 with note 43, the function
    // already holds the note and only its mode changes; on even rounds the note is new.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        SCOPED_TRACE(attempt);
        const auto note = 40 + attempt;
        const auto noteKnown = attempt % 2 == 1;

        // The function answers to controllers; every other time it already holds the note.
        mappings.clearMidiAssignment(motion);
        mappings.setCCModeActiveWithIndex(motion, true);
        if (noteKnown)
            mappings.setControllerNote(motion, note);
        {
            const juce::ScopedLock sl(mappings.mappingsLock);
            mappings.learnIndex = motion;
            mappings.learnArmed = true;
        }
        // Waiting for the row to show CC makes each round start from a delivered controller-mode
        // state, so a later NOTE can only come from this round's learn.
        ASSERT_TRUE(KRWait::until([&] { return row().modeButton->getButtonText() == "CC"; }));

        // The note arrives in a block on the audio thread while the message thread delivers.
        std::atomic<bool> done{false};
        // The block runs under the processor's callback lock on its own thread, while the loop
        // below keeps the message thread dispatching so notifications can arrive during the learn.
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> buffer(2, 64);
                buffer.clear();
                juce::MidiBuffer midi;
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)90), 0);
                {
                    const juce::ScopedLock sl(instance.processor.getCallbackLock());
                    instance.processor.processBlock(buffer, midi);
                }
                done = true;
            });
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        audio.join();
        // The learn is in the table once processBlock returns, whether or not the row has caught
        // up.
        ASSERT_EQ(mappings.controllers[(size_t)motion].note, note);

        // The combo box item expected for the note, found through the row's own number-to-index
        // mapping.
        const auto noteId = row().noteBox->getItemId(KRMidiMappingsListRow::indexForNumber(note));
        // The wait's result is not asserted, so if it runs out the expectations below show which
        // part of the row is behind.
        KRWait::until(
            [&] {
                return row().modeButton->getButtonText() == "NOTE" &&
                       row().noteBox->getSelectedId() == noteId;
            });
        EXPECT_EQ(row().modeButton->getButtonText(), "NOTE");
        EXPECT_TRUE(row().noteBox->isVisible());
        EXPECT_EQ(row().noteBox->getSelectedId(), noteId);
    }
}
