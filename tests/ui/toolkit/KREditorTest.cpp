/*
 * Tests KREditor, the top-level editor component, on a KRTestInstance whose monitor height
 * KRScopedMonitor holds at 1024 px unless a test changes it. The editor opens at the manager's
 * stored height, held to limits taken from the monitor at 4:3, and its resizes write the height
 * back. The pages it shows, and their stacking order, follow the manager's extra-page and library
 * settings. Popups live in the manager's popupController, which an open editor hosts and a closed
 * one lets go. Further tests cover the unreadable settings message, the default look, the shared
 * tooltip window, caption widths at every monitor height, and a bypass press cut short by closing
 * the editor under real X events.
 */
#include "core/KRGlobal.h"
#include "core/KRStandaloneScope.h"
#include "core/KRStorage.h"
#include "library/KRBottomPanel.h"
#include "library/KRLibraryPanel.h"
#include "support/KRScopedMonitor.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/toolkit/KRBackgroundComponent.h"
#include "ui/toolkit/KREditor.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"
#include "ui/toolkit/KRInfoPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using KRUiTest::OnDesktop;

namespace
{
using Rect = juce::Rectangle<int>;

/** Counts the manager's height notifications: a write-back after a resize must raise none. */
struct HeightNotifications : KRManager::Listener
{
    // Listens to the manager for its whole lifetime, counting each editorHeightChanged.
    explicit HeightNotifications(KRManager& m) : manager(m) { manager.listeners.add(this); }
    ~HeightNotifications() override { manager.listeners.remove(this); }
    void editorHeightChanged(int) override { ++count; }

    KRManager& manager;
    int count = 0;
};

struct EditorTest : testing::Test
{
    // Each test of the fixture starts on a 1024 px monitor; some change it with set.
    KRScopedMonitor monitor{1024};
    KRTestInstance instance;
    // Bound after instance is built, as members are initialised in declaration order.
    KRManager& manager = instance.manager;

    // A new editor on the fixture's processor; the caller's unique_ptr decides when it goes.
    std::unique_ptr<KREditor> open() { return std::make_unique<KREditor>(instance.processor); }
};

/** Which pages show, in the order: main column, MIDI-output page, settings, info, library. */
struct Shown
{
    bool column, midiOut, settings, info, library;

    bool operator==(const Shown& o) const
    {
        return column == o.column && midiOut == o.midiOut && settings == o.settings && info == o.info &&
               library == o.library;
    }
};

std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << "column " << s.column << ", midiOut " << s.midiOut << ", settings " << s.settings
              << ", info " << s.info << ", library " << s.library;
}

// The sequencer and bottom panels must match the control panel's visibility, so all three count as
// the column.
Shown shownIn(const KREditor& e)
{
    const auto column = e.controlPanel->isVisible();
    EXPECT_EQ(e.sequencerPanel->isVisible(), column);
    EXPECT_EQ(e.bottomPanel->isVisible(), column);
    return {column, e.midiOutPanel->isVisible(), e.settingsPanel->isVisible(), e.infoPanel->isVisible(),
            e.libraryPanel->isVisible()};
}

/** The states the manager's setters can reach: an extra page, or the library with none. */
struct UiState
{
    KRExtraPanel extra;
    bool library;
    Shown shown;
};

// With no extra page the column shows; info and settings replace it; the MIDI-output page shows
// over the column; the library replaces everything, its extra page being none.
const UiState reachableStates[] = {
    {KRExtraPanel::none, false, {true, false, false, false, false}},
    {KRExtraPanel::info, false, {false, false, false, true, false}},
    {KRExtraPanel::settings, false, {false, false, true, false, false}},
    {KRExtraPanel::midiOut, false, {true, true, false, false, false}},
    {KRExtraPanel::none, true, {false, false, false, false, true}},
};

// For the library only setShowLibrary is called; otherwise the library is closed first and the
// extra page set after, all through the setters.
void reach(KRManager& manager, const UiState& state)
{
    if (state.library)
    {
        manager.setShowLibrary(true, false);
        return;
    }
    manager.setShowLibrary(false, false);
    manager.setExtraPanel(state.extra);
}
} // namespace

