/*
 * Builds the strip's children, sends their clicks to the sequencer and mirrors the sequencer's
 * mode and complexity back onto them. The constructor registers with the manager and the
 * sequencer, then pulls the current complexity and mode once so the controls start in the engine's
 * state. The destructor ends any held "INSTANT", unregisters, and only then destroys the children.
 */
#include "ui/panels/KRControlPanel.h"

#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRGestureSlider.h"
#include "ui/toolkit/KRImages.h"

namespace
{
// This ID is shared by the two mode buttons only; turning one on makes JUCE turn the other off.
constexpr int modeRadioGroup = 1002;
} // namespace

KRControlPanel::KRControlPanel(KRManager& managerToUse)
    : manager(managerToUse), sequencer(managerToUse.sequencer.get())
{
    setInterceptsMouseClicks(false, true);

    manager.listeners.add(this);
    sequencer->listeners.add(this);

    diceButton = std::make_unique<KRDiceButton>();
    diceButton->setComponentID(KRParametersIDs::globalRandom);
    diceButton->setTooltip(KRToolTips::forID(KRParametersIDs::globalRandom));
    // diceLookAndFeel is a panel member, so the destructor detaches it before the dice button is
    // reset.
    diceButton->setLookAndFeel(&diceLookAndFeel);
    diceButton->addListener(this);
    addAndMakeVisible(*diceButton);

    auto& images = KRImages::images();
    setControlButtonProps(randomButton, images.get("dicedef"), images.get("diceon"), "RANDOM",
                          KRParametersIDs::randomMode, true);
    setControlButtonProps(remixButton, images.get("remixdef"), images.get("remixon"), "REMIX",
                          KRParametersIDs::remixMode, true);
    setControlButtonProps(instantButton, images.get("instantdef"), images.get("instantclicked"), "INSTANT",
                          KRParametersIDs::instant, false);
    setControlButtonProps(resetButton, images.get("resetdef"), images.get("reset_on"), "RESET",
                          KRParametersIDs::resetSequencer, false);

    randomButton->setRadioGroupId(modeRadioGroup);
    remixButton->setRadioGroupId(modeRadioGroup);

    // The press starts the remix and the release ends it. The destructor covers a release that
    // never arrives.
    instantButton->onMouseDown = [this] { sequencer->momentaryRemix(true); };
    instantButton->onMouseUp = [this] { sequencer->momentaryRemix(false); };

    complexitySlider = std::make_unique<KRComplexitySlider>(manager);
    addAndMakeVisible(*complexitySlider);

    // Listeners only hear later changes, so the current values are read here once.
    complexityChanged(sequencer->complexity);
    randomModeChanged(sequencer->randomMode);
}

KRControlPanel::~KRControlPanel()
{
    // A hold cut short by closing the editor must not leave the pattern remixed.
    if (instantButton->isDown())
        sequencer->momentaryRemix(false);

    sequencer->listeners.remove(this);
    manager.listeners.remove(this);

    // The children are reset only after both listeners are removed, so no engine callback reaches
    // a child that is gone.
    complexitySlider.reset();
    resetButton.reset();
    instantButton.reset();
    remixButton.reset();
    randomButton.reset();
    diceButton->setLookAndFeel(nullptr);
    diceButton.reset();
}

void KRControlPanel::setControlButtonProps(std::unique_ptr<KRControlButton>& button,
                                           const juce::Drawable* normalImage, const juce::Drawable* onImage,
                                           const juce::String& name, const juce::String& controlID,
                                           bool togglesOnClick)
{
    button = std::make_unique<KRControlButton>(name);
    button->setComponentID(controlID);
    button->setTooltip(KRToolTips::forID(controlID));

    // A toggling button shows onImage while it is on, a momentary one while it is held.
    button->setImages(normalImage, nullptr, togglesOnClick ? nullptr : onImage, nullptr, onImage);

    if (togglesOnClick)
    {
        button->setToggleable(true);
    }
    else
    {
        // A momentary button draws no pill on or off; only its image changes while held.
        button->setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        button->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        button->setToggleable(false);
    }

    button->setClickingTogglesState(togglesOnClick);
    button->addListener(this);
    addAndMakeVisible(*button);
}

