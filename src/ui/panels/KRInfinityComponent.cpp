/*
 * Shows the infinity toggle in the top half and the cycles slider in the bottom half, paints the
 * grey background, and refits the toggle's current image on each paint. The slider joins the
 * manager's undo history only when a manager is given.
 */
#include "ui/panels/KRInfinityComponent.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "ui/panels/KRCycleSlider.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRImages.h"

KRInfinityComponent::KRInfinityComponent(KRManager* manager)
{
    auto& images = KRImages::images();

    // The name is spelled as the rest of the program knows it.
    toggleButton = std::make_unique<KRLeftButtonOnly<juce::DrawableButton>>(
        "infinty Button", juce::DrawableButton::ImageFitted);
    toggleButton->setComponentID(KRParametersIDs::infinityActive);
    toggleButton->setImages(images.get("infinityoff"), nullptr, nullptr, nullptr, images.get("infinityon"));
    toggleButton->setClickingTogglesState(true);
    toggleButton->setColour(juce::DrawableButton::backgroundOnColourId, KRColours::mainLightGrayDarker);
    addAndMakeVisible(*toggleButton);

    auto cycles = KRCycleSlider::make(lookAndFeel, KRColours::infinityRed, KRParametersIDs::infinitySteps);
    if (manager != nullptr)
        cycles->undoHistory = &manager->actionManager;
    slider = std::move(cycles);
    addAndMakeVisible(*slider);
}

// The children go before the look they use (declaration order).
KRInfinityComponent::~KRInfinityComponent() = default;

void KRInfinityComponent::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::mainLightGrayMid);

    // The image is fitted to a box 55% of the width by 27.5% of the height, centred on the toggle:
    // 200 by 100 gives 110 by 27.5 centred at (100, 25). The toggle sits at the origin, so its
    // local centre is also this component's.
    if (auto* image = toggleButton->getCurrentImage())
    {
        const auto w = (float)getWidth();
        const auto h = (float)getHeight();
        image->setTransformToFit(juce::Rectangle<float>(0.55f * w, 0.55f * (0.5f * h))
                                     .withCentre(toggleButton->getLocalBounds().toFloat().getCentre()),
                                 juce::RectanglePlacement::centred);
    }
}

void KRInfinityComponent::resized()
{
    // Truncated: a height of 101 gives two halves of 50, and the last pixel row is left to the
    // background.
    const auto half = (int)(0.5f * (float)getHeight());
    toggleButton->setBounds(0, 0, getWidth(), half);
    slider->setBounds(0, half, getWidth(), half);
}
