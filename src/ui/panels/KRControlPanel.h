#pragma once

#include "core/KRManager.h"
#include "engine/KRSequencer.h"
#include "ui/panels/KRControlButton.h"
#include "ui/panels/KRDiceButton.h"
#include "ui/panels/KRDiceButtonLAF.h"
#include "ui/toolkit/KRComplexitySlider.h"

#include <JuceHeader.h>

/** The strip from which the user makes patterns: the round generate button (the dice) at the
    top centre, the "RANDOM" and "REMIX" modes, the momentary "INSTANT" remix and "RESET" in one
    row across it, and the complexity slider spanning that row below the dice.

    The dice and "RESET" are one undoable step each; a change of mode is none, since the undo
    history does not hold the mode, and clicking the lit mode does nothing. "INSTANT" remixes on
    the press and puts the pattern back on the release, wherever the mouse is let go, and never
    touches the history; a preset, quick preset, host state or undo step that ends the hold
    meanwhile (KRSequencer::changeSettings) also ends the held look of the button. The panel
    follows the engine's mode and complexity silently. It paints nothing itself and only its
    children take clicks. [message thread]
*/
class KRControlPanel : public juce::Component,
                       public KRManager::Listener,
                       public juce::Button::Listener,
                       public KRSequencer::Listener
{
public:
    /** manager must outlive the panel. */
    explicit KRControlPanel(KRManager& manager);
    ~KRControlPanel() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void randomModeChanged(KRRandomMode mode) override;
    void sequencesWereUpdated() override;
    void complexityChanged(double value) override;

    /** Makes one of the four icon-and-text buttons: named (the text drawn), with its component ID
        and tooltip, toggling on click or momentary (showing onImage while held), listened to by
        the panel and shown. */
    void setControlButtonProps(std::unique_ptr<KRControlButton>& button, const juce::Drawable* normalImage,
                               const juce::Drawable* onImage, const juce::String& name,
                               const juce::String& controlID, bool togglesOnClick);

    KRManager& manager;
    KRSequencer* sequencer;
    KRDiceButtonLAF diceLookAndFeel;
    std::unique_ptr<KRDiceButton> diceButton;
    std::unique_ptr<KRControlButton> randomButton;
    std::unique_ptr<KRControlButton> remixButton;
    std::unique_ptr<KRControlButton> instantButton;
    std::unique_ptr<KRControlButton> resetButton;
    std::unique_ptr<KRComplexitySlider> complexitySlider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRControlPanel)
};