//==============================================================================
TEST_F(EditorTest, LaysThePagesOutInSharesOfItsSize)
{
    struct Case
    {
        int height;
        Rect header, control, sequencer, bar, midiOut, extraArea;
    };
    // At 800 high the editor is 1067 wide (800 x 4 / 3 rounded); at 307, the smallest the 1024 px
    // monitor allows, it is 409 wide. Settings, info and library share one area.
    const Case cases[] = {
        {800,
         {16, 16, 1035, 60},
         {16, 76, 1035, 152},
         {21, 228, 1024, 478},
         {16, 706, 1035, 78},
         {21, 304, 1024, 402},
         {0, 68, 1067, 732}},
        {307,
         {6, 6, 397, 23},
         {6, 29, 397, 58},
         {8, 87, 392, 184},
         {6, 271, 397, 30},
         {8, 116, 392, 155},
         {0, 26, 409, 281}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        // Stored without notification before the editor exists, so only its constructor reads it.
        manager.setEditorHeight(c.height, false);
        const auto editor = open();

        EXPECT_EQ(editor->getLocalBounds(), Rect(juce::roundToInt(c.height * 4.0 / 3.0), c.height));
        EXPECT_EQ(editor->headerPanel->getBounds(), c.header);
        EXPECT_EQ(editor->controlPanel->getBounds(), c.control);
        EXPECT_EQ(editor->sequencerPanel->getBounds(), c.sequencer);
        EXPECT_EQ(editor->bottomPanel->getBounds(), c.bar);
        EXPECT_EQ(editor->midiOutPanel->getBounds(), c.midiOut);
        EXPECT_EQ(editor->settingsPanel->getBounds(), c.extraArea);
        EXPECT_EQ(editor->infoPanel->getBounds(), c.extraArea);
        EXPECT_EQ(editor->libraryPanel->getBounds(), c.extraArea);
        EXPECT_EQ(editor->backgroundComponent->getBounds(), editor->getLocalBounds());
        // The popup overlay spans the whole editor, as the background does.
        EXPECT_EQ(manager.popupController.getBounds(), editor->getLocalBounds());
    }
}

TEST_F(EditorTest, SizeLimitsComeFromTheMonitorHeightAtFourToThree)
{
    struct Case
    {
        int monitorHeight;
        int minWidth, minHeight, maxWidth, maxHeight;
    };
    // The widths are the heights x 4 / 3, rounded: on the 1024 px monitor, 307 gives 409 and 972
    // gives 1296.
    const Case cases[] = {
        {1000, 399, 299, 1267, 950}, {1024, 409, 307, 1296, 972}, {1200, 479, 359, 1520, 1140}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.monitorHeight);
        monitor.set(c.monitorHeight);
        const auto editor = open();
        auto& constrainer = *editor->getConstrainer();

        EXPECT_EQ(constrainer.getMinimumWidth(), c.minWidth);
        EXPECT_EQ(constrainer.getMinimumHeight(), c.minHeight);
        EXPECT_EQ(constrainer.getMaximumWidth(), c.maxWidth);
        EXPECT_EQ(constrainer.getMaximumHeight(), c.maxHeight);
        EXPECT_DOUBLE_EQ(constrainer.getFixedAspectRatio(), 4.0 / 3.0);
    }
}

TEST_F(EditorTest, TheMonitorIsTheUserAreaOfTheDisplayItIsOn)
{
    // Replaces the monitor lookup with the real parent monitor area, so the primary display's user
    // area is expected.
    KREditor::monitorAreaOf = [](const juce::Component& c) { return c.getParentMonitorArea(); };
    const auto editor = open();

    EXPECT_EQ(editor->monitorArea, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
}

TEST_F(EditorTest, OpensAtTheStoredHeightHeldToTheLimits)
{
    struct Case
    {
        int stored;
        Rect size;
    };
    // The 1024 px monitor allows 409 x 307 to 1296 x 972.
    const Case cases[] = {
        {2000, {1296, 972}}, {972, {1296, 972}}, {800, {1067, 800}}, {307, {409, 307}},
        {306, {409, 307}},   {100, {409, 307}},  {0, {1067, 800}},   {-3, {1067, 800}},
    };

    // Heights above the maximum open at 972 and those below the minimum at 307, while 0 and -3
    // open at the 800 default.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Stored without notification; the new editor clamps it on opening but leaves the stored
        // value as it was.
        manager.setEditorHeight(c.stored, false);
        const auto editor = open();

        EXPECT_EQ(editor->getLocalBounds(), c.size);
        EXPECT_EQ(manager.editorHeight.load(), c.stored) << "opening writes nothing back";

        // Any later setSize writes the new height, here 600, to the manager.
        editor->setSize(800, 600);
        EXPECT_EQ(manager.editorHeight.load(), 600) << "a resize is written back";
    }
}

