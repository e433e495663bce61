/*
 * Builds a column of left-click-only drawable buttons sharing one look and fixed on/off colours.
 * resized stacks them through KRColumnLayout, and paint refits each button's current image into
 * its icon area before the child buttons draw themselves.
 */
#include "ui/panels/KRMultiButton.h"

#include "core/KRColours.h"
#include "ui/panels/KRColumnLayout.h"
#include "ui/panels/KRLeftButtonOnly.h"

KRMultiButton::KRMultiButton(int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto button = std::make_unique<KRLeftButtonOnly<juce::DrawableButton>>(
            "Button", juce::DrawableButton::ImageFitted);
        button->setColour(juce::DrawableButton::backgroundOnColourId, KRColours::mainLightGrayDarker);
        button->setColour(juce::DrawableButton::backgroundColourId, KRColours::mainLightGray);
        button->setColour(juce::DrawableButton::textColourOnId, KRColours::greenControl);
        button->setColour(juce::DrawableButton::textColourId, KRColours::whiteActiveText);
        button->setLookAndFeel(&lookAndFeel);
        addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }
}

// lookAndFeel is declared after buttons, so it is destroyed first; each button is detached here so
// none is left pointing at it.
KRMultiButton::~KRMultiButton()
{
    for (auto& button : buttons)
        button->setLookAndFeel(nullptr);
}

juce::Rectangle<float> KRMultiButton::getIconArea(int index) const
{
    const auto& button = *buttons[(size_t)index];
    const auto count = (float)buttons.size();
    // With this component 200 x 300 and three buttons, the area is 70 x 35, centred on the centre
    // of that button's own bounds.
    return juce::Rectangle<float>(0.35f * (float)getWidth(), 0.35f * ((float)getHeight() / count))
        .withCentre(button.getLocalBounds().toFloat().getCentre());
}

void KRMultiButton::paint(juce::Graphics&)
{
    // The buttons draw themselves; here their icons are only sized.
    for (int i = 0; i < (int)buttons.size(); ++i)
        if (auto* image = buttons[(size_t)i]->getCurrentImage())
            image->setTransformToFit(getIconArea(i), juce::RectanglePlacement::centred);
}

void KRMultiButton::resized()
{
    KRColumnLayout::stack(buttons, getLocalBounds());
}
