/*
 * Creates count left-click-only text buttons with fixed on/off colours and one shared look, and
 * stacks them in a column through KRColumnLayout whenever the component is resized.
 */
#include "ui/panels/KRMultiTextButton.h"

#include "core/KRColours.h"
#include "ui/panels/KRColumnLayout.h"
#include "ui/panels/KRLeftButtonOnly.h"

KRMultiTextButton::KRMultiTextButton(int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto button = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
        button->setColour(juce::TextButton::buttonOnColourId, KRColours::mainLightGrayDarker);
        button->setColour(juce::TextButton::buttonColourId, KRColours::mainLightGray);
        button->setColour(juce::TextButton::textColourOnId, KRColours::greenControl);
        button->setColour(juce::TextButton::textColourOffId, KRColours::whiteActiveText);
        button->setLookAndFeel(&lookAndFeel);
        addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }
}

// lookAndFeel is declared after buttons, so it is destroyed before them; each button drops its
// pointer to it here.
KRMultiTextButton::~KRMultiTextButton()
{
    for (auto& button : buttons)
        button->setLookAndFeel(nullptr);
}

void KRMultiTextButton::resized()
{
    KRColumnLayout::stack(buttons, getLocalBounds());
}
