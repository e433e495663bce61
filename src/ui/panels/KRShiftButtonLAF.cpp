/*
 * Fills the shift arrow's whole bounds with one dark rounded box; roundRight decides which side's
 * two corners are rounded.
 */
#include "ui/panels/KRShiftButtonLAF.h"

void KRShiftButtonLAF::drawDrawableButton(juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const auto w = (float)button.getWidth();
    const auto corner = 0.3f * w;

    juce::Path box;
    // Corner flags run top-left, top-right, bottom-left, bottom-right.
    box.addRoundedRectangle(0.0f, 0.0f, w, (float)button.getHeight(), corner, corner, !roundRight, roundRight,
                            !roundRight, roundRight);

    g.setColour(juce::Colour(0xFF363640u));
    g.fillPath(box);
}