TEST_F(EditorTest, MovesAndMonitorChangesStoreTheHeightWithoutANotification)
{
    // Opens at the 972 maximum while 2000 stays stored until the editor is moved.
    manager.setEditorHeight(2000, false);
    const auto editor = open();
    HeightNotifications notifications(manager);

    // A move alone stores the clamped height, turning 2000 into 972.
    editor->setTopLeftPosition(10, 10);
    EXPECT_EQ(manager.editorHeight.load(), 972);

    // The smaller monitor's limits take effect at the next move, shrinking the editor to 1267 x
    // 950; the height is stored without raising editorHeightChanged.
    monitor.set(1000); // dragged to a smaller monitor
    editor->setTopLeftPosition(20, 20);

    EXPECT_EQ(editor->getConstrainer()->getMaximumHeight(), 950);
    EXPECT_EQ(editor->getWidth(), 1267);
    EXPECT_EQ(editor->getHeight(), 950);
    EXPECT_EQ(manager.editorHeight.load(), 950);
    EXPECT_EQ(notifications.count, 0);

    monitor.set(1200); // and to a larger one: the size stays within the new limits
    editor->setTopLeftPosition(30, 30);
    EXPECT_EQ(editor->getConstrainer()->getMaximumHeight(), 1140);
    // A larger maximum leaves the current 950 as it is.
    EXPECT_EQ(editor->getHeight(), 950);
}

TEST_F(EditorTest, TheCornerResizesWithinTheLimitsAtFourToThree)
{
    const auto editor = open();
    juce::ResizableCornerComponent* corner = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* c = dynamic_cast<juce::ResizableCornerComponent*>(child))
            corner = c;
    ASSERT_NE(corner, nullptr);
    // An 18 px square in the bottom-right corner of the 1067 x 800 editor.
    EXPECT_EQ(corner->getBounds(), Rect(1067 - 18, 800 - 18, 18, 18));

    // Presses at the handle's centre and sends one drag by (dx, dy) straight to the corner's
    // handlers, with no release; the next call presses again from the size left behind.
    const auto drag = [corner](float dx, float dy)
    {
        juce::Component& handle = *corner; // its mouse handlers are protected in the resizer
        const auto down = KRUiTest::mouseAt(handle, {9.0f, 9.0f}, KRUiTest::leftButton);
        handle.mouseDown(down);
        const auto now = juce::Time::getCurrentTime();
        // The fields are: source, position, buttons, pressure, orientation, rotation, the two
        // tilts, event and originating components, time, press position, press time and click
        // count; the final true marks the event as a drag.
        handle.mouseDrag({down.source,
                          {9.0f + dx, 9.0f + dy},
                          KRUiTest::leftButton,
                          1.0f,
                          0.0f,
                          0.0f,
                          0.0f,
                          0.0f,
                          corner,
                          corner,
                          now,
                          {9.0f, 9.0f},
                          now,
                          1,
                          true});
    };

    struct Case
    {
        float dx, dy;
        Rect size;
    };
    // Each drag starts from where the one before left off; 409 x 307 + 300 grows at 4:3 to 809 x 607.
    const Case cases[] = {
        {4000.0f, 4000.0f, {1296, 972}}, {-4000.0f, -4000.0f, {409, 307}}, {300.0f, 300.0f, {809, 607}}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        drag(c.dx, c.dy);
        EXPECT_EQ(editor->getLocalBounds(), c.size);
        // Every drag stores the new height at once.
        EXPECT_EQ(manager.editorHeight.load(), c.size.getHeight());
    }
}

