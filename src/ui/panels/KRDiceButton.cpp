/*
 * Passes each mouse event through the KRButtonGestures checks before handing it to TextButton. The
 * button presses, drags and releases only for events those checks accept.
 */
#include "ui/panels/KRDiceButton.h"

#include "ui/toolkit/KRButtonGestures.h"

KRDiceButton::KRDiceButton()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

KRDiceButton::~KRDiceButton() = default;

void KRDiceButton::mouseDown(const juce::MouseEvent& e)
{
    if (KRButtonGestures::acceptPress(*this, e, true))
        juce::TextButton::mouseDown(e);
}

void KRDiceButton::mouseDrag(const juce::MouseEvent& e)
{
    if (KRButtonGestures::acceptDrag(e))
        juce::TextButton::mouseDrag(e);
}

void KRDiceButton::mouseUp(const juce::MouseEvent& e)
{
    if (KRButtonGestures::acceptRelease(e, true))
        juce::TextButton::mouseUp(e);
}
