#include "core/KRParametersIDs.h"
#include "support/KRDesktopMouse.h"
#include "support/KRScopedMonitor.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "library/KRBottomPanel.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRMidiMappingsList.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRPresetController.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/panels/KRTransportComponent.h"
#include "ui/panels/KRMidiMappingsListRow.h"
#include "ui/toolkit/KRFontSizeSelector.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"
#include "ui/toolkit/KRComplexitySlider.h"
#include "ui/toolkit/KRDrawableButton.h"
#include "ui/toolkit/KREditor.h"
#include "ui/toolkit/KRLearnMenuContent.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

using KRUiTest::leftButton;
using KRUiTest::rightButton;

namespace
{
namespace ids = KRParametersIDs;

int indexOf(KRMidiMappingsManager& mappings, const juce::String& id)
{
    return mappings.getControllerWithName(id)->index;
}

/** Sends one controller message through the mappings as the audio thread does. */
void sendController(KRMidiMappingsManager& mappings, int number)
{
    juce::MidiBuffer buffer;
    buffer.addEvent(juce::MidiMessage::controllerEvent(1, number, 100), 0);
    mappings.processMidiBuffer(buffer);
}

/** The menu's texts, header first. */
juce::StringArray textsOf(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.add(it.getItem().text);
    return texts;
}
} // namespace

