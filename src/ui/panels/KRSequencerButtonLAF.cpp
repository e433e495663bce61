/*
 * Draws the sequencer page's text buttons: the background fill, the font and the text. Each
 * drawing call checks the component name to tell the bypass button from the others. drawButtonText
 * gets its face from getTextButtonFont, so the bypass face and the textLayout sizes reach the text
 * through that one call.
 */
#include "ui/panels/KRSequencerButtonLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"

namespace
{
// The name must match exactly, case included. Any other name gets the square fill and the bold
// face.
bool isBypass(const juce::Component& button)
{
    return button.getName() == KRSequencerButtonLAF::bypassName;
}
} // namespace

void KRSequencerButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour, bool, bool)
{
    // isEnabled() is false as soon as the button or any parent is disabled.
    g.setColour(backgroundColour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();

    if (isBypass(button))
    {
        juce::Path shape;
        // The four flags after the radii select top-left, top-right, bottom-left and bottom-right
        // in that order, so only the top-right corner is curved.
        shape.addRoundedRectangle(0.0f, 0.0f, w, h, 6.0f, 6.0f, false, true, false, false);
        g.fillPath(shape);
    }
    else
    {
        g.fillRect(0.0f, 0.0f, w, h);
    }
}

juce::Font KRSequencerButtonLAF::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    if (isBypass(button))
        return KRFonts::fonts().gothicBold(0.12f * (float)buttonHeight);

    // For a 50 px tall button, layout 0 gives a 10 px face and any other layout a 5 px face.
    return KRFonts::fonts().bold((float)buttonHeight * (textLayout == 0 ? 0.2f : 0.1f), 0.1f);
}

void KRSequencerButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                          bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    g.setFont(getTextButtonFont(button, h));
    g.setColour(shouldDrawButtonAsDown || button.getToggleState() ? KRColours::greenControl
                                                                  : KRColours::whiteActiveText);

    if (textLayout == 0)
    {
        g.drawText(button.getButtonText(), 0, 0, w, h, juce::Justification::centred, false);
    }
    else if (textLayout == 1)
    {
        // Turned about the button's centre, the box runs along the button's height.
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, (float)(w / 2),
                                                       (float)(h / 2)));
        // The box starts half a width left of the origin and is twice the width wide, so its
        // centre sits on the rotation point; for w = 20 it spans x from -10 to 30. The last
        // argument allows an ellipsis when the text is too long.
        g.drawText(button.getButtonText(), (int)(-0.5f * (float)w), 0, 2 * w, h, juce::Justification::centred,
                   true);
    }
}
