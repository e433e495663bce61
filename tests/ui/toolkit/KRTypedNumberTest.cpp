/*
 * Drives the real editor to check typing into the value boxes of sliders on the sequencer page,
 * the header's tempo and the MIDI output page. A click on a slider opens its value label for
 * editing, text is typed, and Return commits it; the tests then read the engine value back. They
 * check four things. Text with no leading number changes nothing: not the value, the shown text,
 * the host pushes or the undo history. Unit letters and out-of-range numbers are read as expected,
 * and the editor shows each key as typed. Only a plain left click starts typing, not a middle or
 * right click or a hold that opens the learn menu. MIDI output fields are reachable only after
 * switching the extra panel to that page, so each loop does that first.
 */
#include "support/KREditorFixture.h"
#include "support/KRHostPushLog.h"
#include "support/KRUndoSteps.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/panels/KRTransportComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace
{
class TypedValues : public EditorFixture
{
protected:
    // Every test starts with host sync off and the editor settled.
    TypedValues()
    {
        playhead().setSyncToHost(false, true);
        settle();
    }

    // Returns the first Label child of the slider, the box that shows and edits its value. A
    // slider without one fails the test with an exception rather than a null dereference.
    static juce::Label& valueLabelOf(juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return *label;
        throw std::logic_error("the slider has no value label");
    }

    /** Clicks a value open, puts the text into its editor as typed and presses Return. */
    void type(juce::Slider& slider, const juce::String& text)
    {
        click(slider);
        auto* textEditor = valueLabelOf(slider).getCurrentTextEditor();
        // An ASSERT inside this helper returns only from the helper, so the calling test goes on
        // to its next checks after a failed open.
        ASSERT_NE(textEditor, nullptr) << "the click opens the value for typing";
        // Set with a change notification, as if the user had typed it; Return then commits it.
        textEditor->setText(text, true);
        pressKey(KRX11::returnKey);
    }
};
} // namespace

