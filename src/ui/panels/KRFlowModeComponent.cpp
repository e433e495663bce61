/*
 * Presents the sequencer's flow mode as a radio pair of sine and square icons, stacked by
 * KRColumnLayout, and relays the user's choice through a third toggle that is never placed.
 * Clicking an icon sets the switch with notification, while the sequencer's flowModeChanged
 * callbacks set all three buttons silently, so mirroring the engine never fires the switch again.
 * paint draws a background with only its top-left corner rounded and refits the icons' current
 * images each time.
 */
#include "ui/panels/KRFlowModeComponent.h"

#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRColumnLayout.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRImages.h"

namespace
{
// This ID is shared by the two icons only; the switch stays outside the group, so its state does
// not follow the radio pair.
constexpr int flowRadioGroup = 501;

std::unique_ptr<juce::DrawableButton> makeButton(const juce::String& name, const juce::String& offImage,
                                                 const juce::String& onImage)
{
    auto& images = KRImages::images();
    auto button =
        std::make_unique<KRLeftButtonOnly<juce::DrawableButton>>(name, juce::DrawableButton::ImageFitted);
    button->setImages(images.get(offImage), nullptr, nullptr, nullptr, images.get(onImage));
    button->setClickingTogglesState(true);
    // All three buttons carry the flowMode component ID.
    button->setComponentID(KRParametersIDs::flowMode);
    return button;
}
} // namespace

KRFlowModeComponent::KRFlowModeComponent(KRSequencer* s) : sequencer(s)
{
    // An ID that is absent from the table yields an empty tooltip.
    const auto tip = KRToolTips::toolTipsForIDs.find(KRParametersIDs::flowMode);
    const auto tooltip = tip != KRToolTips::toolTipsForIDs.end() ? tip->second : juce::String();

    sineButton = makeButton("SineButton", "SINEOFF", "SINEON");
    squareButton = makeButton("squareButton", "SQUAREOFF", "SQUAREON");

    for (auto* icon : {sineButton.get(), squareButton.get()})
    {
        icon->setColour(juce::DrawableButton::backgroundOnColourId, KRColours::mainLightGrayDarker);
        icon->setTooltip(tooltip);
        // A repeated click on an icon that is already on leaves it on, and setting the switch to
        // the state it already has sends no notification.
        icon->setRadioGroupId(flowRadioGroup);
        addAndMakeVisible(*icon);
    }

    // The switch is created below; these lambdas run only on later clicks, after it exists. Sine
    // means flow, so sine turns the switch on.
    sineButton->onClick = [this] { switchButton->setToggleState(true, juce::sendNotification); };
    squareButton->onClick = [this] { switchButton->setToggleState(false, juce::sendNotification); };

    switchButton = makeButton("switchButton", "flowSwitchOFF", "flowSwitchON");
    switchButton->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(*switchButton);

    sequencer->listeners.add(this);
}

KRFlowModeComponent::~KRFlowModeComponent()
{
    // Unregistering comes first, so no flowModeChanged call reaches buttons that are being
    // released.
    sequencer->listeners.remove(this);
    switchButton.reset();
    squareButton.reset();
    sineButton.reset();
}

void KRFlowModeComponent::flowModeChanged(bool flow)
{
    sineButton->setToggleState(flow, juce::dontSendNotification);
    squareButton->setToggleState(!flow, juce::dontSendNotification);
    switchButton->setToggleState(flow, juce::dontSendNotification);
}

juce::Rectangle<float> KRFlowModeComponent::getIconArea(const juce::Component& button) const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // The size comes from this whole component, not from the button. Example: a component 60 wide
    // and 120 high gives a 21 x 21 area centred in each icon.
    return juce::Rectangle<float>(0.35f * w, 0.35f * (0.5f * h))
        .withCentre(button.getLocalBounds().toFloat().getCentre());
}

void KRFlowModeComponent::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    juce::Path background;
    // Only the top-left corner is rounded, with radius 6; the shape starts at x 0.5 and, being w -
    // 0.5 wide, ends at w.
    background.addRoundedRectangle(0.5f, 0.0f, w - 0.5f, h, 6.0f, 6.0f, true, false, false, false);
    g.setColour(KRColours::mainLightGrayMid);
    g.fillPath(background);

    for (auto* icon : {sineButton.get(), squareButton.get()})
        if (auto* image = icon->getCurrentImage())
            image->setTransformToFit(getIconArea(*icon), juce::RectanglePlacement::centred);
}

void KRFlowModeComponent::resized()
{
    KRColumnLayout::stack({sineButton.get(), squareButton.get()}, getLocalBounds());
}
