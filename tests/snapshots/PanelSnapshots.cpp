#include "snapshots/KRSnapshots.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/toolkit/KRBackgroundComponent.h"

#include <memory>

namespace
{
/** A page on the editor's background, as the editor shows it. */
template <class Page> struct OnBackground : juce::Component
{
    template <class... Args> explicit OnBackground(Args&... args) : page(args...)
    {
        addAndMakeVisible(background);
        addAndMakeVisible(page);
    }

    void resized() override
    {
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

            for (auto* button : {s.holdInstant ? panel.instantButton.get() : nullptr,
                                 s.holdReset ? panel.resetButton.get() : nullptr})
                if (button != nullptr)
                    button->setState(juce::Button::buttonDown);
            panel.setEnabled(s.enabled);

            context.save(shown, s.name, 1035, 152);
        }

        // The dice close up.
        KRTestInstance t;
        OnBackground<KRDiceButton> dice;
        KRDiceButtonLAF look;
        dice.page.setLookAndFeel(&look);
        context.save(dice, "panels-control-dice-x4", 113, 113, 4.0f);
        dice.page.setLookAndFeel(nullptr);
    });
} // namespace
