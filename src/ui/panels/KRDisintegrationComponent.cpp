/*
 * Places the disintegration and grow toggles in the top half and the cycles slider across the
 * bottom half. It paints an opaque background, with a dark band behind both toggles while either
 * is on. On every repaint, paint also refits each toggle's current image into getIconArea, so the
 * icons follow size and state changes. Both toggles are built by addDrawableButton, which uses the
 * parameter ID as the name and the component ID.
 */
#include "ui/panels/KRDisintegrationComponent.h"

#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "ui/panels/KRCycleSlider.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRImages.h"

KRDisintegrationComponent::KRDisintegrationComponent()
{
    // Declaring the component opaque holds because paint first fills the whole area.
    setOpaque(true);

    addDrawableButton(disintegrateButton, KRParametersIDs::disEnabled, "disintegrate", "disintegrate_on");
    addDrawableButton(growButton, KRParametersIDs::growEnabled, "grow", "grow_on");

    slider = KRCycleSlider::make(lookAndFeel, KRColours::disintegrationYellow, KRParametersIDs::disGrowSteps);
    addAndMakeVisible(*slider);
}

// The slider goes before the look it uses (declaration order).
KRDisintegrationComponent::~KRDisintegrationComponent() = default;

void KRDisintegrationComponent::addDrawableButton(std::unique_ptr<juce::DrawableButton>& button,
                                                  const juce::String& id, const juce::String& imageName,
                                                  const juce::String& onImageName)
{
    auto& images = KRImages::images();

    button = std::make_unique<KRLeftButtonOnly<juce::DrawableButton>>(id, juce::DrawableButton::ImageFitted);
    button->setImages(images.get(imageName), nullptr, nullptr, nullptr, images.get(onImageName));
    button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    button->setComponentID(id);
    // Clicking flips the toggle state before onClick runs, so the repaint below sees the new
    // state.
    button->setClickingTogglesState(true);

    // The dark band behind the icons follows the toggles.
    button->onClick = [this] { repaint(); };
    addAndMakeVisible(*button);
}

juce::Rectangle<float> KRDisintegrationComponent::getIconArea(const juce::DrawableButton& toggle) const
{
    const auto w = (float)getWidth();
    // Disintegrate's area moves right and grow's moves left, each by 5% of this component's width,
    // drawing both icons toward the middle.
    const auto shift = (&toggle == disintegrateButton.get() ? 0.05f : -0.05f) * w;
    // Example for a component 200 wide and 100 high: the area is 70 x 17.5, centred in the 100 x
    // 50 toggle and moved by 10 px.
    return juce::Rectangle<float>(0.35f * w, 0.35f * (0.5f * (float)getHeight()))
        .withCentre(toggle.getLocalBounds().toFloat().getCentre())
        .translated(shift, 0.0f);
}

void KRDisintegrationComponent::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::mainLightGrayMid);

    // A toggle whose current image is null is skipped.
    for (auto* toggle : {disintegrateButton.get(), growButton.get()})
        if (auto* image = toggle->getCurrentImage())
            image->setTransformToFit(getIconArea(*toggle), juce::RectanglePlacement::centred);

    // The band runs from disintegrate's left edge to grow's right edge across the toggles' row;
    // jmax keeps its width at zero or above.
    if (disintegrateButton->getToggleState() || growButton->getToggleState())
    {
        const auto left = disintegrateButton->getX();
        g.setColour(KRColours::mainLightGrayDarker);
        g.fillRect(left, disintegrateButton->getY(), juce::jmax(0, growButton->getRight() - left),
                   disintegrateButton->getHeight());
    }
}

void KRDisintegrationComponent::resized()
{
    // Both halves are truncated: with a width of 201, w2 = 100, so the toggles end at 200 while
    // the slider spans the full 201.
    const auto w2 = (int)(0.5f * (float)getWidth());
    const auto h2 = (int)(0.5f * (float)getHeight());

    disintegrateButton->setBounds(0, 0, w2, h2);
    growButton->setBounds(w2, 0, w2, h2);
    // The slider starts at h2 and is h2 high, so with an odd height the bottom row is left to the
    // background.
    slider->setBounds(0, h2, getWidth(), h2);
}
