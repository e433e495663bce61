#include "ui/toolkit/KRFontSizeSelector.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

namespace
{
constexpr int radioGroup = 276;

/** Each component below `parent`, before its children, in child order: laid out and repainted. */
void layOutBelow(juce::Component& parent)
{
    // A layout may add or remove children: walk a copy, skipping any deleted on the way.
    juce::Array<juce::Component::SafePointer<juce::Component>> children;
    for (auto* child : parent.getChildren())
        children.add(child);

    for (auto& child : children)
    {
        if (child == nullptr)
            continue;

        child->resized();

        if (child != nullptr)
        {
            child->repaint();
            layOutBelow(*child);
        }
    }
}
} // namespace

KRFontSizeSelector::KRFontSizeSelector()
{
    const char* texts[] = {"DEFAULT", "+10%", "+20%"};

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = buttons[i];
        button = std::make_unique<KRTextButton>();
        button->setLookAndFeel(&lookAndFeel);
        button->setColour(juce::TextButton::buttonColourId, KRColours::darkSequencerBackground);
        button->setColour(juce::TextButton::buttonOnColourId, KRColours::editorBackground);
        button->setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        button->setButtonText(texts[i]);
        button->setRadioGroupId(radioGroup);
        button->setClickingTogglesState(true);
        addAndMakeVisible(*button);
        button->onClick = [this, i] { buttonClicked((int)i); };
    }

    // A hand-edited value between the steps lights the step below it.
    const auto lit = (size_t)(KRGlobalSettingsManager::getInstance().extraFontHeight / 10);
    if (lit < buttons.size())
        buttons[lit]->setToggleState(true, juce::dontSendNotification);
}

KRFontSizeSelector::~KRFontSizeSelector()
{
    for (auto& button : buttons)
        button->setLookAndFeel(nullptr);
}

void KRFontSizeSelector::paint(juce::Graphics& g)
{
    g.setColour(KRColours::darkSequencerBackground);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 0.2f * (float)getHeight());
}

void KRFontSizeSelector::resized()
{
    const auto third = (float)getWidth() / 3.0f;
    auto remaining = (float)getWidth();
    auto left = 0.0f;

    for (auto& button : buttons)
    {
        const auto slice = juce::jmin(remaining, third);
        button->setBounds(juce::roundToInt(left), 0, juce::roundToInt(slice), getHeight());
        left += slice;
        remaining -= slice;
    }
}

void KRFontSizeSelector::buttonClicked(int index)
{
    // The radio group also reports the button it switches off: only the one lit counts.
    if (!buttons[(size_t)index]->getToggleState())
        return;

    auto& settings = KRGlobalSettingsManager::getInstance();
    settings.extraFontHeight = index * 10;
    settings.saveGlobalSettings();

    auto* top = getTopLevelComponent();
    layOutBelow(*top);
    top->repaint();
}
