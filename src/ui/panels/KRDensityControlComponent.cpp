/*
 * Lays out the density section: a slider box for 0 to 16 fills the middle half, flanked by two
 * columns of one-button KRMultiButtons, power over random on the left and reset over sets on the
 * right. Only power, random and the slider get component IDs here. Power and sets toggle on click,
 * and random is made momentary.
 */
#include "ui/panels/KRDensityControlComponent.h"

#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "ui/toolkit/KRImages.h"

namespace
{
/** A one-button column with its text and images, on the section's dark grey. */
std::unique_ptr<KRMultiButton> makeButton(const juce::String& text, const juce::String& image,
                                          const juce::String& secondImage, bool secondIsDown)
{
    auto& images = KRImages::images();
    // The column is made with 1, and its buttons[0] is the button set up here.
    auto column = std::make_unique<KRMultiButton>(1);
    auto& button = *column->buttons[0];

    button.setButtonText(text);
    // With secondIsDown the second image shows while pressed; otherwise it is the toggled-on
    // image. Reset passes "resetdef" twice, so pressing it changes no image.
    if (secondIsDown)
        button.setImages(images.get(image), nullptr, images.get(secondImage));
    else
        button.setImages(images.get(image), nullptr, nullptr, nullptr, images.get(secondImage));

    button.setColour(juce::DrawableButton::backgroundColourId, KRColours::mainLightGrayDarker);
    // The background is the same on and off, so toggling changes only the image.
    button.setColour(juce::DrawableButton::backgroundOnColourId, KRColours::mainLightGrayDarker);
    return column;
}
} // namespace

KRDensityControlComponent::KRDensityControlComponent()
{
    powerButton = makeButton("Power", "densityonoffoff", "densityonoffon", false);
    powerButton->buttons[0]->setClickingTogglesState(true);
    powerButton->buttons[0]->setComponentID(KRParametersIDs::densityEnabled);
    addAndMakeVisible(*powerButton);

    resetButton = makeButton("Reset", "resetdef", "resetdef", true);
    addAndMakeVisible(*resetButton);

    randomButton = makeButton("Rand", "dicedef", "densityrandomizeon", false);
    randomButton->buttons[0]->setComponentID(KRParametersIDs::randomDensity);
    // Random is set momentary explicitly, unlike power and sets.
    randomButton->buttons[0]->setClickingTogglesState(false);
    addAndMakeVisible(*randomButton);

    densityBox = std::make_unique<KRSliderBox>(nullptr, false);
    auto& density = *densityBox->slider;
    density.setComponentID(KRParametersIDs::densityCount);
    // Silent, and before the range: the box's first range holds it at 2. A pending change would
    // write this value into the engine once the owner listens.
    density.setValue(0.0, juce::dontSendNotification);
    // The name is drawn by the box's look as the caption, in the text-box background colour set
    // below.
    density.setName("DENSITY");
    density.setRange(0.0, 16.0, 1.0);
    density.setColour(juce::Slider::textBoxTextColourId, KRColours::densityText);
    density.setColour(juce::Slider::textBoxBackgroundColourId, KRColours::densityText);
    density.setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayDarker);
    addAndMakeVisible(*densityBox);

    setsButton = makeButton("Sets", "geardef", "gearon", false);
    setsButton->buttons[0]->setClickingTogglesState(true);
    addAndMakeVisible(*setsButton);
}

KRDensityControlComponent::~KRDensityControlComponent() = default;

void KRDensityControlComponent::resized()
{
    // At 400 × 100, b is 100 and d is 50: power and random span 0 to 100, the density box 102 to
    // 302, and reset and sets start at 304.
    const double q = 0.25 * getWidth();
    const double h2 = 0.5 * getHeight();
    const int b = (int)q;
    const int d = (int)h2;

    powerButton->setBounds(0, 0, b, d);
    // The lower row starts 2 px below the half line, leaving a 2 px gap between the two buttons of
    // a column.
    randomButton->setBounds(0, (int)(h2 + 2), b, d);
    densityBox->setBounds(randomButton->getRight() + 2, 0, (int)(2 * q), getHeight());
    resetButton->setBounds(densityBox->getRight() + 2, 0, b, d);
    setsButton->setBounds(densityBox->getRight() + 2, (int)(h2 + 2), b, d);
}
