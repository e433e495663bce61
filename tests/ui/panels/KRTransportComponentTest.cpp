/*
 * Tests the header's transport controls (the sync button, the play button and the tempo slider
 * with its value box) inside a real editor. The tests cover how these react to standalone or
 * plug-in mode, to the sync state, to mouse buttons and keys, and to playhead changes made
 * elsewhere. TransportTest reaches the controls through editor->headerPanel->transport. It swaps
 * an optional KRStandaloneScope between closing and reopening the editor, so each editor is built
 * under the chosen mode. PlayheadEvents counts the playhead's listener callbacks, which shows
 * whether the UI sent any change back. KRUndoSteps checks that tempo and transport changes leave
 * no undo step.
 */
#include "core/KRStandaloneScope.h"
#include "support/KREditorFixture.h"
#include "support/KRUndoSteps.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRTransportComponent.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace
{
// Key code for the space bar, passed to pressKey.
constexpr unsigned long spaceKey = 0x20;

// Reports only whether the component itself takes clicks; the flag for its children is read but
// ignored.
bool takesClicks(juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self;
}

/** Counts the playhead's notifications. */
struct PlayheadEvents : KRPlayhead::Listener
{
    // Registers in the constructor and removes itself in the destructor, so it must not outlive
    // the playhead.
    explicit PlayheadEvents(KRPlayhead& p) : playhead(p) { playhead.listeners.add(this); }
    ~PlayheadEvents() override { playhead.listeners.remove(this); }

    void syncToHostChanged(bool) override { ++syncs; }
    void transportChanged(bool) override { ++transports; }
    void tempoChanged(double) override { ++tempos; }

    KRPlayhead& playhead;
    int syncs = 0, transports = 0, tempos = 0;
};

class TransportTest : public EditorFixture
{
protected:
    KRTransportComponent& transport() { return *editor->headerPanel->transport; }
    juce::Button& sync() { return *transport().syncButton; }
    juce::Button& play() { return *transport().playButton; }
    juce::Slider& tempo() { return *transport().tempoSlider; }

    // The slider's first Label child is its value box. Throwing fails the test when no such child
    // exists.
    juce::Label& valueBox()
    {
        for (auto* child : tempo().getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return *label;
        throw std::logic_error("the tempo has no value box");
    }

    /** Clicks the tempo open, types a value and Return. */
    void typeTempo(const juce::String& text)
    {
        // An ASSERT inside this helper returns only from the helper, not from the test that called
        // it.
        click(tempo());
        ASSERT_TRUE(valueBox().isBeingEdited());
        typeKeys(text);
        pressKey(KRX11::returnKey);
    }

    /** Opens the editor again as the standalone program or a plug-in shows it. */
    void reopen(bool standalone)
    {
        // The editor is closed before the scope changes and reopened after, so the new editor sees
        // the new mode.
        closeEditor();
        scope.reset();
        if (standalone)
            scope.emplace();
        openEditor();
    }

    // The same order as reopen: close the editor before dropping the scope.
    ~TransportTest() override
    {
        closeEditor();
        scope.reset();
    }

    std::optional<KRStandaloneScope> scope;
};
} // namespace

TEST_F(TransportTest, SyncWorksOnlyInAPlugin)
{
    struct Case
    {
        bool standalone;
        bool enabled, litAtStart, syncAfterClick;
    };
    // The instance starts synced, as a plug-in does.
    const Case cases[] = {{false, true, true, false}, {true, false, false, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.standalone ? "standalone" : "plug-in");
        // Every case starts synced, before the editor is reopened.
        playhead().setSyncToHost(true, true);
        reopen(c.standalone);

        EXPECT_EQ(sync().isEnabled(), c.enabled);
        EXPECT_EQ(sync().getToggleState(), c.litAtStart);

        click(sync());
        EXPECT_EQ(playhead().syncToHost.load(), c.syncAfterClick);
        EXPECT_EQ(sync().getToggleState(), c.syncAfterClick && !c.standalone);
    }
}

TEST_F(TransportTest, SyncTakesTheSpaceBarAndTheTempoAwayAndGivesThemBack)
{
    ASSERT_TRUE(playhead().syncToHost);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);

        // Synced: the space bar does nothing, and the tempo can be neither dragged nor typed.
        EXPECT_FALSE(play().isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::spaceKey)));
        const auto bpm = playhead().bpm.load();
        const auto centre = centreOf(tempo());
        // A 30-pixel upward drag in 5 moves, the same drag that adds 10 bpm when free.
        mouse->drag(centre, centre.translated(0.0f, -30.0f), KRUiTest::leftButton, 5);
        click(tempo());
        EXPECT_EQ(playhead().bpm.load(), bpm);
        EXPECT_FALSE(valueBox().isBeingEdited());
        pressKey(spaceKey);
        EXPECT_FALSE(playhead().isPlaying);

        click(sync());
        ASSERT_FALSE(playhead().syncToHost);

        // Free: the space bar plays and stops, a click opens the tempo for typing.
        click(tempo());
        EXPECT_TRUE(valueBox().isBeingEdited());
        // Escape closes the value box without a change, so the following space reaches the
        // transport.
        pressKey(KRX11::escapeKey);
        pressKey(spaceKey);
        EXPECT_TRUE(playhead().isPlaying);
        EXPECT_TRUE(play().getToggleState());
        pressKey(spaceKey);
        EXPECT_FALSE(playhead().isPlaying);

        click(sync());
        ASSERT_TRUE(playhead().syncToHost);
    }
}

