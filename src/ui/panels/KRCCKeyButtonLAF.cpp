/*
 * Draws the mode switch as two rounded halves whose colours swap with the toggle state. When on
 * (controller mode), the left "CC" half is dark with green text and the right half is grey; when
 * off, the colours swap. The background and text passes both read getToggleState, so they agree.
 */
#include "ui/panels/KRCCKeyButtonLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"

void KRCCKeyButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool, bool)
{
    const auto half = (float)button.getWidth() / 2.0f;
    const auto h = (float)button.getHeight();
    const bool ccMode = button.getToggleState();

    juce::Path left, right;
    // The flags round only the outer corners, so the halves meet along a straight seam at half the
    // width.
    left.addRoundedRectangle(0.0f, 0.0f, half, h, 4.0f, 4.0f, true, false, true, false);
    right.addRoundedRectangle(half, 0.0f, half, h, 4.0f, 4.0f, false, true, false, true);

    g.setColour(ccMode ? KRColours::background : KRColours::mainLightGray);
    g.fillPath(left);
    g.setColour(ccMode ? KRColours::mainLightGray : KRColours::background);
    g.fillPath(right);
}

void KRCCKeyButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // The "KEY" box gets w - m, so an odd width such as 41 splits 20 and 21 with no column lost.
    const auto m = w / 2;
    const bool ccMode = button.getToggleState();

    g.setFont(KRFonts::fonts().bold(0.4f * (float)h, 0.1f));
    g.setColour(ccMode ? KRColours::greenText : KRColours::whiteInactiveText);
    g.drawFittedText("CC", 0, 0, m, h, juce::Justification::centred, 1);
    g.setColour(ccMode ? KRColours::whiteInactiveText : KRColours::greenText);
    g.drawFittedText("KEY", m, 0, w - m, h, juce::Justification::centred, 1);
}
