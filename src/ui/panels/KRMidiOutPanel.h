#pragma once

#include <JuceHeader.h>

#include "engine/KRMidiOut.h"
#include "ui/panels/KRControlButton.h"
#include "ui/panels/KRListItemComboBoxLAF.h"
#include "ui/panels/KRMidiRangeSliderLAF.h"
#include "ui/panels/KRMidiSwitchButtonLAF.h"

#include <memory>

class KRManager;

/** The MIDI-output page: one row per controller output with its on/off switch, controller
    number, value range (minimum and maximum), MIDI channel and a reset of the range.

    The page keeps no copy of the settings: each control writes KRMidiOut through its setters and
    the page follows KRMidiOut's notifications silently, so a change made anywhere (a loaded
    state, the other bound of a range, a reset) shows without being sent back. No control
    carries a component ID (no tooltip, no MIDI learn), none reacts to a button but the left one,
    and nothing here is undoable.

    A box whose model value it does not list (a hand-edited state) shows no item and writes
    nothing until the user picks one. [message thread]
*/
class KRMidiOutPanel : public juce::Component,
                       public juce::ComboBox::Listener,
                       public juce::Button::Listener,
                       public KRMidiOut::Listener
{
public:
    explicit KRMidiOutPanel(KRManager& manager);
    ~KRMidiOutPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;

    void activeSeq1Changed(bool on) override;
    void activeSeq2Changed(bool on) override;
    void midiChannelOut1Changed(juce::uint8 channel) override;
    void midiChannelOut2Changed(juce::uint8 channel) override;
    void ccOut1Changed(juce::uint8 cc) override;
    void ccOut2Changed(juce::uint8 cc) override;
    void midiOut1MinRangeChanged(int value) override;
    void midiOut1MaxRangeChanged(int value) override;
    void midiOut2MinRangeChanged(int value) override;
    void midiOut2MaxRangeChanged(int value) override;

    /** Makes `button` a new momentary "RESET"-style control button with these images, listened
        to by the page. */
    void setControlButtonProps(std::unique_ptr<KRControlButton>& button, const juce::Drawable* normalImage,
                               const juce::Drawable* downImage, const juce::String& name);

    KRManager& manager;
    KRListItemComboBoxLAF comboLookAndFeel;
    KRMidiSwitchButtonLAF switchLookAndFeel;
    KRMidiRangeSliderLAF rangeSliderLookAndFeel;
    std::unique_ptr<juce::TextButton> activeButton1, activeButton2;
    std::unique_ptr<juce::ComboBox> channelBox1, channelBox2;
    std::unique_ptr<juce::ComboBox> ccBox1, ccBox2;
    std::unique_ptr<juce::Slider> minSlider1, maxSlider1;
    std::unique_ptr<juce::Slider> minSlider2, maxSlider2;
    std::unique_ptr<KRControlButton> resetButton1, resetButton2;
    std::unique_ptr<juce::Label> channelLabel1, channelLabel2;
    std::unique_ptr<juce::Label> numberLabel1, numberLabel2;
    std::unique_ptr<juce::Label> rangeLabel1, rangeLabel2;

private:
    void outputSwitched(juce::TextButton& button, juce::ComboBox& channelBox, juce::ComboBox& ccBox,
                        juce::Label& rangeLabel, bool on);

    KRMidiOut& midiOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiOutPanel)
};
