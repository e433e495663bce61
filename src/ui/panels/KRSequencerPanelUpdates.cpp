// KRSequencerPanel: what the controls do, and how the page follows the engine.

#include "ui/panels/KRSequencerPanel.h"

#include "ui/panels/KRInfinitySliderLAF.h"

void KRSequencerPanel::buttonClicked(juce::Button* button)
{
    const bool on = button->getToggleState();
    auto& history = manager.actionManager;
    auto& motion = motionButtons->buttons;
    auto& filterType = *filterComponent->typeButton;

    if (button == linkButton.get())
    {
        // on is captured by value, so the undo step replays the state the click left, not whatever
        // the button shows later.
        history.undoable([this, on] { sequencer->setLinkSequencersActive(on, false); });
    }
    else if (button == bypassButton.get())
    {
        // Unlike the link, the latching bypass goes straight to the engine without an undo step;
        // tempBypassStateChanged later gives back the value set here.
        sequencer->setBypassActive(on, false);
    }
    else if (button == motion[0].get() || button == motion[1].get() || button == motion[2].get())
    {
        // The radio group first reports the button it turns off, and a click on the lit button
        // changes nothing: only a button turned on for another direction makes a step.
        const auto direction = static_cast<KRMotion>(button == motion[0].get()   ? 0
                                                     : button == motion[1].get() ? 1
                                                                                 : 2);
        // Example with direction 1 lit and a click on motion[2]: motion[1] is reported first with
        // on false and skipped, then motion[2] with on true, and since the engine holds 1 and not
        // 2, one step is made.
        if (on && sequencer->motion != direction)
            history.undoable([this, direction] { sequencer->setMotion(direction, false); });
    }
    else if (button == lockButtons->buttons[0].get())
    {
        history.undoable([this, on] { sequencer->setLockStepsActive(on, false); });
    }
    else if (button == lockButtons->buttons[1].get())
    {
        // The second lock button clears the locked steps and ignores its own toggle state; this is
        // not recorded as an undo step.
        sequencer->resetLockSteps();
    }
    else if (button == densityComponent->randomButton->buttons[0].get())
    {
        sequencer->randomDensitySteps(true);
    }
    else if (button == densityComponent->resetButton->buttons[0].get())
    {
        sequencer->densityReset(true, true);
    }
    else if (button == densityComponent->setsButton->buttons[0].get())
    {
        // This only shows or hides the limits panel; the engine is untouched.
        densityLimitsPanel->setVisible(on);
    }
    else if (button == densityComponent->powerButton->buttons[0].get())
    {
        sequencer->setDensityEnabled(on, false);
    }
    else if (button == infinityComponent->toggleButton.get())
    {
        history.undoable([this, on] { sequencer->setInfinityActive(on, false); });
    }
    else if (button == disintegrationComponent->disintegrateButton.get())
    {
        sequencer->setDisintegrationActive(on, false);
    }
    else if (button == disintegrationComponent->growButton.get())
    {
        sequencer->setGrowActive(on, false);
    }
    else if (button == filterType.button.get())
    {
        // The state is read and advanced inside the lambda, so a redo advances the type once more
        // from whatever it is then. With three states, 0 goes to 1, 1 to 2 and 2 back to 0.
        history.undoable(
            [this, &filterType]
            {
                filterType.state = filterType.state < filterType.numStates - 1 ? filterType.state + 1 : 0;
                sequencer->setFilterType(static_cast<KRFilterType>(filterType.state), false);
                // The type button draws from its own state, so it is repainted by hand.
                filterType.repaint();
            });
    }
}

// The swing, smooth and wet boxes show percent while the engine holds 0 to 1: 35 becomes 0.35, and
// the matching notification handlers multiply by 100 again.
void KRSequencerPanel::sliderValueChanged(juce::Slider* slider)
{
    const auto value = slider->getValue();

    if (slider == swingBox->slider.get())
    {
        sequencer->setShuffle(value * 0.01, false);
    }
    else if (slider == smoothBox->slider.get())
    {
        sequencer->setSmooth(value * 0.01, false);
    }
    else if (slider == wetBox->slider.get())
    {
        sequencer->setDryWet(value * 0.01, false);
    }
    else if (slider == densityComponent->densityBox->slider.get())
    {
        sequencer->setDensityCounter((int)value, false);
    }
    else if (slider == infinityComponent->slider.get())
    {
        // The value is truncated to an int before the 8-bit cast. The countdown depends on the
        // step count, so it is recomputed at once, and the slider is repainted because setting the
        // property does not repaint it.
        sequencer->setInfinitySteps((juce::uint8)(int)value, false);
        updateInfinityCounter(manager.playhead.isPlaying);
        slider->repaint();
    }
    else if (slider == disintegrationComponent->slider.get())
    {
        // The same pattern as infinity: the new size changes the countdown that the slider shows.
        sequencer->setDisGrowStepsSize((juce::uint8)(int)value, false);
        updateDisGrowCounter(manager.playhead.isPlaying);
        slider->repaint();
    }
}

