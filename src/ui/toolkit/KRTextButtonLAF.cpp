/*
 * Draws text buttons as a rounded box inset 3 px on every side, in its active colours while
 * toggled on or pressed, with bold text sized from the button's height through KRFonts.
 * drawBackground and drawOutline switch the fill and the stroke independently.
 */
#include "ui/toolkit/KRTextButtonLAF.h"

#include "core/KRGlobal.h"
#include "ui/toolkit/KRFonts.h"

void KRTextButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                           bool shouldDrawButtonAsDown)
{
    const juce::Rectangle<float> box(3.0f, 3.0f, (float)juce::jmax(0, button.getWidth() - 6),
                                     (float)juce::jmax(0, button.getHeight() - 6));

    // A button of 6 x 6 px or less has no box at all: no fill and no stroke.
    if (box.isEmpty())
        return;

    const bool active = button.getToggleState() || shouldDrawButtonAsDown;

    if (drawBackground)
    {
        g.setColour(active ? backgroundActive : backgroundInactive);
        g.fillRoundedRectangle(box, 6.0f);
    }

    if (drawOutline)
    {
        g.setColour(active ? outlineActive : outlineInactive);
        g.drawRoundedRectangle(box, 6.0f, 2.0f);
    }
}

juce::Font KRTextButtonLAF::getTextButtonFont(juce::TextButton& button, int)
{
    // For example, a fontSizePercent of 50 on a 40 px button asks KRFonts for a 20 px font.
    return KRFonts::fonts().bold(fontSizePercent * 0.01f * (float)button.getHeight(), 0.1f);
}

void KRTextButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                     bool shouldDrawButtonAsDown)
{
    const bool ignored = button.getProperties()[KRGlobal::rightClickIgnoredProps];
    // Unlike the box, the text is not lit by a press while the rightClickIgnoredProps property is
    // set; the toggle state still lights it.
    const bool lit = button.getToggleState() || (shouldDrawButtonAsDown && !ignored);

    g.setColour(lit ? textActive : textInactive);
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}