TEST_F(EditorTest, AHeightFromTheManagerIsHeldToTheLimits)
{
    const auto editor = open();

    // With notification the open editor resizes, held to the 1024 px monitor's limits.
    manager.setEditorHeight(5000, true);
    EXPECT_EQ(editor->getLocalBounds(), Rect(1296, 972));

    manager.setEditorHeight(50, true);
    EXPECT_EQ(editor->getLocalBounds(), Rect(409, 307));
}

TEST_F(EditorTest, AHostStateWithAHeightNoEditorCanHaveOpensAndIsStoredAtTheDefault)
{
    const auto editor = open();
    // Put at 600 so that the first unusable state visibly brings it back to 800.
    editor->setSize(800, 600);

    // In this order: the first resizes the editor to 800, so the second finds it there already
    // and no resize writes the height back.
    for (const auto* text : {"-5", "abc"})
    {
        SCOPED_TRACE(text);
        // An editor-h of -5 or of text that is no number opens at 1067 x 800, and the stored state
        // then reports 800.
        juce::XmlElement state(KRGlobal::stateXmlTag);
        state.setAttribute("editor-h", text);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(state, block);

        instance.processor.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_EQ(editor->getLocalBounds(), Rect(1067, 800));

        instance.processor.getStateInformation(block);
        // The state read back holds the editor's height, not the unusable text it was given.
        const auto stored = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->getStringAttribute("editor-h"), "800");
    }
}

//==============================================================================
TEST_F(EditorTest, ShowsThePagesOfTheUiStateOnOpening)
{
    for (const auto& state : reachableStates)
    {
        SCOPED_TRACE(testing::Message() << "extra " << (int)state.extra << ", library " << state.library);
        // Set directly, without the setters, before the editor opens, so only the constructor's
        // reading is tested.
        manager.extraPanel = state.extra;
        manager.showLibrary = state.library;
        const auto editor = open();

        EXPECT_EQ(shownIn(*editor), state.shown);
    }
}

TEST_F(EditorTest, FollowsTheUiStateFromEveryStateToEveryOther)
{
    // One editor goes through all 25 pairs of states, each state to itself included.
    const auto editor = open();

    for (const auto& from : reachableStates)
    {
        for (const auto& to : reachableStates)
        {
            SCOPED_TRACE(testing::Message()
                         << "from extra " << (int)from.extra << ", library " << from.library << " to extra "
                         << (int)to.extra << ", library " << to.library);
            reach(manager, from);
            reach(manager, to);
            EXPECT_EQ(shownIn(*editor), to.shown);
        }
    }
}

TEST_F(EditorTest, StacksThePagesWithTheMidiOutputPageBehindTheOverlayAndTheHeaderOnTop)
{
    const auto editor = open();
    // Back to front: background, the column, library, settings, info, MIDI-output page, the popup
    // overlay and then the header; the resize corner is checked separately as the topmost child.
    const auto expected = [&editor, this]
    {
        return std::vector<juce::Component*>{editor->backgroundComponent.get(), editor->controlPanel.get(),
                                             editor->sequencerPanel.get(),      editor->bottomPanel.get(),
                                             editor->libraryPanel.get(),        editor->settingsPanel.get(),
                                             editor->infoPanel.get(),           editor->midiOutPanel.get(),
                                             &manager.popupController,          editor->headerPanel.get()};
    };
    const auto children = [&editor]
    {
        auto all = editor->getChildren();
        EXPECT_NE(dynamic_cast<juce::ResizableCornerComponent*>(all.getLast()), nullptr)
            << "the resizer tops all";
        all.removeLast();
        return std::vector<juce::Component*>(all.begin(), all.end());
    };

    EXPECT_EQ(children(), expected());

    // Showing and hiding extra pages must not change the order.
    for (const auto panel : {KRExtraPanel::midiOut, KRExtraPanel::info, KRExtraPanel::none})
    {
        manager.setExtraPanel(panel);
        EXPECT_EQ(children(), expected());
    }
    // With no popup raised the overlay stays hidden.
    EXPECT_FALSE(manager.popupController.isVisible());
}

