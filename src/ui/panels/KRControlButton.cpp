/*
 * Sets KRControlButton up as a toggling pill button on its own look and feel. After the base class
 * has painted, it refits the current icon into getImageBounds, so the icon follows the global text
 * size.
 */
#include "ui/panels/KRControlButton.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

KRControlButton::KRControlButton(const juce::String& name)
{
    setClickingTogglesState(true);
    setName(name);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::DrawableButton::backgroundOnColourId, KRColours::mainLightGrayDarker);
    setColour(juce::DrawableButton::textColourId, KRColours::whiteInactiveText);
    setColour(juce::DrawableButton::textColourOnId, KRColours::greenControl);
    // The button points at its own member; the destructor clears the pointer again before that
    // member is destroyed.
    setLookAndFeel(&lookAndFeel);
}

KRControlButton::~KRControlButton()
{
    setLookAndFeel(nullptr);
}

void KRControlButton::paint(juce::Graphics& g)
{
    KRDrawableButton::paint(g);

    // The text size may have changed since the last layout: refit the icon to the current one.
    auto* image = getCurrentImage();
    const auto target = getImageBounds();
    // Fitting is skipped while there is no current image or the target area is empty.
    if (image != nullptr && target.getWidth() > 0.0f && target.getHeight() > 0.0f)
        image->setTransformToFit(target, juce::RectanglePlacement::centred);
}

juce::Rectangle<float> KRControlButton::getImageBounds() const
{
    const auto e = (float)KRGlobalSettingsManager::getInstance().extraFontHeight / 100.0f;
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // With extraFontHeight 20, e is 0.2 and x is -0.025 W: at W 200 the icon starts 5 px left of
    // the button, and at y = H/4.
    return {(0.01f - 0.175f * e) * w, (h - 0.5f * h) / 2.0f, 0.5f * w, 0.5f * h};
}
