/*
 * Draws a placeholder page as a 1 px outline with the page's name centred inside it, in a bold
 * face scaled to the page's height.
 */
#include "ui/toolkit/KRPlaceholderPage.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"

KRPlaceholderPage::KRPlaceholderPage(KRManager& managerToUse, const juce::String& pageName)
    : juce::Component(pageName), manager(managerToUse)
{
}

void KRPlaceholderPage::paint(juce::Graphics& g)
{
    g.setColour(KRColours::whiteInactiveText);
    g.drawRect(getLocalBounds(), 1);
    // Example: a 30 px high page gets a 12 px font; the size is limited to 8..18 px.
    g.setFont(KRFonts::fonts().bold(juce::jlimit(8.0f, 18.0f, 0.4f * (float)getHeight())));
    g.drawText(getName(), getLocalBounds().reduced(4), juce::Justification::centred, true);
}