TEST_F(EditorTest, AQuestionOverTheMidiOutputPageCanBeAnswered)
{
    const auto editor = open();
    OnDesktop shown(*editor);
    std::vector<int> answers;

    manager.setExtraPanel(KRExtraPanel::midiOut);
    manager.popupController.addPopupMessage(
        KRPopupType::confirmOverwritePreset, "Init", [&answers](int r) { answers.push_back(r); }, nullptr);

    auto& popup = *manager.popupController.popups.back();
    // Centred in the 1067 x 800 editor: its centre, (240 + 587 / 2, 260 + 280 / 2), is (533.5,
    // 400).
    EXPECT_EQ(popup.getBoundsInParent(), Rect(240, 260, 587, 280));

    const auto yesCentre =
        editor->getLocalPoint(popup.yesButton.get(), popup.yesButton->getLocalBounds().getCentre());
    // Hit-testing from the editor finds the yes button, so the MIDI-output page beneath does not
    // take the click.
    EXPECT_EQ(editor->getComponentAt(yesCentre), popup.yesButton.get());

    popup.yesButton->triggerClick();
    // The answer is checked once pending messages have run; yes answers 1.
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(answers, std::vector<int>{1});
}

TEST_F(EditorTest, AMessageRaisedWithNoEditorShowsInTheNextOne)
{
    std::vector<int> answers;
    // Raised with no editor open, so the overlay has no parent and stays hidden.
    manager.popupController.addPopupMessage(
        KRPopupType::presetLoadFailed, "Lost", [&answers](int r) { answers.push_back(r); }, nullptr);
    EXPECT_FALSE(manager.popupController.isVisible());

    {
        const auto editor = open();
        // Once opened but not yet on the desktop the overlay is not showing; once on the desktop,
        // it and its popup are.
        EXPECT_FALSE(manager.popupController.isShowing());

        OnDesktop shown(*editor);
        EXPECT_TRUE(manager.popupController.isShowing());
        EXPECT_TRUE(manager.popupController.popups.back()->isShowing());
    }
    // Closing the editor detaches the overlay while the unanswered popup stays for the next
    // editor.
    EXPECT_EQ(manager.popupController.getParentComponent(), nullptr);
    EXPECT_EQ(manager.popupController.popups.size(), 1u) << "closing the editor answers nothing";

    const auto editor = open();
    OnDesktop shown(*editor);
    ASSERT_TRUE(manager.popupController.popups.back()->isShowing());
    // The OK button answers 2.
    manager.popupController.popups.back()->okButton->triggerClick();
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(answers, std::vector<int>{2});
}

TEST(EditorSettingsFile, AnUnreadableSettingsFileIsToldOfOnceOverTheFirstEditorToOpen)
{
    // The user's settings.krx, damaged, found by a process that has not read it yet.
    const auto file = KRStorage::getInstance().appDataFolder.getChildFile("settings.krx");
    // A settings file cut off in the middle of its tag, so that reading it fails.
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<OstinelSettings extraFontHeight=\"20\""));

    KRScopedMonitor monitor{1024};
    KRTestInstance first, second;
    // Opening the first editor reads the settings, sets the unreadable file aside under a new name
    // and raises one message on that instance.
    auto editor = std::make_unique<KREditor>(first.processor);

    // Run as ctest runs it, alone in its process; after other tests the process has read its
    // settings already and never reads them again.
    if (file.existsAsFile())
    {
        // The file still being there means the settings were read earlier in this process; it is
        // removed before skipping.
        file.deleteFile();
        GTEST_SKIP() << "the process read its settings before this test began: run it alone";
    }

    const auto aside =
        file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "settings.krx.unreadable-*");
    // Exactly one copy is set aside, with the contents unchanged.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].loadFileAsString(), "<OstinelSettings extraFontHeight=\"20\"");

    const auto& popups = first.manager.popupController.popups;
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->type, KRPopupType::settingsFileUnreadable);
    EXPECT_EQ(popups[0]->message->getText(), "A settings file could not be read:\r\n\r\n" +
                                                 file.getFullPathName() + "\r\n\r\nIt is kept as " +
                                                 aside[0].getFileName() + ". The defaults are used instead.");

    // Not again: neither over another instance's editor nor over the first one opened again.
    const auto another = std::make_unique<KREditor>(second.processor);
    // Opening the second instance's editor and replacing the first one's must each add no popup.
    editor = std::make_unique<KREditor>(first.processor);
    EXPECT_TRUE(second.manager.popupController.popups.empty());
    EXPECT_EQ(popups.size(), 1u);
    // Removes the copy set aside, leaving the folder as it was before the test.
    aside[0].deleteFile();
}

