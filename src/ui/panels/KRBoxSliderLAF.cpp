#include "ui/panels/KRBoxSliderLAF.h"

#include "ui/panels/KRFixedLabel.h"
#include "ui/toolkit/KRFonts.h"

juce::Font KRBoxSliderLAF::getLabelFont(juce::Label& label)
{
    return KRFonts::fonts().gothicBold((float)label.getHeight() * valueFontFactor);
}

void KRBoxSliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                      juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = slider.getHeight();

    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.fillRect(0, 0, w, h);

    // The owners set the text-box background colour to the colour they want for the name.
    g.setFont(KRFonts::fonts().gothicBold(nameFontFactor * (float)h));
    g.setColour(slider.findColour(juce::Slider::textBoxBackgroundColourId));
    g.drawFittedText(slider.getName(), 0, (int)((compact ? 0.2f : 0.7f) * (float)h), w, h,
                     juce::Justification::centredTop, 1, 0.0f);
}

juce::Label* KRBoxSliderLAF::createSliderTextBox(juce::Slider& slider)
{
    auto* label = new KRFixedLabel("SliderTextBox", slider.getName());
    label->setComponentID(slider.getComponentID());
    label->setJustificationType(juce::Justification::centred);

    // The box scales with the editor but a label's default border does not: at the smallest
    // editor a five-pixel margin each side leaves a value like "1/16" too little room and JUCE
    // shows it as dots. The text is centred, so the margin adds nothing where it fits.
    label->setBorderSize({});

    for (const auto id : {juce::Label::backgroundColourId, juce::Label::backgroundWhenEditingColourId,
                          juce::Label::outlineWhenEditingColourId})
        label->setColour(id, juce::Colours::transparentBlack);

    const auto text = slider.findColour(juce::Slider::textBoxTextColourId);
    for (const int id : {(int)juce::Label::textColourId, (int)juce::TextEditor::textColourId,
                         (int)juce::TextEditor::highlightedTextColourId})
        label->setColour(id, text);

    return label;
}

juce::Slider::SliderLayout KRBoxSliderLAF::getSliderLayout(juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = (float)slider.getHeight();
    const auto band = (int)(0.3f * h);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {0, 0, w, slider.getHeight()};
    layout.textBoxBounds = {0, band + (int)((compact ? 0.1f : -0.1f) * h), juce::jmax(0, w),
                            juce::jmax(0, slider.getHeight() - 2 * band)};
    return layout;
}
