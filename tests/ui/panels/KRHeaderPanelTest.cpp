/*
 * Tests the header panel of a full editor built by EditorFixture: its page switches, its library
 * button and its undo and redo buttons. HeaderTest reads the lit state of four switches and works
 * out the pattern expected for a page. The logo and info switches both belong to the info page, so
 * they light together. Each test sets the manager's extra panel, clicks through the fixture, and
 * compares the manager's state and the lit pattern.
 */
#include "support/KREditorFixture.h"
#include "support/KRUndoSteps.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRPresetController.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
class HeaderTest : public EditorFixture
{
protected:
    KRHeaderPanel& header() { return *editor->headerPanel; }

    /** Which switches are lit: settings, info, MIDI, logo. */
    std::array<bool, 4> lit()
    {
        return {header().settingsButton->getToggleState(), header().infoButton->getToggleState(),
                header().midiButton->getToggleState(), header().logoButton->getToggleState()};
    }

    // The logo's entry tests for the info page as well, so the info page lights two switches.
    static std::array<bool, 4> litFor(KRExtraPanel page)
    {
        return {page == KRExtraPanel::settings, page == KRExtraPanel::info, page == KRExtraPanel::midiOut,
                page == KRExtraPanel::info};
    }
};
} // namespace

TEST_F(HeaderTest, ASwitchShowsItsPageAndALitOneTurnsItOff)
{
    struct Switch
    {
        const char* name;
        std::unique_ptr<KRDrawableButton> KRHeaderPanel::*button;
        KRExtraPanel page;
    };
    const Switch switches[] = {
        {"settings", &KRHeaderPanel::settingsButton, KRExtraPanel::settings},
        {"info", &KRHeaderPanel::infoButton, KRExtraPanel::info},
        {"midi", &KRHeaderPanel::midiButton, KRExtraPanel::midiOut},
        {"logo", &KRHeaderPanel::logoButton, KRExtraPanel::info},
    };

    // Every start page is crossed with every switch. Clicking the switch of the page already shown
    // returns to none, and any other switch opens its own page. For example, starting on info and
    // clicking the logo gives none, because the logo's page is info.
    for (const auto start :
         {KRExtraPanel::none, KRExtraPanel::info, KRExtraPanel::settings, KRExtraPanel::midiOut})
        for (const auto& s : switches)
        {
            SCOPED_TRACE(juce::String(s.name) + " from page " + juce::String((int)start));
            manager().setExtraPanel(start);
            settle();
            ASSERT_EQ(lit(), litFor(start));

            click(*(header().*s.button));

            const auto expected = start == s.page ? KRExtraPanel::none : s.page;
            EXPECT_EQ(manager().extraPanel.load(), expected);
            EXPECT_EQ(lit(), litFor(expected));
        }
}

TEST_F(HeaderTest, OpeningTheLibraryDarkensEverySwitch)
{
    manager().setExtraPanel(KRExtraPanel::settings);
    // Opening the library must darken every switch, even though settings was shown before the
    // click.
    click(*header().presetController->libraryButton);

    EXPECT_TRUE(manager().showLibrary);
    EXPECT_EQ(lit(), litFor(KRExtraPanel::none));
}

TEST_F(HeaderTest, UndoAndRedoReachTheHistory)
{
    // The mark records the current place in history. Undo moves behind it, so the mark is no
    // longer in force, and redo brings it back into force.
    KRUndoSteps steps(manager());
    steps.mark();

    click(*header().undoButton);
    EXPECT_FALSE(steps.markInForce());

    click(*header().redoButton);
    EXPECT_TRUE(steps.markInForce());
}
