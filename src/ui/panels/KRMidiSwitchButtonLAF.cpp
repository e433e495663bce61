/*
 * Draws each on/off switch entirely from the background hook: a pill whose fill and text colours
 * are picked by the toggle state, with "ON" or "OFF" fitted on one line at 40 % of the height.
 */
#include "ui/panels/KRMidiSwitchButtonLAF.h"

#include "ui/toolkit/KRFonts.h"

void KRMidiSwitchButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    g.setColour(button.findColour(on ? juce::DrawableButton::backgroundOnColourId
                                     : juce::DrawableButton::backgroundColourId));
    g.fillRoundedRectangle(bounds, 0.5f * bounds.getHeight());

    auto text =
        button.findColour(on ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId);
    // Component::isEnabled is also false under a disabled parent, so either one fades the label to
    // 40 % alpha.
    if (!button.isEnabled())
        text = text.withMultipliedAlpha(0.4f);

    g.setColour(text);
    g.setFont(KRFonts::fonts().bold(0.4f * bounds.getHeight(), 0.1f));
    g.drawFittedText(on ? "ON" : "OFF", button.getLocalBounds(), juce::Justification::centred, 1, 0.0f);
}
