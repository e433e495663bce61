/*
 * Registers two scenes that draw panels on their own rather than inside the editor, each wrapped
 * in OnBackground so the page sits on the editor's background. The control panel is drawn in three
 * states, followed by the dice button at four times its size. The sequencer panel is drawn in
 * three states. Each state gets its own KRTestInstance, and the engine is set up before the panel
 * is constructed on that instance's manager.
 */
#include "snapshots/KRSnapshots.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/toolkit/KRBackgroundComponent.h"

#include <memory>

namespace
{
/** A page on the editor's background, as the editor shows it. */
template <class Page> struct OnBackground : juce::Component
{
    // The arguments are forwarded as lvalue references to Page's constructor; with no arguments
    // Page is default-constructed, as KRDiceButton is. The background is added first, so the page
    // is painted above it.
    template <class... Args> explicit OnBackground(Args&... args) : page(args...)
    {
        addAndMakeVisible(background);
        addAndMakeVisible(page);
    }

    void resized() override
    {
        // The background spills 16 px past every edge. For a 1035 x 152 sheet it spans (-16, -16)
        // to 1051 x 168, so no border of it shows in the picture.
        background.setBounds(getLocalBounds().expanded(16));
        page.setBounds(getLocalBounds());
    }

    KRBackgroundComponent background;
    Page page;
};

const KRSnapshots::Registration controlPanelScene(
    "panels-control",
    [](KRSnapshots::Context& context)
    {
        struct State
        {
            const char* name;
            KRRandomMode mode;
            double complexity;
            bool holdInstant, holdReset, enabled;
        };
        // Each state gives the file name, the random mode, the complexity, which of the instant
        // and reset buttons to hold down, and whether the panel is enabled.
        const State states[] = {
            {"panels-control", KRRandomMode::random, 0.55, false, false, true},
            {"panels-control-remix-instant-held", KRRandomMode::remix, 0.8, true, false, true},
            {"panels-control-reset-held-disabled", KRRandomMode::random, 0.125, false, true, false},
        };

        for (const auto& s : states)
        {
            KRTestInstance t;
            t.sequencer.setRandomMode(s.mode, true);
            t.sequencer.setComplexity(s.complexity, true, false);
            OnBackground<KRControlPanel> shown(t.manager);
            shown.setSize(1035, 152);
            auto& panel = shown.page;

            // Buttons that are not held appear as null and are skipped. Zero, one or both buttons
            // are then forced into buttonDown without any mouse press.
            for (auto* button : {s.holdInstant ? panel.instantButton.get() : nullptr,
                                 s.holdReset ? panel.resetButton.get() : nullptr})
                if (button != nullptr)
                    button->setState(juce::Button::buttonDown);
            // In JUCE a disabled parent makes every child report isEnabled() as false too, so the
            // whole panel is drawn disabled.
            panel.setEnabled(s.enabled);

            context.save(shown, s.name, 1035, 152);
        }

        // The dice close up.
        KRTestInstance t;
        OnBackground<KRDiceButton> dice;
        KRDiceButtonLAF look;
        // The look is cleared again before the scope ends. Because `look` is declared after
        // `dice`, it is destroyed first, and the button must not still point at it then.
        dice.page.setLookAndFeel(&look);
        context.save(dice, "panels-control-dice-x4", 113, 113, 4.0f);
        dice.page.setLookAndFeel(nullptr);
    });

const KRSnapshots::Registration sequencerPageScene(
    "panels-sequencer",
    [](KRSnapshots::Context& context)
    {
        struct State
        {
            const char* name;
            std::function<void(KRSequencer&)> before; // the engine before the page opens
            std::function<void(KRTestInstance&, KRSequencerPanel&)> after;
        };
        // `before` sets up the engine before the page is built. `after` works on the built page
        // and may be empty.
        const State states[] = {
            {"panels-sequencer-stereo-gate", [](KRSequencer& q) { q.generateRandomSequence(); }, {}},
            {"panels-sequencer-mono-flow-filter-counters",
             [](KRSequencer& q)
             {
                 q.setStereoSequencerActive(false, true);
                 q.setFlowMode(true, true);
                 q.generateRandomSequence();
                 q.setFilterActive(true, true);
                 q.setFilterType(KRFilterType::bandPass, true);
                 q.setFilterFrequency(1234.5f, true);
                 q.setFilterResonance(3.3f, true);
                 q.setMotion(KRMotion::pingPong, true);
                 q.setLockStepsActive(true, true);
                 q.setLinkSequencersActive(true, true);
                 q.setShuffle(0.375, true);
                 q.setDensityCounter(5, true);
                 q.setInfinitySteps(8, true);
                 q.setInfinityActive(true, true);
                 // The cycle counters are written as plain fields so the page shows a count
                 // partway through a cycle.
                 q.infinityCycleCounter = 3;
                 q.setDisGrowStepsSize(12, true);
                 q.setDisintegrationActive(true, true);
                 q.disGrowCountdown = 9;
             },
             [](KRTestInstance& t, KRSequencerPanel&) { t.playhead.setPlaying(true, true); }},
            {"panels-sequencer-stereo-sets-bypass",
             [](KRSequencer& q)
             {
                 q.setNumOfSteps(32, true, true, false);
                 q.setSequenceRange({4, 27}, false);
                 q.setQuantization(KRNoteLength::eighth, true);
                 q.generateRandomSequence();
                 q.randomDensitySteps(true);
                 q.setBypassActive(true, true);
                 q.setGrowActive(true, true);
             },
             [](KRTestInstance&, KRSequencerPanel& page)
             {
                 // sendNotification lets the button's listeners react as they would to a click.
                 // The hover state on BYPASS is forced without a mouse.
                 page.densityComponent->setsButton->buttons[0]->setToggleState(true, juce::sendNotification);
                 page.tempBypassButton->buttons[0]->setState(juce::Button::buttonOver);
             }},
        };

        for (const auto& s : states)
        {
            KRTestInstance t;
            s.before(t.sequencer);
            OnBackground<KRSequencerPanel> shown(t.manager);
            shown.setSize(1024, 478);
            // The first state leaves `after` empty, and calling an empty std::function would throw
            // std::bad_function_call.
            if (s.after)
                s.after(t, shown.page);
            // Runs pending messages so any asynchronous updates from `after` reach the page before
            // it is drawn.
            KRMessageLoop::runUntilIdle();
            context.save(shown, s.name, 1024, 478);
        }
    });
} // namespace