TEST_F(TransportTest, TheStandaloneProgramStaysFreeWhateverSetsItsSyncFlag)
{
    playhead().setSyncToHost(false, true);
    reopen(true);

    // A learned sync function sets the flag, which the standalone transport ignores.
    playhead().setSyncToHost(true, true);
    // Lets the queued flag change reach the UI before the checks.
    settle();

    EXPECT_FALSE(sync().getToggleState());
    EXPECT_TRUE(takesClicks(tempo()));
    pressKey(spaceKey);
    EXPECT_TRUE(playhead().isPlaying);
}

TEST_F(TransportTest, DraggingSetsWholeBeatsTypingKeepsDecimalsTheWheelDoesNothing)
{
    playhead().setSyncToHost(false, true);
    settle();
    ASSERT_EQ(playhead().bpm.load(), 120.0);

    // About one beat per three pixels upwards, whole beats only.
    const auto centre = centreOf(tempo());
    // 30 pixels upwards take 120 to 130 bpm.
    mouse->drag(centre, centre.translated(0.0f, -30.0f), KRUiTest::leftButton, 5);
    settle();
    EXPECT_EQ(playhead().bpm.load(), 130.0);
    // The value box shows two decimals.
    EXPECT_EQ(valueBox().getText(), "130.00");

    mouse->wheel(centre, 1.0f);
    mouse->wheel(centre, 1.0f);
    settle();
    EXPECT_EQ(playhead().bpm.load(), 130.0);

    // A click without a drag opens the value for typing.
    typeTempo("97.35");
    EXPECT_DOUBLE_EQ(playhead().bpm.load(), 97.35);

    // Typed values are clamped to the range 1 to 999.
    for (const auto& [typed, bpm] : {std::pair<const char*, double>{"5000", 999.0}, {"0", 1.0}})
    {
        typeTempo(typed);
        EXPECT_DOUBLE_EQ(playhead().bpm.load(), bpm) << typed;
    }
}

