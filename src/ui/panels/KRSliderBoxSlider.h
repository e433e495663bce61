#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRGestureSlider.h"

/** The slider of a KRSliderBox: turns its value into the text the box shows and typed text back
    into a value.

    Value to text, first rule that applies (values are truncated unless a rule rounds):
    - 1000 and above: thousands with one decimal and a "K" ("12.3K", "20K");
    - showPlainNumber: the number as written by JUCE;
    - showNoteLength: the step-length name (KRGlobal::QUANTIZATION_STRINGS), empty outside it;
    - showDensityLimit: "H" for 2, else the value minus 1 (1, 3, 4 show as 0, 2, 3);
    - showHostPercent: a percentage the engine keeps as a share of 1, written as the host writes
      that share: the nearest whole percent (halves to even) of the share in single precision;
    - otherwise the integer part, of 100 x the value when the range ends at exactly 1.

    Text to value: a text holding a capital "K" is thousands (every "K" and "k" removed); any
    other text is read as a plain number, so "2k" is 2. [message thread]
*/
class KRSliderBoxSlider : public KRGestureSlider
{
public:
    KRSliderBoxSlider();
    ~KRSliderBoxSlider() override;

    /** The text shown for a value, by the rules above. */
    juce::String textForValue(double value) const;

    /** The value a typed text stands for, by the rule above. */
    static double valueForText(const juce::String& text);

    // Display modes, tested in this order after the thousands rule.
    bool showPlainNumber = false;
    bool showNoteLength = false;
    bool showDensityLimit = false;
    bool showHostPercent = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSliderBoxSlider)
};