// The stored tempBypassHeld filters out repeated calls in the same state. With the latch off, a
// press saves false and bypasses, and the release sets false; with the latch on, the press saves
// true and the release sets true, so the bypass stays.
void KRSequencerPanel::tempBypassStateChanged()
{
    // Only pressing and letting go count: the mouse merely passing over the button bypasses
    // nothing and leaves a latched bypass alone.
    const bool held = tempBypassButton->buttons[0]->getState() == juce::Button::buttonDown;
    if (held == tempBypassHeld)
        return;

    // Letting go gives back what the latching BYPASS held before the press: a tap on the
    // momentary button never ends a latched bypass.
    tempBypassHeld = held;
    // The latched value is saved only at the press, because the engine reads true for the whole
    // time the button is held.
    if (held)
        bypassLatchedBeforeHold = sequencer->bypassActive;

    sequencer->setBypassActive(held || bypassLatchedBeforeHold, false);
}

//==============================================================================
void KRSequencerPanel::updateInfinityCounter(bool playing)
{
    // -1 means nothing is counting. Otherwise the counter is the number of steps left in the
    // cycle: 16 steps with a cycle counter of 4 shows 12.
    const int counter = playing && sequencer->infinityActive
                            ? sequencer->infinitySteps - sequencer->infinityCycleCounter
                            : -1;
    // The look-and-feel reads this property when it paints; setting it causes no repaint, so every
    // caller repaints.
    infinityComponent->slider->getProperties().set(KRInfinitySliderLAF::counterProperty, counter);
}

void KRSequencerPanel::updateDisGrowCounter(bool playing)
{
    // Either mode runs the shared countdown, which is read from the engine's atomic value.
    const bool counting = sequencer->disintegrationActive || sequencer->growActive;
    const int counter = playing && counting ? sequencer->disGrowCountdown.load() : -1;
    disintegrationComponent->slider->getProperties().set(KRInfinitySliderLAF::counterProperty, counter);
}

// Both counters depend on the transport, so both are recomputed from the playing flag that is
// passed in and then repainted.
void KRSequencerPanel::transportChanged(bool playing)
{
    updateInfinityCounter(playing);
    updateDisGrowCounter(playing);
    infinityComponent->slider->repaint();
    disintegrationComponent->slider->repaint();
}

//==============================================================================
void KRSequencerPanel::numOfStepsChanged(juce::uint8 steps)
{
    stepsBox->slider->setValue(steps, juce::dontSendNotification);

    // The range bar is rebuilt only when the cell count really changes.
    if (rangeBar->getNumCells() != steps)
        rangeBar->setNumCells(steps);

    // The density count may stay above the step count in the engine; the box shows at most n.
    auto& density = *densityComponent->densityBox->slider;
    // Clamped silently before the range shrinks, so the box never shows more than n and nothing is
    // written back: with a count of 12 and 8 steps, the box shows 8 while the engine keeps 12.
    if (density.getValue() > steps)
        density.setValue(steps, juce::dontSendNotification);
    density.setRange(0.0, steps, 0.0);
}

void KRSequencerPanel::densityResetChanged()
{
    // Both grids are reset, including the right one while it is hidden in mono.
    leftGrid->resetDensity();
    rightGrid->resetDensity();
}

void KRSequencerPanel::densityEnabledChanged(bool on)
{
    densityComponent->powerButton->buttons[0]->setToggleState(on, juce::dontSendNotification);
    // The random button lights together with density power.
    densityComponent->randomButton->buttons[0]->setToggleState(on, juce::dontSendNotification);
}

void KRSequencerPanel::densityCounterChanged(juce::uint8 count)
{
    densityComponent->densityBox->slider->setValue(count, juce::dontSendNotification);
}

void KRSequencerPanel::sequenceRangeChanged(juce::Range<juce::uint8> range)
{
    rangeBar->setRange(range, juce::dontSendNotification);
}

void KRSequencerPanel::dryWetChanged(double value)
{
    wetBox->slider->setValue(value * 100.0, juce::dontSendNotification);
}

void KRSequencerPanel::quantizationChanged(KRNoteLength, bool)
{
    // Read from the engine, which may have moved on since this notification was queued.
    rateBox->slider->setValue((double)sequencer->quantization.load(), juce::dontSendNotification);
}