TEST_F(TypedValues, ATextWithoutANumberChangesNothingAndUnitsReadAlikeInEitherCase)
{
    KRHostPushLog host(instance->processor);
    auto& page = *editor->sequencerPanel;
    auto& midiOut = *editor->midiOutPanel;
    auto& out = manager().midiOut;

    struct Field
    {
        const char* name;
        juce::Slider* slider;
        std::function<double()> value;
        bool onMidiOutputPage = false;
    };
    // The order matters: the number cases below reuse value getters by index, 0 for STEPS, 1 for
    // CUTOFF, 3 for infinity and 5 for tempo.
    const Field fields[] = {
        {"STEPS", page.stepsBox->slider.get(), [this] { return (double)sequencer().numOfSteps.load(); }},
        {"CUTOFF", page.filterComponent->cutoffBox->slider.get(),
         [this] { return (double)sequencer().filterFrequency.load(); }},
        {"RES", page.filterComponent->resonanceBox->slider.get(),
         [this] { return (double)sequencer().filterResonance.load(); }},
        {"infinity cycles", page.infinityComponent->slider.get(),
         [this] { return (double)sequencer().infinitySteps.load(); }},
        {"dis/grow cycles", page.disintegrationComponent->slider.get(),
         [this] { return (double)sequencer().disGrowStepsSize.load(); }},
        {"tempo", editor->headerPanel->transport->tempoSlider.get(),
         [this] { return playhead().bpm.load(); }},
        {"MIDI output 1 minimum", midiOut.rows[0].minSlider.get(),
         [&out] { return (double)out.outputs[0].minRange.load(); }, true},
        {"MIDI output 2 maximum", midiOut.rows[1].maxSlider.get(),
         [&out] { return (double)out.outputs[1].maxRange.load(); }, true},
    };

    // Values away from the ends of their ranges, where 0 or the minimum would show.
    sequencer().setNumOfSteps(12, false, true, false);
    sequencer().setFilterFrequency(5000.0f, false);
    sequencer().setFilterResonance(7.5f, false);
    sequencer().setInfinitySteps(9, false);
    sequencer().setDisGrowStepsSize(5, false);
    playhead().setTempo(133.0, true);
    out.setMinRange(0, 30);
    out.setMaxRange(1, 90);
    settle();

    for (const auto& field : fields)
    {
        // The MIDI output sliders can be clicked only while that extra panel is shown; the other
        // fields need no extra panel.
        manager().setExtraPanel(field.onMidiOutputPage ? KRExtraPanel::midiOut : KRExtraPanel::none);
        settle();

        for (const auto* text : {"abc", "", " ", "k", "-", "x12"})
        {
            SCOPED_TRACE(testing::Message() << field.name << " typed \"" << text << "\"");
            const auto before = field.value();
            const auto shown = valueLabelOf(*field.slider).getText();
            // A fresh undo mark for each text, so each rejected entry is checked to add no step of
            // its own.
            KRUndoSteps steps(manager());
            steps.mark();
            // Cleared so only pushes caused by this entry are counted.
            host.pushes.clear();

            type(*field.slider, text);

            EXPECT_EQ(field.value(), before);
            EXPECT_EQ(valueLabelOf(*field.slider).getText(), shown);
            EXPECT_TRUE(host.pushes.empty());
            EXPECT_EQ(steps.stepsBackToMark(), 0);
        }
    }

    // A unit letter reads alike in either case; a number out of range is held to it.
    manager().setExtraPanel(KRExtraPanel::none);
    settle();
    // 2k and 3K show that the unit multiplies by 1000 in either case; 100 steps is held to 64, and
    // -5 is held to 1 for both the infinity count and the tempo.
    const struct
    {
        juce::Slider* slider;
        const char* text;
        std::function<double()> value;
        double expected;
    } numbers[] = {
        {page.filterComponent->cutoffBox->slider.get(), "2k", fields[1].value, 2000.0},
        {page.filterComponent->cutoffBox->slider.get(), "3K", fields[1].value, 3000.0},
        {page.stepsBox->slider.get(), "100", fields[0].value, 64.0},
        {page.infinityComponent->slider.get(), "-5", fields[3].value, 1.0},
        {editor->headerPanel->transport->tempoSlider.get(), "-5", fields[5].value, 1.0},
    };
    for (const auto& n : numbers)
    {
        SCOPED_TRACE(n.text);
        type(*n.slider, n.text);
        EXPECT_EQ(n.value(), n.expected);
    }
}

TEST_F(TypedValues, EveryBoxShowsWhatIsTypedKeyByKeyAndReadsItsLeadingNumberAtReturn)
{
    auto& page = *editor->sequencerPanel;
    auto& midiOut = *editor->midiOutPanel;
    auto& out = manager().midiOut;

    struct Field
    {
        const char* name;
        juce::Slider* slider;
        std::function<int()> value;
        bool onMidiOutputPage = false;
    };
    const Field fields[] = {
        {"STEPS", page.stepsBox->slider.get(), [this] { return (int)sequencer().numOfSteps.load(); }},
        {"infinity cycles", page.infinityComponent->slider.get(),
         [this] { return (int)sequencer().infinitySteps.load(); }},
        {"dis/grow cycles", page.disintegrationComponent->slider.get(),
         [this] { return (int)sequencer().disGrowStepsSize.load(); }},
        {"MIDI output 1 minimum", midiOut.rows[0].minSlider.get(),
         [&out] { return (int)out.outputs[0].minRange.load(); }, true},
    };

    // What follows the number is ignored, a decimal point included; the number goes to the
    // nearest whole step.
    for (const auto& [typed, value] : {std::pair<const char*, int>{"7.9", 8}, {"12abc3", 12}})
        for (const auto& field : fields)
        {
            SCOPED_TRACE(testing::Message() << field.name << " typed \"" << typed << "\"");
            manager().setExtraPanel(field.onMidiOutputPage ? KRExtraPanel::midiOut : KRExtraPanel::none);
            settle();

            click(*field.slider);
            auto* textEditor = valueLabelOf(*field.slider).getCurrentTextEditor();
            ASSERT_NE(textEditor, nullptr) << "the click opens the value for typing";

            juce::String sofar;
            // Typed one key at a time and compared after each key, so a box that reformatted or
            // dropped a partial entry such as 7. or 12a fails before Return.
            for (const auto c : juce::String(typed))
            {
                sofar << juce::String::charToString(c);
                typeKeys(juce::String::charToString(c));
                EXPECT_EQ(textEditor->getText(), sofar) << "the text under the cursor stays as typed";
            }

            pressKey(KRX11::returnKey);
            // 7.9 must reach 8 and 12abc3 must reach 12 in each of these fields, all of which hold
            // whole numbers.
            EXPECT_EQ(field.value(), value);
        }
}

