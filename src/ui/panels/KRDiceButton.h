#pragma once

#include <JuceHeader.h>

/** The round generate button of the control panel: a text button without name or text, drawn
    entirely by its look (KRDiceButtonLAF). Right-button presses are left to the MIDI-learn menu:
    they neither press nor click it. Pointing-hand cursor. [message thread]
*/
class KRDiceButton : public juce::TextButton
{
public:
    KRDiceButton();
    ~KRDiceButton() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDiceButton)
};