//==============================================================================
TEST(KRLearnMenu, OffersItemsByControlPressAndAssignment)
{
    KRTestInstance instance;
    auto& mappings = instance.mappings;
    mappings.setControllerNote(indexOf(mappings, ids::redo), 60);
    mappings.setControllerCC(indexOf(mappings, ids::complexity), 7);

    KRLibraryManager::QuickPresetStates slots{};
    slots[2].occupied = true;
    KRLibraryManager::QuickPresetStates slotsButThird{};
    slotsButThird.fill({0, true, false});
    slotsButThird[2].occupied = false;

    struct Case
    {
        const char* what;
        juce::String id;
        int pressX, width;
        const KRLibraryManager::QuickPresetStates& slots;
        std::optional<juce::StringArray> texts; // header, then items; none: no menu
        juce::String function;
    };
    const juce::StringArray learn{"LEARN MIDI CC ASSIGNMENT"};
    const Case cases[] = {
        {"range bar, left half", ids::sequenceRangeBar, 159, 320, slots,
         juce::StringArray{"SEQUENCE START", learn[0]}, ids::sequenceStart},
        {"range bar, right half", ids::sequenceRangeBar, 160, 320, slots,
         juce::StringArray{"SEQUENCE END", learn[0]}, ids::sequenceEnd},
        {"not a learnable control", ids::info, 10, 100, slots, std::nullopt, {}},
        {"no ID", {}, 10, 100, slots, std::nullopt, {}},
        {"unassigned", ids::undo, 10, 100, slots, juce::StringArray{"UNDO", learn[0]}, ids::undo},
        {"note only", ids::redo, 10, 100, slots, juce::StringArray{"REDO", "REMOVE MIDI CC ASSIGNMENT"},
         ids::redo},
        {"controller only", ids::complexity, 10, 100, slots,
         juce::StringArray{"COMPLEXITY", "REMOVE MIDI CC ASSIGNMENT"}, ids::complexity},
        {"occupied slot", "Quick_Preset_3", 10, 100, slots,
         juce::StringArray{"QUICK PRESET 3", learn[0], "CLEAR PRESET"}, "Quick_Preset_3"},
        {"empty slot among occupied ones", "Quick_Preset_3", 10, 100, slotsButThird,
         juce::StringArray{"QUICK PRESET 3", learn[0]}, "Quick_Preset_3"},
        {"slot 13", "Quick_Preset_13", 10, 100, slotsButThird,
         juce::StringArray{"QUICK PRESET 13", learn[0], "CLEAR PRESET"}, "Quick_Preset_13"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto content = KRLearnMenuContent::forControl(c.id, c.pressX, c.width, mappings, c.slots);
        ASSERT_EQ(content.has_value(), c.texts.has_value());
        if (!content)
            continue;

        juce::StringArray texts{content->header, content->learnOrRemoveText()};
        if (content->presetSlotToClear >= 0)
            texts.add("CLEAR PRESET");
        EXPECT_EQ(texts, *c.texts);
        EXPECT_EQ(content->parameterID, c.function);
        EXPECT_EQ(content->controllerIndex, indexOf(mappings, c.function));
    }
}

TEST(KRLearnMenu, LearningArmsOnlyTheLastControlChosen)
{
    KRTestInstance instance;
    auto& mappings = instance.mappings;
    const auto slots = instance.manager.libraryManager->getQuickPresetsState();

    for (const auto& id : {ids::undo, ids::dryWet})
        KRLearnMenuContent::forControl(id, 0, 10, mappings, slots)
            ->choose(KRLearnMenuContent::learnOrRemoveItem, mappings);

    EXPECT_TRUE(mappings.learnArmed);
    sendController(mappings, 21);

    EXPECT_FALSE(mappings.learnArmed);
    EXPECT_EQ(mappings.getControllerWithName(ids::dryWet)->cc, 21);
    EXPECT_EQ(mappings.getControllerWithName(ids::undo)->cc, KRMidiMappingsManager::none);
}

TEST(KRLearnMenu, RemovingClearsBothNumbersAndDisarmsALearn)
{
    KRTestInstance instance;
    auto& mappings = instance.mappings;
    const auto slots = instance.manager.libraryManager->getQuickPresetsState();
    const auto undo = indexOf(mappings, ids::undo);
    mappings.setControllerCC(undo, 20);
    mappings.setControllerNote(undo, 60);

    const auto remove = *KRLearnMenuContent::forControl(ids::undo, 0, 10, mappings, slots);
    KRLearnMenuContent::forControl(ids::redo, 0, 10, mappings, slots)->choose(1, mappings);
    ASSERT_TRUE(mappings.learnArmed);

    remove.choose(KRLearnMenuContent::learnOrRemoveItem, mappings);

    EXPECT_EQ(mappings.controllers[(size_t)undo].cc, KRMidiMappingsManager::none);
    EXPECT_EQ(mappings.controllers[(size_t)undo].note, KRMidiMappingsManager::none);
    EXPECT_FALSE(mappings.learnArmed);
}

TEST(KRLearnMenu, ClearPresetEmptiesTheSlotAndTheNextMenuOnlyLearns)
{
    KRTestInstance instance;
    auto& library = *instance.manager.libraryManager;
    library.quickPresetClicked(2);
    const auto before = KRLearnMenuContent::forControl("Quick_Preset_3", 0, 10, instance.mappings,
                                                       library.getQuickPresetsState());
    ASSERT_EQ(before->presetSlotToClear, 2);

    // A dismissed menu and unknown items do nothing.
    for (const auto item : {0, 3})
        before->choose(item, instance.mappings);
    EXPECT_TRUE(library.getQuickPresetsState()[2].occupied);
    EXPECT_FALSE(instance.mappings.learnArmed);

    before->choose(KRLearnMenuContent::clearPresetItem, instance.mappings);

    EXPECT_FALSE(library.getQuickPresetsState()[2].occupied);
    const auto after = KRLearnMenuContent::forControl("Quick_Preset_3", 0, 10, instance.mappings,
                                                      library.getQuickPresetsState());
    EXPECT_EQ(after->presetSlotToClear, -1);
}

//==============================================================================
/** An editor on the desktop with one learnable button of its own on top, driven by the real
    mouse path, so the editor's desktop-wide listener sees what a user's presses produce. */
struct LearnMenuGestures : testing::Test
{
    LearnMenuGestures()
    {
        button.setComponentID(ids::undo);
        button.onClick = [this] { ++clicks; };
        editor->addAndMakeVisible(button);
        button.setBounds(100, 300, 80, 40);
        listener().touchAndHold->holdTimeMs = holdMs;
    }

    ~LearnMenuGestures() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
    }

    /** Lets the editor's window handle what has reached it (menus come and go as windows) and
        the message loop what that posted in turn. */
    void settle() { KRX11::dispatchPendingEvents(*editor); }

    KRGlobalMouseListener& listener() { return editor->globalMouseListener; }
    bool holding() { return listener().touchAndHold->isTimerRunning(); }

    /** Lets the hold time pass: a running hold timer fires now, as it would after its time.
        Firing it by hand keeps a loaded machine from cancelling or firing a hold between two
        synthetic events. */
    void elapseHold()
    {
        settle();
        if (holding())
            listener().touchAndHold->timerCallback();
        settle();
    }

    /** Closes an open menu, as a click beside it would, and forgets it: an open menu is modal
        and would keep the next press from the controls. */
    void closeMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        listener().menu.reset();
    }

    // Long enough that the timer never fires by itself during a test.
    static constexpr int holdMs = 60 * 1000;
    const juce::Point<float> onButton{140.0f, 320.0f};

    KRScopedMonitor monitor{1024};
    KRTestInstance instance;
    std::unique_ptr<KREditor> editor = std::make_unique<KREditor>(instance.processor);
    KRDrawableButton button;
    int clicks = 0;
    KRDesktopMouse mouse{*editor};
};

