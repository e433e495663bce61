#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRSliderValueLabel.h"

/** The value label of a KRSliderBox. While the user types, its editor shows the text in the
    value's colour and face, centred, with no box around it. [message thread]
*/
class KRFixedLabel : public KRSliderValueLabel
{
public:
    using KRSliderValueLabel::KRSliderValueLabel;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFixedLabel)
};
