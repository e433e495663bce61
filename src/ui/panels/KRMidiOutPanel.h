#pragma once

#include <JuceHeader.h>

#include "engine/KRMidiOut.h"
#include "ui/panels/KRControlButton.h"
#include "ui/panels/KRListItemComboBoxLAF.h"
#include "ui/panels/KRMidiRangeSliderLAF.h"
#include "ui/panels/KRMidiSwitchButtonLAF.h"

#include <array>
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

    void outputActiveChanged(int output, bool on) override;
    void outputChannelChanged(int output, juce::uint8 channel) override;
    void outputCCChanged(int output, juce::uint8 cc) override;
    void outputMinRangeChanged(int output, int value) override;
    void outputMaxRangeChanged(int output, int value) override;

    /** Makes `button` a new momentary "RESET"-style control button with these images, listened
        to by the page. */
    void setControlButtonProps(std::unique_ptr<KRControlButton>& button, const juce::Drawable* normalImage,
                               const juce::Drawable* downImage, const juce::String& name);

    KRManager& manager;
    KRListItemComboBoxLAF comboLookAndFeel;
    KRMidiSwitchButtonLAF switchLookAndFeel;
    KRMidiRangeSliderLAF rangeSliderLookAndFeel;

    /** The controls of one output. */
    struct Row
    {
        std::unique_ptr<juce::TextButton> activeButton;
        std::unique_ptr<juce::ComboBox> channelBox;
        std::unique_ptr<juce::ComboBox> ccBox;
        std::unique_ptr<juce::Slider> minSlider, maxSlider;
        std::unique_ptr<KRControlButton> resetButton;
        std::unique_ptr<juce::Label> channelLabel, numberLabel, rangeLabel;
    };

    /** One row per output, in KRMidiOut's order. */
    std::array<Row, KRMidiOut::numOutputs> rows;

private:
    /** The four boxes, in the order they are added to the page. */
    std::array<juce::ComboBox*, 2 * KRMidiOut::numOutputs> boxes() const;

    KRMidiOut& midiOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiOutPanel)
};