TEST_F(LearnMenuGestures, ARightClickOpensTheMenuOfTheControl)
{
    mouse.click(onButton, rightButton);

    ASSERT_NE(listener().menu, nullptr);
    EXPECT_EQ(textsOf(*listener().menu), (juce::StringArray{"UNDO", "LEARN MIDI CC ASSIGNMENT"}));
    EXPECT_EQ(clicks, 0);
}

TEST_F(LearnMenuGestures, TheHoldTimerOpensTheMenuByItself)
{
    KRTouchAndHold fresh;
    EXPECT_EQ(fresh.holdTimeMs, 800);

    listener().touchAndHold->holdTimeMs = 20;
    mouse.press(onButton, leftButton);
    EXPECT_TRUE(KRWait::until([this] { return listener().menu != nullptr; }));
    mouse.release();
    EXPECT_EQ(clicks, 0);
}

TEST_F(LearnMenuGestures, AHoldOpensTheMenuUnlessTheMouseMovesNinePixels)
{
    mouse.press(onButton, leftButton);
    mouse.dragTo(onButton + juce::Point<float>(8.0f, 0.0f));
    EXPECT_TRUE(holding());
    elapseHold();
    EXPECT_NE(listener().menu, nullptr);
    mouse.release();

    closeMenu();
    mouse.press(onButton, leftButton);
    mouse.dragTo(onButton + juce::Point<float>(0.0f, 9.0f));
    EXPECT_FALSE(holding());
    elapseHold();
    mouse.release();
    EXPECT_EQ(listener().menu, nullptr);
}

// A slow drag on a value is a drag from the move that changed the value on, however short: the
// hold opens no menu then, and the rest of the drag still moves the value. A press that drifts
// without changing anything is still a hold. Real X button and pointer events, on controls pressed
// through their text box (which hands its events on to the slider after the desktop's listeners
// have seen them) and on the slider itself.
TEST_F(LearnMenuGestures, APressWhoseDragChangedTheValueIsNoHold)
{
    constexpr unsigned int left = 1;
    instance.playhead.setSyncToHost(false, true); // the tempo is the user's to drag
    settle();
    const struct
    {
        const char* control;
        std::function<juce::Slider&()> slider;
        float yShare; // where on the slider it is pressed, from its top
    } cases[] = {
        {"tempo", [this]() -> juce::Slider& { return *editor->headerPanel->transport->tempoSlider; }, 0.5f},
        {"SWING value", [this]() -> juce::Slider& { return *editor->sequencerPanel->swingBox->slider; },
         0.5f},
        {"SWING name", [this]() -> juce::Slider& { return *editor->sequencerPanel->swingBox->slider; }, 0.9f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.control);
        auto& slider = c.slider();
        const juce::Point<float> onSlider(0.5f * (float)slider.getWidth(),
                                          c.yShare * (float)slider.getHeight());
        const auto start = editor->getLocalPoint(&slider, onSlider).roundToInt();
        const auto up = [&start](int pixels) { return start.translated(0, -pixels); };

        // Up a pixel at a time: the hold lasts until the value changes.
        const auto atPress = slider.getValue();
        KRX11::pressButton(*editor, start, left);
        ASSERT_TRUE(holding());
        int moved = 0;
        while (slider.getValue() == atPress && moved < 8)
        {
            EXPECT_TRUE(holding()) << moved << " px";
            KRX11::movePointer(*editor, up(++moved), left);
        }
        ASSERT_NE(slider.getValue(), atPress) << "no change within 8 px";

        // The hold time passing right after that move opens nothing.
        elapseHold();
        EXPECT_FALSE(holding());
        EXPECT_EQ(listener().menu, nullptr);

        // The rest of the drag is not lost.
        const auto changed = slider.getValue();
        for (int i = 1; i <= 4; ++i)
            KRX11::movePointer(*editor, up(moved + 6 * i), left);
        KRX11::releaseButton(*editor, up(moved + 24), left);
        EXPECT_GT(slider.getValue(), changed);
        EXPECT_EQ(listener().menu, nullptr);

        // Drifting 8 px sideways changes nothing on an upright slider: still a hold.
        const auto value = slider.getValue();
        KRX11::pressButton(*editor, start, left);
        KRX11::movePointer(*editor, start.translated(8, 0), left);
        EXPECT_EQ(slider.getValue(), value);
        EXPECT_TRUE(holding());
        elapseHold();
        EXPECT_NE(listener().menu, nullptr);
        KRX11::releaseButton(*editor, start.translated(8, 0), left);
        EXPECT_EQ(slider.getValue(), value);
        closeMenu();
    }
}