void KRSequencerPanel::motionChanged(KRMotion motion)
{
    // A motion value outside the buttons is ignored. Only the matching button is set, and the
    // radio group turns the others off.
    const auto index = (size_t)motion;
    if (index < motionButtons->buttons.size())
        motionButtons->buttons[index]->setToggleState(true, juce::dontSendNotification);
}

void KRSequencerPanel::flowModeChanged(bool on)
{
    flowModeComponent->flowModeChanged(on);
}

void KRSequencerPanel::infinityStepsChanged(juce::uint8 steps)
{
    infinityComponent->slider->setValue(steps, juce::dontSendNotification);
}

void KRSequencerPanel::infinityActiveChanged(bool on)
{
    // When infinity goes off, the counter drops to -1 and the slider shows no countdown.
    infinityComponent->toggleButton->setToggleState(on, juce::dontSendNotification);
    updateInfinityCounter(manager.playhead.isPlaying);
    infinityComponent->slider->repaint();
}

void KRSequencerPanel::stereoSequencerActiveChanged(bool on)
{
    // Button 0 is mono and button 1 stereo, so exactly one of them is lit.
    rightGrid->setVisible(on);
    stereoButtons->buttons[0]->setToggleState(!on, juce::dontSendNotification);
    stereoButtons->buttons[1]->setToggleState(on, juce::dontSendNotification);
    // Lays the grids out again for one or two grids.
    resized();

    const auto w = getWidth();
    // A strip at the left edge, capped at the full width, is repainted on its own: a width of 1000
    // gives 100 pixels. It is skipped when empty.
    const auto strip = juce::jmin(w, juce::roundToInt((float)w * 0.099999994f));
    if (strip > 0 && getHeight() > 0)
        repaint(0, 0, strip, getHeight());
}

void KRSequencerPanel::linkSequencersActiveChanged(bool on)
{
    linkButton->setToggleState(on, juce::dontSendNotification);
}

void KRSequencerPanel::lockStepsActiveChanged(bool on)
{
    lockButtons->buttons[0]->setToggleState(on, juce::dontSendNotification);
}

void KRSequencerPanel::bypassChanged(bool on)
{
    bypassButton->setToggleState(on, juce::dontSendNotification);
}

void KRSequencerPanel::filterFrequencyChanged(float frequency)
{
    filterComponent->cutoffBox->slider->setValue(frequency, juce::dontSendNotification);
}

void KRSequencerPanel::filterResonanceChanged(float resonance)
{
    filterComponent->resonanceBox->slider->setValue(resonance, juce::dontSendNotification);
}

void KRSequencerPanel::filterTypeChanged(KRFilterType type)
{
    filterComponent->typeButton->state = (int)type;
    filterComponent->typeButton->repaint();
}

void KRSequencerPanel::filterActiveChanged(bool on)
{
    auto& power = *filterComponent->powerButton->buttons[0];
    power.setToggleState(on, juce::dontSendNotification);
    // The type button is active only while the power button is lit.
    filterComponent->typeButton->active = power.getToggleState();
    filterComponent->typeButton->repaint();
}

void KRSequencerPanel::smoothChanged(double value)
{
    smoothBox->slider->setValue(value * 100.0, juce::dontSendNotification);
}

void KRSequencerPanel::shuffleChanged(double value)
{
    swingBox->slider->setValue(value * 100.0, juce::dontSendNotification);
}

void KRSequencerPanel::disintegrationActiveChanged(bool on)
{
    disintegrationComponent->disintegrateButton->setToggleState(on, juce::dontSendNotification);
    updateDisGrowCounter(manager.playhead.isPlaying);
    // The whole component is repainted because its buttons and its slider all change with the
    // mode.
    disintegrationComponent->repaint();
}

void KRSequencerPanel::growActiveChanged(bool on)
{
    disintegrationComponent->growButton->setToggleState(on, juce::dontSendNotification);
    updateDisGrowCounter(manager.playhead.isPlaying);
    disintegrationComponent->repaint();
}

void KRSequencerPanel::disGrowStepsSizeChanged(juce::uint8 steps)
{
    disintegrationComponent->slider->setValue(steps, juce::dontSendNotification);
    // A new size changes the countdown, so the cycle-counter handler recomputes it and repaints.
    disGrowCycleCounterChanged();
}

void KRSequencerPanel::disGrowCycleCounterChanged()
{
    updateDisGrowCounter(manager.playhead.isPlaying);
    disintegrationComponent->slider->repaint();
}

void KRSequencerPanel::infinityCycleCounterChanged()
{
    updateInfinityCounter(manager.playhead.isPlaying);
    infinityComponent->slider->repaint();
}
