/*
 * Builds the filter section's four children, a one-button power toggle, a three-state type button
 * and two slider boxes, and places them in quarter-width columns. makeBox gives both boxes the
 * same manager, flag and colours; the constructor then sets each box's range. Each child's
 * component ID is set to its parameter ID.
 */
#include "ui/panels/KRFilterComponent.h"

#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "ui/toolkit/KRImages.h"

namespace
{
std::unique_ptr<KRSliderBox> makeBox(KRManager* manager, const juce::String& id, const juce::String& name)
{
    auto box = std::make_unique<KRSliderBox>(manager, true);
    box->slider->setComponentID(id);
    box->slider->setName(name);
    box->slider->setColour(juce::Slider::textBoxTextColourId, KRColours::filterText);
    // The text colour and the text-box background colour are the same colour here.
    box->slider->setColour(juce::Slider::textBoxBackgroundColourId, KRColours::filterText);
    box->slider->setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayMid);
    return box;
}
} // namespace

KRFilterComponent::KRFilterComponent(KRManager* manager)
{
    auto& images = KRImages::images();

    powerButton = std::make_unique<KRMultiButton>(1);
    // KRMultiButton(1) holds a single button, reached as buttons[0].
    auto& power = *powerButton->buttons[0];
    power.setComponentID(KRParametersIDs::filterActive);
    power.setButtonText("Power");
    power.setClickingTogglesState(true);
    power.setImages(images.get("densityonoffoff"), nullptr, nullptr, nullptr, images.get("filteronoffon"));
    // The background is the same colour on and off, so only the image shows the state.
    power.setColour(juce::DrawableButton::backgroundColourId, KRColours::mainLightGrayMid);
    power.setColour(juce::DrawableButton::backgroundOnColourId, KRColours::mainLightGrayMid);
    addAndMakeVisible(*powerButton);

    typeButton = std::make_unique<KRMultiStateButton>(3);
    typeButton->button->setComponentID(KRParametersIDs::filterType);
    addAndMakeVisible(*typeButton);

    cutoffBox = makeBox(manager, KRParametersIDs::frequencyFilter, "CUTOFF");
    // The skew puts 2000 Hz at the middle of the cutoff's travel, with a step of 0.001.
    cutoffBox->slider->setRange(20.0, 20001.0, 0.001);
    cutoffBox->slider->setSkewFactorFromMidPoint(2000.0);
    addAndMakeVisible(*cutoffBox);

    resonanceBox = makeBox(manager, KRParametersIDs::resonance, "RES");
    resonanceBox->slider->setRange(1.0, 15.0, 0.001);
    addAndMakeVisible(*resonanceBox);
}

KRFilterComponent::~KRFilterComponent() = default;

void KRFilterComponent::resized()
{
    // Example for a section 200 wide: q = 50, so power and type are 50 wide, the cutoff box starts
    // 2 px after them at x 52 and is 100 wide, and the resonance box follows at x 152, 50 wide.
    const double q = 0.25 * getWidth();
    const double h2 = 0.5 * getHeight();
    const int b = (int)q;

    powerButton->setBounds(0, 0, b, (int)h2);
    typeButton->setBounds(0, (int)(h2 + 2), b, (int)h2);
    cutoffBox->setBounds(typeButton->getRight() + 2, 0, (int)(2 * q), getHeight());
    resonanceBox->setBounds(cutoffBox->getRight(), 0, b, getHeight());
}
