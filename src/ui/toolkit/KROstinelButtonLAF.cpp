/*
 * Paints text buttons as a rounded fill inside a square 1 px outline, with the inset, corner
 * radius and text size all taken as percentages of the button's height, so the look scales with
 * the button.
 */
#include "ui/toolkit/KROstinelButtonLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"

void KROstinelButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool, bool shouldDrawButtonAsDown)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();
    // A toggling button shows only its toggle state, even while pressed; a momentary one lights
    // while held down.
    const bool on = button.getToggleState() || (shouldDrawButtonAsDown && !button.getClickingTogglesState());

    // Example: a 40 px high button with the defaults gets a 4.8 px inset and a 5.2 px corner
    // radius.
    const auto p = insetPercent * 0.01f * h;
    g.setColour(
        button.findColour(on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
    g.fillRoundedRectangle(p, p, juce::jmax(0.0f, w - 2.0f * p), juce::jmax(0.0f, h - 2.0f * p),
                           cornerPercent * 0.01f * h);

    g.setColour(button.findColour(juce::ComboBox::outlineColourId));
    g.drawRect(0.0f, 0.0f, w, h, 1.0f);
}

juce::Font KROstinelButtonLAF::getTextButtonFont(juce::TextButton& button, int)
{
    return KRFonts::fonts().bold(fontSizePercent * 0.01f * (float)button.getHeight(), 0.1f);
}

void KROstinelButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                        bool shouldDrawButtonAsDown)
{
    // Unlike the fill, the text also lights while a toggling button is held down.
    const bool lit = shouldDrawButtonAsDown || button.getToggleState();

    g.setColour(lit ? KRColours::greenControl : KRColours::whiteActiveText);
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}
