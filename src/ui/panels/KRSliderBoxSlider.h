#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRGestureSlider.h"

#include <optional>

/** The slider of a KRSliderBox: turns its value into the text the box shows and typed text back
    into a value.

    Value to text, first rule that applies (values are truncated unless a rule rounds):
    - 1000 and above: thousands with one decimal and a "K" ("12.3K", "20K", a point in any
      locale);
    - showPlainNumber: the number as JUCE writes it in the C locale (a point in any locale);
    - showNoteLength: the step-length name (KRGlobal::QUANTIZATION_STRINGS), empty outside it;
    - showDensityLimit: "H" for 2, else the value minus 1 (1, 3, 4 show as 0, 2, 3);
    - showHostPercent: a percentage the engine keeps as a share of 1, written as the host writes
      that share: the nearest whole percent (halves to even) of the share in single precision;
    - otherwise the integer part, of 100 x the value when the range ends at exactly 1.

    Text to value: the number the text starts with, in thousands when the text holds a "K" or a
    "k" ("2K" and "2k" are both 2000); a text that holds no number keeps the value as it is.
    [message thread]
*/
class KRSliderBoxSlider : public KRGestureSlider
{
public:
    KRSliderBoxSlider();
    ~KRSliderBoxSlider() override;

    /** The text shown for a value, by the rules above. */
    juce::String textForValue(double value) const;

    /** The value a typed text stands for, by the rule above; nothing for a text without a number. */
    static std::optional<double> valueForText(const juce::String& text);

    // Display modes, tested in this order after the thousands rule.
    bool showPlainNumber = false;
    bool showNoteLength = false;
    bool showDensityLimit = false;
    bool showHostPercent = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSliderBoxSlider)
};
