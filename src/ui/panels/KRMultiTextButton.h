#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRSequencerButtonLAF.h"

#include <memory>
#include <vector>

/** A column of text buttons of equal height, top to bottom, drawn by their own
    KRSequencerButtonLAF. The buttons start with no name and no text and react to the left mouse
    button only; the owner gives them texts, IDs, toggling and radio groups. [message thread]
*/
class KRMultiTextButton : public juce::Component
{
public:
    explicit KRMultiTextButton(int count);
    ~KRMultiTextButton() override;

    void resized() override;

    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    KRSequencerButtonLAF lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMultiTextButton)
};