void KRControlPanel::buttonClicked(juce::Button* b)
{
    if (b == diceButton.get())
    {
        // The dice and "RESET" both go through actionManager.undoable; the mode buttons below do
        // not.
        manager.actionManager.undoable([this] { sequencer->generateRandomSequence(); });
    }
    else if (b == resetButton.get())
    {
        manager.actionManager.undoable([this] { sequencer->reset(); });
    }
    else if (b == randomButton.get() || b == remixButton.get())
    {
        // The radio group first reports the button it turns off. The undo history holds no mode,
        // so a change of mode is no undo step: it would restore nothing and drop the redo.
        const auto mode = b == randomButton.get() ? KRRandomMode::random : KRRandomMode::remix;
        // Clicking "REMIX" while "RANDOM" is lit gives two calls: first "RANDOM", now off, which
        // is ignored, then "REMIX", now on, which sets the mode.
        if (b->getToggleState())
            sequencer->setRandomMode(mode, false);
    }
}

void KRControlPanel::randomModeChanged(KRRandomMode mode)
{
    // Silent, so mirroring the engine does not loop back through buttonClicked into setRandomMode.
    remixButton->setToggleState(mode == KRRandomMode::remix, juce::dontSendNotification);
    randomButton->setToggleState(mode == KRRandomMode::random, juce::dontSendNotification);
}

void KRControlPanel::sequencesWereUpdated()
{
    // Read at delivery: a hold that a load ended is not shown, one started again since is.
    if (!sequencer->instantHeld)
        instantButton->showPressEnded();
}

void KRControlPanel::complexityChanged(double value)
{
    // Both writes are silent, so the engine's own value is not sent back as if the user had moved
    // the slider.
    complexitySlider->slider->setValue(value, juce::dontSendNotification);
    complexitySlider->valueLabel->setText(KRComplexitySlider::textFor(value), juce::dontSendNotification);
}

void KRControlPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float)w;
    const auto fh = (float)h;

    // At 1000 × 100 the dice side is min(81, 110) = 81, placed at x 459.
    const auto side = (int)juce::jmin(0.81046f * fh, 0.11f * fw);
    diceButton->setBounds((w - side) / 2, 0, side, side);

    const auto centreY = diceButton->getY() + diceButton->getHeight() / 2;
    const auto buttonHeight = (int)(0.14f * fh);
    const auto buttonWidth = (int)(0.08f * fw);
    // The row is centred on the dice: centreY 40 and button height 14 give buttonY 33.
    const auto buttonY = (int)((float)centreY - 0.5f * 0.14f * fh);
    // At 1000 wide the buttons start at 230, 350, 550 and 670, each 80 wide, which leaves the
    // dice's 459 to 540 free between "REMIX" and "INSTANT".
    const std::pair<KRControlButton*, float> row[] = {{randomButton.get(), 0.23f},
                                                      {remixButton.get(), 0.35f},
                                                      {instantButton.get(), 0.55f},
                                                      {resetButton.get(), 0.67f}};
    for (const auto& [button, x] : row)
        button->setBounds((int)(x * fw), buttonY, buttonWidth, buttonHeight);

    // The slider spans from "RANDOM"'s left to 1 % past "RESET"'s right. At 1000 × 100 that is 230
    // to 760, width 530, top 77 (overlapping the dice by 4 px) and height 17. jmin and jmax keep
    // left and width valid if the row collapses.
    const auto right = resetButton->getRight() + juce::roundToInt(0.01f * fw);
    const auto left = juce::jmin(right, randomButton->getX());
    const auto width = juce::jmax(0, right - randomButton->getX());
    const auto top = (int)((float)diceButton->getBottom() - 0.04f * fh);
    const auto height = juce::jmax(0, (int)(0.04f * juce::jmin(4.4154f * fh, 0.593f * fw)));
    complexitySlider->setBounds(left, top, width, height);
}
