#pragma once

#include <JuceHeader.h>

#include "core/KRColours.h"
#include "ui/panels/KRSliderValueLabel.h"

/** A look that shows a slider only as its value box: the bar is not drawn, the value is bold text
    centred in the box, and while the value is typed a dark backdrop band sits behind it. The
    owner sets the members before giving the look to its slider. [message thread]
*/
class KRStepperSliderLAF : public juce::LookAndFeel_V4
{
public:
    /** The slider's value box: a value label whose editor fills it. */
    class StepperSliderTextBox : public KRSliderValueLabel
    {
    public:
        explicit StepperSliderTextBox(KRStepperSliderLAF& ownerToUse);
        ~StepperSliderTextBox() override;

        void paint(juce::Graphics& g) override;
        void resized() override;

        KRStepperSliderLAF& owner;

    protected:
        juce::TextEditor* createEditorComponent() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StepperSliderTextBox)
    };

    KRStepperSliderLAF() = default;

    /** The bold face at fontHeightPercent of the label's height, made smaller where the text
        would not fit the label's width. */
    juce::Font getLabelFont(juce::Label& label) override;

    /** Draws nothing: the slider is seen only through its value box. */
    void drawLinearSlider(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                          juce::Slider&) override
    {
    }

    /** The value box, carrying the slider's component ID, so tooltips and the MIDI-learn menu
        take a press on it for a press on the slider. */
    juce::Label* createSliderTextBox(juce::Slider& slider) override;

    /** Value font height in percent of the value box's height. */
    float fontHeightPercent = 77.0f;
    /** Vertical inset of the typing backdrop, in percent of the box height. */
    float editorInsetPercent = 0.0f;
    /** Text colour while typing. */
    juce::Colour editorTextColour = KRColours::whiteActiveText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRStepperSliderLAF)
};
