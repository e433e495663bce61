/*
 * Lays a gesture slider and a percent label side by side and ties them to the engine. Each change
 * of the slider that sends a notification reaches sliderValueChanged, which rewrites the label and
 * passes the value to the sequencer. The label is built before the listener is added, and the
 * listener is removed before teardown, since that callback touches the label.
 */
#include "ui/toolkit/KRComplexitySlider.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "engine/KRSequencer.h"
#include "ui/panels/KRGestureSlider.h"
#include "ui/toolkit/KRFonts.h"

KRComplexitySlider::KRComplexitySlider(KRManager& managerToUse) : manager(managerToUse)
{
    setComponentID(KRParametersIDs::complexity);

    slider = std::make_unique<KRGestureSlider>();
    slider->setSliderStyle(juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    slider->setLookAndFeel(&lookAndFeel);
    // Steps of 0.001 give 1001 positions, more than the 101 that the whole-percent read-out can
    // tell apart.
    slider->setRange(0.0, 1.0, 0.001);
    slider->setName(KRParametersIDs::complexity);
    slider->setComponentID(KRParametersIDs::complexity);
    slider->setTooltip(KRToolTips::forID(KRParametersIDs::complexity));
    slider->setDoubleClickReturnValue(true, defaultValue);
    slider->undoHistory = &manager.actionManager;
    addAndMakeVisible(*slider);

    valueLabel = std::make_unique<juce::Label>("valueLabel", textFor(slider->getValue()));
    valueLabel->setJustificationType(juce::Justification::centred);
    valueLabel->setColour(juce::Label::textColourId, KRColours::greenControl);
    valueLabel->setBorderSize({0, 0, 0, 0});

    slider->addListener(this);
    addAndMakeVisible(*valueLabel);
}

KRComplexitySlider::~KRComplexitySlider()
{
    slider->removeListener(this);
    valueLabel.reset();
    // The slider stops referring to lookAndFeel before either of them is destroyed.
    slider->setLookAndFeel(nullptr);
    slider.reset();
}

juce::String KRComplexitySlider::textFor(double value)
{
    // roundToInt rounds ties to even under the default floating-point rounding mode.
    return juce::String(juce::roundToInt(value * 100.0)) + "%";
}

void KRComplexitySlider::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void KRComplexitySlider::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Example: w = 200 and h = 40 give a slider 182 wide, a margin c of 4, a label at x 186 of 10
    // by 32, and a 15 px font.
    const auto sw = juce::jmin(w, juce::roundToInt(0.91f * (float)w));
    slider->setBounds(0, 0, sw, h);

    const auto c = juce::roundToInt(0.1f * (float)h);
    valueLabel->setBounds(sw + c, c, juce::jmax(0, w - sw - 2 * c), juce::jmax(0, h - 2 * c));
    valueLabel->setFont(KRFonts::fonts().bold((float)juce::roundToInt(0.38f * (float)h), 0.1f));
}

void KRComplexitySlider::sliderValueChanged(juce::Slider*)
{
    const auto value = slider->getValue();
    valueLabel->setText(textFor(value), juce::dontSendNotification);
    // A value the owner sets silently never gets here, so the engine is not sent back its own
    // value.
    manager.sequencer->setComplexity(value, false, true);
}
