#pragma once

#include <JuceHeader.h>

#include "ui/toolkit/KROstinelButtonLAF.h"
#include "ui/toolkit/KRTextButton.h"

#include <array>
#include <memory>

/** The text-size choice of the settings page: "DEFAULT", "+10%" and "+20%" on a rounded dark
    strip, exactly one of them lit.

    A click stores the enlargement in the user's global settings, saves the settings file and
    lays out and repaints every component of the window holding the selector, so fonts taken
    from KRFonts change at once; other windows take the new size at their next font request. The
    selector reads the setting only when built. [message thread]
*/
class KRFontSizeSelector : public juce::Component
{
public:
    KRFontSizeSelector();
    ~KRFontSizeSelector() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    KROstinelButtonLAF lookAndFeel;
    /** Index i stands for an enlargement of i x 10 percent. */
    std::array<std::unique_ptr<KRTextButton>, 3> buttons;

private:
    void buttonClicked(int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFontSizeSelector)
};