TEST_F(TransportTest, TheTempoMovesOnTheLeftButtonOnlyAndOpensItsLearnMenuSyncedOrFree)
{
    auto& listener = editor->globalMouseListener;
    // With a one-minute hold the timer never fires by itself, so timerCallback is called directly
    // below.
    listener.touchAndHold->holdTimeMs = 60 * 1000; // the hold is let pass by hand below
    const juce::ModifierKeys middleButton{juce::ModifierKeys::middleButtonModifier};
    const auto centre = centreOf(tempo());
    // Clearing the listener's menu makes the next menuHeader see only a menu opened after this.
    const auto closeMenu = [&]
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        listener.menu.reset();
    };
    // The header is the text of the menu's first item, or empty when no menu is open.
    const auto menuHeader = [&]() -> juce::String
    {
        if (listener.menu == nullptr)
            return {};
        juce::PopupMenu::MenuItemIterator items(*listener.menu);
        return items.next() ? items.getItem().text : juce::String();
    };

    for (const bool synced : {false, true})
    {
        SCOPED_TRACE(synced ? "synced" : "free");
        playhead().setSyncToHost(synced, true);
        playhead().setTempo(120.0, true);
        settle();

        // The right and middle buttons neither move the tempo nor open it for typing.
        for (const auto& button : {KRUiTest::rightButton, middleButton})
        {
            SCOPED_TRACE(button.isRightButtonDown() ? "right" : "middle");
            mouse->drag(centre, centre.translated(0.0f, -30.0f), button, 5);
            settle();
            // A right-button drag may open the learn menu, so the menu is closed before the click.
            closeMenu();
            click(tempo(), button);
            EXPECT_FALSE(valueBox().isBeingEdited());
            closeMenu();
            EXPECT_EQ(playhead().bpm.load(), 120.0);
        }

        // A right click opens the tempo's learn menu.
        click(tempo(), KRUiTest::rightButton);
        EXPECT_EQ(menuHeader(), "TRANSPORT BPM");
        closeMenu();

        // So does holding the left button, whose release then opens no typing field.
        mouse->press(centre, KRUiTest::leftButton);
        ASSERT_TRUE(listener.touchAndHold->isTimerRunning());
        listener.touchAndHold->timerCallback();
        settle();
        EXPECT_EQ(menuHeader(), "TRANSPORT BPM");
        mouse->release();
        settle();
        EXPECT_FALSE(valueBox().isBeingEdited());
        closeMenu();
        EXPECT_EQ(playhead().bpm.load(), 120.0);
    }
}

TEST_F(TransportTest, ATempoDragIsNoUndoStepSinceTheHistoryHoldsNoTempo)
{
    playhead().setSyncToHost(false, true);
    settle();

    KRUndoSteps steps(manager());
    steps.mark();
    const auto centre = centreOf(tempo());
    // A 60-pixel drag in 6 moves, which changes the tempo but must still leave the history
    // untouched.
    mouse->drag(centre, centre.translated(0.0f, -60.0f), KRUiTest::leftButton, 6);
    settle();

    EXPECT_EQ(steps.stepsBackToMark(), 0);
}

TEST_F(TransportTest, PlayheadChangesShowWithoutAnEchoOrAnUndoStep)
{
    KRUndoSteps steps(manager());
    steps.mark();
    PlayheadEvents events(playhead());

    // As a synced host moves them, from the audio thread's queue.
    playhead().setTempo(133.5, true);
    playhead().setPlaying(true, true);
    settle();

    EXPECT_EQ(tempo().getValue(), 133.5);
    EXPECT_TRUE(play().getToggleState());
    // Each change arrives exactly once, so updating the controls sent nothing back to the
    // playhead.
    EXPECT_EQ(events.tempos, 1);
    EXPECT_EQ(events.transports, 1);
    EXPECT_EQ(steps.stepsBackToMark(), 0);
}

TEST_F(TransportTest, AnEditorOpenedWhileTheTransportRunsShowsStop)
{
    // The editor is closed first so that the next one is built while the transport is already
    // playing.
    closeEditor();
    playhead().setSyncToHost(false, true);
    playhead().setPlaying(true, true);
    openEditor();

    EXPECT_TRUE(play().getToggleState());
    // Clicking the lit play button stops the transport.
    click(play());
    EXPECT_FALSE(playhead().isPlaying);
}