//==============================================================================
TEST_F(EditorTest, TheStandaloneProgramTakesTheLookAsTheDefaultUntilTheEditorGoes)
{
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    {
        const auto editor = open();
        // As a plug-in the editor uses its own look and leaves JUCE's default alone.
        EXPECT_EQ(&editor->getLookAndFeel(), &editor->defaultLookAndFeel) << "plug-in: the editor's own look";
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
    }
    {
        // Inside the standalone scope the editor's look also becomes the process default, and the
        // earlier default comes back once the editor goes.
        KRStandaloneScope standalone;
        const auto editor = open();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->defaultLookAndFeel);
        EXPECT_EQ(&editor->getLookAndFeel(), &editor->defaultLookAndFeel);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}

TEST_F(EditorTest, LeavesTheManagerAndTheOverlayAsItFoundThem)
{
    {
        const auto editor = open();
        // While open, the editor is the overlay's parent.
        EXPECT_EQ(manager.popupController.getParentComponent(), editor.get());
    }
    EXPECT_EQ(manager.popupController.getParentComponent(), nullptr);

    // A notification after the editor went must not reach it.
    manager.setExtraPanel(KRExtraPanel::info);
    manager.setEditorHeight(500, true);
    manager.setToolTipsActive(false);
}

TEST_F(EditorTest, EditorsOfAllInstancesShareOneTooltipWindowAndItsSwitch)
{
    KRTestInstance second;
    const auto a = open();
    const auto b = std::make_unique<KREditor>(second.processor);

    // Editors of two instances hold the very same tooltip window.
    ASSERT_EQ(&a->tooltipWindow.get(), &b->tooltipWindow.get());
    EXPECT_TRUE(a->tooltipWindow->active);

    // Turning tips off in the second instance silences the shared window for the first instance's
    // editor as well.
    second.manager.setToolTipsActive(false);
    EXPECT_FALSE(a->tooltipWindow->active) << "silenced in both";

    // An editor opened on an instance with tips on switches them back on.
    const auto c = open();
    // Opening c on the first instance, whose tips are on, switches the shared window back on, seen
    // here through b.
    EXPECT_TRUE(b->tooltipWindow->active);
}

TEST_F(EditorTest, EveryCaptionFitsTheSmallestEditorOfEveryMonitorAtTheLargestTextSize)
{
    // The text grows in proportion with the setting: what fits at +20 % fits below it.
    struct LargestText
    {
        // Sets the shared text size to +20 and restores the earlier value when the test ends, even
        // after a failed ASSERT returns early.
        LargestText() { settings.extraFontHeight = 20; }
        ~LargestText() { settings.extraFontHeight = before; }
        KRGlobalSettingsManager& settings = KRGlobalSettingsManager::getInstance();
        const int before = settings.extraFontHeight;
    } largestText;
    auto editor = open();

    // Every label showing text on any page, the hidden ones too; a slider's value label is its
    // look's business (tested with each look). Lists make rows as they are laid out, so the
    // labels are looked up after each layout.
    const std::function<void(juce::Component&, std::vector<juce::Label*>&)> collect =
        [&collect](juce::Component& c, std::vector<juce::Label*>& captions)
    {
        // Walks the tree depth first, skipping each slider and everything under it, and collects
        // each label with text.
        for (auto* child : c.getChildren())
        {
            if (dynamic_cast<juce::Slider*>(child) != nullptr)
                continue;
            if (auto* label = dynamic_cast<juce::Label*>(child);
                label != nullptr && label->getText().isNotEmpty())
                captions.push_back(label);
            collect(*child, captions);
        }
    };

    std::map<juce::String, int> cut; // caption, and the first monitor height that cuts it
    // Every monitor height from 768 to 2160, each with the editor at the smallest size that height
    // allows.
    for (int height = 768; height <= 2160; ++height)
    {
        monitor.set(height);
        const auto smallest = KREditor::minimumSizeFor(height);
        editor->setSize(smallest.getWidth(), smallest.getHeight());

        std::vector<juce::Label*> captions;
        collect(*editor, captions);
        ASSERT_GT(captions.size(), 10u);

        for (auto* label : captions)
        {
            // Room is the label's width inside its border. The text fits if its width in the
            // label's font, scaled by the label's minimum horizontal scale or JUCE's default when
            // that is 0, is within it. So 100 px of text at a scale of 0.7 fits in 70 px.
            const auto room = label->getBorderSize().subtractedFrom(label->getLocalBounds()).getWidth();
            const auto squash = label->getMinimumHorizontalScale() > 0.0f
                                    ? label->getMinimumHorizontalScale()
                                    : juce::Font::getDefaultMinimumHorizontalScaleFactor();
            const auto needed =
                label->getLookAndFeel().getLabelFont(*label).getStringWidthFloat(label->getText());
            if ((float)room < needed * squash)
                cut.emplace(label->getText(), height);
        }
    }

    juce::StringArray report;
    for (const auto& [caption, height] : cut)
        report.add(caption + " (first on a monitor " + juce::String(height) + " high)");
    // On failure, lists each cut caption with the first monitor height that cut it.
    EXPECT_TRUE(cut.empty()) << report.joinIntoString(", ");
}