// The range bar's range, as the bar's own handlers change it before the desktop's listeners see
// the event.
TEST_F(LearnMenuGestures, APressWhoseDragMovedTheRangeIsNoHold)
{
    auto& bar = *editor->sequencerPanel->rangeBar;
    const auto range = bar.getRange();
    const juce::Point<float> at(0.5f * (float)bar.getWidth(), 0.5f * (float)bar.getHeight());
    const auto press = KRUiTest::mouseAt(bar, at, leftButton);

    // The press itself may move an end (a press outside the range does): that is no drag.
    bar.setRange({range.getStart(), (juce::uint8)(range.getEnd() - 1)}, juce::dontSendNotification);
    listener().mouseDown(press);
    EXPECT_TRUE(holding());
    listener().mouseDrag(press.withNewPosition(at.translated(2.0f, 0.0f)));
    EXPECT_TRUE(holding()) << "moved, but nothing changed";

    bar.setRange({range.getStart(), (juce::uint8)(range.getEnd() - 2)}, juce::dontSendNotification);
    listener().mouseDrag(press.withNewPosition(at.translated(3.0f, 0.0f)));
    EXPECT_FALSE(holding());
    listener().mouseUp(press.withNewPosition(at.translated(3.0f, 0.0f)));
    bar.setRange(range, juce::dontSendNotification);
}

