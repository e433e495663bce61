/*
 * Paints the control button's pill and its name. isShownOn picks both colour pairs, so a toggled
 * button and a held momentary one look alike.
 */
#include "ui/panels/KRControlButtonLAF.h"

#include "ui/toolkit/KRFonts.h"

bool KRControlButtonLAF::isShownOn(const juce::Button& button)
{
    // A toggling button that is held down does not count as on until the click flips its state.
    return button.getToggleState() || (!button.getClickingTogglesState() && button.isDown());
}

void KRControlButtonLAF::drawDrawableButton(juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const bool on = isShownOn(button);

    g.setColour(button.findColour(on ? juce::DrawableButton::backgroundOnColourId
                                     : juce::DrawableButton::backgroundColourId));
    // A radius of half the height makes both ends fully round.
    g.fillRoundedRectangle(button.getLocalBounds().toFloat(), 0.5f * (float)h);

    auto text =
        button.findColour(on ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId);
    // isEnabled is also false while a parent is disabled.
    if (!button.isEnabled())
        text = text.withMultipliedAlpha(0.4f);

    g.setFont(KRFonts::fonts().bold(0.4f * (float)h, 0.1f));
    g.setColour(text);
    // The text is centred on 0.63 W, right of the icon.
    g.drawFittedText(button.getName(), (int)(0.13f * (float)w), 0, w, h, juce::Justification::centred, 1);
}