//==============================================================================
namespace
{
/** An editor in a window of a host, on the desktop and driven by real X button events; the
    window lives on while the host deletes the editor in it, as a plug-in host closes an editor. */
struct EditorInAHostWindow
{
    // The editor goes into a plain component that becomes the desktop window, and the X events
    // arrive through that window.
    explicit EditorInAHostWindow(KRProcessor& processor) : editor(std::make_unique<KREditor>(processor))
    {
        window.addAndMakeVisible(*editor);
        window.setSize(editor->getWidth(), editor->getHeight());
        // Prepares X before the window appears, then keeps focus and pointer from other processes
        // and dispatches pending events, so presses land on this window.
        KRX11::prepareForWindows();
        window.addToDesktop(0);
        window.setVisible(true);
        KRX11::keepFocusFromOtherProcesses(window);
        KRX11::keepPointerFromOtherProcesses(window);
        KRX11::dispatchPendingEvents(window);
    }

    ~EditorInAHostWindow()
    {
        // The editor is deleted while the window is still on the desktop, as a host would close
        // it.
        editor.reset();
        window.removeFromDesktop();
    }

    // The centre of a child in window coordinates, where the X events are sent.
    juce::Point<int> centreOf(juce::Component& c)
    {
        return window.getLocalPoint(&c, c.getLocalBounds().getCentre());
    }

    juce::Component window;
    std::unique_ptr<KREditor> editor;
};
} // namespace

TEST_F(EditorTest, AnEditorClosedDuringAPressLeavesNoPressBehindForTheNextOne)
{
    const auto bypassed = [this] { return instance.sequencer.bypassActive.load(); };
    // The first button of the sequencer panel's temporary bypass control.
    const auto bypassButtonOf = [](KREditor& e) -> juce::Component&
    { return *e.sequencerPanel->tempBypassButton->buttons[0]; };

    // Whether the host deletes the editor inside its window or the window goes first, the
    // release of the press never reaches the process.
    for (const bool windowFirst : {false, true})
    {
        SCOPED_TRACE(windowFirst ? "window closed first" : "editor deleted in its window");
        {
            EditorInAHostWindow host(instance.processor);
            const auto onBypass = host.centreOf(bypassButtonOf(*host.editor));
            // A press with no release holds the bypass on.
            KRX11::pressButton(host.window, onBypass, 1);
            ASSERT_TRUE(bypassed());

            // In the second round the window leaves the desktop before the editor is deleted.
            if (windowFirst)
                host.window.removeFromDesktop();
            host.editor.reset();
            EXPECT_FALSE(bypassed()) << "the hold ends with the editor";
        }

        // A new editor on the same instance: its first press must start a fresh hold, which its
        // release then ends.
        EditorInAHostWindow host(instance.processor);
        const auto onBypass = host.centreOf(bypassButtonOf(*host.editor));
        KRX11::pressButton(host.window, onBypass, 1);
        EXPECT_TRUE(bypassed()) << "the first press holds the bypass";
        KRX11::releaseButton(host.window, onBypass, 1);
        EXPECT_FALSE(bypassed());
    }
}