TEST_F(TypedValues, OnlyALeftClickOpensAValueForTypingAndAHoldForTheLearnMenuDoesNot)
{
    auto& page = *editor->sequencerPanel;
    auto& midiOut = *editor->midiOutPanel;
    auto& listener = editor->globalMouseListener;
    // Set far beyond the test's length so the hold never fires by itself; the test calls the timer
    // callback directly when it wants the hold to complete.
    listener.touchAndHold->holdTimeMs = 60 * 1000; // the hold is let pass by hand below
    const juce::ModifierKeys middleButton{juce::ModifierKeys::middleButtonModifier};
    // Dismisses any popup, lets it close, and clears the listener's menu pointer, so the next
    // check of it sees only a menu opened afterwards.
    const auto closeMenu = [&]
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        listener.menu.reset();
    };

    const std::tuple<const char*, juce::Slider*, bool> fields[] = {
        {"STEPS", page.stepsBox->slider.get(), false},
        {"CUTOFF", page.filterComponent->cutoffBox->slider.get(), false},
        {"RES", page.filterComponent->resonanceBox->slider.get(), false},
        {"infinity cycles", page.infinityComponent->slider.get(), false},
        {"dis/grow cycles", page.disintegrationComponent->slider.get(), false},
        {"tempo", editor->headerPanel->transport->tempoSlider.get(), false},
        {"MIDI output 1 minimum", midiOut.rows[0].minSlider.get(), true},
        {"MIDI output 2 maximum", midiOut.rows[1].maxSlider.get(), true},
    };

    for (const auto& [name, slider, onMidiOutputPage] : fields)
    {
        SCOPED_TRACE(name);
        manager().setExtraPanel(onMidiOutputPage ? KRExtraPanel::midiOut : KRExtraPanel::none);
        settle();
        auto& label = valueLabelOf(*slider);
        const auto onValue = inEditor(label, label.getLocalBounds().getCentre().toFloat());

        for (const auto& button : {middleButton, KRUiTest::rightButton})
        {
            // closeMenu runs after each of these clicks, so no menu is left open to catch the next
            // press.
            mouse->click(onValue, button);
            settle();
            EXPECT_FALSE(label.isBeingEdited()) << (button.isMiddleButtonDown() ? "middle" : "right");
            closeMenu();
        }

        // Held until the learn menu opens (where the control has one), the press opens no
        // typing field at its release.
        mouse->press(onValue, KRUiTest::leftButton);
        // If the press started a hold timer, firing it by hand completes the hold at once.
        if (listener.touchAndHold->isTimerRunning())
            listener.touchAndHold->timerCallback();
        settle();
        const auto menuOpened = listener.menu != nullptr;
        mouse->release();
        settle();
        // Editing must start at the release exactly when no learn menu opened.
        EXPECT_EQ(label.isBeingEdited(), !menuOpened);
        closeMenu();
        // Escape cancels an opened edit so the plain click below starts from a closed label.
        if (label.isBeingEdited())
            pressKey(KRX11::escapeKey);

        mouse->click(onValue, KRUiTest::leftButton);
        settle();
        EXPECT_TRUE(label.isBeingEdited());
        // Escape closes the edit again so the next field starts unedited.
        pressKey(KRX11::escapeKey);
    }
}