TEST_F(LearnMenuGestures, AHoldThatOpenedTheMenuDoesNotAlsoClickOrReopenAtTheRelease)
{
    mouse.press(onButton, leftButton);
    elapseHold();
    auto* opened = listener().menu.get();
    ASSERT_NE(opened, nullptr);
    mouse.release();
    EXPECT_EQ(clicks, 0);

    // The same with the right button: the release opens no second menu.
    closeMenu();
    mouse.press(onButton, rightButton);
    elapseHold();
    opened = listener().menu.get();
    ASSERT_NE(opened, nullptr);
    mouse.release();
    EXPECT_EQ(listener().menu.get(), opened);

    // A press released before the hold time is an ordinary click.
    closeMenu();
    mouse.click(onButton, leftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(LearnMenuGestures, NoTimerRunsForAComponentWithoutAnID)
{
    button.setComponentID({});
    mouse.press(onButton, leftButton);
    EXPECT_FALSE(holding());
    mouse.release();

    mouse.click(onButton, rightButton);
    EXPECT_EQ(listener().menu, nullptr);
}

TEST_F(LearnMenuGestures, AControlDeletedDuringTheHoldOpensNothing)
{
    auto doomed = std::make_unique<KRDrawableButton>();
    doomed->setComponentID(ids::redo);
    editor->addAndMakeVisible(*doomed);
    doomed->setBounds(300, 300, 80, 40);

    mouse.press({340.0f, 320.0f}, leftButton);
    ASSERT_TRUE(holding());
    doomed.reset();
    elapseHold();
    mouse.release();

    EXPECT_EQ(listener().menu, nullptr);
}

TEST_F(LearnMenuGestures, APressInOneEditorOpensNothingInAnother)
{
    // A small editor clear of the first one's button, so the presses reach the first.
    KRTestInstance otherInstance;
    otherInstance.manager.setEditorHeight(307, false);
    auto other = std::make_unique<KREditor>(otherInstance.processor);
    KRUiTest::OnDesktop otherShown(*other);
    other->setTopLeftPosition(1280 - other->getWidth(), 1024 - other->getHeight());
    auto& otherListener = other->globalMouseListener;

    mouse.press(onButton, leftButton);
    EXPECT_TRUE(holding());
    EXPECT_FALSE(otherListener.touchAndHold->isTimerRunning());
    mouse.release();

    mouse.click(onButton, rightButton);
    EXPECT_NE(listener().menu, nullptr);
    EXPECT_EQ(otherListener.menu, nullptr);

    juce::PopupMenu::dismissAllActiveMenus();
    settle();
}

TEST_F(LearnMenuGestures, ThePagesControlsOpenTheMenusOfTheirFunctions)
{
    auto& panel = *editor->controlPanel;
    const auto at = [&](juce::Component& c, float xShare)
    {
        const auto local = juce::Point<float>(xShare * (float)c.getWidth(), 0.5f * (float)c.getHeight());
        return editor->getLocalPoint(&c, local);
    };

    const struct
    {
        juce::Component* control;
        const char* header;
    } cases[] = {{panel.diceButton.get(), "GLOBAL RANDOM"},
                 {panel.remixButton.get(), "REMIX MODE"},
                 {panel.complexitySlider.get(), "COMPLEXITY"}};

    const KRRandomMode mode = instance.sequencer.randomMode;
    for (const auto& c : cases)
    {
        mouse.click(at(*c.control, 0.5f), rightButton);
        ASSERT_NE(listener().menu, nullptr) << c.header;
        EXPECT_EQ(textsOf(*listener().menu)[0], c.header);
        closeMenu();
    }
    EXPECT_EQ(instance.sequencer.randomMode, mode);

    // The sequencer page's range bar, by the half pressed. Its releases go straight to the
    // listener: a pointer moving over the bar makes JUCE decode its dragging-hand cursor, whose
    // GIF reader the undefined-behaviour checker stops at.
    auto& bar = *editor->sequencerPanel->rangeBar;
    for (const auto& [xShare, header] :
         {std::pair{0.25f, "SEQUENCE START"}, std::pair{0.75f, "SEQUENCE END"}})
    {
        const juce::Point<float> p(xShare * (float)bar.getWidth(), 0.5f * (float)bar.getHeight());
        listener().mouseUp(KRUiTest::mouseAt(bar, p, rightButton));
        ASSERT_NE(listener().menu, nullptr) << header;
        EXPECT_EQ(textsOf(*listener().menu)[0], header);
        closeMenu();
    }

    // Held to learn it, the momentary remix still ends at the release.
    const auto before = instance.sequencer.stepsLeft;
    mouse.press(at(*panel.instantButton, 0.5f), leftButton);
    elapseHold();
    ASSERT_NE(listener().menu, nullptr);
    mouse.release();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(instance.sequencer.stepsLeft[i].volume, before[i].volume) << i;
}

TEST_F(LearnMenuGestures, HoldingAQuickPresetSlotToLearnItNeitherStoresNorRecalls)
{
    auto& library = *instance.manager.libraryManager;
    auto& slot = *editor->bottomPanel->quickPresetButtons[2];
    const auto centre = editor->getLocalPoint(&slot, slot.getLocalBounds().getCentre()).toFloat();

    mouse.press(centre, leftButton);
    elapseHold();
    ASSERT_NE(listener().menu, nullptr);
    EXPECT_EQ(textsOf(*listener().menu)[0], "QUICK PRESET 3");
    mouse.release();
    EXPECT_FALSE(library.getQuickPresetsState()[2].occupied);

    // With the menu closed, the next ordinary click stores as before.
    closeMenu();
    mouse.click(centre, leftButton);
    EXPECT_TRUE(library.getQuickPresetsState()[2].occupied);
}

// A host may close the editor while a menu is open. JUCE deletes that menu only later, from
// the message loop: until then its look must still be there.
TEST(KRLearnMenu, AMenuLeftOpenKeepsItsLookUntilItIsDeleted)
{
    KRScopedMonitor monitor{1024};
    KRTestInstance instance;
    auto editor = std::make_unique<KREditor>(instance.processor);
    KRUiTest::OnDesktop shown(*editor);
    KRDrawableButton button;
    button.setComponentID(ids::undo);
    editor->addAndMakeVisible(button);
    button.setBounds(100, 300, 80, 40);

    // No message loop runs while the menu is open: an unfocused program's menu closes itself.
    editor->globalMouseListener.mouseUp(KRUiTest::mouseAt(button, {40.0f, 20.0f}, rightButton));
    juce::Component::SafePointer<juce::Component> window(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(window, nullptr);
    juce::WeakReference<juce::LookAndFeel> look(&window->getLookAndFeel());

    editor->removeChildComponent(&button);
    editor.reset();

    ASSERT_NE(window, nullptr);
    EXPECT_NE(look.get(), nullptr);
    look = nullptr;
    EXPECT_TRUE(KRWait::until([&window] { return window == nullptr; })) << "the menu stays";
}

//==============================================================================
TEST_F(LearnMenuGestures, NoControlActsOnTheRightOrMiddleButtonAndTheRightOneOpensTheLearnMenu)
{
    const juce::ModifierKeys middleButton{juce::ModifierKeys::middleButtonModifier};
    auto& manager = instance.manager;
    manager.midiOut.setActive(0, true); // its boxes take clicks only while it is on
    const auto settings = [&manager]
    {
        juce::XmlElement state("STATE");
        manager.saveStateToXml(&state, false);
        // The state leaves out the switches of unassigned functions.
        auto text = state.toString() + (manager.playhead.syncToHost ? "synced" : "free");
        for (const auto& controller : manager.midiMappingsManager->controllers)
            text << (controller.ccMode ? "C" : "K");
        return text;
    };
    const auto mappingRow = [this]() -> KRMidiMappingsListRow&
    {
        auto* row = editor->settingsPanel->mappingsList->listBox->getComponentForRowNumber(0);
        return *dynamic_cast<KRMidiMappingsListRow*>(row);
    };

    struct Case
    {
        const char* control;
        KRExtraPanel page;
        std::function<juce::Component&()> pick;
        bool learnable;
    };
    auto& midiOut = *editor->midiOutPanel;
    auto& page = *editor->sequencerPanel;
    const Case cases[] = {
        {"MIDI output 2 switch", KRExtraPanel::midiOut,
         [&]() -> juce::Component& { return *midiOut.rows[1].activeButton; }, false},
        {"MIDI output 1 minimum", KRExtraPanel::midiOut,
         [&]() -> juce::Component& { return *midiOut.rows[0].minSlider; }, false},
        {"MIDI output 1 channel", KRExtraPanel::midiOut,
         [&]() -> juce::Component& { return *midiOut.rows[0].channelBox; }, false},
        {"mapping row switch", KRExtraPanel::settings,
         [&]() -> juce::Component& { return *mappingRow().modeButton; }, false},
        {"mapping row box", KRExtraPanel::settings, [&]() -> juce::Component& { return *mappingRow().ccBox; },
         false},
        {"MIDI map channel", KRExtraPanel::settings,
         [this]() -> juce::Component& { return *editor->settingsPanel->mapChannelBox; }, false},
        {"density cell", KRExtraPanel::none,
         [&]() -> juce::Component& { return page.leftGrid->getDensitySlider(3); }, false},
        {"step grid", KRExtraPanel::none, [&]() -> juce::Component& { return *page.leftGrid; }, false},
        {"LINK L-R", KRExtraPanel::none, [&]() -> juce::Component& { return *page.linkButton; }, true},
        {"SYNC", KRExtraPanel::none,
         [this]() -> juce::Component& { return *editor->headerPanel->transport->syncButton; }, true},
        {"preset name", KRExtraPanel::none,
         [this]() -> juce::Component& { return *editor->headerPanel->presetController->presetNameButton; },
         true},
    };

    for (const auto& c : cases)
    {
        manager.setExtraPanel(c.page);
        settle();
        auto& control = c.pick();
        const auto centre = editor->getLocalPoint(&control, control.getLocalBounds().getCentre()).toFloat();

        for (const auto& mouseButton : {rightButton, middleButton})
        {
            const bool right = mouseButton.isRightButtonDown();
            SCOPED_TRACE(testing::Message() << c.control << (right ? ", right" : ", middle"));
            const auto before = settings();

            // A press and release, then a drag, as a slider would take it: each changes nothing.
            mouse.click(centre, mouseButton);
            settle();
            EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), right && c.learnable);
            closeMenu();
            EXPECT_EQ(settings(), before);

            mouse.drag(centre, centre.translated(0.0f, -40.0f), mouseButton);
            settle();
            closeMenu();
            EXPECT_EQ(settings(), before);

            EXPECT_EQ(manager.extraPanel.load(), c.page);
            EXPECT_FALSE(manager.showLibrary.load());
        }
    }

    // A right click on the text size leaves no button drawn pressed.
    manager.setExtraPanel(KRExtraPanel::settings);
    settle();
    auto& tenPercent = *editor->settingsPanel->fontSizeSelector->buttons[1];
    mouse.click(editor->getLocalPoint(&tenPercent, tenPercent.getLocalBounds().getCentre()).toFloat(),
                rightButton);
    settle();
    EXPECT_NE(tenPercent.getState(), juce::Button::buttonDown);
}

//==============================================================================
namespace
{
/** The menu window JUCE shows inside the editor, or nullptr. */
juce::Component* menuWindowIn(juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (child->getName() == "menu" && child->isVisible())
            return child;
    return nullptr;
}

/** Bright text pixels: the menu's header and item texts. */
int brightPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y).getBrightness() > 0.7f ? 1 : 0;
    return count;
}
} // namespace

