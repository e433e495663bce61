/*
 * Paints a grey fill and, when state is a valid slot, that slot's image from the active or
 * inactive set. A transparent TextButton laid over the whole component takes the clicks and is
 * drawn by the shared look.
 */
#include "ui/panels/KRMultiStateButton.h"

#include "core/KRColours.h"
#include "ui/panels/KRLeftButtonOnly.h"

// A negative count gives empty image sets, so paint then shows only the fill.
KRMultiStateButton::KRMultiStateButton(int numberOfStates)
    : numStates(numberOfStates), activeImages((size_t)juce::jmax(0, numberOfStates)),
      inactiveImages((size_t)juce::jmax(0, numberOfStates)),
      button(std::make_unique<KRLeftButtonOnly<juce::TextButton>>())
{
    for (const auto id : {juce::TextButton::buttonOnColourId, juce::TextButton::buttonColourId,
                          juce::TextButton::textColourOnId, juce::TextButton::textColourOffId})
        button->setColour(id, juce::Colours::transparentBlack);

    button->setLookAndFeel(&lookAndFeel);
    addAndMakeVisible(*button);
}

// lookAndFeel is destroyed before button, so the button is detached from it first.
KRMultiStateButton::~KRMultiStateButton()
{
    button->setLookAndFeel(nullptr);
}

juce::Rectangle<float> KRMultiStateButton::getImageArea() const
{
    const auto bounds = getLocalBounds().toFloat();
    return juce::Rectangle<float>(0.5f * bounds.getWidth(), 0.25f * bounds.getHeight())
        .withCentre(bounds.getCentre());
}

void KRMultiStateButton::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::mainLightGrayMid);

    // An index outside the slots shows only the fill.
    if (!juce::isPositiveAndBelow(state, numStates))
        return;

    const auto& images = active ? activeImages : inactiveImages;

    // An empty slot draws nothing over the fill.
    if (auto* image = images[(size_t)state].get())
        image->drawWithin(g, getImageArea(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void KRMultiStateButton::resized()
{
    button->setBounds(getLocalBounds());
}