TEST_F(LearnMenuGestures, TheTextSizeReachesTheLearnMenusText)
{
    auto& link = *editor->sequencerPanel->linkButton;
    const auto onLink = editor->getLocalPoint(&link, link.getLocalBounds().getCentre()).toFloat();
    auto& settings = KRGlobalSettingsManager::getInstance();
    const auto textSize = settings.extraFontHeight;

    std::map<int, int> textPixels;
    for (const auto extra : {0, 20})
    {
        settings.extraFontHeight = extra;
        mouse.click(onLink, rightButton);
        settle();
        auto* menu = menuWindowIn(*editor);
        ASSERT_NE(menu, nullptr);
        textPixels[extra] = brightPixels(menu->createComponentSnapshot(menu->getLocalBounds()));
        closeMenu();
    }
    settings.extraFontHeight = textSize;

    // Text 20 % taller covers about 44 % more pixels.
    EXPECT_GT((double)textPixels[20], 1.3 * (double)textPixels[0]);
}

TEST_F(LearnMenuGestures, MenuCornersShowWhatLiesBehindTheMenuOnAnOpaqueDesktop)
{
    // Under the virtual display no compositing manager runs: JUCE makes menu windows opaque.
    ASSERT_FALSE(juce::Desktop::canUseSemiTransparentWindows());

    // A combo box with no look of its own takes the editor's default look.
    juce::ComboBox plainBox;
    plainBox.addItemList({"one", "two", "three"}, 1);
    editor->addAndMakeVisible(plainBox);
    plainBox.setBounds(600, 400, 150, 30); // away from the range bar, whose cursor the checker trips on

    auto& manager = instance.manager;
    const auto centreOf = [this](juce::Component& c)
    { return editor->getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat(); };
    const struct
    {
        const char* menu;
        KRExtraPanel page;
        std::function<void()> open;
    } cases[] = {
        {"learn menu", KRExtraPanel::none,
         [&] { mouse.click(centreOf(*editor->sequencerPanel->linkButton), rightButton); }},
        {"settings list", KRExtraPanel::settings,
         [&] { mouse.click(centreOf(*editor->settingsPanel->mapChannelBox), leftButton); }},
        {"list of the default look", KRExtraPanel::none,
         [&] { mouse.click(centreOf(plainBox), leftButton); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.menu);
        manager.setExtraPanel(c.page);
        settle();
        c.open();
        settle();

        auto* menu = menuWindowIn(*editor);
        ASSERT_NE(menu, nullptr);
        const auto area = menu->getBounds();
        const auto withMenu = editor->createComponentSnapshot(area);
        menu->setVisible(false);
        const auto behind = editor->createComponentSnapshot(area);
        menu->setVisible(true);

        for (const auto corner : {juce::Point<int>(0, 0),
                                  {area.getWidth() - 1, 0},
                                  {0, area.getHeight() - 1},
                                  {area.getWidth() - 1, area.getHeight() - 1}})
        {
            EXPECT_NE(withMenu.getPixelAt(corner.x, corner.y), juce::Colours::white) << corner.toString();
            EXPECT_EQ(withMenu.getPixelAt(corner.x, corner.y), behind.getPixelAt(corner.x, corner.y))
                << corner.toString();
        }
        closeMenu();
    }
}
